# Installation where the FHS puts things, and the Debian package built by CPack.
#   programs   zirmmenu in bin, zirmuser and zirmentry (administration tools) in sbin
#   man pages  zirmmenu(1), zirmuser(8) and zirmentry(8), compressed as Debian keeps them
#   data       share/zirmmenu: the files the shell copies into a start folder (the manual)
#   docs       share/doc/zirmmenu: the machine-readable copyright file (from LICENSE) and
#              the Debian changelog

set(ZIRM_MAN_PAGES zirmmenu.1 zirmuser.8 zirmentry.8)
set(ZIRM_MAN_OUTPUTS)
foreach(page ${ZIRM_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing the manual page ${page}"
    VERBATIM)
  list(APPEND ZIRM_MAN_OUTPUTS ${output})
  string(REGEX REPLACE "^.*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
# Built with the programs, so that whatever builds them can install.
add_custom_target(zirm_man_pages DEPENDS ${ZIRM_MAN_OUTPUTS})
add_dependencies(zirmmenu zirm_man_pages)
add_dependencies(zirmuser zirm_man_pages)
add_dependencies(zirmentry zirm_man_pages)

install(TARGETS zirmmenu RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zirmuser zirmentry RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})

# The data folder: the manual the shell copies into a start folder that has none.
set(ZIRM_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/zirmmenu)
install(DIRECTORY DESTINATION ${ZIRM_DATA_DESTINATION})
install(FILES ${PROJECT_SOURCE_DIR}/doc/ZIRMMENU.DOC DESTINATION ${ZIRM_DATA_DESTINATION})

# The same data folder beside the programs of the build tree (the same way from the
# program's folder as in an installed copy), so that a program run from the build finds
# the manual it ships.
set(ZIRM_BUILD_DATA_DIR ${PROJECT_BINARY_DIR}/src/${ZIRM_DATA_FROM_PROGRAM})
add_custom_command(OUTPUT ${ZIRM_BUILD_DATA_DIR}/ZIRMMENU.DOC
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/ZIRMMENU.DOC ${ZIRM_BUILD_DATA_DIR}/ZIRMMENU.DOC
  DEPENDS ${PROJECT_SOURCE_DIR}/doc/ZIRMMENU.DOC
  COMMENT "Placing the manual in the build's data folder"
  VERBATIM)
add_custom_target(zirm_data_files DEPENDS ${ZIRM_BUILD_DATA_DIR}/ZIRMMENU.DOC)
add_dependencies(zirmmenu zirm_data_files)

# The copyright file in the machine-readable format Debian reads, the licence text taken
# from LICENSE (its first line a title, the next blank, the third the copyright line):
# every line indented by a blank, an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE ZIRM_LICENSE)
string(REGEX REPLACE "^[^\n]*\n\n([^\n]*)\n\n" "" ZIRM_LICENSE_TERMS "${ZIRM_LICENSE}")
string(REGEX MATCH "^[^\n]*\n\nCopyright \\(c\\) ([^\n]*)\n" ZIRM_LICENSE_HOLDER_LINE "${ZIRM_LICENSE}")
set(ZIRM_LICENSE_HOLDER "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n$" "" ZIRM_LICENSE_TERMS "${ZIRM_LICENSE_TERMS}")
string(REGEX REPLACE "\n\n" "\n.\n" ZIRM_LICENSE_TERMS "${ZIRM_LICENSE_TERMS}")
string(REGEX REPLACE "\n" "\n " ZIRM_LICENSE_TERMS " ${ZIRM_LICENSE_TERMS}")
set(ZIRM_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
file(WRITE ${ZIRM_COPYRIGHT}
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: zirmmenu\n"
  "Upstream-Contact: ZIRM MENU maintainers <zirmmenu@example.org>\n"
  "\n"
  "Files: *\n"
  "Copyright: ${ZIRM_LICENSE_HOLDER}\n"
  "License: Expat\n"
  "${ZIRM_LICENSE_TERMS}\n")
set(ZIRM_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${ZIRM_CHANGELOG}
  COMMAND gzip -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/debian/changelog > ${ZIRM_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(zirm_debian_docs DEPENDS ${ZIRM_CHANGELOG})
add_dependencies(zirmmenu zirm_debian_docs)
install(FILES ${ZIRM_COPYRIGHT} ${ZIRM_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zirmmenu)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirmmenu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode menu shell with dBASE table utilities")
set(CPACK_PACKAGE_DESCRIPTION
  "ZIRM MENU shows a site's programs as a light-bar menu in the terminal, runs\nthe one chosen and comes back to the menu. It offers a login, configuration\nscreens, context help and utilities for dBASE III tables; copies share one\nfolder through record locks.")
set(CPACK_PACKAGE_CONTACT "ZIRM MENU maintainers <zirmmenu@example.org>")
# A Debian revision: the package carries its own changelog.Debian.gz.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs load, as dpkg-shlibdeps finds them: the C library and the
# terminal library (the C++ runtime is linked into the programs).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
