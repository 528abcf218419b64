# A build for 32-bit Raspberry Pi OS (armhf: ARMv7, hard float), made on a Debian machine and run
# under qemu-user:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
# or scripts/cross.sh armhf, which also runs the tests.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(GRODLIN_TRIPLET arm-linux-gnueabihf)
set(GRODLIN_QEMU_NAME qemu-arm)
set(GRODLIN_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-debian.cmake)
