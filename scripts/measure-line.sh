#!/usr/bin/env bash
# Measures the real line on the built binary, a caller on standard input/output (a FIFO the script
# types into) and the local screen on standard error:
#   1. processor time and wake-ups of one key wait of MEASURE_WAIT seconds (default 20), from
#      /proc/PID/schedstat and the context-switch counts;
#   2. the system calls of such a wait and the write calls per screen (strace);
#   3. how fast an end of input with no SIGHUP, and a SIGHUP, end the program, and with what code.
# Usage: scripts/measure-line.sh            (uses ${GRODLIN_BUILD_DIR:-build}/grodlin)
#        GRODLIN_BIN=path/to/grodlin MEASURE_WAIT=5 scripts/measure-line.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${GRODLIN_BIN:-${GRODLIN_BUILD_DIR:-$root/build}/grodlin}
bin=$(realpath "$bin")
wait_s=${MEASURE_WAIT:-20}
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$work"' EXIT
printf '%s\r\n' "MEASURE BOARD" Sam Sysop COM1 57600 0 John Smith Town 1 255 120 -1 > "$work/DORINFO1.DEF"
cd "$work"

# Starts the program (optionally under a tracer) on a fresh FIFO held open on descriptor 3.
start() {
  rm -f fifo && mkfifo fifo
  exec 3<>fifo
  "$@" "$bin" "$work" 1 <fifo >caller.out 2>screen.out 3>&- &
  pid=$!
}

# The pid of the game itself (the tracer's child when traced).
game_pid() {
  local p=$pid child
  child=$(cat /proc/$p/task/*/children 2>/dev/null | tr ' ' '\n' | grep -m1 . || true)
  [ -n "$child" ] && p=$child
  echo "$p"
}

# Waits until the game sleeps in poll with its output stable.
wait_in_poll() {
  local p last=-1 size
  for _ in $(seq 200); do
    p=$(game_pid)
    size=$(stat -c %s caller.out)
    if grep -q poll "/proc/$p/wchan" 2>/dev/null && [ "$size" = "$last" ]; then return 0; fi
    last=$size
    sleep 0.05
  done
  echo "the game did not reach a key wait" >&2
  return 1
}

# Closes the FIFO and collects the exit code in $code.
finish() {
  exec 3>&-
  code=0
  wait "$pid" || code=$?
}

echo "== 1. a key wait of $wait_s s (no tracer)"
start
wait_in_poll
read -r cpu0 _ slices0 < /proc/$pid/schedstat
vol0=$(awk '/^voluntary_ctxt/ {print $2}' /proc/$pid/status)
sleep "$wait_s"
read -r cpu1 _ slices1 < /proc/$pid/schedstat
vol1=$(awk '/^voluntary_ctxt/ {print $2}' /proc/$pid/status)
echo "processor time: $(( (cpu1 - cpu0) / 1000 )) us; times scheduled: $(( slices1 - slices0 ));" \
     "voluntary context switches: $(( vol1 - vol0 ))"
echo "strace -c attached for $wait_s s of the same wait:"
summary=$(timeout -s INT "$wait_s" strace -c -p "$pid" 2>&1 | grep -v 'attached\|detached' || true)
echo "${summary:-  (empty: no system call completed)}"
kill -TERM "$pid"
finish
echo "exit code after SIGTERM: $code"

echo "== 2. system calls (strace)"
start strace -f -qq -e trace=read,write,poll,ppoll -o trace.log
wait_in_poll
mark=$(wc -l < trace.log)
sleep "$(( wait_s < 5 ? wait_s : 5 ))"
idle=$(( wait_s < 5 ? wait_s : 5 ))
echo "system calls completed during $idle s of key wait (the poll it sleeps in is still open):" \
     "$(tail -n +$((mark + 1)) trace.log | grep -c ' = ' || true)"
for key in ' ' ' ' ' '; do
  printf '%s' "$key" >&3
  wait_in_poll
done
kill -TERM "$(game_pid)"
finish
echo "exit code after SIGTERM: $code"
echo "write calls per screen (between two key waits): fd 1 caller, fd 2 local screen"
awk '
  / poll\(/ { if (n1 + n2 > 0) printf "  screen %d: %d write(s) to the caller, %d bytes; %d write(s) to the screen, %d bytes\n", ++s, n1, b1, n2, b2; n1 = n2 = b1 = b2 = 0 }
  / write\(1,/ { n1++; b1 += $NF }
  / write\(2,/ { n2++; b2 += $NF }
' trace.log

echo "== 3. hang-ups"
start
wait_in_poll
t0=$(date +%s%N)
finish  # closing the FIFO is an end of input only: no SIGHUP
echo "end of input: exit code $code after $(( ($(date +%s%N) - t0) / 1000000 )) ms"
start
wait_in_poll
t0=$(date +%s%N)
kill -HUP "$pid"
finish
echo "SIGHUP: exit code $code after $(( ($(date +%s%N) - t0) / 1000000 )) ms"
