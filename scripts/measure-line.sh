#!/usr/bin/env bash
# Measures the real line on the built binary, a caller on standard input/output (a FIFO the script
# types into) and the local screen on standard error:
#   1. processor time and wake-ups of one key wait of MEASURE_WAIT seconds (default 20), from
#      /proc/PID/schedstat and the context-switch counts;
#   2. the system calls of such a wait and the write calls per screen (strace);
#   3. how fast an end of input with no SIGHUP, and a SIGHUP, end the program, and with what code;
#   4. the same key wait and write calls per screen with the caller a telnet client on a loopback
#      TCP socket (GRODLIN_LINE=fd:4; needs python3 for the client).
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

# Waits until the game sleeps in poll with its output (the file $1, caller.out by default) stable.
wait_in_poll() {
  local p last=-1 size out=${1:-caller.out}
  for _ in $(seq 200); do
    p=$(game_pid)
    size=$(stat -c %s "$out" 2>/dev/null || echo 0)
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

echo "== 4. a telnet caller on a TCP socket (GRODLIN_LINE=fd:4; the client is python3 on loopback)"
if ! command -v python3 >/dev/null; then
  echo "python3 not found: skipped"
  exit 0
fi
# The client: accepts the door's connection, sends a telnet NOP (so the door doubles 255 from then
# on), then a space each time it is told to through the file 'keys', and keeps what it receives.
cat > client.py <<'PY'
import os, socket, sys, time
server = socket.socket(); server.bind(("127.0.0.1", 0)); server.listen(1)
open("port", "w").write(str(server.getsockname()[1]))
conn, _ = server.accept(); conn.sendall(b"\xff\xf1"); conn.setblocking(False)
sent = 0
with open("socket.out", "wb") as out:
    while True:
        try:
            data = conn.recv(65536)
            if not data: break
            out.write(data); out.flush()
        except BlockingIOError:
            pass
        want = os.path.getsize("keys") if os.path.exists("keys") else 0
        if want > sent: conn.sendall(b" "); sent += 1
        time.sleep(0.01)
PY
rm -f port keys socket.out
python3 client.py & client=$!
for _ in $(seq 100); do [ -s port ] && break; sleep 0.05; done
start_socket() {
  exec 4<>"/dev/tcp/127.0.0.1/$(cat port)"
  GRODLIN_LINE=fd:4 "$@" "$bin" "$work" 1 </dev/null >socket-screen.out 2>&1 4>&4 &
  pid=$!
  exec 4>&-
}
start_socket strace -f -qq -e trace=read,write,poll,ppoll,setitimer -o socket-trace.log
wait_in_poll socket.out
p=$(game_pid)
read -r cpu0 _ slices0 < /proc/$p/schedstat
sleep "$(( wait_s < 5 ? wait_s : 5 ))"
read -r cpu1 _ slices1 < /proc/$p/schedstat
echo "key wait of $(( wait_s < 5 ? wait_s : 5 )) s on the socket (under strace): processor time" \
     "$(( (cpu1 - cpu0) / 1000 )) us, times scheduled: $(( slices1 - slices0 ))"
for _ in 1 2 3; do
  printf ' ' >> keys
  wait_in_poll socket.out
done
kill -TERM "$p"
code=0; wait "$pid" || code=$?
echo "exit code after SIGTERM: $code"
echo "write calls per screen on the socket (fd 4), between two key waits:"
awk '
  / poll\(/ { if (n > 0) printf "  screen %d: %d write(s), %d bytes\n", ++s, n, b; n = b = 0 }
  / write\(4,/ { n++; b += $NF }
' socket-trace.log
kill "$client" 2>/dev/null || true
wait "$client" 2>/dev/null || true
