"""vantor-lab collect: the finished runs of the shard files of an experiment
folder merged into its runs.csv, so that report and resuming see them."""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys

from . import results

PROG = "vantor-lab collect"

DESCRIPTION = """\
Appends to DIR/runs.csv every complete row of DIR/shards/*.csv (written by
the array tasks of 'vantor-lab slurm', or by 'vantor-lab run --shard') whose
run (instance, configuration, seed) is not in runs.csv yet.  A row still
being written is left for the next time, so collect may run while the job
goes on, as often as wanted: a run is never added twice.  Then it says how
many runs of the experiment runs.csv holds and, for the last job of
'vantor-lab slurm', how many array tasks ended, which are still pending or
running (when squeue can reach the cluster), the shards whose run failed,
and the tasks that left the queue before their shard ended (the same
'vantor-lab slurm' command submits their remaining runs)."""

EPILOG = """\
exit status: 0 merged (also when nothing was new); 1 DIR or a shard file
cannot be read, or runs.csv cannot be written (a 'vantor-lab run' writing
it at the same moment, for one); 2 wrong arguments."""

SHARD_NAME = re.compile(r"^(\d+)-of-(\d+)\.csv$")


def shard_files(folder):
    """The shard files of folder, in the order of their shard numbers."""
    found = []
    for path in glob.glob(os.path.join(folder, "shards", "*.csv")):
        m = SHARD_NAME.match(os.path.basename(path))
        if m:
            found.append(((int(m.group(2)), int(m.group(1))), path))
    return [p for _, p in sorted(found)]


def read_shard(path):
    with open(path, "rb") as f:
        head = f.read(len(results.HEADER))
    if head and not results.HEADER.encode().startswith(head):
        raise results.ResultsError("%s does not start with the expected header line" % path)
    return results.read_rows(path)


def merge(folder):
    """Appends the new complete rows of the shard files to folder/runs.csv
    in one write.  Returns (rows added, shard files read)."""
    files = shard_files(folder)
    if not files:
        return 0, 0
    out = results.RowsFile(os.path.join(folder, "runs.csv"))
    out.open()  # takes the lock, cuts a torn last line
    try:
        seen = {(r["instance"], r["config"], r["seed"]) for r in results.read_rows(out.path)}
        new = []
        for path in files:
            for row in read_shard(path):
                key = (row["instance"], row["config"], row["seed"])
                if key not in seen:
                    seen.add(key)
                    new.append(row)
        if new:
            out.append(new)
    finally:
        out.close()
    return len(new), len(files)


def expected_runs(folder):
    """The number of runs the experiment of folder holds, or None."""
    try:
        with open(os.path.join(folder, "experiment.json"), encoding="utf-8") as f:
            exp = json.load(f)
        seeds = exp.get("seeds") or 1
        per_instance = sum(seeds if c.get("randomized") else 1 for c in exp["configs"])
        return per_instance * len(exp["instances"])
    except (OSError, ValueError, KeyError, TypeError):
        return None


def last_job(slurm_dir):
    """The last submission recorded in slurm_dir/jobs.tsv, or None."""
    try:
        with open(os.path.join(slurm_dir, "jobs.tsv"), encoding="utf-8") as f:
            lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    except FileNotFoundError:
        return None
    if not lines or len(lines[-1]) < 3:
        return None
    job, shards, array = lines[-1][:3]
    return {"job": job, "shards": int(shards), "array": array}


def queued_tasks(job):
    """[(task id, state)] of the job's array tasks still in the queue; []
    when the job has left it; None when squeue cannot tell (not installed,
    the controller unreachable)."""
    squeue = shutil.which("squeue")
    if squeue is None:
        return None
    try:
        p = subprocess.run([squeue, "-h", "-r", "-j", job, "-o", "%i %T"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if p.returncode != 0:
        # A job that ended long enough ago is unknown to the controller.
        return [] if b"Invalid job id" in p.stderr else None
    tasks = []
    for line in p.stdout.decode(errors="replace").splitlines():
        parts = line.split()
        if len(parts) == 2:
            tasks.append((parts[0], parts[1]))
    return tasks


def array_indexes(array):
    """'1-3,5' -> [1, 2, 3, 5]."""
    out = []
    for part in array.split("%")[0].split(","):
        lo, _, hi = part.partition("-")
        out += range(int(lo), int(hi or lo) + 1)
    return out


def job_state(folder, out):
    slurm_dir = os.path.join(folder, "slurm")
    job = last_job(slurm_dir)
    if job is None:
        return
    shards = job["shards"]
    ended = {}
    for i in array_indexes(job["array"]):
        try:
            with open(os.path.join(slurm_dir, "done", "%d-of-%d" % (i, shards))) as f:
                ended[i] = f.read().strip()
        except FileNotFoundError:
            pass
    tasks = queued_tasks(job["job"])
    total = len(array_indexes(job["array"]))
    if tasks is None:
        out.write("job %s: %d of %d array tasks ended (squeue cannot tell about the others)\n" %
                  (job["job"], len(ended), total))
        return
    states = {}
    for _, state in tasks:
        states[state] = states.get(state, 0) + 1
    queued = ", ".join("%d %s" % (n, s.lower()) for s, n in sorted(states.items()))
    out.write("job %s: %d of %d array tasks ended%s\n" %
              (job["job"], len(ended), total, "; " + queued if queued else ""))
    queued_ids = set()
    for task, _ in tasks:
        _, _, index = task.partition("_")
        if index.isdigit():
            queued_ids.add(int(index))
        elif index.startswith("["):  # pending tasks not yet split: 1_[2-4]
            queued_ids.update(array_indexes(index.strip("[]")))
    failed = ["%d (exit %s)" % (i, s) for i, s in sorted(ended.items()) if s not in ("0", "1")]
    if failed:
        out.write("shards whose run failed: %s (see %s)\n" %
                  (", ".join(failed), os.path.join(slurm_dir, "task-I.out")))
    lost = [i for i in array_indexes(job["array"]) if i not in ended and i not in queued_ids]
    if lost and not tasks:
        out.write("array tasks that stopped before their shard ended: %s (see %s); the same "
                  "'vantor-lab slurm' command submits their remaining runs\n" %
                  (", ".join(map(str, lost)), os.path.join(slurm_dir, "task-I.out")))


def main(argv):
    p = argparse.ArgumentParser(prog=PROG, description=DESCRIPTION, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("dir", metavar="DIR", help="the experiment folder given to vantor-lab slurm")
    a = p.parse_args(argv)
    if not os.path.isfile(os.path.join(a.dir, "experiment.json")):
        sys.stderr.write("%s: %s is not an experiment folder (no experiment.json)\n" %
                         (PROG, a.dir))
        return 1
    try:
        added, files = merge(a.dir)
    except (results.ResultsError, OSError) as e:
        sys.stderr.write("%s: %s\n" % (PROG, e))
        return 1
    have = len({(r["instance"], r["config"], r["seed"])
                for r in results.read_rows(os.path.join(a.dir, "runs.csv"))})
    total = expected_runs(a.dir)
    out = sys.stdout
    out.write("%d new runs from %d shard files; %s holds %d%s runs\n" %
              (added, files, os.path.join(a.dir, "runs.csv"), have,
               "" if total is None else " of %d" % total))
    job_state(a.dir, out)
    return 0
