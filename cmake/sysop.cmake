# The sysop's league tool: its commands as a library over the league's storage alone (no screen:
# never the console, the data, the ring, the economy or the entrance), the program beside the
# door, and its tests in the one test binary.
grodlin_room(sysop grodlin_storage grodlin_interboard)
add_executable(grodlin-sysop ${CMAKE_SOURCE_DIR}/src/sysop/main.cc)
target_link_libraries(grodlin-sysop PRIVATE grodlin_sysop)
target_link_libraries(grodlin_tests PRIVATE grodlin_sysop)
target_compile_definitions(grodlin_tests PRIVATE GRODLIN_SYSOP_BINARY="$<TARGET_FILE:grodlin-sysop>")
add_dependencies(grodlin_tests grodlin-sysop)
