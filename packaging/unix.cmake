# Installing on Unix systems, and the .deb and .tar.gz packages.

# The manual pages name the folder of the tables under the prefix they are
# installed with (known only at install time: --prefix, or the package's),
# and are compressed as distributions ship them.
set(man_pages seqconv txtclean seqconv-table seqconv-check seqconv-guess seqconv-convert)
set(man_build ${PROJECT_BINARY_DIR}/man)
install(CODE "
  set(TABLE_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/seqconv\")
  set(PAGE_PLATFORM unix)
  set(DOC_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
  set(VERSION ${PROJECT_VERSION})
  foreach(page ${man_pages})
    set(PAGE_IN \"${PROJECT_SOURCE_DIR}/man/\${page}.1.in\")
    set(PAGE_OUT \"${man_build}/\${page}.1\")
    include(\"${PROJECT_SOURCE_DIR}/man/configure_page.cmake\")
    execute_process(COMMAND gzip -9nf \"${man_build}/\${page}.1\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
foreach(page ${man_pages})
  install(FILES ${man_build}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# The licence, in the machine-readable form Debian reads (it holds the
# whole text of LICENSE), and the changelog.
set(changelog_gz ${PROJECT_BINARY_DIR}/changelog.gz)
install(CODE "execute_process(COMMAND gzip -9nc \"${PROJECT_SOURCE_DIR}/packaging/changelog\"
                              OUTPUT_FILE \"${changelog_gz}\" COMMAND_ERROR_IS_FATAL ANY)")
install(FILES packaging/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README and its documents, their links kept.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
file(GLOB documents ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${documents} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# cmake --build build --target uninstall: what the last install wrote, removed.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing what the last install wrote"
  VERBATIM)

set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_PACKAGE_CONTACT "textfilters maintainers <maintainers@users.noreply.c-seed-4e4646e4.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"seqconv-convert writes old DOS, Windows and Mac text files in UTF-8: it
names each file's code page (or UTF-16, mojibake, a mix of UTF-8 and a
page) as seqconv-guess does, converts it whole or not at all, and writes
nothing for a file it is unsure of.
seqconv rewrites byte sequences of a text stream by a table of up to 255
(replacement, pattern) pairs named by the environment variable SEQCONVTAB;
tables to and from UTF-8 for the common DOS, Windows, ISO 8859, KOI8 and
Mac code pages come with it, and seqconv-table makes one for any other
single-byte charset the C library knows.
txtclean blanks the tokens of each line that do not look like words,
keeping the words in their columns: frames and shading vanish from a
screen capture, the text stays where it stood.
Both keep a DOS-style text stream: a CR is dropped on input, 0x1A ends
input, every LF goes out as CR LF.")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# The dependencies, with their versions, as dpkg-shlibdeps finds them in
# the binaries (libc6 (>= 2.34) here).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Both packages install under /usr by DESTDIR, so that the manual pages
# they hold name /usr/share/seqconv.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)

include(CPack)
