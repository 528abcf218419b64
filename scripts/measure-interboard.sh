#!/usr/bin/env bash
# Measures the built grodlin-sysop's `league import` of a member's full standings packet (32,767
# managers, as that member's own `league export` wrote it) into a hub whose league has 32,767
# managers, beside its floor in the same run: read the league, write the packet's bytes into a new
# file, fdatasync it and rename it into place (scripts/sysop-floor.cc). The export of the member's
# standings is measured the same way, whole and as the changes of a day when nothing changed (its
# fixed cost). The import is measured twice: on a hub of one member, and on a hub of two, which
# also keeps the standings for later members and spools them, signed, for the other member. For
# each: the median wall time of the runs of each side and their ratio.
# Usage: scripts/measure-interboard.sh        (uses ${GRODLIN_BUILD_DIR:-build}/grodlin-sysop)
#        MEASURE_RUNS=15 MEASURE_MANAGERS=32767 MEASURE_DIR=/some/disk scripts/measure-interboard.sh
# Needs python3 (the timing harness and the league generator) and g++ (the floor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRODLIN_BUILD_DIR:-$root/build}
tool=$(realpath "${GRODLIN_SYSOP_BIN:-$build/grodlin-sysop}")
floor=$build/sysop-floor
g++ -std=c++20 -O2 -o "$floor" "$root/scripts/sysop-floor.cc"
work=$(mktemp -d "${MEASURE_DIR:-${TMPDIR:-/tmp}}/interboard-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$floor" "$work" <<'EOF'
import math, os, random, shutil, statistics, struct, subprocess, sys, time

tool, floor, work = sys.argv[1:4]
RUNS = int(os.environ.get("MEASURE_RUNS", "9"))
MANAGERS = int(os.environ.get("MEASURE_MANAGERS", "32767"))

def real6(v):
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))
    frac = int(round((m * 2 - 1) * (1 << 39)))
    if frac >= 1 << 39:
        frac, e = 0, e + 1
    return bytes([e + 128]) + frac.to_bytes(5, "little")

def text(s, cap):
    s = s.encode("cp437")[:cap]
    return bytes([len(s)]) + s + bytes(cap - len(s))

def league(n, prefix):
    rnd = random.Random(n)
    levels = sorted((rnd.randint(1, 60) for _ in range(n)), reverse=True)
    out, rank, prev = bytearray(), 0, None
    for pos, level in enumerate(levels):
        if level != prev:
            rank, prev = rank + 1, level
        out += (text("%s %05d" % (prefix, pos), 25)
                + struct.pack("<12h", pos + 1, rank, 3, rnd.randint(1, 15), rnd.randint(1, 15), level,
                              level * 10, 1, 1, level * 10, 3, 4)
                + real6(rnd.randint(0, 10**7)) + real6(rnd.randint(0, 10**6)) + text("12/22/26", 10)
                + text("No one", 25))
    return bytes(out)

def run(argv, stdout_path=os.devnull):
    with open(stdout_path, "wb") as out, open(os.devnull, "wb") as err:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit("%s failed (%d)" % (" ".join(argv), status))
    return elapsed

def board(number, name, prefix):
    d = os.path.join(work, name)
    os.makedirs(os.path.join(d, "in"))
    with open(os.path.join(d, "Grodlin.Dat"), "wb") as f:
        f.write(league(MANAGERS, prefix))
    return d

def config(d, number, other, other_key, more=()):
    # Before the keys are known, each board is a league of its own, its own hub.
    body = ('league = "Measure"\nhub = %d\noutbound = "out"\ninbound = "in"\n'
            '[board]\nnumber = %d\nname = "Board %d"\naddress = "1:1/%d"\n'
            % (1 if other_key else number, number, number, number))
    for n, key in ([(other, other_key)] if other_key else []) + list(more):
        body += ('[[member]]\nnumber = %d\nname = "Board %d"\naddress = "1:1/%d"\npublic_key = "%s"\n'
                 % (n, n, n, key))
    with open(os.path.join(d, "Interboard.toml"), "w") as f:
        f.write(body)

def keygen(d):
    out = subprocess.run([tool, "--dir", d, "league", "keygen"], check=True, capture_output=True, text=True).stdout
    return [w for w in out.split() if len(w) == 64 and all(c in "0123456789abcdef" for c in w.lower())][0]

