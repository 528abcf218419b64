#!/usr/bin/env bash
# Measures every command of the built grodlin-sysop on leagues of 10, 1,000, 10,000 and 32,767
# managers beside its floor: a plain C process (scripts/sysop-floor.c) that reads the league file
# whole and writes the same output bytes in one write to the same kind of file; for a command that
# writes a file, that file's bytes in one write, flushed and renamed over it, as the tool's own
# durable writes are. The same floor in C++ (scripts/sysop-floor.cc, which also pays the C++
# library's start-up) is timed beside it. For each command: the median wall time of 7 runs of each,
# interleaved, the tool's ratio to the C floor, and the tool's peak memory (maximum resident set)
# above its own at rest (--version) beside the bound of the league's size and 4 MB. Repair is
# measured on a league that needs it (one manager's rank wrong). At the end, how fast each
# command's time grows with the league beside how fast its floor's does.
# Usage: scripts/measure-sysop.sh             (uses ${GRODLIN_BUILD_DIR:-build}/grodlin-sysop)
#        MEASURE_SIZES="10 32767" MEASURE_RUNS=15 MEASURE_DIR=/some/disk scripts/measure-sysop.sh
# Needs python3 (the timing harness and the league generator), gcc and g++ (the floors) and GNU
# time (the peak memory).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRODLIN_BUILD_DIR:-$root/build}
tool=$(realpath "${GRODLIN_SYSOP_BIN:-$build/grodlin-sysop}")
floor=$build/sysop-floor
gcc -std=c11 -O2 -o "$floor" "$root/scripts/sysop-floor.c"
g++ -std=c++20 -O2 -o "$floor++" "$root/scripts/sysop-floor.cc"
work=$(mktemp -d "${MEASURE_DIR:-${TMPDIR:-/tmp}}/sysop-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$floor" "$floor++" "$work" ${MEASURE_SIZES:-10 1000 10000 32767} <<'EOF'
import os, random, shutil, statistics, struct, sys, time, math

tool, floor, cxxfloor, work = sys.argv[1:5]
sizes = [int(n) for n in sys.argv[5:]]
RUNS = int(os.environ.get("MEASURE_RUNS", "7"))

def real6(v):
    """The 6-byte real: exponent biased by 129, a 39-bit fraction, the sign in the top bit."""
    if v == 0:
        return bytes(6)
    m, e = math.frexp(abs(v))
    frac = int(round((m * 2 - 1) * (1 << 39)))
    if frac >= 1 << 39:
        frac, e = 0, e + 1
    b = bytearray([e + 128]) + frac.to_bytes(5, "little")
    if v < 0:
        b[5] |= 0x80
    return bytes(b)

def text(s, cap):
    s = s.encode("cp437")[:cap]
    return bytes([len(s)]) + s + bytes(cap - len(s))

def league(n):
    """n managers on levels 1 to 60, ranked as the door ranks them."""
    rnd = random.Random(n)
    levels = [rnd.randint(1, 60) for _ in range(n)]
    out, rank, prev = bytearray(), 0, None
    for pos, i in enumerate(sorted(range(n), key=lambda i: -levels[i])):
        if levels[i] != prev:
            rank, prev = rank + 1, levels[i]
        out += (text("Manager %05d" % i, 25)
                + struct.pack("<12h", pos + 1, rank, 3, rnd.randint(1, 15), rnd.randint(1, 15), levels[i],
                              levels[i] * 10, 1, 1, 2, 3, 4)
                + real6(rnd.randint(0, 10**7)) + real6(rnd.randint(0, 10**6)) + text("12/22/26", 10) + text("", 25))
    return bytes(out)

def peak(argv):
    """Peak resident kilobytes of one run, from GNU time (whose child, unlike one spawned from this
    interpreter, starts small: the maximum resident set survives exec)."""
    report = os.path.join(work, "time.out")
    run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, os.devnull)
    with open(report) as f:
        return int(f.read().split()[-1])

