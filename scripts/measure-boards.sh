#!/usr/bin/env bash
# Times the other boards' standings (the main-menu key B) in the real binary, in a league of 100
# boards: this board's own 1,000 managers and 99 other boards' last standings of 1,000 and of
# 10,000 managers each. The caller plays on a pseudo-terminal in local mode, as a sysop does at
# the board; the script answers every prompt as it comes. For each size it gives the median of
# MEASURE_RUNS runs (default 3) of:
#   first page   from the key B to the first point where the door waits for the caller (a
#                page's "Press any key", or the question for a board when the list is short),
#                less the menu's own 500 ms pause after the command's echo;
#   one board    from the board's number to the first page of its managers, where the screen
#                shows one board at a time;
#   bytes        what the caller received from the key B to his answer to the last question;
#   peak         the door's peak memory over the whole entrance (GNU time's maximum resident
#                set), beside the boards file's size.
# Usage: scripts/measure-boards.sh                  (uses ${GRODLIN_BUILD_DIR:-build}/grodlin)
#        GRODLIN_BIN=path/to/grodlin MEASURE_SIZES="1000" MEASURE_RUNS=5 scripts/measure-boards.sh
# Needs python3 and GNU time (Debian's "time" package).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${GRODLIN_BIN:-${GRODLIN_BUILD_DIR:-$root/build}/grodlin}")
work=$(mktemp -d "${MEASURE_DIR:-${TMPDIR:-/tmp}}/boards-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$bin" "$work" ${MEASURE_SIZES:-1000 10000} <<'EOF'
import os, pty, select, shutil, statistics, struct, sys, time, math

door, work = sys.argv[1:3]
sizes = [int(n) for n in sys.argv[3:]]
RUNS = int(os.environ.get("MEASURE_RUNS", "3"))
BOARDS = 100
CHOSEN = 50  # the board whose managers are looked at
MENU_PAUSE = 0.5  # the main menu's pause after the echo of B, before the screen begins

def real6(v):
    """The 6-byte real: exponent biased by 129, a 39-bit fraction, the sign in the top bit."""
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))
    frac = int(round((m * 2 - 1) * (1 << 39)))
    b = bytearray([e + 128]) + frac.to_bytes(5, "little")
    return bytes(b)

def counted(s, cap):
    s = s.encode("cp437")[:cap]
    return bytes([len(s)]) + s + bytes(cap - len(s))

def short(s):
    s = s.encode("cp437")
    return bytes([len(s)]) + s

def league(n):
    """This board's n managers, all on level 1, the caller "John Smith" last."""
    out = bytearray()
    for i in range(n):
        name = "John Smith" if i == n - 1 else "Manager %d" % (i + 1)
        out += (counted(name, 25) + struct.pack("<12h", i + 1, 1, 3, 1, 1, 1, 10, 3, 3, 10, 10, 3)
                + real6(10) + real6(0) + counted("09/01/91", 10) + counted("No one", 25))
    return bytes(out)

def standings(board, n):
    """A standings packet of board with n managers, as the boards file keeps it (the signature
    was checked when it was stored, so zeros stand in for it here)."""
    body = bytearray(b"GRLP" + bytes([1, 1]) + struct.pack("<HI", board, 1)
                     + struct.pack("<H5B", 2026, 12, 24, 6, 0, 0) + short("Bench") + struct.pack("<I", n))
    entry_tail = bytes([1, 1]) + struct.pack("<3h", 1, 1, 10) + real6(10) + real6(0) + short("No one")
    for i in range(n):
        body += short("Visitor %d" % (i + 1)) + entry_tail
    return bytes(body) + bytes(64)

def folder(n):
    game = os.path.join(work, "game-%d" % n)
    os.makedirs(game)
    with open(os.path.join(game, "DORINFO1.DEF"), "wb") as f:
        f.write(b"\r\n".join(s.encode() for s in
                ["MEASURE BOARD", "Sam", "Sysop", "COM0", "57600", "0", "John", "Smith", "Town", "1", "10", "60", "-1"]) + b"\r\n")
    toml = ['league = "Bench"', "hub = 1", 'outbound = "out"', 'inbound = "in"',
            "[board]", "number = 1", 'name = "Board 1"', 'address = "1:1/1"']
    for b in range(2, BOARDS + 1):
        toml += ["[[member]]", "number = %d" % b, 'name = "Board %d"' % b, 'address = "1:1/%d"' % b,
                 'public_key = "%s"' % ("ab" * 32)]
    with open(os.path.join(game, "Interboard.toml"), "w") as f:
        f.write("\n".join(toml) + "\n")
    with open(os.path.join(game, "Interboard.boards"), "wb") as f:
        for b in range(2, BOARDS + 1):
            p = standings(b, n)
            f.write(struct.pack("<I", len(p)) + p)
    with open(os.path.join(game, "pristine.dat"), "wb") as f:
        f.write(league(1000))
    return game

