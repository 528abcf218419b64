# 64-bit Windows programs cross-built with Debian's mingw-w64, linked statically (see
# cmake/mingw-common.cmake):
#
#   cmake -S windows -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
#         -DGRODLIN_WINDOWS_DEPS=/path/to/deps
#
# GRODLIN_WINDOWS_DEPS is the folder scripts/windows-deps.sh installs the libraries into
# (GoogleTest, libtelnet, libsodium, toml++).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(GRODLIN_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# Programs built here run under Wine (scripts/windows-test.sh); CMake's own runs of them too.
find_program(GRODLIN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(GRODLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRODLIN_WINE})
endif()
