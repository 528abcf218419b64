# 64-bit Windows programs cross-built with Debian's mingw-w64 (the posix threads variant, which
# std::thread and std::mutex need), linked statically: the .exe files need no DLLs beside them.
#
#   cmake -S windows -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DGRODLIN_WINDOWS_DEPS=/path/to/deps
#
# GRODLIN_WINDOWS_DEPS is the folder scripts/windows-deps.sh installs the libraries into
# (GoogleTest, libtelnet, libsodium, toml++); packages and libraries are found there and in
# mingw-w64's own folder, never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GRODLIN_MINGW x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${GRODLIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRODLIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GRODLIN_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The deps folder travels into the checks CMake compiles on the way (try_compile).
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GRODLIN_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${GRODLIN_MINGW})
if(GRODLIN_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${GRODLIN_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine (scripts/windows-test.sh); CMake's own runs of them too.
find_program(GRODLIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GRODLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRODLIN_WINE})
endif()
