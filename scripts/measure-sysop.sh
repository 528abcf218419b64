#!/usr/bin/env bash
# Measures every command of the built grodlin-sysop on leagues of 10, 1,000, 10,000 and 32,767
# managers beside its floor (scripts/sysop-floor.cc: read the league file and write the same output
# bytes in one write; for a command that writes a file, that file's bytes in one write, flushed and
# renamed over it, as the tool's own durable writes are). For each: the median wall time of 7 runs
# of each side, their ratio, and the tool's peak memory (maximum resident set, from wait4) beside
# the league's size and the tool's own resident set at rest (--version).
# Usage: scripts/measure-sysop.sh             (uses ${GRODLIN_BUILD_DIR:-build}/grodlin-sysop)
#        MEASURE_SIZES="10 32767" MEASURE_RUNS=15 MEASURE_DIR=/some/disk scripts/measure-sysop.sh
# Needs python3 (the timing harness and the league generator) and g++ (the floor).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GRODLIN_BUILD_DIR:-$root/build}
tool=$(realpath "${GRODLIN_SYSOP_BIN:-$build/grodlin-sysop}")
floor=$build/sysop-floor
g++ -std=c++20 -O2 -o "$floor" "$root/scripts/sysop-floor.cc"
work=$(mktemp -d "${MEASURE_DIR:-${TMPDIR:-/tmp}}/sysop-measure.XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$tool" "$floor" "$work" ${MEASURE_SIZES:-10 1000 10000 32767} <<'EOF'
import os, random, shutil, statistics, struct, sys, time, math

tool, floor, work = sys.argv[1:4]
sizes = [int(n) for n in sys.argv[4:]]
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

def measure(name, args, writes):
    """writes: the file the command writes ("league" for the league itself), or None."""
    dat = os.path.join(work, "Grodlin.Dat")
    pristine = os.path.join(work, "pristine.dat")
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
    tool_times, floor_times = [], []
    for _ in range(RUNS):
        fresh()
        tool_times.append(run(argv, os.path.join(work, "tool.out")))
        fresh()
        fargv = [floor, pristine, expected_out] + ([expected_file, target] if target else [])
        floor_times.append(run(fargv, os.path.join(work, "floor.out")))
    fresh()
    return statistics.median(tool_times), statistics.median(floor_times), peak(argv)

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
]

rest = peak([tool, "--version"])
print("resident set at rest (--version): %d KB" % rest)
for n in sizes:
    with open(os.path.join(work, "pristine.dat"), "wb") as f:
        f.write(league(n))
    size_kb = n * 99 / 1024
    print("\n%d managers (league %.0f KB; memory bound: league + 4 MB above rest = %.0f KB)" % (n, size_kb, size_kb + 4096))
    print("%-20s %10s %10s %7s %12s %12s" % ("command", "tool ms", "floor ms", "ratio", "peak KB", "above rest"))
    for name, args, writes in commands:
        t, f, most = measure(name, args, writes)
        print("%-20s %10.2f %10.2f %7.2f %12d %12d" % (name, t * 1000, f * 1000, t / f, most, most - rest))
EOF
