#!/usr/bin/env bash
# Builds the Debian package grodlin_<version>_<arch>.deb in the package build folder (default
# build-package/): a release build of the door and the sysop's tool with Debian's hardening flags,
# stripped, with its shared-library dependencies found by dpkg-shlibdeps, then checked by lintian
# against Debian's policy: any error or warning fails the build. Install it with
#   sudo apt install ./build-package/grodlin_1.5_amd64.deb
# With an architecture (scripts/package.sh arm64 or armhf), the package is cross-built for a
# Raspberry Pi with Debian's cross compilers (default folder build-package-<arch>/) and labelled
# with that architecture.
# GRODLIN_JOBS sets the number of compilers run at once (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
arch=${1:-}
cross=()
case "$arch" in
  "") dir=${GRODLIN_PACKAGE_DIR:-$root/build-package} ;;
  arm64|armhf)
    dir=${GRODLIN_PACKAGE_DIR:-$root/build-package-$arch}
    cross=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$arch.cmake")
    GRODLIN_CROSS=1 "$root/scripts/setup.sh" ;;
  *) echo "usage: scripts/package.sh [arm64|armhf]" >&2; exit 2 ;;
esac
GRODLIN_PACKAGE=1 "$root/scripts/setup.sh"
# The package needs the programs only: cpack builds nothing else before it installs them.
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGRODLIN_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON "${cross[@]}" >/dev/null
targets=(--target grodlin)
[ -d "$root/src/sysop" ] && targets+=(--target grodlin-sysop)
cmake --build "$dir" -j "${GRODLIN_JOBS:-$(nproc)}" "${targets[@]}"
rm -f "$dir"/grodlin_*.deb
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/grodlin_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb"
