# Install rules and the Debian package: the door (and the sysop's tool, once it is built) in
# bin/, every manual page in man/, the README and the sysop's guide in share/doc/grodlin/, the
# sample drop files and the plain telnet set-up in share/grodlin/, the telnet launcher in
# libexec/grodlin/. League data files are not installed anywhere: they live in the folder the
# board starts the door in. Included last from CMakeLists.txt, so that every target exists here.
include(GNUInstallDirs)

set(GRODLIN_VERSION 1.5)

install(TARGETS grodlin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The sysop's tool is looked for once the whole project is read, whatever the order of includes.
function(grodlin_install_sysop_tool)
  if(TARGET grodlin-sysop)
    install(TARGETS grodlin-sysop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER CALL grodlin_install_sysop_tool)

# Every manual page, by the section its name ends in (grodlin.6, grodlin-sysop.8, ...).
file(GLOB GRODLIN_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
foreach(page ${GRODLIN_MAN_PAGES})
  string(REGEX MATCH "[1-9]$" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/DOOR32.SYS ${CMAKE_SOURCE_DIR}/examples/DORINFO1.DEF
              ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet.socket
              ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet@.service
        DESTINATION ${CMAKE_INSTALL_DATADIR}/grodlin)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/grodlin)

# The Debian package: `scripts/package.sh`, or `cpack -G DEB` in a build folder.
set(CPACK_PACKAGE_NAME grodlin)
set(CPACK_PACKAGE_VERSION ${GRODLIN_VERSION})
set(CPACK_PACKAGE_CONTACT "Grodlin' maintainers <grodlin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "professional-wrestling manager game, a bulletin-board door")
set(CPACK_PACKAGE_DESCRIPTION
    "Grodlin' v1.5 is a professional-wrestling manager game played as a bulletin-board door.\n\
The board runs it once per call with a DOOR32.SYS, DOOR.SYS or DORINFO drop file; it plays one\n\
entrance for the caller over the board's standard streams, an inherited telnet socket or a\n\
serial line, and keeps its league in the folder the board starts it in.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The install itself, checked: the layout in a scratch prefix and the manual pages through groff.
add_test(NAME install_layout
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
if(TARGET grodlin_tests)
  target_compile_definitions(grodlin_tests PRIVATE GRODLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
