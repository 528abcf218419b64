# Install rules and the Debian package: the door in games/, the sysop's tool in sbin/ (a league
# administrator's command, section 8), every manual page compressed in man/, the user's README, the
# sysop's guide, the copyright and the changelog in share/doc/grodlin/, the sample drop files and
# the plain telnet set-up in share/grodlin/, the launchers boards run in libexec/grodlin/. League
# data files are not installed anywhere: they live in the folder the board starts the door in.
# Included last from CMakeLists.txt, so that every target exists here.
include(GNUInstallDirs)

set(GRODLIN_VERSION 1.5)
set(GRODLIN_INSTALL_GAMESDIR games CACHE PATH "Where the door is installed, below the prefix")
set(GRODLIN_MAINTAINER "Grodlin' maintainers <maintainers@users.noreply.c-seed-defc2abb.example>"
    CACHE STRING "The package's maintainer: a name and a mail address")

install(TARGETS grodlin RUNTIME DESTINATION ${GRODLIN_INSTALL_GAMESDIR})
# The sysop's tool is looked for once the whole project is read, whatever the order of includes.
function(grodlin_install_sysop_tool)
  if(TARGET grodlin-sysop)
    install(TARGETS grodlin-sysop RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
  endif()
endfunction()
cmake_language(DEFER CALL grodlin_install_sysop_tool)

# A file compressed as Debian installs documentation (gzip -9n: no name, no time stamp, so the
# same page always makes the same bytes), again whenever the source changes.
function(grodlin_gzip source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${source}")
  endif()
endfunction()

# Every manual page, by the section its name ends in (grodlin.6, grodlin-sysop.8, ...).
file(GLOB GRODLIN_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[1-9])
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
foreach(page ${GRODLIN_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[1-9]$" section ${name})
  grodlin_gzip(${page} ${CMAKE_BINARY_DIR}/install/${name}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/install/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# docs/ holds the README of an installed door (docs/README.md, whose links point beside it) and
# the sysop's guide; the changelog and the copyright are the package's own.
grodlin_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog ${CMAKE_BINARY_DIR}/install/changelog.gz)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${CMAKE_BINARY_DIR}/install/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/examples/DOOR32.SYS ${CMAKE_SOURCE_DIR}/examples/DORINFO1.DEF
              ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet.socket
              ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet@.service
              ${CMAKE_SOURCE_DIR}/examples/install-xtrn.ini
        DESTINATION ${CMAKE_INSTALL_DATADIR}/grodlin)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/examples/grodlin-telnet ${CMAKE_SOURCE_DIR}/examples/grodlin-envy
                 ${CMAKE_SOURCE_DIR}/examples/grodlin-sbbs
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/grodlin)

# The Debian package: `scripts/package.sh`, or `cpack -G DEB` in a build folder.
set(CPACK_PACKAGE_NAME grodlin)
set(CPACK_PACKAGE_VERSION ${GRODLIN_VERSION})
set(CPACK_PACKAGE_CONTACT "${GRODLIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "professional-wrestling manager game, a bulletin-board door")
# Debian shows the description on 80 columns: each line here stays below that.
set(CPACK_PACKAGE_DESCRIPTION
    "Grodlin' v1.5 is a professional-wrestling manager game played as a\n\
bulletin-board door. The board runs it once per call with a DOOR32.SYS,\n\
DOOR.SYS or DORINFO drop file; it plays one entrance for the caller over the\n\
board's standard streams, an inherited telnet socket or a serial line, and\n\
keeps its league in the folder the board starts it in. grodlin-sysop looks\n\
after the league from the shell while callers play.")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build's package is labelled with its target's architecture, never the build machine's
# (which is what cpack would ask dpkg for): the toolchain file names it, or dpkg-architecture
# reads it off the target's triplet.
if(CMAKE_CROSSCOMPILING)
  if(NOT GRODLIN_DEBIAN_ARCH AND CMAKE_LIBRARY_ARCHITECTURE)
    execute_process(COMMAND dpkg-architecture -t ${CMAKE_LIBRARY_ARCHITECTURE} -qDEB_HOST_ARCH
                    OUTPUT_VARIABLE GRODLIN_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(GRODLIN_DEBIAN_ARCH)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GRODLIN_DEBIAN_ARCH})
  else()
    message(WARNING "The target's Debian architecture is unknown: set GRODLIN_DEBIAN_ARCH before packaging")
  endif()
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The install itself, checked: the layout in a scratch prefix and the manual pages through groff.
add_test(NAME install_layout
         COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
# The launchers against a stand-in door.
add_test(NAME install_launchers COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-launchers.sh ${CMAKE_SOURCE_DIR})
# The Debian package through lintian, where lintian is installed; a sanitizer build's programs are
# not what a package ships.
if(NOT GRODLIN_SANITIZE)
  add_test(NAME install_package COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
if(TARGET grodlin_tests)
  target_compile_definitions(grodlin_tests PRIVATE GRODLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
