"""vantor-lab run: configurations over instances, with limits, into a
results folder that a later run of the same command resumes."""
import argparse
import os
import shutil
import signal
import sys
import time

from . import checks, configs, instances, results
from .limits import Executor, Step, start_guardian
from .outcome import Outcome, classify
from .progress import Progress

USAGE = """vantor-lab run -o DIR [options] CONFIG... -- INSTANCE_OR_FOLDER...

Runs every configuration on every instance (and every seed of a randomized
configuration) and writes one row per run to DIR/runs.csv as soon as the
run ends.  Running the same command again on the same DIR resumes: finished
runs are kept and not repeated.

CONFIG is NAME=ARGUMENTS (arguments of vantor, e.g. mac=-complete,
'ls=-localSearch -rnovelty', 'count=-cn2mddg -dwdeg') or NAME=!COMMAND (a
shell command that writes "s ..." / "v ..." lines; {} is the instance path,
{seed} the seed).  Folders are searched recursively for *.xml and *.xcsp,
also compressed (.gz, .bz2, .xz, .lzma); the family of an instance is its
folder relative to the folder given."""

EPILOG = """exit status: 0 every run finished and no answer is wrong; 1 wrong or
contradicting answers were found (listed at the end); 2 bad arguments or
folder; 128 + the signal when interrupted (130 for Ctrl-C; finished runs
are kept)."""


class Stop(Exception):
    pass


def parse_args(argv, prog="vantor-lab run", usage=USAGE, epilog=EPILOG, extra=None):
    """The run arguments in argv.  extra(parser) may add options of its own
    (those of vantor-lab slurm, which chooses the shards itself: --shard and
    --dry-run are then left out of the help)."""
    own = argparse.SUPPRESS if extra else None
    if "--" in argv:
        at = argv.index("--")
        left, paths = argv[:at], argv[at + 1:]
    else:
        left, paths = argv, []
    # Options of vantor-lab slurm are stripped by their full names before
    # the rest goes to the array tasks: no abbreviations there.
    p = argparse.ArgumentParser(prog=prog, usage=usage, epilog=epilog,
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                allow_abbrev=extra is None)
    if extra:
        extra(p)
    p.add_argument("-o", dest="dir", required=True, metavar="DIR", help="results folder")
    p.add_argument("--timeout", type=float, metavar="S",
                   help="wall and CPU time limit of a run, in seconds (SIGALRM, then SIGKILL "
                   "after the grace)")
    p.add_argument("--memory", type=float, metavar="MB",
                   help="address-space limit of a run, in MiB")
    p.add_argument("--jobs", type=int, default=1, metavar="N",
                   help="runs at the same time (default 1)")
    p.add_argument("--seeds", type=int, metavar="K",
                   help="run randomized configurations with seeds 0..K-1")
    p.add_argument("--grace", type=float, default=2.0, metavar="S",
                   help="time between SIGALRM and SIGKILL (default 2)")
    p.add_argument("--certify-unsat", action="store_true",
                   help="re-decide every UNSAT answer: vantor -toCNF -support, then CaDiCaL")
    p.add_argument("--cnf-limit", type=float, default=2048, metavar="MB",
                   help="largest CNF written for a certification (default 2048; beyond it "
                   "the answer stays uncertified)")
    p.add_argument("--check-timeout", type=float, default=None, metavar="S",
                   help="time limit of each check and certification step (default: the "
                   "run's limit, at least 60)")
    p.add_argument("--vantor", metavar="PATH",
                   help="the vantor program (default: $VANTOR, else next to vantor-lab)")
    p.add_argument("--cadical", metavar="PATH", default="cadical",
                   help="the CaDiCaL program for --certify-unsat (default: cadical)")
    p.add_argument("--shard", metavar="I/N",
                   help=own or "run only shard I of N (runs I, I+N, ...; I from 1) into "
                   "DIR/shards/I-of-N.csv")
    p.add_argument("--dry-run", action="store_true",
                   help=own or "write DIR/experiment.json, print the runs as TSV and stop")
    p.add_argument("--quiet", action="store_true", help="no progress output")
    p.add_argument("configs", nargs="*", metavar="CONFIG",
                   help="NAME=ARGUMENTS of vantor, or NAME=!COMMAND")
    a, unknown = p.parse_known_args(left)
    for u in unknown:
        p.error("unknown option %s (a configuration is NAME=ARGUMENTS, e.g. mac=-complete)" % u
                if u.startswith("-") else "unexpected argument %s" % u)
    a.paths = paths
    if not a.configs:
        p.error("no configuration given")
    if not paths:
        p.error("no instance: give files or folders after --")
    for name in ("timeout", "memory", "grace", "check_timeout", "cnf_limit"):
        v = getattr(a, name)
        if v is not None and v <= 0:
            p.error("--%s must be positive" % name.replace("_", "-"))
    if a.jobs < 1:
        p.error("--jobs must be at least 1")
    if a.seeds is not None and a.seeds < 1:
        p.error("--seeds must be at least 1")
    a.shard_index = a.shard_count = None
    if a.shard:
        try:
            i, n = (int(x) for x in a.shard.split("/"))
        except ValueError:
            p.error("--shard takes I/N, e.g. 3/10")
        if not 1 <= i <= n:
            p.error("--shard I/N needs 1 <= I <= N")
        a.shard_index, a.shard_count = i, n
    try:
        a.config_list = configs.parse_configs(a.configs)
    except configs.ConfigError as e:
        p.error(str(e))
    return a


