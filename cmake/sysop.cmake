# The sysop's league tool: its commands as a library over the league's storage alone (no screen:
# never the console, the data, the ring, the economy or the entrance), the program beside the
# door, and its tests in the one test binary.
grodlin_room(sysop grodlin_storage grodlin_interboard)
# Where the installed guides are, for the messages that point at them.
include(GNUInstallDirs)
target_compile_definitions(grodlin_sysop PRIVATE GRODLIN_DOC_DIR="${CMAKE_INSTALL_FULL_DOCDIR}")

# The tool starts once for every command a board's event or a cron job runs, so its start-up is
# most of what a small league's command costs. It loads no shared C++ library: the C++ library and
# the compiler's run-time are linked in, and so is the TOML reader's code (one translation unit of
# the library's own sources, compiled the way the inter-board room includes it), so that nothing
# needs the shared TOML library and --as-needed leaves it out; --gc-sections drops the code no
# command reaches. Only the C libraries remain shared (the C library, the maths library, the
# signatures' library, which keeps Debian's security updates). Sanitizer builds keep the shared
# run-time the sanitizers expect.
add_executable(grodlin-sysop ${CMAKE_SOURCE_DIR}/src/sysop/main.cc)
target_link_libraries(grodlin-sysop PRIVATE grodlin_sysop)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT GRODLIN_SANITIZE)
  set(GRODLIN_SYSOP_TOML ${CMAKE_BINARY_DIR}/sysop_toml.cc)
  file(WRITE ${GRODLIN_SYSOP_TOML}.in
       "// The TOML reader's code, built into grodlin-sysop in place of the shared library.\n"
       "#define TOML_IMPLEMENTATION\n#include <toml++/toml.h>\n")
  configure_file(${GRODLIN_SYSOP_TOML}.in ${GRODLIN_SYSOP_TOML} COPYONLY)
  target_sources(grodlin-sysop PRIVATE ${GRODLIN_SYSOP_TOML})
  target_link_options(grodlin-sysop PRIVATE -static-libstdc++ -static-libgcc LINKER:--as-needed LINKER:--gc-sections)
endif()

target_link_libraries(grodlin_tests PRIVATE grodlin_sysop)
target_compile_definitions(grodlin_tests PRIVATE GRODLIN_SYSOP_BINARY="$<TARGET_FILE:grodlin-sysop>")
add_dependencies(grodlin_tests grodlin-sysop)
