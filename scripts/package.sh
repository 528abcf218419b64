#!/usr/bin/env bash
# Builds the Debian package grodlin_<version>_<arch>.deb in the package build folder (default
# build-package/): a release build of the door and the sysop's tool with Debian's hardening flags,
# stripped, with its shared-library dependencies found by dpkg-shlibdeps, then checked by lintian
# against Debian's policy: any error or warning fails the build. Install it with
#   sudo apt install ./build-package/grodlin_1.5_amd64.deb
# GRODLIN_JOBS sets the number of compilers run at once (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${GRODLIN_PACKAGE_DIR:-$root/build-package}
GRODLIN_PACKAGE=1 "$root/scripts/setup.sh"
# The package needs the programs only: cpack builds nothing else before it installs them.
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DGRODLIN_BENCH=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
targets=(--target grodlin)
[ -d "$root/src/sysop" ] && targets+=(--target grodlin-sysop)
cmake --build "$dir" -j "${GRODLIN_JOBS:-$(nproc)}" "${targets[@]}"
(cd "$dir" && cpack -G DEB)
deb=$(ls "$dir"/grodlin_*.deb)
lintian --fail-on error,warning "$deb"
echo "$deb"
