# Installation where the FHS puts things, and the Debian package built by CPack.
#   programs   zirmmenu in bin, zirmuser and zirmentry (administration tools) in sbin
#   man pages  zirmmenu(1), zirmuser(8) and zirmentry(8), compressed as Debian keeps them
#   data       share/zirmmenu: the files the shell copies into a start folder (the manual)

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

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zirmmenu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode menu shell with dBASE table utilities")
set(CPACK_PACKAGE_DESCRIPTION
  "ZIRM MENU shows a site's programs as a light-bar menu in the terminal, runs the one\nchosen and comes back to the menu. It offers a login, configuration screens, context\nhelp and utilities for dBASE III tables; copies share one folder through record locks.")
set(CPACK_PACKAGE_CONTACT "ZIRM MENU maintainers <zirmmenu@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The terminal library is the only thing the programs need beyond the C and C++ runtimes
# every Debian system has.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6 (>= 6.1)")
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR}/package)
include(CPack)