def temp_root():
    """The folder for temporary files, chosen as tempfile.gettempdir() does
    but without its probe: that writes and removes a file there, which a
    runner killed at that moment would leave behind before the guardian
    knows of any folder."""
    for name in ("TMPDIR", "TEMP", "TMP"):
        d = os.environ.get(name)
        if d and os.path.isdir(d) and os.access(d, os.W_OK | os.X_OK):
            return os.path.abspath(d)
    for d in ("/tmp", "/var/tmp", "/usr/tmp"):
        if os.path.isdir(d) and os.access(d, os.W_OK | os.X_OK):
            return d
    return os.getcwd()


def find_vantor(option):
    if option:
        return option
    if os.environ.get("VANTOR"):
        return os.environ["VANTOR"]
    # Next to the program as called (build/vantor-lab is a link into lab/),
    # then next to the script itself.
    for d in (os.path.dirname(os.path.abspath(sys.argv[0])),
              os.path.dirname(os.path.realpath(sys.argv[0]))):
        candidate = os.path.join(d, "vantor")
        if os.path.isfile(candidate) and os.access(candidate, os.X_OK):
            return candidate
    return "vantor"


def plan(insts, config_list, seeds):
    """Every run, in a fixed order: instance, then configuration, then seed."""
    runs = []
    for path, family in insts:
        for c in config_list:
            for seed in (range(seeds or 1) if c.randomized else [None]):
                runs.append((path, family, c, seed))
    return runs


def fmt3(x):
    return "%.3f" % x


class Job:
    """One run and the checks that follow it, up to its results row."""

    def __init__(self, path, family, config, seed):
        self.path = path
        self.family = family
        self.config = config
        self.seed = seed
        self.main = None  # the run's own step
        self.input = None  # the plain instance file it reads
        self.outcome = None


