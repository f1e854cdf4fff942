"""vantor-lab collect and the job vantor-lab slurm writes, without a
cluster: merging shard files (torn rows, rows met twice, shards of an
earlier submission), its errors, and the array job script run by hand with
stand-in sbatch and squeue commands (resubmitting only unfinished shards)."""
import fcntl
import json
import os
import stat
import subprocess
import unittest

from labtest import COLUMNS, LabCase, by_key, lab, rows

HEADER = ",".join(COLUMNS) + "\n"


def row(instance, config, seed="", status="SAT"):
    values = {"instance": instance, "family": "", "config": config, "seed": seed,
              "status": status, "exit": "10"}
    return ",".join(values.get(c, "") for c in COLUMNS) + "\n"


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class Merge(LabCase):
    def setUp(self):
        super().setUp()
        self.dir = self.out()
        write(os.path.join(self.dir, "experiment.json"), json.dumps({
            "format": 1, "seeds": None,
            "configs": [{"name": "m", "kind": "vantor", "args": "-complete",
                         "randomized": False}],
            "instances": [{"path": p, "family": ""} for p in "abcdef"]}))

    def shard(self, name, text):
        write(os.path.join(self.dir, "shards", name), text)

    def keys(self):
        return [r["instance"] for r in rows(self.dir)]

    def test_new_complete_rows_once_each(self):
        write(os.path.join(self.dir, "runs.csv"), HEADER + row("a", "m"))
        torn = row("c", "m")
        # b is in two shards (an earlier submission had 3 shards), a is
        # already in runs.csv, c is still being written.
        self.shard("1-of-2.csv", HEADER + row("a", "m") + row("b", "m") + torn[:9])
        self.shard("2-of-2.csv", HEADER + row("d", "m"))
        self.shard("1-of-3.csv", HEADER + row("b", "m", status="UNSAT") + row("e", "m"))
        self.shard("notes.csv", HEADER + row("f", "m"))  # not a shard file

        rc, out, err = lab(["collect", self.dir])
        self.assertEqual(rc, 0, err)
        self.assertIn("3 new runs from 3 shard files; %s/runs.csv holds 4 of 6 runs" %
                      self.dir, out)
        self.assertEqual(sorted(self.keys()), ["a", "b", "d", "e"])
        # Shards in the order of their number: 1-of-2 before 1-of-3.
        self.assertEqual(by_key(rows(self.dir))[("b", "m", "")]["status"], "SAT")

        with open(os.path.join(self.dir, "shards", "1-of-2.csv"), "a") as f:
            f.write(torn[9:])
        rc, out, _ = lab(["collect", self.dir])
        self.assertIn("1 new runs from 3 shard files", out)
        rc, out, _ = lab(["collect", self.dir])
        self.assertIn("0 new runs from 3 shard files", out)
        self.assertEqual(sorted(self.keys()), ["a", "b", "c", "d", "e"])

    def test_torn_line_of_runs_csv_is_cut_before_appending(self):
        write(os.path.join(self.dir, "runs.csv"), HEADER + row("a", "m") + row("b", "m")[:5])
        self.shard("1-of-1.csv", HEADER + row("b", "m"))
        rc, _, err = lab(["collect", self.dir])
        self.assertEqual(rc, 0, err)
        self.assertEqual(self.keys(), ["a", "b"])

    def test_errors_leave_runs_csv_as_it_was(self):
        before = HEADER + row("a", "m")
        write(os.path.join(self.dir, "runs.csv"), before)
        self.shard("1-of-1.csv", HEADER + row("b", "m"))
        lock = os.open(os.path.join(self.dir, "runs.csv.lock"), os.O_RDWR | os.O_CREAT)
        fcntl.flock(lock, fcntl.LOCK_EX)
        rc, _, err = lab(["collect", self.dir])
        os.close(lock)
        self.assertEqual(rc, 1)
        self.assertIn("another vantor-lab run is writing", err)

        self.shard("2-of-2.csv", "instance,config\nb,m\n")
        rc, _, err = lab(["collect", self.dir])
        self.assertEqual(rc, 1)
        self.assertIn("2-of-2.csv does not start with the expected header line", err)
        with open(os.path.join(self.dir, "runs.csv")) as f:
            self.assertEqual(f.read(), before)

        rc, _, err = lab(["collect", self.tmp])
        self.assertEqual(rc, 1)
        self.assertIn("is not an experiment folder", err)


SBATCH = """#!/bin/sh
printf '%s\\n' "$@" > "$FAKE_LOG"
echo 77
"""
SQUEUE = """#!/bin/sh
if [ -n "$FAKE_QUEUE" ]; then echo "$FAKE_QUEUE"; exit 0; fi
echo "slurm_load_jobs error: Invalid job id specified" >&2
exit 1
"""


