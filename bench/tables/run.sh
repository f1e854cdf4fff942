#!/usr/bin/env bash
# Extension tables: building a large relation and revising n-ary tables.
#
# 1. "-infosCSP" (read + build) on the ternary extension instance of the
#    reader bench (4.8 million tuples, ~50 MB, generated under /tmp and never
#    kept), beside the reader alone (bench_reader) and libxml2's streaming
#    pass (xmllint --stream --huge --noout): wall, user, sys and peak memory,
#    medians of RUNS runs; then the peak at 1/4, 1/2 and all of the tuples.
# 2. "-complete" on random ternary support-table instances near the
#    threshold (gen_rand3.py, fixed seeds, satisfiable and unsatisfiable
#    ones): d CHECKS per second of processor time, median of RUNS runs.
#
# With BEFORE=/path/to/an/older/vantor both parts also run that binary,
# alternating with this one, and compare: figures side by side, ratios, and
# whether the d lines are the same.
#
#   bench/tables/run.sh BUILD_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
runs="${RUNS:-3}"
vantor="$build/vantor"
reader="$build/bench/bench_reader"
[ -x "$reader" ] || reader=$(find "$build" -name bench_reader -type f -perm -u+x | head -1)
before="${BEFORE:-}"
command -v xmllint > /dev/null || { echo "xmllint missing (package libxml2-utils)"; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time missing (package time)"; exit 1; }

dir=$(mktemp -d /tmp/vantor-bench-tables.XXXXXX)
trap 'rm -rf "$dir"' EXIT
tuples="${TUPLES:-4800000}"
for part in 4 2 1; do
  python3 "$here/../reader/gen_extension.py" --tuples $((tuples / part)) --arity 3 > "$dir/ext-$part.xml"
done
families="${FAMILIES:-16:44:1 16:44:3 16:44:4 16:50:2 16:56:2 16:56:3}"
for f in $families; do
  IFS=: read -r n c s <<< "$f"
  python3 "$here/gen_rand3.py" --vars "$n" --cons "$c" --seed "$s" > "$dir/rand3-$n-$c-s$s.xml"
done

python3 - "$runs" "$dir" "$vantor" "$reader" "$before" "$tuples" <<'PY'
import os, re, statistics, subprocess, sys

runs, dir_, vantor, reader, before, tuples = sys.argv[1:7]
runs, tuples = int(runs), int(tuples)


def timed(cmd, path):
    """Wall, user, sys seconds, peak MB and standard output of one run."""
    with open(path, "rb") as inp:
        p = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + cmd, stdin=inp,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    e, u, s, m = p.stderr.decode().strip().splitlines()[-1].split()
    return float(e), float(u), float(s), int(m) / 1024.0, p.stdout.decode()


def med(rows, i):
    return statistics.median(r[i] for r in rows)


big = os.path.join(dir_, "ext-1.xml")
print("1. building a large relation: %s (%d MB, %d ternary tuples), medians of %d runs"
      % (os.path.basename(big), os.path.getsize(big) >> 20, tuples, runs))
cmds = {"xmllint --stream": (["xmllint", "--stream", "--huge", "--noout", big], None),
        "reader alone": ([reader, big], None) if os.path.exists(reader) else None,
        "vantor -infosCSP": ([vantor, "-infosCSP"], big)}
if before:
    cmds["before -infosCSP"] = ([before, "-infosCSP"], big)
cmds = {k: v for k, v in cmds.items() if v}
res = {k: [] for k in cmds}
for _ in range(runs):
    for k, (cmd, stdin) in cmds.items():
        res[k].append(timed(cmd, stdin or os.devnull))
print("   %-18s %8s %8s %8s %9s" % ("", "wall s", "user s", "sys s", "peak MB"))
for k in cmds:
    print("   %-18s %8.2f %8.2f %8.2f %9.0f" % (k, med(res[k], 0), med(res[k], 1), med(res[k], 2), med(res[k], 3)))
x = med(res["xmllint --stream"], 0)
v = med(res["vantor -infosCSP"], 0)
print("   end to end / xmllint --stream: %.2f (target at most 3.00)" % (v / x))
print("   peak memory: %.0f MB (target at most 250)" % med(res["vantor -infosCSP"], 3))
if before:
    b = med(res["before -infosCSP"], 0)
    print("   before / after wall: %.2f; peak %.0f MB -> %.0f MB"
          % (b / v, med(res["before -infosCSP"], 3), med(res["vantor -infosCSP"], 3)))
peaks = []
for part in (4, 2, 1):
    path = os.path.join(dir_, "ext-%d.xml" % part)
    peaks.append(statistics.median(timed([vantor, "-infosCSP"], path)[3] for _ in range(runs)))
print("   peak at 1/4, 1/2, all of the tuples: %.0f, %.0f, %.0f MB; growth per quarter %.0f, %.0f MB"
      " (target: linear growth, the two equal)"
      % (peaks[0], peaks[1], peaks[2], peaks[1] - peaks[0], (peaks[2] - peaks[1]) / 2))

print("2. n-ary table revision: -complete on random ternary support tables, medians of %d runs" % runs)
insts = sorted(f for f in os.listdir(dir_) if f.startswith("rand3-"))
bins = [("after", vantor)] + ([("before", before)] if before else [])
hdr = "   %-20s %-6s %12s" % ("instance", "status", "checks")
for name, _ in bins:
    hdr += " %9s %12s" % (name + " s", "checks/s")
print(hdr)
total = {name: [0, 0.0] for name, _ in bins}
same = True
for f in insts:
    path = os.path.join(dir_, f)
    rows = {name: [] for name, _ in bins}
    dl = {}
    for _ in range(runs):
        for name, b in bins:
            e, u, s, m, out = timed([b, "-complete"], path)
            rows[name].append(u + s)
            dl[name] = [l for l in out.splitlines() if l.startswith(("d ", "s ", "v "))]
    if before and dl["after"] != dl["before"]:
        same = False
    checks = int(next(l for l in dl["after"] if l.startswith("d CHECKS")).split()[2])
    status = next(l for l in dl["after"] if l.startswith("s ")).split()[1][:6]
    line = "   %-20s %-6s %12d" % (f[6:-4], status, checks)
    for name, _ in bins:
        t = statistics.median(rows[name])
        total[name][0] += checks
        total[name][1] += t
        line += " %9.2f %12.0f" % (t, checks / t)
    print(line)
rate = {name: total[name][0] / total[name][1] for name, _ in bins}
print("   family: %.2f M checks/s after" % (rate["after"] / 1e6)
      + (", %.2f M checks/s before" % (rate["before"] / 1e6) if before else ""))
if before:
    print("   after / before checks per second: %.2f (target at least 2.00); d, s and v lines %s"
          % (rate["after"] / rate["before"], "identical" if same else "DIFFER"))
else:
    print("   after / before checks per second: set BEFORE=<vantor built from the old tree> (target at least 2.00)")
PY
