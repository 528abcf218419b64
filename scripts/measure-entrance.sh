#!/usr/bin/env bash
# Times whole entrances of the real binary on leagues of 10, 1,000 and 32,767 managers: a
# returning caller (the last manager) in local mode, keys piped in, who quits at once. Prints the
# wall time (mostly the game's own pauses), the processor time and the peak memory of each, the
# median of MEASURE_RUNS runs (default 5), beside the league file's size. Peak memory needs GNU
# time (/usr/bin/time, Debian's "time" package).
# Then the start-up beside its floors, each side measured in the same run, in turn: the time from
# exec to the first byte on the caller's line for cat (a file of the first screen's size), a C++
# hello linked as the door is (grodlin-hello), one linked as a C++ program is by default
# (grodlin-hello-shared) and the door on the league of 10 (median of MEASURE_STARTS runs, default
# 201); the peak memory (VmHWM) where each waits for a key, the door at its menu (median of
# MEASURE_RUNS), beside each hello's; and the shared libraries each loads and the relocations the
# dynamic loader makes.
# The timer, scripts/first-byte.cc, is built here with g++; the hellos come with the benchmarks.
# Usage: scripts/measure-entrance.sh            (uses ${GRODLIN_BUILD_DIR:-build}/grodlin)
#        GRODLIN_BIN=path/to/grodlin MEASURE_DIR=/some/disk scripts/measure-entrance.sh
#        MEASURE_BEFORE=other/build scripts/measure-entrance.sh
#        scripts/measure-entrance.sh --order   (writes cmake/door-start.order; needs valgrind)
# MEASURE_BEFORE names another build folder (of an earlier commit, say): its door and its hello
# linked as the door is are measured in the same rounds, as "before" and "before-hello", and its
# door's "x hello" is against its own hello.
# With --order, it measures nothing: it runs the door once under valgrind's callgrind, as the
# start-up is timed here (a returning caller to the menu, then the end of the call), and writes
# the functions it ran, one linker symbol a line, to cmake/door-start.order, the order the door's
# link lays its code out in (CMakeLists.txt). Run it after a change that renames or adds much of
# what a start runs, then rebuild.
set -eu
order=0
[ "${1:-}" = --order ] && order=1
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${GRODLIN_BIN:-${GRODLIN_BUILD_DIR:-$root/build}/grodlin}")
build=$(dirname "$bin")
runs=${MEASURE_RUNS:-5}
starts=${MEASURE_STARTS:-201}
work=$(mktemp -d "${MEASURE_DIR:-/tmp}/grodlin-entrance-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Appends a 16-bit little-endian value to record, as printf escapes.
le16() { printf -v field '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); record+=$field; }
# Appends a counted string of the given capacity.
counted() {
  local pad
  printf -v field '\\x%02x%s' ${#1} "$1"
  record+=$field
  for ((pad = ${#1}; pad < $2; pad++)); do record+='\0'; done
}

# A league of n managers in level order (30 levels), numbered and ranked, the caller last.
make_league() {
  local n=$1 i level name
  for ((i = 1; i <= n; i++)); do
    level=$((30 - (i - 1) * 30 / n))
    name="Manager $i"
    [ "$i" != "$n" ] || name="John Smith"
    record=""
    counted "$name" 25
    for v in "$i" $((31 - level)) 3 1 1 "$level" $((level * 10)) 3 3 10 10 3; do le16 "$v"; done
    record+='\x84\0\0\0\0\x20\0\0\0\0\0\0'
    counted 09/01/91 10
    counted 'No one' 25
    printf "$record"
  done > "$work/league"
}

# Wall and processor milliseconds and peak kilobytes of one entrance: "wall cpu kb" (GNU time
# writes its "Command exited with non-zero status" line before the figure).
entrance() {
  rm -f "$work/game/"Grodlin.* "$work/game/Sysop.log"
  cp "$work/league" "$work/game/Grodlin.Dat"
  local start end cpu
  start=$(date +%s%N)
  # times gives the processor time of the finished child to the millisecond.
  echo - > "$work/time"
  cpu=$( (cd "$work/game" && printf '  nnn   qy' | $timer "$bin" "$work/game" 1 >/dev/null 2>&1; times) |
    tail -1 | sed 's/[ms]/ /g' | awk '{ print ($1 * 60 + $2 + $3 * 60 + $4) * 1000 }')
  end=$(date +%s%N)
  echo "$(((end - start) / 1000000)) $cpu $(tail -1 "$work/time")"
}

# Peak memory comes from GNU time (Debian's "time" package) when it is there.
timer=""
[ -x /usr/bin/time ] && timer="/usr/bin/time -f %M -o $work/time"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$work/game"
printf '%s\r\n' "MEASURE BOARD" Sam Sysop COM0 57600 0 John Smith Town 1 10 60 -1 > "$work/game/DORINFO1.DEF"
if [ "$order" = 1 ]; then
  if ! command -v valgrind >/dev/null 2>&1 || ! command -v callgrind_annotate >/dev/null 2>&1; then
    echo "--order needs valgrind (Debian's valgrind package)" >&2
    exit 1
  fi
  g++ -std=c++20 -O2 -o "$work/first-byte" "$root/scripts/first-byte.cc"
  make_league 10
  rm -f "$work/game/"Grodlin.* "$work/game/Sysop.log"
  cp "$work/league" "$work/game/Grodlin.Dat"
  (cd "$work/game" && "$work/first-byte" --menu "for Help" valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$work/calls" "$bin" "$work/game" 1 >/dev/null)
  # The door's own functions (those of the C++ run-time built into it included), by name; the
  # ones without a symbol (the PLT) are left out.
  callgrind_annotate --threshold=100 "$work/calls" |
    awk -v bin="[$bin]" '$NF == bin { name = $(NF - 1); sub(/^.*:/, "", name); print name }' |
    grep -E '^[A-Za-z_.$][A-Za-z0-9_.$]*$' | LC_ALL=C sort -u > "$root/cmake/door-start.order"
  echo "$(wc -l < "$root/cmake/door-start.order") functions written to cmake/door-start.order"
  exit 0
fi

printf '%-10s %12s %10s %10s %10s\n' managers "file (KB)" "wall (ms)" "cpu (ms)" "peak (KB)"
for n in 10 1000 32767; do
  make_league "$n"
  : > "$work/results"
  for ((r = 0; r < runs; r++)); do entrance >> "$work/results"; done
  wall=$(cut -d' ' -f1 "$work/results" | median)
  cpu=$(cut -d' ' -f2 "$work/results" | median)
  kb=$(cut -d' ' -f3 "$work/results" | median)
  printf '%-10s %12s %10s %10s %10s\n' "$n" $(($(stat -c %s "$work/league") / 1024)) "$wall" "$cpu" "$kb"
done


# The start-up beside its floors.
hello=$build/grodlin-hello
hello_shared=$build/grodlin-hello-shared
if [ ! -x "$hello" ] || [ ! -x "$hello_shared" ]; then
  echo "start-up: $hello and $hello_shared are missing (built with GRODLIN_BENCH=ON)" >&2
  exit 1
fi
g++ -std=c++20 -O2 -o "$work/first-byte" "$root/scripts/first-byte.cc"
make_league 10
"$bin" --version >/dev/null  # the programs' files in the page cache before the first timed start
before=""
if [ -n "${MEASURE_BEFORE:-}" ]; then
  before=$(realpath "$MEASURE_BEFORE")
  "$before/grodlin" --version >/dev/null
fi
head -c 753 /dev/zero | tr '\0' x > "$work/screen"
fresh() { rm -f "$work/game/"Grodlin.* "$work/game/Sysop.log"; cp "$work/league" "$work/game/Grodlin.Dat"; }
# One start of each, in turn, so that a machine that slows down slows every side alike: "name us kb".
one_round() {
  local menu=()
  [ "$1" = peak ] && menu=(--menu)
  echo "cat $("$work/first-byte" "${menu[@]}" ${menu:+x} cat "$work/screen")"
  echo "hello $("$work/first-byte" "${menu[@]}" ${menu:+Hello} "$hello")"
  echo "hello-shared $("$work/first-byte" "${menu[@]}" ${menu:+Hello} "$hello_shared")"
  fresh
  echo "grodlin $(cd "$work/game" && "$work/first-byte" "${menu[@]}" ${menu:+"for Help"} "$bin" "$work/game" 1)"
  if [ -n "$before" ]; then
    echo "before-hello $("$work/first-byte" "${menu[@]}" ${menu:+Hello} "$before/grodlin-hello")"
    fresh
    echo "before $(cd "$work/game" && "$work/first-byte" "${menu[@]}" ${menu:+"for Help"} "$before/grodlin" "$work/game" 1)"
  fi
}
: > "$work/starts"
for ((r = 0; r < starts; r++)); do one_round time >> "$work/starts"; done
: > "$work/peaks"
for ((r = 0; r < runs; r++)); do one_round peak >> "$work/peaks"; done
figure() { awk -v n="$1" -v f="$2" '$1 == n { print $f }' "$3" | median; }
# Shared libraries loaded (the vDSO and the dynamic loader left out) and the relocations the
# dynamic loader makes before main.
libraries() { LD_TRACE_LOADED_OBJECTS=1 "$@" </dev/null 2>/dev/null | grep -c '=>'; }
relocations() {
  LD_DEBUG=statistics "$@" </dev/null 2>&1 >/dev/null | awk '/number of relocations:/ && !/final/ { print $NF; exit }'
}
cat_us=$(figure cat 2 "$work/starts")
hello_kb=$(figure hello 3 "$work/peaks")
shared_kb=$(figure hello-shared 3 "$work/peaks")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo
echo "start-up: exec to first byte, median of $starts; peak where it waits for a key, median of $runs"
printf '%-14s %10s %7s %10s %8s %9s %10s %12s\n' program "first (us)" "x cat" "peak (KB)" "x hello" "x shared" \
  libraries relocations
names=(cat hello hello-shared grodlin)
[ -z "$before" ] || names+=(before-hello before)
for name in "${names[@]}"; do
  us=$(figure "$name" 2 "$work/starts")
  kb=$(figure "$name" 3 "$work/peaks")
  base_kb=$hello_kb
  case $name in
    cat) command=(cat /dev/null) ;;
    hello) command=("$hello") ;;
    hello-shared) command=("$hello_shared") ;;
    grodlin) command=("$bin" --version) ;;
    before-hello) command=("$before/grodlin-hello"); base_kb=$(figure before-hello 3 "$work/peaks") ;;
    before) command=("$before/grodlin" --version); base_kb=$(figure before-hello 3 "$work/peaks") ;;
  esac
  printf '%-14s %10s %7s %10s %8s %9s %10s %12s\n' "$name" "$us" "$(ratio "$us" "$cat_us")" "$kb" \
    "$(ratio "$kb" "$base_kb")" "$(ratio "$kb" "$shared_kb")" "$(libraries "${command[@]}")" \
    "$(relocations "${command[@]}")"
done