class ArrayJobByHand(LabCase):
    """Stand-ins for sbatch (records its arguments, answers job 77) and
    squeue; the array tasks are run as Slurm would, one shell per task."""

    def setUp(self):
        super().setUp()
        self.bin = os.path.join(self.tmp, "bin")
        for name, text in (("sbatch", SBATCH), ("squeue", SQUEUE)):
            write(os.path.join(self.bin, name), text)
            os.chmod(os.path.join(self.bin, name), stat.S_IRWXU)
        self.log = os.path.join(self.tmp, "sbatch.log")
        # Spaces in the folders: the script must quote every path.
        self.cwd = os.path.join(self.tmp, "my lab")
        self.bench = self.bench({
            "q/queens-4-int.xml": ["instances", "queens", "queens-4-int.xml"],
            "q/03_3queens-conflicts.xml": ["instances", "real", "03_3queens-conflicts.xml"],
            "php-5-alldiff.xml": ["instances", "globals", "php-5-alldiff.xml"],
        })
        os.makedirs(self.cwd)
        os.rename(self.bench, os.path.join(self.cwd, "bench dir"))
        self.args = ["-o", "out dir", "mac=-complete", "count=-cn2mddg", "--", "bench dir"]

    def lab(self, args, queue=""):
        env = {"PATH": self.bin + os.pathsep + os.environ["PATH"], "FAKE_LOG": self.log,
               "FAKE_QUEUE": queue}
        return lab(args, cwd=self.cwd, env=env)

    def sbatch_args(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def task(self, i):
        script = os.path.join(self.cwd, "out dir", "slurm", "job.sh")
        env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(i), SLURM_ARRAY_JOB_ID="77")
        log = os.path.join(self.cwd, "out dir", "slurm", "task-%d.out" % i)
        with open(log, "a") as out:  # as --output and --open-mode=append do
            return subprocess.run([script], cwd="/", env=env, stdout=out,
                                  stderr=subprocess.STDOUT).returncode

    def test_tasks_resubmission_and_same_rows_as_a_local_run(self):
        rc, out, err = self.lab(["slurm", "--shards", "2", "--sbatch", "--time=5 -p 'a b'"] +
                                self.args)
        self.assertEqual((rc, out), (0, "77\n"), err)
        script = os.path.join(self.cwd, "out dir", "slurm", "job.sh")
        self.assertEqual(self.sbatch_args(), [
            "--parsable", "--array=1-2", "--job-name=vantor-lab", "--cpus-per-task=1",
            "--open-mode=append", "--output=" + os.path.join(self.cwd, "out dir", "slurm",
                                                             "task-%a.out"),
            "--time=5", "-p", "a b", script])
        with open(os.path.join(self.cwd, "out dir", "slurm", "runs.tsv")) as f:
            listing = [line.split("\t")[0] for line in f.read().splitlines()]
        self.assertEqual(listing, ["shard", "1", "2", "1", "2", "1", "2"])

        rc, _, err = self.lab(["slurm", "--shards", "2"] + self.args, queue="77_1 PENDING")
        self.assertEqual(rc, 2)
        self.assertIn("job 77 of out dir is still in the queue", err)

        self.assertEqual(self.task(2), 0)
        rc, out, err = self.lab(["collect", "out dir"])
        self.assertEqual(rc, 0, err)
        self.assertIn("3 new runs from 1 shard files", out)
        self.assertIn("job 77: 1 of 2 array tasks ended", out)
        self.assertIn("array tasks that stopped before their shard ended: 1", out)

        # Submitted again: only shard 1 has runs left.
        rc, out, err = self.lab(["slurm", "--shards", "2"] + self.args)
        self.assertEqual((rc, out), (0, "77\n"), err)
        self.assertIn("--array=1", self.sbatch_args())
        self.assertIn("job 77: 3 of 6 runs in 1 array tasks", err)
        self.assertEqual(self.task(1), 0)
        rc, out, _ = self.lab(["collect", "out dir"])
        self.assertIn("holds 6 of 6 runs", out)

        rc, _, err = self.lab(["run", "--quiet", "-o", "local"] + self.args[2:])
        self.assertEqual(rc, 0, err)
        want = by_key(rows(os.path.join(self.cwd, "local")))
        got = by_key(rows(os.path.join(self.cwd, "out dir")))
        self.assertEqual({k: r["status"] for k, r in got.items()},
                         {k: r["status"] for k, r in want.items()})
        self.assertEqual(got[("queens-4-int.xml", "count", "")]["count"], "2")

    def test_a_failed_shard_is_named(self):
        rc, _, err = self.lab(["slurm", "--shards", "2"] + self.args)
        self.assertEqual(rc, 0, err)
        # The folder changed after the submission: the task refuses to mix
        # two experiments in one results folder.
        os.rename(os.path.join(self.cwd, "bench dir", "php-5-alldiff.xml"),
                  os.path.join(self.cwd, "bench dir", "q", "php-5-alldiff.xml"))
        self.assertEqual(self.task(2), 2)
        rc, out, err = self.lab(["collect", "out dir"])
        self.assertEqual(rc, 0, err)
        self.assertIn("shards whose run failed: 2 (exit 2) (see ", out)
        with open(os.path.join(self.cwd, "out dir", "slurm", "task-2.out")) as f:
            self.assertIn("holds another experiment (instances differ", f.read())

    def test_argument_errors(self):
        empty = os.path.join(self.tmp, "empty")
        os.makedirs(empty)
        cases = [
            (["--shard", "1/2"], {}, "--shard is chosen by vantor-lab slurm"),
            (["--dry-run"], {}, "--dry-run is an option of vantor-lab run"),
            (["--shards", "0"], {}, "--shards must be at least 1"),
            (["--sbatch", "--comment='x"], {}, "--sbatch --comment='x: No closing quotation"),
            ([], {"PATH": empty}, "sbatch not found"),
            (["--no-sub"], {}, "unknown option --no-sub"),
        ]
        for extra, env, message in cases:
            with self.subTest(args=extra):
                e = {"PATH": self.bin + os.pathsep + os.environ["PATH"], "FAKE_LOG": self.log}
                e.update(env)
                rc, out, err = lab(["slurm"] + extra + self.args, cwd=self.cwd, env=e)
                self.assertEqual((rc, out), (2, ""))
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(self.log))


if __name__ == "__main__":
    unittest.main(verbosity=2)