class Runner:
    def __init__(self, a, vantor, out_path):
        self.a = a
        self.vantor = vantor
        # The guardian is forked first, holding none of the files below.
        guardian, self.guardian_pid = start_guardian()
        self.rows = results.RowsFile(out_path)
        # The guardian learns the private folder's name before it exists, so
        # a runner killed right after creating it leaves nothing behind.
        self.tmp = os.path.join(temp_root(), "vantor-lab-%d-%d" %
                                (os.getpid(), time.monotonic_ns()))
        self.executor = Executor(self.tmp, guardian)
        os.mkdir(self.tmp, 0o700)
        self.serial = 0
        self.inputs = {}  # compressed instance -> [decompressed path, jobs left]
        check = a.check_timeout or max(60.0, a.timeout or 0.0)
        self.check_timeout = check

    # Instances reach the program plain: a compressed one is decompressed
    # once into the private folder and removed after its last run.
    def input_of(self, job):
        if not instances.is_compressed(job.path):
            return job.path
        entry = self.inputs[job.path]
        if entry[0] is None:
            self.serial += 1
            plain = os.path.join(self.tmp, "instance-%d.xml" % self.serial)
            with open(plain, "w+b") as f:
                instances.open_plain(job.path, f)
            entry[0] = plain
        return entry[0]

    def release_input(self, job):
        entry = self.inputs.get(job.path)
        if entry is None:
            return
        entry[1] -= 1
        if entry[1] == 0 and entry[0] is not None:
            os.unlink(entry[0])
            entry[0] = None

    def first_step(self, job):
        try:
            job.input = self.input_of(job)
        except instances.InstanceError as e:
            job.outcome = Outcome()
            job.outcome.status = "ERROR"
            job.outcome.message = str(e)
            return None
        run_seed = job.seed if self.a.seeds else None
        argv = job.config.command(self.vantor, job.input, run_seed)
        step = Step(argv, stdin_path=job.input, timeout=self.a.timeout, memory_mb=self.a.memory,
                    grace=self.a.grace)
        step.files = []
        job.main = step
        return step

    def next_step(self, job, step):
        """The step to run after step has ended, or None when the job's row
        is complete."""
        if step is job.main:
            if step.start_error:
                job.outcome = Outcome()
                job.outcome.status = "ERROR"
                job.outcome.message = step.start_error
                return None
            job.outcome = classify(step, step.stdout, step.stderr, job.config, step.timed_out,
                                   self.a.memory is not None)
            o = job.outcome
            if o.values is not None:
                self.serial += 1
                return checks.value_check_step(self.vantor, o.values, job.input, self.tmp,
                                               self.serial, self.check_timeout)
            if o.status == "UNSAT" and self.a.certify_unsat:
                self.serial += 1
                return checks.cnf_step(self.vantor, job.input, self.tmp, self.serial,
                                       self.check_timeout, self.a.memory, self.a.cnf_limit)
            return None
        o = job.outcome
        if step.argv[1:2] == ["-interpretationToFalsifiedConstraints"]:
            o.check, message = checks.value_check_verdict(step)
            o.message = message or o.message
            return None
        if step.argv[1:2] == ["-toCNF"]:
            failure = checks.cnf_failure(step)
            if failure:
                o.check, o.message = "uncertified", "certification: " + failure
                return None
            nxt = checks.sat_step(self.a.cadical, step.cnf, self.check_timeout, self.a.memory)
            nxt.files = step.files  # the CNF goes once CaDiCaL is done
            step.files = []
            return nxt
        o.check, o.message = checks.certify_verdict(step)
        return None

    def row(self, job):
        o, m = job.outcome, job.main
        measured = m is not None and not m.start_error
        return {
            "instance": job.path,
            "family": job.family,
            "config": job.config.name,
            "seed": "" if job.seed is None else str(job.seed),
            "status": o.status,
            "exit": "" if o.exit is None else o.exit,
            "signal": o.signal,
            "cpu_s": fmt3(m.cpu_s) if measured else "",
            "wall_s": fmt3(m.wall_s) if measured else "",
            "peak_mb": fmt3(m.peak_mb) if measured else "",
            "count": o.count,
            "core_size": o.core_size,
            "check": o.check,
            "stats": o.stats_json(),
            "message": o.message,
            "host": results.host(),
            "finished": results.now_iso(),
        }

    def remove_files(self, step):
        for f in getattr(step, "files", []):
            try:
                os.unlink(f)
            except FileNotFoundError:
                pass

    def run(self, todo, progress):
        for job in todo:
            if instances.is_compressed(job.path):
                self.inputs.setdefault(job.path, [None, 0])[1] += 1
        queue = list(reversed(todo))  # next job at the end
        ready = []  # follow-up steps of running jobs: they go first
        owner = {}
        live = progress.live and not progress.quiet

        done = []

        def finish(job):
            done.append(self.row(job))
            self.release_input(job)

        def flush():
            # Runs that ended at the same wake-up share one write and fsync.
            if done:
                batch = done[:]
                done.clear()  # first: an interrupt now never writes a row twice
                self.rows.append(batch)
                for row in batch:
                    progress.finished(row)

        # The rows of the runs that ended are written and fsynced once the
        # free slots are filled again, so that the disk works while the next
        # runs do (a row is on disk a few milliseconds after its run ended).
        while queue or ready or self.executor.running:
            while len(self.executor.running) < self.a.jobs and (ready or queue):
                if ready:
                    job, step = ready.pop(0)
                else:
                    job = queue.pop()
                    step = self.first_step(job)
                    if step is None:
                        finish(job)
                        continue
                if self.executor.start(step):
                    owner[id(step)] = job
                else:
                    self.advance(job, step, ready, finish)
            flush()
            if not self.executor.running:
                continue
            try:
                for step in self.executor.wait(max_wait=0.5 if live else None):
                    self.advance(owner.pop(id(step)), step, ready, finish)
            except (KeyboardInterrupt, Stop):
                flush()  # the runs that did end are kept
                raise
            progress.draw()
        flush()

    def advance(self, job, step, ready, finish):
        nxt = self.next_step(job, step)
        self.remove_files(step)
        if nxt is None:
            finish(job)
        else:
            ready.append((job, nxt))

    def close(self):
        self.executor.close()
        os.waitpid(self.guardian_pid, 0)
        self.rows.close()
        shutil.rmtree(self.tmp, ignore_errors=True)


