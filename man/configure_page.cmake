# Fills in a manual page template, at install time: @TABLE_DIR@ becomes
# the tables' folder, and a line that starts with @ON_UNIX@ or @ON_WINDOWS@
# is kept on that platform's page and made a comment on the other's;
# @CPU_FORMS@ becomes the paragraph of man/cpu-forms.inc; @VERSION@ the
# project's version; @DOC_DIR@ the documents' folder (on Unix).
# In: PAGE_IN, PAGE_OUT, TABLE_DIR, DOC_DIR, PAGE_PLATFORM (unix or windows), VERSION.
set(comment [=[.\" ]=])
if(PAGE_PLATFORM STREQUAL "windows")
  set(ON_UNIX "${comment}")
  set(ON_WINDOWS "")
else()
  set(ON_UNIX "")
  set(ON_WINDOWS "${comment}")
endif()
# @CPU_FORMS@: the paragraph on TEXTFILTERS_CPU that the filters' pages share.
get_filename_component(page_dir "${CMAKE_CURRENT_LIST_FILE}" DIRECTORY)
file(READ "${page_dir}/cpu-forms.inc" CPU_FORMS)
string(STRIP "${CPU_FORMS}" CPU_FORMS)
configure_file("${PAGE_IN}" "${PAGE_OUT}" @ONLY)
