# 32-bit Windows programs (i686), cross-built with Debian's mingw-w64 like the 64-bit ones of
# cmake/toolchain-mingw64.cmake, and linked statically the same way (cmake/mingw-common.cmake).
#
#   GRODLIN_WINDOWS_ARCH=i686 scripts/windows-deps.sh
#   cmake -S windows -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=windows/toolchain-i686.cmake \
#         -DGRODLIN_WINDOWS_DEPS=/path/to/deps
set(CMAKE_SYSTEM_PROCESSOR x86)
set(GRODLIN_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/mingw-common.cmake)
