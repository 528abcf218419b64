# A build for 64-bit Raspberry Pi OS (arm64), made on a Debian machine and run under qemu-user:
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
# or scripts/cross.sh arm64, which also runs the tests.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRODLIN_TRIPLET aarch64-linux-gnu)
set(GRODLIN_QEMU_NAME qemu-aarch64)
set(GRODLIN_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
