#!/usr/bin/env bash
# Configures and builds into a build folder (default build/). Extra arguments go to cmake.
# GRODLIN_TARGETS="grodlin ..." builds only those targets (./play builds the game alone);
# unset, everything is built: the game, the sysop's tool, the tests and the benchmarks.
# CMAKE_BUILD_PARALLEL_LEVEL sets the jobs (default: one per processor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${GRODLIN_BUILD_DIR:-$root/build}
werror=OFF
[ "${GRODLIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S "$root" -B "$dir" -DGRODLIN_WERROR=$werror "$@" >/dev/null
targets=()
for t in ${GRODLIN_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}"
