"""vantor-lab slurm on a real one-node Slurm cluster started by the test:
the array job runs its shards, collect merges them while the job goes on
and after, and the report equals the one of a local run of the same
experiment (statuses and verdicts per run, summary counts); a task
cancelled half-way keeps its finished runs, and submitting again runs only
the rest."""
import csv
import os
import re
import time
import unittest

import slurmcluster
from labtest import LabCase, by_key, lab, rows

INSTANCES = {
    "queens/queens-4-int.xml": ["instances", "queens", "queens-4-int.xml"],
    "queens/03_3queens-conflicts.xml": ["instances", "real", "03_3queens-conflicts.xml"],
    "php-5-alldiff.xml": ["instances", "globals", "php-5-alldiff.xml"],
    "bad/arity-zero.xml": ["bad", "arity-zero.xml"],
}
RUN_ARGS = ["--timeout", "20", "--seeds", "2", "mac=-complete", "ls=-hybridSolver -rnovelty"]
RUNS = 4 * 3
# Columns of summary.csv that do not depend on times.
TIMES = ("par2_s", "median_cpu_s")


def summary(folder):
    with open(os.path.join(folder, "report-files", "summary.csv"), newline="") as f:
        return [{k: v for k, v in r.items() if k not in TIMES} for r in csv.DictReader(f)]


def outcome(r):
    return (r["family"], r["status"], r["exit"], r["check"], r["count"], r["message"])


class SlurmCluster(LabCase):
    @classmethod
    def setUpClass(cls):
        cls.cluster = slurmcluster.Cluster().start()
        cls.env = {"SLURM_CONF": cls.cluster.env["SLURM_CONF"]}

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        # The guardian removed the cluster's folder: no daemon of it is left.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    cmd = f.read().decode(errors="replace")
            except OSError:
                continue
            assert not re.search(r"(slurmctld|slurmd|munged).*vantor-slurm-", cmd), cmd

    def wait(self, job, seconds=150):
        end = time.monotonic() + seconds
        while self.cluster.queued(job) != []:
            self.assertLess(time.monotonic(), end, "job %s is still queued:\n%s" %
                            (job, self.cluster.logs()))
            time.sleep(0.5)

    def test_cancelled_task_keeps_its_runs_and_is_submitted_again(self):
        bench = self.bench(INSTANCES)
        out = self.out()
        # One shard of four runs of a second each.
        args = ["-o", out, "slow=!sleep 1; exec \"$VANTOR\" -complete < {}", "--", bench]
        rc, job, err = lab(["slurm", "--shards", "1"] + args, env=self.env)
        self.assertEqual(rc, 0, err)
        shard = os.path.join(out, "shards", "1-of-1.csv")
        end = time.monotonic() + 150
        while len(rows(os.path.dirname(shard), "1-of-1.csv", writing=True)) < 1:
            self.assertLess(time.monotonic(), end, self.cluster.logs())
            time.sleep(0.2)
        self.cluster.run("scancel", job.strip() + "_1")
        self.wait(job.strip())
        rc, text, err = lab(["collect", out], env=self.env)
        self.assertEqual(rc, 0, err)
        kept = len(rows(out))
        self.assertTrue(0 < kept < 4, text)
        self.assertIn("holds %d of 4 runs" % kept, text)
        self.assertIn("array tasks that stopped before their shard ended: 1 ", text)
        self.assertFalse(os.path.exists(os.path.join(out, "slurm", "done", "1-of-1")))

        rc, job2, err = lab(["slurm", "--shards", "1"] + args, env=self.env)
        self.assertEqual(rc, 0, err)
        self.assertNotEqual(job2, job)
        self.assertIn("%d of 4 runs in 1 array tasks" % (4 - kept), err)
        self.wait(job2.strip())
        rc, text, err = lab(["collect", out], env=self.env)
        self.assertIn("holds 4 of 4 runs", text)
        self.assertEqual(sorted(os.path.basename(r["instance"]) for r in rows(out)),
                         sorted(os.path.basename(p) for p in INSTANCES))

    def test_array_job_collect_and_report_equal_a_local_run(self):
        bench = self.bench(INSTANCES)
        local, remote = self.out("local"), self.out("remote")
        rc, _, err = lab(["run", "-o", local, "--quiet"] + RUN_ARGS + ["--", bench])
        self.assertEqual(rc, 0, err)

        cluster, env = self.cluster, self.env
        rc, out, err = lab(["slurm", "--shards", "3", "--sbatch", "--time=10 --nice=0",
                            "-o", remote] + RUN_ARGS + ["--", bench], env=env)
        self.assertEqual(rc, 0, err)
        self.assertRegex(out, r"^\d+\n$")
        job = out.strip()
        self.assertIn("job %s: %d of %d runs in 3 array tasks" % (job, RUNS, RUNS), err)

        # Collect while the job goes on: rows only grow, never twice.
        seen, end = 0, time.monotonic() + 150
        while True:
            ended = cluster.queued(job) == []
            rc, out, err = lab(["collect", remote], env=env)
            self.assertEqual(rc, 0, err)
            self.assertIn("job %s:" % job, out)
            rs = rows(remote)
            keys = [(r["instance"], r["config"], r["seed"]) for r in rs]
            self.assertEqual(len(keys), len(set(keys)))
            self.assertGreaterEqual(len(rs), seen)
            seen = len(rs)
            if ended:
                break
            self.assertLess(time.monotonic(), end, "the job is still queued:\n" +
                            cluster.logs())
            time.sleep(0.5)
        self.assertIn("holds %d of %d runs" % (RUNS, RUNS), out, out)
        self.assertIn("3 of 3 array tasks ended", out)

        # Collected twice more: nothing new; submitted again: nothing to do.
        rc, out, _ = lab(["collect", remote], env=env)
        self.assertTrue(out.startswith("0 new runs from 3 shard files"), out)
        rc, out, err = lab(["slurm", "--shards", "3", "-o", remote] + RUN_ARGS +
                           ["--", bench], env=env)
        self.assertEqual((rc, out), (0, ""), err)
        self.assertIn("nothing to submit", err)

        self.assertEqual(len(rows(remote)), RUNS)
        want, got = by_key(rows(local)), by_key(rows(remote))
        self.assertEqual(set(got), set(want))
        for key in want:
            self.assertEqual(outcome(got[key]), outcome(want[key]), key)
            self.assertEqual(got[key]["host"], cluster.host)
        self.assertEqual(sorted(os.listdir(os.path.join(remote, "shards"))),
                         ["1-of-3.csv", "1-of-3.csv.lock", "2-of-3.csv", "2-of-3.csv.lock",
                          "3-of-3.csv", "3-of-3.csv.lock"])
        for i in (1, 2, 3):
            with open(os.path.join(remote, "slurm", "done", "%d-of-3" % i)) as f:
                self.assertEqual(f.read(), "0\n")
            with open(os.path.join(remote, "slurm", "task-%d.out" % i)) as f:
                self.assertRegex(f.read(), r"vantor-lab: job %s_%d on " % (job, i))

        for folder in (local, remote):
            rc, _, err = lab(["report", folder])
            self.assertEqual(rc, 0, err)
        self.assertEqual(summary(remote), summary(local))
        self.assertTrue(any(r["ERROR"] == "1" for r in summary(local)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
