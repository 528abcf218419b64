#!/usr/bin/env bash
# Configures and builds into a build folder (default build/). Extra arguments go to cmake.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${GRODLIN_BUILD_DIR:-$root/build}
werror=OFF
[ "${GRODLIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S "$root" -B "$dir" -DGRODLIN_WERROR=$werror "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
