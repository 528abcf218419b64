# A build for 32-bit Raspberry Pi OS (armhf: ARMv7, hard float), made on a Debian machine and run
# under qemu-user:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# or scripts/cross.sh armhf, which also runs the tests.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GRODLIN_TRIPLET arm-linux-gnueabihf)
set(GRODLIN_QEMU_NAME qemu-arm)
set(GRODLIN_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
# GCC notes on every vector of records that their passing changed in GCC 7.1; every part of the
# program is built by one compiler, so the note says nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
