"""Flips per second of "-localSearch" with each strategy, and of
"-hybridSolver" with two strategies, on instances no run solves within the
limit.  Each run is stopped by SIGALRM after LIMIT seconds of processor
time; the rate is the program's own (flips over processor time).  Every figure is the median of
REPEAT runs.

With a second program (BASE, e.g. a build of an earlier state), both are run
in alternation, run for run, and each row shows both medians, their ratio,
the target ratio and whether both followed the same trajectory (the try
rows both completed agree on flips, null flips, random walks and best
cost).  Without one, the ratio is taken against the reference figures of
reference.tsv, measured on the machine named there.

    bench.py VANTOR INSTANCE_DIR... [--base VANTOR [--write-reference NOTE]]
             [--limit S] [--repeat N] [--only REGEX]
"""
import argparse
import os
import re
import signal
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
INSTANCES = ["rb-n40-p0.25-s1.xml", "col-DSJC125.1-k4-ext.xml", "col-DSJC125.1-k4-int.xml",
             "nary-con-s4.xml", "magic-4.xml"]
STRATEGIES = ["-alea", "-gcsp", "-wcsp", "-best", "-novelty", "-rnovelty", "-wcspSatCont",
              "-noveltySatCont"]
HYBRID = ["-rnovelty", "-wcsp"]
# Target ratio of the flips per second against the reference state: 1.8 on
# the two instances whose flips were slowest for what they do, and no loss
# (1.0) anywhere else.
FAST_TARGET = {"rb-n40-p0.25-s1.xml": 1.8, "col-DSJC125.1-k4-ext.xml": 1.8}
TRY_ROW = re.compile(r"^c \|\s+(\d+) \|\s+(\d+) \|\s+(\d+) \|\s+(\d+) \|\s+(\d+) \|", re.M)


def find(name, dirs):
    for d in dirs:
        p = os.path.join(d, name)
        if os.path.isfile(p):
            return p
    return None


def run(vantor, mode, strategy, path, limit):
    """One run: (flips per second or None, processor seconds, try rows)."""
    outf, errf = tempfile.TemporaryFile(), tempfile.TemporaryFile()
    with open(path, "rb") as f:
        p = subprocess.Popen([vantor, mode, strategy], stdin=f, stdout=outf, stderr=errf)
    # The limit is on processor time, so that a loaded machine gives each
    # run the same work; the wall clock only guards against a stuck run.
    ticks = os.sysconf("SC_CLK_TCK")
    start = time.time()
    while p.poll() is None:
        try:
            with open("/proc/%d/stat" % p.pid) as st:
                fields = st.read().rsplit(")", 1)[1].split()
            cpu = (int(fields[11]) + int(fields[12])) / ticks
        except (OSError, IndexError, ValueError):
            cpu = 0.0
        if cpu >= limit or time.time() - start > 30 * limit:
            p.send_signal(signal.SIGALRM)
            break
        time.sleep(0.02)
    p.wait()
    text = ""
    for fh in (outf, errf):
        fh.seek(0)
        text += fh.read().decode("utf-8", "replace")
        fh.close()
    fps = re.search(r"^c # nombre de switch par seconde = (\S+) switch/s", text, re.M)
    secs = re.search(r"^c # temps = (\S+)", text, re.M)
    return (float(fps.group(1)) if fps else None, float(secs.group(1)) if secs else None,
            TRY_ROW.findall(text))


def reference_figures():
    ref, note = {}, ""
    path = os.path.join(HERE, "reference.tsv")
    if os.path.isfile(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("#"):
                    note = note or line[1:].strip()
                    continue
                cols = line.rstrip("\n").split("\t")
                if len(cols) == 4:
                    ref[(cols[0], cols[1], cols[2])] = float(cols[3])
    return ref, note


def median(xs):
    xs = [x for x in xs if x is not None]
    return statistics.median(xs) if xs else None


def fmt(x, spec):
    return spec % x if x is not None else "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("vantor")
    ap.add_argument("dirs", nargs="+")
    ap.add_argument("--base")
    ap.add_argument("--limit", type=float, default=float(os.environ.get("LIMIT", "2")))
    ap.add_argument("--repeat", type=int, default=int(os.environ.get("REPEAT", "3")))
    ap.add_argument("--only", default=os.environ.get("ONLY", ""))
    ap.add_argument("--write-reference", metavar="NOTE",
                    help="with --base: keep the base's medians in reference.tsv, under NOTE")
    a = ap.parse_args()
    kept = []
    ref, note = ({}, "") if a.base else reference_figures()
    load = os.getloadavg()[0]
    print("local search: %d runs of %g s per figure, load %.1f at start%s"
          % (a.repeat, a.limit, load, "; side by side with " + a.base if a.base else ""))
    if not a.base:
        print("reference: " + (note or "none (reference.tsv missing)"))
    print("| instance | strategy | mode | flips/s | %s | ratio | target | trajectory |"
          % ("base" if a.base else "reference"))
    print("|---|---|---|---:|---:|---:|---:|---|")
    rows = [(i, s, "-localSearch") for i in INSTANCES for s in STRATEGIES]
    rows += [(i, s, "-hybridSolver") for i in INSTANCES for s in HYBRID]
    for inst, strategy, mode in rows:
        if a.only and not re.search(a.only, inst + " " + strategy + " " + mode):
            continue
        path = find(inst, a.dirs)
        if not path:
            print("| %s | %s | %s | missing | | | | |" % (inst, strategy, mode))
            continue
        mine, base = [], []
        same, checked = True, False
        for _ in range(a.repeat):
            mine.append(run(a.vantor, mode, strategy, path, a.limit))
            if a.base:
                base.append(run(a.base, mode, strategy, path, a.limit))
                n = min(len(mine[-1][2]), len(base[-1][2]))
                checked = checked or n > 0
                same = same and mine[-1][2][:n] == base[-1][2][:n]
        m = median([r[0] for r in mine])
        b = median([r[0] for r in base]) if a.base else ref.get((inst, strategy, mode))
        ratio = m / b if b and m else None
        if a.base and b:
            kept.append("%s\t%s\t%s\t%.0f\n" % (inst, strategy, mode, b))
        target = FAST_TARGET.get(inst, 1.0) if mode == "-localSearch" else 1.0
        traj = "-"
        if a.base:
            traj = "DIFFERENT" if not same else "same" if checked else "no try completed"
        print("| %s | %s | %s | %s | %s | %s | >= %.1f | %s |"
              % (inst, strategy, mode, fmt(m, "%.0f"), fmt(b, "%.0f"), fmt(ratio, "%.2f"), target,
                 traj), flush=True)
    if a.base and a.write_reference:
        with open(os.path.join(HERE, "reference.tsv"), "w", encoding="utf-8") as f:
            f.write("# %s; load %.1f at start, %d runs of %g s processor time each\n"
                    % (a.write_reference, load, a.repeat, a.limit))
            f.writelines(kept)

if __name__ == "__main__":
    main()
