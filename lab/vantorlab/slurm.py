"""vantor-lab slurm: the runs of an experiment as a Slurm array job, each
array task running one shard of them with 'vantor-lab run --shard'."""
import os
import shlex
import shutil
import subprocess
import sys

from . import collect, results, run

PROG = "vantor-lab slurm"

USAGE = """vantor-lab slurm [--shards N] [--sbatch OPTIONS]... [--no-submit]
                        -o DIR [run options] CONFIG... -- INSTANCE_OR_FOLDER...

Submits the runs of 'vantor-lab run' with the same arguments as one Slurm
array job.  Array task I runs shard I of N (runs I, I+N, I+2N, ... of the
list in DIR/slurm/runs.tsv) with 'vantor-lab run --shard I/N' on the node it
lands on, into DIR/shards/I-of-N.csv.  DIR, the instances, vantor and
vantor-lab must be on a file system the nodes share, under the same paths;
the tasks start in the current folder.  --jobs N is the runs at the same
time in each task, which asks for N CPUs (--cpus-per-task).  'vantor-lab
collect DIR' merges the finished runs into DIR/runs.csv, at any time, for
'vantor-lab report'.

The job id is printed on standard output.  Given again on the same DIR, the
command first collects what the shards hold, then submits only the shards
that still have runs to do (or nothing when every run is in runs.csv)."""

EPILOG = """files written in DIR/slurm:
  runs.tsv      every run of the experiment with its shard
  job.sh        the array job script
  jobs.tsv      one line per submission: job id, shards, array tasks, time
  task-I.out    what array task I wrote (appended over submissions)
  done/I-of-N   the exit status of the shard's vantor-lab run, once it ended

exit status: 0 submitted (or nothing left to do); 2 bad arguments or folder,
sbatch missing, a job of DIR still in the queue, or sbatch refused the job."""

DEFAULT_SHARDS = 100


def slurm_options(p):
    p.add_argument("--shards", type=int, metavar="N",
                   help="array tasks the runs are split into (default: one per run, at most "
                   "%d)" % DEFAULT_SHARDS)
    p.add_argument("--sbatch", action="append", default=[], metavar="OPTIONS",
                   help="options for sbatch, split like a shell command line, e.g. --sbatch "
                   "'--partition=long --time=2:00:00'; may be given more than once; they "
                   "come after vantor-lab's own, so they win")
    p.add_argument("--no-submit", action="store_true",
                   help="write DIR/slurm and print the sbatch command instead of running it")


def glue_values(argv):
    """'--sbatch X' becomes '--sbatch=X' so that a value starting with '-'
    reaches the option instead of being read as an option itself."""
    out = []
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            out += argv[i:]
            break
        if argv[i] == "--sbatch" and i + 1 < len(argv):
            out.append("--sbatch=" + argv[i + 1])
            i += 2
            continue
        out.append(argv[i])
        i += 1
    return out


def run_arguments(argv):
    """The arguments that go on to each shard's 'vantor-lab run': argv
    without the options of this command."""
    out = []
    i = 0
    while i < len(argv):
        t = argv[i]
        if t == "--":
            return out + argv[i:]
        if t in ("--shards", "--sbatch"):
            i += 2
            continue
        if t == "--no-submit" or t.startswith("--shards=") or t.startswith("--sbatch="):
            i += 1
            continue
        out.append(t)
        i += 1
    return out


def error(text):
    sys.stderr.write("%s: %s\n" % (PROG, text))
    return 2


def job_script(a, lab_dir, argv_run, shards):
    """The array job script: task I runs shard I of shards."""
    q = shlex.quote
    slurm_dir = os.path.join(lab_dir, "slurm")
    done = q(os.path.join(slurm_dir, "done"))
    lab = os.path.abspath(sys.argv[0])
    # The shard and vantor options go before the run arguments' "--"; the
    # vantor found here is the one every shard uses.
    at = argv_run.index("--") if "--" in argv_run else len(argv_run)
    command = ([q(sys.executable), q(lab), "run"] + [q(t) for t in argv_run[:at]] +
               ["--shard", "\"$shard/%d\"" % shards, "--vantor", q(a.vantor_path)] +
               [q(t) for t in argv_run[at:]])
    return "\n".join([
        "#!/bin/sh",
        "# Written by vantor-lab slurm.  Array task I runs shard I of %d of the" % shards,
        "# runs listed in runs.tsv, into %s." % os.path.join(lab_dir, "shards",
                                                            "I-of-%d.csv" % shards),
        "cd %s || exit 1" % q(os.getcwd()),
        "shard=\"$SLURM_ARRAY_TASK_ID\"",
        "echo \"vantor-lab: job ${SLURM_ARRAY_JOB_ID}_$shard on $(hostname), $(date)\"",
        " ".join(command),
        "status=$?",
        "# The shard's end, for vantor-lab collect (written whole, then renamed).",
        "echo \"$status\" > %s/\"$shard-of-%d.tmp\" &&" % (done, shards),
        "  mv %s/\"$shard-of-%d.tmp\" %s/\"$shard-of-%d\"" % (done, shards, done, shards),
        "exit $status",
    ]) + "\n"


