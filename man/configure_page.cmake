# Fills in a manual page template, at install time: @TABLE_DIR@ becomes
# the tables' folder, and a line that starts with @ON_UNIX@ or @ON_WINDOWS@
# is kept on that platform's page and made a comment on the other's.
# In: PAGE_IN, PAGE_OUT, TABLE_DIR, PAGE_PLATFORM (unix or windows).
set(comment [=[.\" ]=])
if(PAGE_PLATFORM STREQUAL "windows")
  set(ON_UNIX "${comment}")
  set(ON_WINDOWS "")
else()
  set(ON_UNIX "")
  set(ON_WINDOWS "${comment}")
endif()
configure_file("${PAGE_IN}" "${PAGE_OUT}" @ONLY)