def run(argv, stdout_path):
    """Wall seconds of one run."""
    with open(stdout_path, "wb") as out, open(os.devnull, "wb") as err:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
            (os.POSIX_SPAWN_DUP2, out.fileno(), 1), (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        os.waitpid(pid, 0)
        return time.perf_counter() - start

def one_wrong_rank(league):
    """The league with its first manager's rank off by one: a league that repair changes."""
    b = bytearray(league)
    rank = struct.unpack_from("<h", b, 28)[0]
    struct.pack_into("<h", b, 28, rank + 1)
    return bytes(b)

def measure(name, args, writes, damage):
    """writes: the file the command writes ("league" for the league itself), or None; damage: what
    the command's league is made from the generated one with, or None."""
    dat = os.path.join(work, "Grodlin.Dat")
    pristine = os.path.join(work, "pristine.dat")
    if damage:
        pristine = os.path.join(work, "damaged.dat")
        with open(os.path.join(work, "pristine.dat"), "rb") as f, open(pristine, "wb") as out:
            out.write(damage(f.read()))
    target = dat if writes == "league" else (os.path.join(work, writes) if writes else None)
    def fresh():
        shutil.copyfile(pristine, dat)
        for leftover in os.listdir(work):
            if leftover.startswith("Grodlin.Dat.") or leftover in ("Grodlin.New",):
                os.remove(os.path.join(work, leftover))
    argv = [tool, "--dir", work] + args
    fresh()
    expected_out = os.path.join(work, "expected.out")
    run(argv, expected_out)
    expected_file = os.path.join(work, "expected.file")
    if target:
        shutil.copyfile(target, expected_file)
    tool_times, floor_times, cxx_times = [], [], []
    rest = [pristine, expected_out] + ([expected_file, target] if target else [])
    for _ in range(RUNS):
        fresh()
        tool_times.append(run(argv, os.path.join(work, "tool.out")))
        fresh()
        floor_times.append(run([floor] + rest, os.path.join(work, "floor.out")))
        fresh()
        cxx_times.append(run([cxxfloor] + rest, os.path.join(work, "floor.out")))
    fresh()
    most = peak(argv)
    fresh()
    return statistics.median(tool_times), statistics.median(floor_times), statistics.median(cxx_times), most

commands = [
    ("list", ["list"], None),
    ("list --json", ["list", "--json"], None),
    ("list --csv", ["list", "--csv"], None),
    ("show", ["show", "Manager 00001"], None),
    ("check", ["check"], None),
    ("check --json", ["check", "--json"], None),
    ("scores (terminal)", ["scores"], None),
    ("scores --html", ["scores", "--html", os.path.join(work, "page.html")], "page.html"),
    ("scores --ansi", ["scores", "--ansi", os.path.join(work, "scores.ans")], "scores.ans"),
    ("set (in place)", ["set", "Manager 00001", "cheatsLeft=7"], "league"),
    ("set (re-rank)", ["set", "Manager 00001", "contender=61"], "league"),
    ("delete", ["delete", "Manager 00001"], "league"),
    ("repair (clean)", ["repair"], None),
    ("repair (one rank)", ["repair"], "league", one_wrong_rank),
]
commands = [c if len(c) == 4 else c + (None,) for c in commands]

rest = peak([tool, "--version"])
print("resident set at rest (--version): %d KB" % rest)
times = {}
for n in sizes:
    with open(os.path.join(work, "pristine.dat"), "wb") as f:
        f.write(league(n))
    size_kb = n * 99 / 1024
    print("\n%d managers (league %.0f KB; memory bound: league + 4 MB above rest = %.0f KB)" % (n, size_kb, size_kb + 4096))
    print("%-20s %9s %9s %6s %10s %9s %11s %s" % ("command", "tool ms", "C floor", "ratio", "C++ floor", "peak KB",
                                                "above rest", "in bound"))
    for name, args, writes, damage in commands:
        t, f, cxx, most = measure(name, args, writes, damage)
        times.setdefault(name, []).append((t, f))
        print("%-20s %9.2f %9.2f %6.2f %10.2f %9d %11d %s" % (name, t * 1000, f * 1000, t / f, cxx * 1000, most,
                                                           most - rest, "yes" if most - rest <= size_kb + 4096 else "NO"))
if len(sizes) > 1:
    print("\ngrowth from %d to %d managers: the tool's added time beside its C floor's" % (sizes[0], sizes[-1]))
    print("%-20s %9s %9s %6s" % ("command", "tool ms", "C floor", "ratio"))
    for name, pairs in times.items():
        dt, df = pairs[-1][0] - pairs[0][0], pairs[-1][1] - pairs[0][1]
        print("%-20s %9.2f %9.2f %6s" % (name, dt * 1000, df * 1000, "%.2f" % (dt / df) if df > 0 else "-"))
EOF