hub, member = board(1, "hub", "Manager"), board(2, "member", "Visitor")
config(hub, 1, 2, None)
config(member, 2, 1, None)
hub_key, member_key = keygen(hub), keygen(member)
config(hub, 1, 2, member_key)
config(member, 2, 1, hub_key)
# The same hub with a second member (board 3), as a hub of a network is: it keeps each board's
# standings for members that join later and passes the packet on to board 3.
third = board(3, "third", "Third")
config(third, 3, 3, None)
third_key = keygen(third)
network_hub = os.path.join(work, "network-hub")
os.makedirs(os.path.join(network_hub, "in"))
for f in ("Grodlin.Dat", "Interboard.key"):
    shutil.copyfile(os.path.join(hub, f), os.path.join(network_hub, f))
config(network_hub, 1, 2, member_key, [(3, third_key)])

def clear_member_outbound(whole=True):
    for leftover in ("Interboard.out", "out"):
        shutil.rmtree(os.path.join(member, leftover), ignore_errors=True)
    if whole and os.path.exists(os.path.join(member, "Interboard.sent")):  # whole standings
        os.remove(os.path.join(member, "Interboard.sent"))

def member_packet():
    spool = os.path.join(member, "Interboard.out")
    for dirpath, _, files in os.walk(spool):
        for f in files:
            return os.path.join(dirpath, f)
    sys.exit("the member's export wrote no packet")

run([tool, "--dir", member, "league", "export"])
packet_path = member_packet()
packet = os.path.join(work, "standings.GRL")
shutil.copyfile(packet_path, packet)
name = os.path.basename(packet_path)
clear_member_outbound()

def fresh_hub():
    for leftover in ("Interboard.state", "Interboard.boards", "Sysop.log", "floor.bin"):
        if os.path.exists(os.path.join(hub, leftover)):
            os.remove(os.path.join(hub, leftover))
    shutil.copyfile(packet, os.path.join(hub, "in", name))

empty = os.path.join(work, "empty.out")
open(empty, "wb").close()
rows = []

imports, floors = [], []
for _ in range(RUNS):
    fresh_hub()
    imports.append(run([tool, "--dir", hub, "league", "import"]))
    if os.path.exists(os.path.join(hub, "in", name)):
        sys.exit("the import left the packet in the inbound")
    floors.append(run([floor, os.path.join(hub, "Grodlin.Dat"), empty, packet, os.path.join(hub, "floor.bin")]))
rows.append(("league import of %d managers' standings" % MANAGERS, imports, floors))

imports, floors = [], []
for _ in range(RUNS):
    for leftover in ("Interboard.state", "Interboard.boards", "Interboard.chain", "Sysop.log", "floor.bin"):
        if os.path.exists(os.path.join(network_hub, leftover)):
            os.remove(os.path.join(network_hub, leftover))
    for leftover in ("Interboard.out", "out"):
        shutil.rmtree(os.path.join(network_hub, leftover), ignore_errors=True)
    shutil.copyfile(packet, os.path.join(network_hub, "in", name))
    imports.append(run([tool, "--dir", network_hub, "league", "import"]))
    floors.append(run([floor, os.path.join(network_hub, "Grodlin.Dat"), empty, packet, os.path.join(network_hub, "floor.bin")]))
rows.append(("the same on a hub of two members", imports, floors))

exports, floors = [], []
for _ in range(RUNS):
    clear_member_outbound()
    exports.append(run([tool, "--dir", member, "league", "export"]))
    floors.append(run([floor, os.path.join(member, "Grodlin.Dat"), empty, packet, os.path.join(member, "floor.bin")]))
rows.append(("league export of %d managers' standings" % MANAGERS, exports, floors))

# The export of a day when nothing changed: the standings' changes since the last, none.
exports, floors = [], []
run([tool, "--dir", member, "league", "export"])
for _ in range(RUNS):
    clear_member_outbound(whole=False)
    exports.append(run([tool, "--dir", member, "league", "export"]))
    floors.append(run([floor, os.path.join(member, "Grodlin.Dat"), empty, packet, os.path.join(member, "floor.bin")]))
rows.append(("league export, no change since the last", exports, floors))

print("packet: %d bytes; %d runs of each side, medians" % (os.path.getsize(packet), RUNS))
for what, tool_times, floor_times in rows:
    t, f = statistics.median(tool_times), statistics.median(floor_times)
    print("%-45s %8.2f ms   floor %8.2f ms   %5.2fx" % (what, t * 1000, f * 1000, t / f))
EOF
