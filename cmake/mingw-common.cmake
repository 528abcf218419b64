# What the Windows toolchains share (cmake/toolchain-mingw64.cmake, windows/toolchain-i686.cmake),
# once each has set CMAKE_SYSTEM_PROCESSOR and GRODLIN_MINGW (the compilers' prefix): Debian's
# mingw-w64 in its posix threads variant (which std::thread and std::mutex need), programs linked
# statically (the .exe files need no DLLs beside them), and packages and libraries found in the
# deps folder and in mingw-w64's own folder, never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)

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