def summary(rows, config_names, out, color):
    """Per configuration: runs by status, wrong answers, CPU time of the
    solved runs; then every wrong or contradicting answer."""
    red = (lambda s: "\x1b[31m" + s + "\x1b[0m") if color else (lambda s: s)
    cols = ["SAT", "UNSAT", "COUNT", "CORE", "DONE", "UNKNOWN", "TIMEOUT", "MEMOUT", "CRASH",
            "ERROR"]
    head = ["config", "runs"] + cols + ["wrong", "cpu_s(solved)"]
    table = []
    for name in config_names:
        rs = [r for r in rows if r["config"] == name]
        if not rs:
            continue
        wrong = sum(1 for r in rs if r["check"] == "wrong")
        solved_cpu = sum(float(r["cpu_s"] or 0) for r in rs
                         if r["status"] in checks.SOLVED and r["check"] != "wrong")
        table.append([name, str(len(rs))] + [str(sum(1 for r in rs if r["status"] == c))
                                             for c in cols] + [str(wrong), "%.2f" % solved_cpu])
    widths = [max(len(h), *(len(t[i]) for t in table)) if table else len(h)
              for i, h in enumerate(head)]
    out.write("  ".join(h.rjust(w) if i else h.ljust(w)
                        for i, (h, w) in enumerate(zip(head, widths))) + "\n")
    for t in table:
        line = "  ".join(v.rjust(w) if i else v.ljust(w)
                         for i, (v, w) in enumerate(zip(t, widths)))
        out.write((red(line) if t[-2] != "0" else line) + "\n")
    wrong = checks.contradictions(rows)
    if wrong:
        out.write(red("%d wrong or contradicting answer(s):" % len(wrong)) + "\n")
        for inst, text in wrong:
            out.write(red("  %s: %s" % (inst, text)) + "\n")
    return wrong