def main(argv):
    a = run.parse_args(glue_values(argv), prog=PROG, usage=USAGE, epilog=EPILOG,
                       extra=slurm_options)
    if a.shard:
        return error("--shard is chosen by vantor-lab slurm (give --shards N)")
    if a.dry_run:
        return error("--dry-run is an option of vantor-lab run")
    if a.shards is not None and a.shards < 1:
        return error("--shards must be at least 1")
    sbatch_options = []
    for text in a.sbatch:
        try:
            sbatch_options += shlex.split(text)
        except ValueError as e:
            return error("--sbatch %s: %s" % (text, e))
    sbatch = shutil.which("sbatch")
    if sbatch is None and not a.no_submit:
        return error("sbatch not found: this command needs the Slurm client commands "
                     "(Debian: apt-get install slurm-client)")

    # A job of this folder still in the queue would write the same shard
    # files: refuse rather than run shards twice.
    slurm_dir = os.path.join(a.dir, "slurm")
    last = collect.last_job(slurm_dir)
    if last and not a.no_submit:
        queued = collect.queued_tasks(last["job"])
        if queued:
            return error("job %s of %s is still in the queue (%d array tasks); wait for it "
                         "or scancel it, then run this command again" %
                         (last["job"], a.dir, len(queued)))

    prepared = run.prepare(a, PROG)
    if isinstance(prepared, int):
        return prepared
    vantor, runs = prepared
    a.vantor_path = vantor

    # Rows that earlier shards hold go to runs.csv first, so that the shards
    # of this submission, whatever their number, skip them.
    try:
        collect.merge(a.dir)
    except (results.ResultsError, OSError) as e:
        return error(str(e))
    finished = {(r["instance"], r["config"], r["seed"])
                for r in results.read_rows(os.path.join(a.dir, "runs.csv"))}
    shards = min(a.shards or DEFAULT_SHARDS, len(runs))
    todo_shards = sorted({i % shards + 1 for i, (p, f, c, s) in enumerate(runs)
                          if results.run_key(p, c.name, s) not in finished})
    if not todo_shards:
        sys.stderr.write("%s: all %d runs are in %s already; nothing to submit\n" %
                         (PROG, len(runs), os.path.join(a.dir, "runs.csv")))
        return 0

    lab_dir = os.path.abspath(a.dir)
    os.makedirs(os.path.join(slurm_dir, "done"), exist_ok=True)
    listing = ["shard\tinstance\tfamily\tconfig\tseed\n"]
    for i, (path, family, c, seed) in enumerate(runs):
        listing.append("%d\t%s\t%s\t%s\t%s\n" % (i % shards + 1, path, family, c.name,
                                                  "" if seed is None else seed))
    write_atomically(os.path.join(slurm_dir, "runs.tsv"), "".join(listing))
    script = os.path.join(lab_dir, "slurm", "job.sh")
    write_atomically(script, job_script(a, lab_dir, run_arguments(argv), shards))
    os.chmod(script, 0o755)
    for i in todo_shards:  # a shard to run again has not ended yet
        try:
            os.unlink(os.path.join(slurm_dir, "done", "%d-of-%d" % (i, shards)))
        except FileNotFoundError:
            pass

    array = compress_indexes(todo_shards)
    command = ["sbatch", "--parsable", "--array=" + array, "--job-name=vantor-lab",
               "--cpus-per-task=%d" % a.jobs, "--open-mode=append",
               "--output=" + os.path.join(lab_dir, "slurm", "task-%a.out")]
    command += sbatch_options + [script]
    if a.no_submit:
        sys.stdout.write(" ".join(shlex.quote(t) for t in command) + "\n")
        return 0
    p = subprocess.run([sbatch] + command[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        return error("sbatch refused the job (exit %d): %s" %
                     (p.returncode, p.stderr.decode(errors="replace").strip()))
    job = p.stdout.decode().strip().split(";")[0]
    if not job.isdigit():
        return error("sbatch printed no job id: %r" % p.stdout.decode(errors="replace"))
    with open(os.path.join(slurm_dir, "jobs.tsv"), "a") as f:
        f.write("%s\t%d\t%s\t%s\n" % (job, shards, array, results.now_iso()))
    left = len(runs) - len(finished & {results.run_key(p, c.name, s) for p, f, c, s in runs})
    sys.stderr.write("%s: job %s: %d of %d runs in %d array tasks (shards of %d); "
                     "'vantor-lab collect %s' merges the finished runs\n" %
                     (PROG, job, left, len(runs), len(todo_shards), shards, a.dir))
    sys.stdout.write(job + "\n")
    return 0


def compress_indexes(indexes):
    """1,2,3,5 -> '1-3,5' (the form of sbatch --array)."""
    parts = []
    start = prev = indexes[0]
    for i in indexes[1:] + [None]:
        if i is not None and i == prev + 1:
            prev = i
            continue
        parts.append(str(start) if start == prev else "%d-%d" % (start, prev))
        if i is not None:
            start = prev = i
    return ",".join(parts)


def write_atomically(path, text):
    tmp = "%s.tmp-%d" % (path, os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)
