#!/usr/bin/env bash
# The board launchers in examples/, run against a stand-in door that reports what it was given:
# the drop file each board writes, the folder the door starts in, the settings the launcher
# chooses (the caller's character set, telnet off on Synchronet's socket I/O, Synchronet's
# sysop level) and where the door's standard error goes.
# Usage: check-launchers.sh SOURCE_DIR
set -eu
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
expect() {  # expect WHAT WANT GOT
  [ "$2" = "$3" ] || { echo "$1: want [$2], got [$3]"; fail=1; }
}

# The stand-in door: its arguments, folder and settings on standard output, a line on standard
# error as the door's log line would be.
cat > "$work/door" <<'DOOR'
#!/bin/sh
echo "args=$*"
echo "dir=$PWD"
echo "charset=${GRODLIN_CHARSET:-} telnet=${GRODLIN_TELNET:-} level=${GRODLIN_SYSOP_LEVEL:-}"
echo "umask=$(umask)"
echo "the door's log line" >&2
DOOR
chmod +x "$work/door"
export GRODLIN_DOOR=$work/door
mkdir -p "$work/league" "$work/envy/tmp/3" "$work/envy/logs" "$work/sbbs/node2"

# Envy: the node as the only argument, run in Envy's folder; the drop file in <temp>/<node>/.
out=$(cd "$work/envy" && GRODLIN_LEAGUE="$work/league" "$src/examples/grodlin-envy" 3 2>"$work/err")
expect "envy: drop file" "args=$work/envy/tmp/3/door32.sys" "$(sed -n 1p <<<"$out")"
expect "envy: league folder" "dir=$work/league" "$(sed -n 2p <<<"$out")"
expect "envy: log file" "the door's log line" "$(cat "$work/envy/logs/grodlin.log")"
expect "envy: nothing on Envy's standard error" "" "$(cat "$work/err")"
out=$(cd "$work/envy" && GRODLIN_LEAGUE="$work/league" GRODLIN_ENVY_LOG='' "$src/examples/grodlin-envy" 3 2>&1 >/dev/null)
expect "envy: log left on standard error" "the door's log line" "$out"
out=$(cd "$work/envy" && GRODLIN_LEAGUE="$work/league" GRODLIN_ENVY_LOG=nowhere/grodlin.log \
      "$src/examples/grodlin-envy" 3 2>&1 >/dev/null)
expect "envy: a log that cannot be written" "the door's log line" "$out"
status=0
(cd "$work/envy" && "$src/examples/grodlin-envy" '1;x' 2>/dev/null) || status=$?
expect "envy: a node that is no number" 5 "$status"

# Synchronet: standard I/O (comm type 0), then socket I/O (comm type 2), with and without %>.
printf '0\r\n-1\r\n' > "$work/sbbs/node2/DOOR32.SYS"
out=$(cd "$work/league" && "$src/examples/grodlin-sbbs" "$work/sbbs/node2/DOOR32.SYS" utf-8 2>/dev/null)
expect "sbbs: drop file" "args=$work/sbbs/node2/DOOR32.SYS" "$(sed -n 1p <<<"$out")"
expect "sbbs: UTF-8 caller on standard I/O" "charset=utf8 telnet= level=90" "$(sed -n 3p <<<"$out")"
expect "sbbs: umask" "umask=0007" "$(sed -n 4p <<<"$out")"
out=$(cd "$work/league" && "$src/examples/grodlin-sbbs" "$work/sbbs/node2/DOOR32.SYS" cp437 2>/dev/null)
expect "sbbs: CP437 caller" "charset= telnet= level=90" "$(sed -n 3p <<<"$out")"
printf '2\r\n7\r\n' > "$work/sbbs/node2/DOOR32.SYS"
out=$(cd "$work/league" && GRODLIN_SYSOP_LEVEL=80 "$src/examples/grodlin-sbbs" "$work/sbbs/node2/DOOR32.SYS" 2>/dev/null)
expect "sbbs: socket I/O" "charset= telnet=off level=80" "$(sed -n 3p <<<"$out")"
out=$(cd "$work/league" && GRODLIN_TELNET=auto "$src/examples/grodlin-sbbs" "$work/sbbs/node2/DOOR32.SYS" 2>/dev/null)
expect "sbbs: a telnet setting of the sysop's" "charset= telnet=auto level=90" "$(sed -n 3p <<<"$out")"
exit $fail
