#!/usr/bin/env bash
# Cross-builds the door, the sysop's tool and the tests for a Raspberry Pi with Debian's cross
# compilers, and runs the whole test suite under qemu-user: the test program through the
# emulator, and through it every door and tool a test starts (cmake/emulated.cmake).
#   scripts/cross.sh arm64    64-bit Raspberry Pi OS (aarch64)
#   scripts/cross.sh armhf    32-bit Raspberry Pi OS (ARMv7, hard float)
# The build folder is build-<arch>/ (GRODLIN_CROSS_DIR chooses another); GRODLIN_WERROR=1 treats
# warnings as errors; GRODLIN_JOBS sets the compilers and tests run at once (default: one per
# processor). The benchmarks are left out: they measure this machine's emulator, not the board.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
case "$arch" in
  arm64|armhf) ;;
  *) echo "usage: scripts/cross.sh arm64|armhf" >&2; exit 2 ;;
esac
dir=${GRODLIN_CROSS_DIR:-$root/build-$arch}
jobs=${GRODLIN_JOBS:-$(nproc)}
werror=OFF
[ "${GRODLIN_WERROR:-0}" = 1 ] && werror=ON
GRODLIN_CROSS=1 "$root/scripts/setup.sh"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake" -DGRODLIN_BENCH=OFF \
  -DGRODLIN_WERROR=$werror >/dev/null
cmake --build "$dir" -j "$jobs"
cd "$dir" && ctest --output-on-failure -j "$jobs"