class Door:
    def __init__(self, game):
        self.report = os.path.join(work, "time.out")
        pid, fd = pty.fork()
        if pid == 0:
            os.chdir(game)
            os.execv("/usr/bin/time", ["/usr/bin/time", "-f", "%M", "-o", self.report, door, game, "1"])
        self.pid, self.fd, self.seen, self.at, self.received = pid, fd, bytearray(), 0, 0

    def expect(self, *texts):
        """Reads until one of texts comes after the last match; returns it."""
        while True:
            for t in texts:
                i = self.seen.find(t, self.at)
                if i >= 0:
                    self.at = i + len(t)
                    return t
            ready, _, _ = select.select([self.fd], [], [], 30)
            if not ready:
                raise SystemExit("no %r after %r" % (texts, bytes(self.seen[-300:])))
            chunk = os.read(self.fd, 1 << 16)
            self.received += len(chunk)
            self.seen += chunk
            if len(self.seen) > 1 << 20:  # keep the tail only: a screen may be tens of megabytes
                cut = len(self.seen) - 4096
                self.seen, self.at = self.seen[cut:], max(0, self.at - cut)

    def send(self, keys):
        os.write(self.fd, keys)

    def finish(self):
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        with open(self.report) as f:
            return int(f.read().split()[-1])

PAGE, BOARD_Q, MANAGER_Q, MENU = b"Press any key", b"Enter the Board #", b"Enter the # of Manager", b"? for Help"

def entrance(game):
    for leftover in os.listdir(game):
        if leftover.startswith("Grodlin.") or leftover == "Sysop.log":
            os.remove(os.path.join(game, leftover))
    shutil.copyfile(os.path.join(game, "pristine.dat"), os.path.join(game, "Grodlin.Dat"))
    d = Door(game)
    steps = [(PAGE, b" ")] * 2 + [(q, b"n") for q in (b"Champions list?", b"instructions?", b"lottery for $1?")]
    for prompt, keys in steps + [(PAGE, b" ")] * 3:
        d.expect(prompt)
        d.send(keys)
    d.expect(MENU)
    start_bytes = d.received
    start = time.perf_counter()
    d.send(b"B")
    reply = d.expect(PAGE, BOARD_Q)
    first_page = time.perf_counter() - start - MENU_PAUSE
    while reply == PAGE:  # the list of boards, page by page
        d.send(b" ")
        reply = d.expect(PAGE, BOARD_Q)
    one_board = None
    asked = time.perf_counter()
    d.send(b"%d\r" % CHOSEN)
    reply = d.expect(PAGE, MANAGER_Q, b"Aborted.")
    if reply == PAGE:  # one board at a time: the chosen board's managers, page by page
        one_board = time.perf_counter() - asked
    while reply == PAGE:
        d.send(b" ")
        reply = d.expect(PAGE, MANAGER_Q)
    if reply == MANAGER_Q:
        d.send(b"\r")
        d.expect(b"Aborted.")
    shown = d.received - start_bytes
    d.expect(MENU)
    d.send(b"q")
    d.expect(b"Are you sure you want to?")
    d.send(b"y")
    return first_page, one_board, shown, d.finish()

print("%d boards; the door: %s" % (BOARDS, door))
print("%-10s %10s %14s %14s %12s %10s" % ("managers", "file (MB)", "first page ms", "one board ms", "shown (MB)", "peak (MB)"))
for n in sizes:
    game = folder(n)
    runs = [entrance(game) for _ in range(RUNS)]
    size = os.path.getsize(os.path.join(game, "Interboard.boards"))
    first = statistics.median(r[0] for r in runs) * 1000
    boards = [r[1] for r in runs if r[1] is not None]
    one = "%14.1f" % (statistics.median(boards) * 1000) if boards else "%14s" % "-"
    shown = statistics.median(r[2] for r in runs) / 1e6
    peak = statistics.median(r[3] for r in runs) / 1024
    print("%-10d %10.1f %14.1f %s %12.2f %10.1f" % (n, size / 1e6, first, one, shown, peak))
    shutil.rmtree(game)
EOF
