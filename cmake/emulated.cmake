# A build for another processor, run here under its emulator (CMAKE_CROSSCOMPILING_EMULATOR):
# ctest and the tests' discovery start the test program through it by themselves, but the tests
# start the door and the sysop's tool by the paths compiled into them (GRODLIN_BINARY,
# GRODLIN_SYSOP_BINARY, ...), and the kernel cannot run the target's programs. Each such path is
# turned into a small launcher beside the build that runs the program through the emulator, with
# the same name, arguments, descriptors, signals and exit code. Read at the end of project() (the
# toolchain files set CMAKE_PROJECT_INCLUDE), it does its work once the whole project is read.
function(grodlin_emulated_paths)
  if(NOT TARGET grodlin_tests)
    return()
  endif()
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)  # the emulator and its own arguments
  get_target_property(definitions grodlin_tests COMPILE_DEFINITIONS)
  set(rewritten)
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^(GRODLIN_[A-Z_]*BINARY)=\"\\$<TARGET_FILE:([^>]+)>\"$")
      set(program ${CMAKE_MATCH_2})
      set(launcher ${CMAKE_BINARY_DIR}/emulated/$<TARGET_FILE_NAME:${program}>)
      # The launcher takes its permissions from its template (file(GENERATE)'s own
      # FILE_PERMISSIONS makes CMake 3.25 abort).
      set(template ${CMAKE_BINARY_DIR}/emulated/${program}.in)
      file(WRITE ${template} "#!/bin/sh\nexec ${emulator} \"$<TARGET_FILE:${program}>\" \"$@\"\n")
      file(CHMOD ${template} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
           WORLD_READ WORLD_EXECUTE)
      file(GENERATE OUTPUT ${launcher} INPUT ${template} USE_SOURCE_PERMISSIONS)
      set(definition "${CMAKE_MATCH_1}=\"${launcher}\"")
    endif()
    list(APPEND rewritten "${definition}")
  endforeach()
  set_property(TARGET grodlin_tests PROPERTY COMPILE_DEFINITIONS "${rewritten}")
endfunction()
if(CMAKE_CROSSCOMPILING_EMULATOR)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL grodlin_emulated_paths)
endif()
