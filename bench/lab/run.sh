#!/usr/bin/env bash
# Runner benchmark: what vantor-lab costs beyond the program it runs.
#  1. overhead per run: N runs of "-complete" on a trivial instance, one job
#     at a time; the runner's wall time minus the runs' own wall times (as
#     it measures them), per run; beside it the same runs from a shell loop
#     and the difference per run (target: at most 10 ms);
#  2. 1000 trivial runs on 2 jobs against the same runs from a shell loop
#     (one at a time, as a user would write it) and from xargs -P 2.
# Each figure is the median of REPS repetitions taken side by side.
#
#   bench/lab/run.sh BUILD_DIR
#   environment: RUNS (default 1000), OVERHEAD_RUNS (default 200), REPS (default 3)
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
fx="$here/../../tests/fixtures/instances/real"
exec python3 - "$build" "$fx/01_chain4-conflicts.xml" "$fx/03_3queens-conflicts.xml" \
  "${RUNS:-1000}" "${OVERHEAD_RUNS:-200}" "${REPS:-3}" <<'PY'
import csv, os, shutil, statistics, subprocess, sys, tempfile, time

build, sat_instance, unsat_instance = sys.argv[1:4]
runs, overhead_runs, reps = map(int, sys.argv[4:])
vantor, lab = os.path.join(build, "vantor"), os.path.join(build, "vantor-lab")
tmp = tempfile.mkdtemp(prefix="bench-lab-")


def folder(instance, n):
    d = os.path.join(tmp, "%s-%d" % (os.path.basename(instance), n))
    if not os.path.isdir(d):
        os.makedirs(d)
        for i in range(n):
            shutil.copy(instance, os.path.join(d, "t%04d.xml" % i))
    return d


def timed(cmd, **kw):
    t = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)
    return time.monotonic() - t


def runner(instance, n, jobs):
    """(runner wall, sum of the runs' own wall times)."""
    out = tempfile.mkdtemp(dir=tmp)
    wall = timed([lab, "run", "-o", out, "--quiet", "--jobs", str(jobs), "mac=-complete",
                  "--", folder(instance, n)])
    with open(os.path.join(out, "runs.csv")) as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == n and all(r["status"] in ("SAT", "UNSAT") and r["check"] != "wrong"
                                  for r in rows)
    return wall, sum(float(r["wall_s"]) for r in rows)


def shell(instance, n):
    return timed(["sh", "-c", 'for f in "$1"/*.xml; do "$2" -complete < "$f" > /dev/null 2>&1; '
                  'done; true', "sh", folder(instance, n), vantor])


def xargs(instance, n):
    cmd = ('ls "$1"/*.xml | xargs -P 2 -I{} sh -c \'"$0" -complete < "$1" > /dev/null 2>&1; '
           'true\' "$2" {}')
    return timed(["sh", "-c", cmd, "sh", folder(instance, n), vantor])


def ms(x):
    return "%.2f ms" % (x * 1000)


med = statistics.median

# 1. Overhead per run, 1 job: an UNSAT instance (nothing to check) and a SAT
# one (its "v" line checked by a second vantor process).
print("overhead per run (%d runs of -complete on a trivial instance, 1 job, median of %d)"
      % (overhead_runs, reps))
for label, instance in (("unsat, no check", unsat_instance), ("sat, v line checked", sat_instance)):
    over, per_run, own, sh = [], [], [], []
    for _ in range(reps):
        wall, own_total = runner(instance, overhead_runs, 1)
        over.append((wall - own_total) / overhead_runs)
        per_run.append(wall / overhead_runs)
        own.append(own_total / overhead_runs)
        sh.append(shell(instance, overhead_runs) / overhead_runs)
    print("  %-20s runner %s/run, program's own wall %s/run, overhead %s/run (target <= 10 ms); "
          "shell loop %s/run, runner - shell loop %s/run"
          % (label, ms(med(per_run)), ms(med(own)), ms(med(over)), ms(med(sh)),
             ms(med(per_run) - med(sh))))

# 2. Many trivial runs on 2 jobs.
lab2, sh2, xa2 = [], [], []
for _ in range(reps):
    lab2.append(runner(sat_instance, runs, 2)[0])
    sh2.append(shell(sat_instance, runs))
    xa2.append(xargs(sat_instance, runs))
l, s, x = med(lab2), med(sh2), med(xa2)
print("%d trivial SAT runs (median of %d): vantor-lab --jobs 2 %.2f s (v lines checked, rows "
      "fsynced), shell loop %.2f s (ratio %.2f), xargs -P 2 %.2f s (ratio %.2f)"
      % (runs, reps, l, s, l / s, x, l / x))
shutil.rmtree(tmp)
PY
