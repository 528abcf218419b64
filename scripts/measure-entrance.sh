#!/usr/bin/env bash
# Times whole entrances of the real binary on leagues of 10, 1,000 and 32,767 managers: a
# returning caller (the last manager) in local mode, keys piped in, who quits at once. Prints the
# wall time (mostly the game's own pauses), the processor time and the peak memory of each, the
# median of MEASURE_RUNS runs (default 5), beside the league file's size. Peak memory needs GNU
# time (/usr/bin/time, Debian's "time" package).
# Usage: scripts/measure-entrance.sh            (uses ${GRODLIN_BUILD_DIR:-build}/grodlin)
#        GRODLIN_BIN=path/to/grodlin MEASURE_DIR=/some/disk scripts/measure-entrance.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${GRODLIN_BIN:-${GRODLIN_BUILD_DIR:-$root/build}/grodlin}")
runs=${MEASURE_RUNS:-5}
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

# Wall and processor milliseconds and peak kilobytes of one entrance: "wall cpu kb".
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
  echo "$(((end - start) / 1000000)) $cpu $(cat "$work/time")"
}

# Peak memory comes from GNU time (Debian's "time" package) when it is there.
timer=""
[ -x /usr/bin/time ] && timer="/usr/bin/time -f %M -o $work/time"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

mkdir -p "$work/game"
printf '%s\r\n' "MEASURE BOARD" Sam Sysop COM0 57600 0 John Smith Town 1 10 60 -1 > "$work/game/DORINFO1.DEF"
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
