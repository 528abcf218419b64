#!/usr/bin/env bash
# Cross-builds the Windows programs (windows/) with mingw-w64 and runs their tests under Wine,
# with one wineserver kept warm for the whole run: the base room's unit tests, the league's files
# through the disk's Windows form (tests/windows/disk_test.cc), the stand-in board with its test
# door, and the check of the libraries. Installs what is missing first
# (scripts/setup.sh with GRODLIN_WINDOWS=1) and builds the libraries once (scripts/windows-deps.sh).
# GRODLIN_WINDOWS_BUILD_DIR chooses the build folder (default build-windows/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${GRODLIN_WINDOWS_BUILD_DIR:-$root/build-windows}
export GRODLIN_WINDOWS_DEPS=${GRODLIN_WINDOWS_DEPS:-$dir/deps}
start=$(date +%s.%N)

GRODLIN_WINDOWS=1 "$root/scripts/setup.sh"
"$root/scripts/windows-deps.sh"

werror=OFF
[ "${GRODLIN_WERROR:-0}" = 1 ] && werror=ON
cmake -S "$root/windows" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
  -DGRODLIN_WINDOWS_DEPS="$GRODLIN_WINDOWS_DEPS" -DGRODLIN_WERROR=$werror >/dev/null
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}"

# A Wine prefix of the build's own, made once; its wineserver stays up while the tests run
# (each .exe then starts in milliseconds, not seconds) and is stopped at the end.
export WINEPREFIX=$dir/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
# Wine's own services start with the first program and outlive it: started here, away from the
# tests' output, so that no test's output stays open behind it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  "$wineserver" -w
fi
"$wineserver" -p </dev/null >/dev/null 2>&1
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" "$dir/grodlin_libraries_check.exe" </dev/null >/dev/null 2>&1 || true
built=$(date +%s.%N)

# Each program's output goes to a file, never a pipe: a process of Wine's that outlives a test
# cannot hold the run up waiting for the pipe's end. Each has two minutes at most. TZ is left
# out, as on Windows: Windows' C library reads a TZ of its own form ("EST5EDT", not Linux's
# "America/New_York"), while Windows itself takes the zone from Wine, and the clock's test
# compares the two.
passed=0
failed=0
run() {
  local name=$1 log=$dir/$1.log
  shift
  if (cd "$dir" && env -u TZ timeout 120 "$wine" "$@" </dev/null >"$log" 2>&1); then
    passed=$((passed + 1))
    echo "PASS $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name:"
    cat "$log"
  fi
}
run base grodlin_base_tests.exe
run disk grodlin_disk_tests.exe
run standin_board grodlin_standin_board.exe grodlin_test_door.exe
run libraries grodlin_libraries_check.exe
grep -h "^PASS\|^FAIL" "$dir/standin_board.log" | sed 's/^/  /'
end=$(date +%s.%N)
awk -v s="$start" -v b="$built" -v e="$end" 'BEGIN { printf "Windows tests: %.1f s in all, %.1f s of them under Wine\n", e - s, e - b }'
echo "Windows: $passed passed, $failed failed"
[ "$failed" = 0 ]