def prepare(a, prog="vantor-lab run"):
    """Finds vantor and the instances, and writes or checks DIR/experiment.json.
    Returns (vantor, the list of every run), or an exit status after saying
    what is wrong."""
    vantor = find_vantor(a.vantor)
    if shutil.which(vantor) is None:
        sys.stderr.write(prog + ": cannot find the vantor program %s (give --vantor or "
                         "VANTOR)\n" % vantor)
        return 2
    vantor = os.path.abspath(shutil.which(vantor)) if os.sep in vantor else shutil.which(vantor)
    # External commands find the same vantor as $VANTOR (the peer wrappers
    # in lab/peers use it).
    os.environ["VANTOR"] = vantor
    if a.certify_unsat and shutil.which(a.cadical) is None:
        sys.stderr.write(prog + ": --certify-unsat needs CaDiCaL (%s not found; "
                         "apt-get install cadical)\n" % a.cadical)
        return 2
    try:
        insts = instances.find_instances(a.paths)
    except instances.InstanceError as e:
        sys.stderr.write(prog + ": %s\n" % e)
        return 2
    experiment = {
        "format": results.FORMAT,
        "timeout_s": a.timeout,
        "memory_mb": a.memory,
        "seeds": a.seeds,
        "configs": [c.to_json() for c in a.config_list],
        "instances": [{"path": p, "family": f} for p, f in insts],
        "vantor": vantor,
        "host": results.host(),
        "created": results.now_iso(),
    }
    try:
        results.open_experiment(a.dir, experiment)
    except (results.ResultsError, OSError) as e:
        sys.stderr.write(prog + ": %s\n" % e)
        return 2

    return vantor, plan(insts, a.config_list, a.seeds)


def main(argv):
    a = parse_args(argv)
    prepared = prepare(a)
    if isinstance(prepared, int):
        return prepared
    vantor, runs = prepared
    if a.shard_count:
        runs = runs[a.shard_index - 1::a.shard_count]
        out_path = results.shard_path(a.dir, a.shard_index, a.shard_count)
        os.makedirs(os.path.dirname(out_path), exist_ok=True)
    else:
        out_path = os.path.join(a.dir, "runs.csv")
    if a.dry_run:
        sys.stdout.write("instance\tfamily\tconfig\tseed\n")
        for path, family, c, seed in runs:
            sys.stdout.write("%s\t%s\t%s\t%s\n" % (path, family, c.name,
                                                  "" if seed is None else seed))
        return 0

    runner = Runner(a, vantor, out_path)
    try:
        runner.rows.open()
    except (results.ResultsError, OSError) as e:
        sys.stderr.write("vantor-lab run: %s\n" % e)
        runner.close()
        return 2
    finished = set()
    for path in {out_path, os.path.join(a.dir, "runs.csv")}:
        for r in results.read_rows(path):
            finished.add((r["instance"], r["config"], r["seed"]))
    todo = [Job(p, f, c, s) for p, f, c, s in runs
            if results.run_key(p, c.name, s) not in finished]
    progress = Progress(len(runs), len(runs) - len(todo), quiet=a.quiet)
    if not a.quiet and len(todo) < len(runs):
        sys.stderr.write("resuming: %d of %d runs already in %s\n" %
                         (len(runs) - len(todo), len(runs), a.dir))

    def stop(signum, frame):
        raise Stop(signum)

    old = {s: signal.signal(s, stop) for s in (signal.SIGTERM, signal.SIGHUP)}
    interrupted = None
    try:
        runner.run(todo, progress)
    except (KeyboardInterrupt, Stop) as e:
        interrupted = e.args[0] if isinstance(e, Stop) else signal.SIGINT
    finally:
        runner.close()
        for s, h in old.items():
            signal.signal(s, h)
    progress.close()
    if interrupted is not None:
        # Counted on disk: the signal may come between a row's write and
        # the progress count.
        mine = {results.run_key(p, c.name, s) for p, f, c, s in runs}
        kept = {(r["instance"], r["config"], r["seed"])
                for path in {out_path, os.path.join(a.dir, "runs.csv")}
                for r in results.read_rows(path)} & mine
        sys.stderr.write("vantor-lab run: stopped; the runs in progress were dropped, %d runs "
                         "are kept in %s; run the same command again to resume\n" %
                         (len(kept), out_path))
        return 128 + interrupted

    rows = []
    for path in sorted({out_path, os.path.join(a.dir, "runs.csv")}):
        rows += results.read_rows(path)
    if a.shard_count:  # this shard's runs only
        mine = {results.run_key(p, c.name, s) for p, f, c, s in runs}
        rows = [r for r in rows if (r["instance"], r["config"], r["seed"]) in mine]
    out = sys.stdout
    wrong = summary(rows, [c.name for c in a.config_list], out, out.isatty())
    return 1 if wrong else 0
