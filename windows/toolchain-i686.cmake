# 32-bit Windows programs (i686), cross-built with Debian's mingw-w64 like the 64-bit ones of
# cmake/toolchain-mingw64.cmake, and linked statically the same way.
#
#   GRODLIN_WINDOWS_ARCH=i686 scripts/windows-deps.sh
#   cmake -S windows -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-i686.cmake \
#         -DGRODLIN_WINDOWS_DEPS=/path/to/deps
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(GRODLIN_MINGW i686-w64-mingw32)

set(CMAKE_C_COMPILER ${GRODLIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRODLIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${GRODLIN_MINGW}-windres)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GRODLIN_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${GRODLIN_MINGW})
if(GRODLIN_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${GRODLIN_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
