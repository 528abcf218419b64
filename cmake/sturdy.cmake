# The fuzzing harnesses in fuzz/: the drop file, the manager record, the league file and the
# journal in its lock file and the inter-board packet, each a libFuzzer target over the game's
# own libraries. They need clang++ (libFuzzer); configure a build folder of their own, e.g.
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DGRODLIN_FUZZ=ON -DGRODLIN_SANITIZE=ON
# and run them with fuzz/run.sh.
option(GRODLIN_FUZZ "Build the fuzzing harnesses (clang++ with libFuzzer)" OFF)

if(GRODLIN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "GRODLIN_FUZZ needs clang++: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # The game's code carries the coverage counters libFuzzer steers by.
  set(GRODLIN_FUZZ_COMPAT -include ${CMAKE_SOURCE_DIR}/fuzz/source_location_compat.h)
  foreach(room base storage interboard_reading interboard console data ring economy entrance)
    target_compile_options(grodlin_${room} PRIVATE -fsanitize=fuzzer-no-link ${GRODLIN_FUZZ_COMPAT})
  endforeach()
  add_library(grodlin_fuzz_support STATIC ${CMAKE_SOURCE_DIR}/tests/support/fakes.cc
                                          ${CMAKE_SOURCE_DIR}/tests/support/harness.cc)
  target_include_directories(grodlin_fuzz_support PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  target_compile_options(grodlin_fuzz_support PUBLIC ${GRODLIN_FUZZ_COMPAT})
  target_link_libraries(grodlin_fuzz_support PUBLIC grodlin_core)
  set(GRODLIN_FUZZ_TARGETS)
  foreach(harness drop_file record league journal packet)
    add_executable(fuzz_${harness} ${CMAKE_SOURCE_DIR}/fuzz/${harness}_fuzz.cc)
    target_compile_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${harness} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${harness} PRIVATE grodlin_fuzz_support)
    list(APPEND GRODLIN_FUZZ_TARGETS fuzz_${harness})
  endforeach()
  add_custom_target(fuzzers DEPENDS ${GRODLIN_FUZZ_TARGETS})
endif()
