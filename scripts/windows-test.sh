#!/usr/bin/env bash
# Cross-builds the Windows programs (windows/) with mingw-w64 and runs their tests under Wine,
# with one wineserver kept warm for the whole run: the base room's unit tests, the league's files
# through the disk's Windows form (tests/windows/disk_test.cc), the stand-in board with its test
# door, the check of the libraries, the console room's line tests, the
# stand-in board's calls answered by a door on the real Windows line, the game itself (grodlin.exe,
# grodlin-sysop.exe), and the sysop's zip. Installs what is missing first (scripts/setup.sh with
# GRODLIN_WINDOWS=1) and builds the libraries once (scripts/windows-deps.sh). Builds the same
# programs for 32-bit Windows too, without running them.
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
# The same programs for 32-bit Windows (i686), built with their own libraries and never run:
# Debian's Wine here has no 32-bit side (that would be wine32 and the i386 architecture).
dir32=$dir-i686
GRODLIN_WINDOWS_ARCH=i686 GRODLIN_WINDOWS_DEPS=$dir32/deps "$root/scripts/windows-deps.sh"
cmake -S "$root/windows" -B "$dir32" -DCMAKE_TOOLCHAIN_FILE="$root/windows/toolchain-i686.cmake" \
  -DGRODLIN_WINDOWS_DEPS="$dir32/deps" -DGRODLIN_WERROR=$werror >/dev/null
cmake --build "$dir32" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}" >/dev/null
echo "Built for 32-bit Windows too (not run): $dir32"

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
rm -f "$dir/door_socket.log" "$dir/door_local.log"
passed=0
failed=0
skipped=0
# run NAME COMMAND...: one test program, its output in NAME.log, shown when it fails.
run_logged() {
  local name=$1 log=$dir/$1.log
  shift
  local began took
  began=$(date +%s.%N)
  if (cd "$dir" && env -u TZ timeout 120 "$@" </dev/null >"$log" 2>&1); then
    took=$(awk -v s="$began" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
    passed=$((passed + 1))
    echo "PASS $name ($took s)"
  else
    failed=$((failed + 1))
    echo "FAIL $name:"
    cat "$log"
  fi
}
run() {
  local name=$1
  shift
  run_logged "$name" "$wine" "$@"
}
skip() {
  skipped=$((skipped + 1))
  echo "SKIP $1: $2"
}
run base grodlin_base_tests.exe
run disk grodlin_disk_tests.exe
run standin_board grodlin_standin_board.exe grodlin_test_door.exe
run libraries grodlin_libraries_check.exe
run console grodlin_console_tests.exe
# The game's rules under Windows' C library. Left out: two tests that keep several spellings of
# one name in a folder (a Windows folder holds one, and finds it by any), and one that plants a
# symbolic link (Wine makes none).
if [ -f "$dir/grodlin_game_tests.exe" ]; then
  run game grodlin_game_tests.exe --gtest_brief=1 \
    --gtest_filter=-Files.NamesAreMatchedWithoutRegardToCase:Files.OfSeveralSpellingsTheExactOneThenTheFirstInByteOrder:HallOfFame.AListingThatIsThereButCannotBeOpenedIsARunTimeError
else
  skip game "grodlin_game_tests.exe is not built (configured with -DGRODLIN_WINDOWS_GAME=OFF)"
fi
run line_door grodlin_standin_board.exe grodlin_line_door.exe
# The line door on the console under a pseudo-terminal (DOOR32.SYS comm type 0): a key taken
# without Enter in raw input, code page 437 shown, "Q" quits with 0.
printf '0\r\n0\r\n38400\r\nStand-in Board 1.0\r\n1\r\nJane Doe\r\nJane\r\n10\r\n15\r\n1\r\n1\r\n' >"$dir/local32.sys"
if (cd "$dir" && (sleep 2; printf Q) | env -u TZ timeout 60 script -qec "$wine grodlin_line_door.exe local32.sys" /dev/null \
  >"$dir/line_local.log" 2>&1) && grep -q "MENU .*BYE" <(tr -d '\r\n' <"$dir/line_local.log"); then
  passed=$((passed + 1))
  echo "PASS line_local"
else
  failed=$((failed + 1))
  echo "FAIL line_local:"
  cat -v "$dir/line_local.log"
fi
# The game itself: through the stand-in board on DOOR32.SYS comm
# type 2 (the socket as accepted and duplicated, quit and hang-ups, two doors on a held lock, the
# lock's wait running out, a hard link onto Grodlin.Dat), and in local mode on a pseudo-terminal,
# its screen rendered (Debian's python3 with its pyte).
if [ -f "$dir/grodlin.exe" ]; then
  run door_socket grodlin_standin_board.exe --game grodlin.exe
  run_logged door_local /usr/bin/python3 "$root/tests/windows/local_door.py" "$wine" "$dir/grodlin.exe"
else
  skip door_socket "grodlin.exe is not built (configured with -DGRODLIN_WINDOWS_GAME=OFF)"
  skip door_local "grodlin.exe is not built (configured with -DGRODLIN_WINDOWS_GAME=OFF)"
fi
# The zip a sysop unpacks: everything in it, text for Notepad with CR LF line ends.
package_check() {
  local zip names
  zip=$(GRODLIN_WINDOWS_PACKAGE_DIR="$dir/package" GRODLIN_WINDOWS_DEPS="$GRODLIN_WINDOWS_DEPS" \
        "$root/scripts/windows-package.sh" 2>&1 | tail -1)
  names=$(unzip -Z1 "$zip") || return 1
  local want=(README-Windows.txt docs/README.md docs/hosting.md docs/windows.md docs/interboard.md
              examples/DOOR32.SYS examples/grodlin-node.bat)
  [ -f "$dir/grodlin.exe" ] && want+=(grodlin.exe grodlin-sysop.exe)
  for name in "${want[@]}"; do
    grep -qx "$name" <<<"$names" || { echo "$zip lacks $name"; return 1; }
  done
  unzip -p "$zip" README-Windows.txt | LC_ALL=C awk '!/\r$/ { bad = 1 } END { exit bad }' ||
    { echo "README-Windows.txt in $zip has a line without CR LF"; return 1; }
}
if package_check >"$dir/package.log" 2>&1; then
  passed=$((passed + 1))
  echo "PASS package"
else
  failed=$((failed + 1))
  echo "FAIL package:"
  cat "$dir/package.log"
fi
for log in standin_board line_door door_socket door_local; do
  [ -f "$dir/$log.log" ] && grep -h "^PASS\|^FAIL" "$dir/$log.log" | sed "s/^/  $log: /"
done
end=$(date +%s.%N)
awk -v s="$start" -v b="$built" -v e="$end" 'BEGIN { printf "Windows tests: %.1f s in all, %.1f s of them under Wine\n", e - s, e - b }'
echo "Windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
