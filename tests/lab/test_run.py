"""vantor-lab run end to end: rows and experiment description, checks of
the answers, limits, crashes and errors, compressed instances, seeds,
shards, resuming (also after SIGKILL at random moments) and progress."""
import bz2
import gzip
import json
import lzma
import os
import pty
import random
import re
import signal
import subprocess
import sys
import time
import unittest

from labtest import (COLUMNS, FAKE, HERE, LAB, SANITIZED, VANTOR, LabCase, by_key, experiment, fake,
                     fixture, lab, rows)

SMALL = {
    "queens/queens-4-int.xml": ["instances", "queens", "queens-4-int.xml"],
    "queens/queens-8-int.xml": ["instances", "queens", "queens-8-int.xml"],
    "real/3q/03_3queens-conflicts.xml": ["instances", "real", "03_3queens-conflicts.xml"],
    "php-5-alldiff.xml": ["instances", "globals", "php-5-alldiff.xml"],
}


class MainPaths(LabCase):
    def test_three_configurations_rows_and_summary(self):
        bench = self.bench(SMALL)
        out = self.out()
        rc, stdout, err = lab(["run", "-o", out, "--timeout", "30", "--seeds", "2",
                               "mac=-complete", "ls=-hybridSolver -rnovelty",
                               "count=-cn2mddg -dwdeg", "--", bench])
        self.assertEqual(rc, 0, err)
        rs = rows(out)
        self.assertEqual(len(rs), 4 * (1 + 2 + 1))
        got = by_key(rs)
        expect = {"queens-4-int.xml": ("SAT", "queens", "2"),
                  "queens-8-int.xml": ("SAT", "queens", "92"),
                  "03_3queens-conflicts.xml": ("UNSAT", "real/3q", None),
                  "php-5-alldiff.xml": ("UNSAT", "", None)}
        for name, (status, family, count) in expect.items():
            with self.subTest(instance=name):
                for key in ((name, "mac", ""), (name, "ls", "0"), (name, "ls", "1")):
                    r = got[key]
                    self.assertEqual((r["status"], r["family"]), (status, family))
                    self.assertEqual(r["exit"], "10" if status == "SAT" else "20")
                    self.assertEqual(r["check"], "ok" if status == "SAT" else "")
                    stats = json.loads(r["stats"])
                    self.assertIsInstance(stats["ASSIGNMENTS"], int)
                    self.assertIsInstance(stats["CHECKS"], int)
                    for col in ("cpu_s", "wall_s", "peak_mb"):
                        self.assertRegex(r[col], r"^\d+\.\d{3}$")
                    self.assertGreater(float(r["peak_mb"]), 0)
                    self.assertTrue(r["instance"].startswith(bench))
                c = got[(name, "count", "")]
                if count:
                    self.assertEqual((c["status"], c["count"]), ("COUNT", count))
        e = experiment(out)
        self.assertEqual(e["format"], 1)
        self.assertEqual((e["timeout_s"], e["memory_mb"], e["seeds"]), (30, None, 2))
        self.assertEqual(e["configs"], [
            {"name": "mac", "kind": "vantor", "args": "-complete", "randomized": False},
            {"name": "ls", "kind": "vantor", "args": "-hybridSolver -rnovelty",
             "randomized": True},
            {"name": "count", "kind": "vantor", "args": "-cn2mddg -dwdeg", "randomized": False}])
        self.assertEqual([i["family"] for i in e["instances"]], ["", "queens", "queens", "real/3q"])
        self.assertEqual(e["vantor"], os.path.abspath(VANTOR))
        for key in ("host", "created"):
            self.assertTrue(e[key])
        # Summary: one line per configuration with its totals.
        lines = {l.split()[0]: l.split() for l in stdout.splitlines() if l.strip()}
        self.assertEqual(lines["config"][:4], ["config", "runs", "SAT", "UNSAT"])
        self.assertEqual(lines["mac"][1:4], ["4", "2", "2"])
        self.assertEqual(lines["ls"][1:4], ["8", "4", "4"])
        # Plain progress lines when standard error is not a terminal.
        self.assertEqual(len(re.findall(r"^\[\d+/16\] ", err, re.M)), 16)

    def test_core_and_done_statuses(self):
        bench = self.bench({"a.xml": ["instances", "real", "03_3queens-conflicts.xml"],
                            "b.xml": ["instances", "real", "05_ColAustralia-conflicts.xml"]})
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "muc=-muc -del", "info=-infosCSP", "--", bench])
        self.assertEqual(rc, 0, err)
        got = by_key(rows(out))
        self.assertEqual((got[("a.xml", "muc", "")]["status"],
                          got[("a.xml", "muc", "")]["core_size"]), ("CORE", "3"))
        # On a satisfiable instance -muc says so, without a core.
        self.assertEqual(got[("b.xml", "muc", "")]["status"], "SAT")
        self.assertEqual(got[("b.xml", "info", "")]["status"], "DONE")
        self.assertEqual(got[("b.xml", "info", "")]["exit"], "0")


class Answers(LabCase):
    """Checks of "v" lines, UNSAT certification and contradictions."""

    def test_wrong_answers_are_flagged(self):
        bench = self.bench({"q8.xml": ["instances", "queens", "queens-8-int.xml"],
                            "php.xml": ["instances", "globals", "php-5-alldiff.xml"]})
        out = self.out()
        rc, stdout, err = lab(["run", "-o", out, "mac=-complete", "zeros=" + fake("zeros"),
                               "short=" + fake("short"), "liar=" + fake("unsat"),
                               "c92=" + fake("count", "92"), "c91=" + fake("count", "91"), "--",
                               bench])
        self.assertEqual(rc, 1, err)
        got = by_key(rows(out))
        z = got[("q8.xml", "zeros", "")]
        self.assertEqual((z["status"], z["check"]), ("SAT", "wrong"))
        self.assertRegex(z["message"], r"falsifies \d+ constraint")
        s = got[("q8.xml", "short", "")]
        self.assertEqual((s["status"], s["check"]), ("SAT", "wrong"))
        self.assertIn("fewer than the 8 variables", s["message"])
        self.assertEqual(got[("q8.xml", "mac", "")]["check"], "ok")
        # The summary lists each wrong or contradicting answer.
        self.assertIn("wrong or contradicting answer", stdout)
        flagged = [l for l in stdout.splitlines() if l.startswith("  ")]
        self.assertTrue(any("q8.xml" in l and "zeros" in l for l in flagged), stdout)
        self.assertTrue(any("q8.xml" in l and "SAT (" in l and "UNSAT (liar)" in l
                            for l in flagged), stdout)
        self.assertTrue(any("q8.xml" in l and "91 (c91)" in l and "92 (c92)" in l
                            for l in flagged), stdout)
        self.assertTrue(any("php.xml" in l and "SAT (c91 count 91, c92 count 92, short, zeros) against UNSAT (liar, mac)"
                            in l for l in flagged), stdout)
        self.assertIn("value 0 of variable P0 is not in its domain",
                      got[("php.xml", "zeros", "")]["message"])

    def test_unsat_certification(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"],
                            "php.xml": ["instances", "globals", "php-5-alldiff.xml"],
                            "col.xml": ["instances", "coloring", "col-myciel3-k3-ext.xml"]})
        out = self.out()
        tmpdir = os.path.join(self.tmp, "tmp")
        os.makedirs(tmpdir)
        rc, stdout, err = lab(["run", "-o", out, "--certify-unsat", "mac=-complete",
                               "liar=" + fake("unsat"), "--", bench], env={"TMPDIR": tmpdir})
        self.assertEqual(rc, 1, err)
        got = by_key(rows(out))
        for name in ("php.xml", "col.xml"):
            for config in ("mac", "liar"):
                self.assertEqual(got[(name, config, "")]["check"], "certified")
        liar = got[("q4.xml", "liar", "")]
        self.assertEqual((liar["status"], liar["check"]), ("UNSAT", "wrong"))
        self.assertIn("CaDiCaL finds the CNF encoding satisfiable", liar["message"])
        # The CNF files and the private folder are gone.
        self.assertEqual(os.listdir(tmpdir), [])
        # A CNF beyond its size limit leaves the answer uncertified.
        out = self.out("small")
        rc, stdout, err = lab(["run", "-o", out, "--certify-unsat", "--cnf-limit", "0.001",
                               "mac=-complete", "--", bench])
        self.assertEqual(rc, 0, err)
        php = by_key(rows(out))[("php.xml", "mac", "")]
        self.assertEqual((php["status"], php["check"]), ("UNSAT", "uncertified"))
        self.assertIn("larger than 0.001 MiB", php["message"])


class Limits(LabCase):
    def test_time_limit(self):
        # Unsatisfiable, and beyond what local search can decide.
        bench = self.bench({"php.xml": ["instances", "rb", "rb-n20-p0.28-s1.xml"]})
        out = self.out()
        timeout, grace = 1.0, 3.0
        rc, _, err = lab(["run", "-o", out, "--timeout", str(timeout), "--grace", str(grace),
                          "--jobs", "2", "ls=-localSearch -rnovelty", "deaf=" + fake("deaf"),
                          "polite=" + fake("sleep", "60"), "--", bench])
        self.assertEqual(rc, 0, err)
        got = by_key(rows(out))
        # vantor answers SIGALRM with its report and "s UNKNOWN".
        ls = got[("php.xml", "ls", "0")]
        self.assertEqual((ls["status"], ls["exit"], ls["signal"]), ("TIMEOUT", "30", ""))
        self.assertIn("ASSIGNMENTS", json.loads(ls["stats"]))
        polite = got[("php.xml", "polite", "")]
        self.assertEqual((polite["status"], polite["exit"]), ("TIMEOUT", "30"))
        for r in (ls, polite):
            self.assertGreaterEqual(float(r["wall_s"]), timeout)
            self.assertLess(float(r["wall_s"]), timeout + grace)
        # A program deaf to SIGALRM is killed once the grace is over.
        deaf = got[("php.xml", "deaf", "")]
        self.assertEqual((deaf["status"], deaf["exit"], deaf["signal"]),
                         ("TIMEOUT", "", "SIGKILL"))
        self.assertGreaterEqual(float(deaf["wall_s"]), timeout + grace)
        self.assertLess(float(deaf["wall_s"]), timeout + grace + 3)

    def test_memory_limit_with_a_hog(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "--memory", "300", "hog=" + fake("hog"), "--",
                          bench])
        self.assertEqual(rc, 0, err)
        [r] = rows(out)
        self.assertEqual(r["status"], "MEMOUT", r)
        self.assertLess(float(r["peak_mb"]), 300)

    def test_memory_limit_on_vantor(self):
        if SANITIZED:
            self.skipTest("an address-space limit cannot apply to a sanitizer build of vantor "
                          "(the hog test covers the limit)")
        bench = self.bench({"a.xml": ["instances", "real", "05_ColAustralia-conflicts.xml"]})
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "--memory", "64", "count=-cn2mddg",
                          "mac=-complete", "--", bench])
        self.assertEqual(rc, 0, err)
        got = by_key(rows(out))
        # The compiler's buffers do not fit in 64 MiB; the complete solver does.
        self.assertEqual(got[("a.xml", "count", "")]["status"], "MEMOUT")
        self.assertEqual(got[("a.xml", "mac", "")]["status"], "SAT")

    def test_crashes_and_errors(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "segv=" + fake("SIGSEGV"), "abrt=" + fake("SIGABRT"),
                          "shsegv=" + fake("SIGSEGV", shell=True),
                          "err=" + fake("error"), "missing=!/no/such/solver {}",
                          "nostatus=!true", "--", bench])
        self.assertEqual(rc, 0, err)
        got = by_key(rows(out))
        cases = [("segv", "CRASH", "", "SIGSEGV", ""),
                 ("abrt", "CRASH", "", "SIGABRT", ""),
                 # Through the shell, which reports the signal as 128 + N.
                 ("shsegv", "CRASH", "", "SIGSEGV", ""),
                 ("err", "ERROR", "3", "", "fake_solver: cannot parse line 3"),
                 ("missing", "ERROR", "127", "", "/no/such/solver: not found"),
                 ("nostatus", "DONE", "0", "", "")]
        for config, status, exit_, sig, message in cases:
            with self.subTest(config=config):
                r = got[("q4.xml", config, "")]
                self.assertEqual((r["status"], r["exit"], r["signal"]), (status, exit_, sig))
                self.assertIn(message, r["message"])

    def test_bad_instances_are_errors_with_the_message(self):
        manifest = {}
        with open(fixture("bad", "MANIFEST.tsv")) as f:
            for line in f.read().splitlines()[1:]:
                name, message = line.split("\t")[:2]
                manifest[name] = message
        names = ["undefined-domain.xml", "missing-scope.xml", "nbtuples-mismatch.xml",
                 "unknown-function.xml"]
        bench = self.bench({n: ["bad", n] for n in names})
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "mac=-complete", "--", bench])
        self.assertEqual(rc, 0, err)
        for r in rows(out):
            with self.subTest(instance=r["instance"]):
                name = os.path.basename(r["instance"])
                self.assertEqual((r["status"], r["exit"]), ("ERROR", "1"))
                self.assertEqual(r["message"], manifest[name])


class Inputs(LabCase):
    def test_compressed_instances(self):
        src = fixture("instances", "queens", "queens-8-int.xml")
        with open(src, "rb") as f:
            data = f.read()
        root = os.path.join(self.tmp, "bench")
        os.makedirs(os.path.join(root, "z"))
        writers = {".xml": open, ".xml.gz": gzip.open, ".xml.bz2": bz2.open, ".xml.xz": lzma.open,
                   ".xml.lzma": lambda p, m: lzma.open(p, m, format=lzma.FORMAT_ALONE),
                   ".xcsp": open, ".xcsp.gz": gzip.open}
        for suffix, opener in writers.items():
            with opener(os.path.join(root, "z", "q8" + suffix), "wb") as f:
                f.write(data)
        with gzip.open(os.path.join(root, "broken.xml.gz"), "wb") as f:
            f.write(data)
        with open(os.path.join(root, "broken.xml.gz"), "r+b") as f:
            f.truncate(200)
        with open(os.path.join(root, "notes.txt"), "w") as f:
            f.write("not an instance")
        out = self.out()
        rc, _, err = lab(["run", "-o", out, "mac=-complete",
                          "peer=" + fake("zeros"), "--", root])
        self.assertEqual(rc, 1, err)  # the planted answers are flagged
        got = by_key(rows(out))
        self.assertEqual(len(got), 2 * (len(writers) + 1))
        for suffix in writers:
            with self.subTest(suffix=suffix):
                r = got[("q8" + suffix, "mac", "")]
                self.assertEqual((r["status"], r["check"], r["family"]), ("SAT", "ok", "z"))
                # An external command gets a decompressed file for {} too.
                p = got[("q8" + suffix, "peer", "")]
                self.assertEqual((p["status"], p["check"]), ("SAT", "wrong"))
        b = got[("broken.xml.gz", "mac", "")]
        self.assertEqual(b["status"], "ERROR")
        self.assertIn("cannot read", b["message"])

    def test_command_line_errors(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        out = self.out()
        cases = [
            (["mac=-complete", bench], "no instance"),
            (["--", bench], "no configuration"),
            (["-complete", "--", bench], "unknown option -complete"),
            (["complete", "--", bench], "is not NAME=ARGUMENTS"),
            (["a b=-complete", "--", bench], "configuration name"),
            (["m=-complete", "m=-complete", "--", bench], "given twice"),
            (["m=", "--", bench], "no vantor arguments"),
            (["m=-complete", "--", bench + "/nothing"], "no such file or folder"),
            (["m=-complete", "--", self.tmp + "/empty"], "no instance (*.xml or *.xcsp"),
            (["--shard", "3/2", "m=-complete", "--", bench], "1 <= I <= N"),
            (["--jobs", "0", "m=-complete", "--", bench], "--jobs"),
            (["--timeout", "0", "m=-complete", "--", bench], "--timeout must be positive"),
            (["--vantor", "/no/vantor", "m=-complete", "--", bench], "cannot find the vantor"),
        ]
        os.makedirs(self.tmp + "/empty")
        for args, message in cases:
            with self.subTest(args=args):
                rc, _, err = lab(["run", "-o", out] + args)
                self.assertEqual(rc, 2)
                self.assertIn(message, err)
        self.assertFalse(os.path.exists(os.path.join(out, "runs.csv")))

    def test_program_entry(self):
        for args in ([], ["-h"], ["--help"]):
            rc, out, _ = lab(args)
            self.assertEqual(rc, 0)
            for name in ("run", "report", "slurm", "collect"):
                self.assertRegex(out, r"\n  %s " % name)
        rc, _, err = lab(["frobnicate"])
        self.assertEqual(rc, 2)
        self.assertIn("unknown command 'frobnicate'", err)


class Seeds(LabCase):
    def test_seeds_change_local_search_and_seed_zero_is_no_seed(self):
        # vantor is run through a stand-in that records each command line
        # and the output it gave.
        bench = self.bench({"frb.xml": ["instances", "rb", "frb-n20-p0.25-s1.xml"]})
        record = os.path.join(self.tmp, "record.jsonl")
        env = {"REAL_VANTOR": VANTOR, "RECORD": record}
        recorder = os.path.join(HERE, "recording_vantor.py")
        configs = ["ls=-localSearch -rnovelty", "dls=-decExtN -localSearch -rnovelty",
                   "mac=-complete", "ext=" + fake("seed", "{seed}")]
        for out, seeds in ((self.out("a"), ["--seeds", "3"]), (self.out("b"), [])):
            rc, _, err = lab(["run", "-o", out, "--vantor", recorder] + seeds + configs +
                             ["--", bench], env=env)
            self.assertEqual(rc, 0, err)
        a, b = by_key(rows(self.out("a"))), by_key(rows(self.out("b")))
        self.assertEqual(sorted(k[1:] for k in a),
                         sorted([("dls", s) for s in "012"] + [("ls", s) for s in "012"] +
                                [("ext", s) for s in "012"] + [("mac", "")]))
        self.assertEqual(sorted(k[1:] for k in b), [("dls", "0"), ("ext", "0"), ("ls", "0"),
                                                    ("mac", "")])
        for k, r in list(a.items()) + list(b.items()):
            if k[1] != "ext":
                self.assertEqual((r["status"], r["check"]), ("SAT", "ok"))
        for s in "012":
            self.assertEqual(json.loads(a[("frb.xml", "ext", s)]["stats"]), {"SEED": int(s)})
        self.assertEqual([c["randomized"] for c in experiment(self.out("a"))["configs"]],
                         [True, True, False, True])
        with open(record) as f:
            runs = [json.loads(line) for line in f]
        outputs = {}
        for r in runs:
            argv = r["argv"]
            if "-localSearch" in argv:
                outputs[tuple(argv[:argv.index("-localSearch")])] = r["stdout"]
        seeded = {}
        for prefix in ([], ["-decExtN"]):
            with self.subTest(prefix=prefix):
                seeded = [outputs[tuple(prefix + ["-seed", s])] for s in "012"]
                self.assertGreater(len(set(seeded)), 1)
                self.assertEqual(outputs[tuple(prefix)], seeded[0])
        self.assertEqual(len(outputs), 8)


class Resume(LabCase):
    CONFIGS = ["mac=-complete", "slow=" + fake("sleep", "0.15"),
               "ls=-localSearch -rnovelty"]

    def bench_many(self):
        layout = {}
        for n in ("queens-4-int.xml", "queens-8-int.xml"):
            layout["q/" + n] = ["instances", "queens", n]
        for n in ("03_3queens-conflicts.xml", "05_ColAustralia-conflicts.xml",
                  "07_4queens-conflicts.xml", "09_5queens-intension.xml"):
            layout["r/" + n] = ["instances", "real", n]
        return self.bench(layout)

    def test_rerun_repeats_nothing_and_other_arguments_are_refused(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        out = self.out()
        args = ["run", "-o", out, "--timeout", "20"] + self.CONFIGS + ["--", bench]
        rc, _, err = lab(args)
        self.assertEqual(rc, 0, err)
        first = rows(out)
        rc, _, err = lab(args)
        self.assertEqual(rc, 0, err)
        self.assertIn("resuming: 3 of 3 runs already in", err)
        self.assertEqual(rows(out), first)
        rc, _, err = lab(["run", "-o", out, "--timeout", "30"] + self.CONFIGS + ["--", bench])
        self.assertEqual(rc, 2)
        self.assertIn("timeout_s", err)
        self.assertEqual(rows(out), first)

    def test_sigkill_at_random_moments_loses_and_repeats_nothing(self):
        bench = self.bench_many()
        out = self.out()
        log = os.path.join(self.tmp, "started.log")
        configs = self.CONFIGS + ["logged=!echo {} >> %s; exec %s %s sleep {} 0.1" %
                                  (log, sys.executable, FAKE)]
        args = [sys.executable, LAB, "run", "-o", out, "--jobs", "2", "--timeout", "20",
                "--quiet"] + configs + ["--", bench]
        tmpdir = os.path.join(self.tmp, "tmp")
        os.makedirs(tmpdir)
        env = dict(os.environ, VANTOR=VANTOR, TMPDIR=tmpdir)
        rng = random.Random(7)
        kills = 0
        for _ in range(40):
            p = subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.05, 0.6))
            if p.poll() is not None:
                break
            p.kill()
            p.wait()
            kills += 1
            rows(out)  # whole rows only, after every kill
        self.assertGreater(kills, 3)
        # The guardian removed the private folder of every killed runner.
        self.assertTrue(wait_for(lambda: os.listdir(tmpdir) == []), os.listdir(tmpdir))
        rc, _, err = lab(args[2:])
        self.assertEqual(rc, 0, err)
        rs = rows(out)
        keys = [(r["instance"], r["config"], r["seed"]) for r in rs]
        self.assertEqual(len(keys), len(set(keys)))
        self.assertEqual(len(keys), 6 * 4)
        # Once everything is in, another run starts no program at all.
        with open(log) as f:
            started = f.read().count("\n")
        self.assertGreaterEqual(started, 6)
        rc, _, err = lab(args[2:])
        self.assertEqual(rc, 0, err)
        with open(log) as f:
            self.assertEqual(f.read().count("\n"), started)
        self.assertEqual(rows(out), rs)

    def test_only_the_private_folder_is_made_in_the_temporary_folder(self):
        # A runner killed before the guardian knows its folder must have
        # made nothing there yet: every file or folder it creates directly
        # in TMPDIR is recorded through an audit hook.
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        tmpdir = os.path.join(self.tmp, "tmp")
        os.makedirs(tmpdir)
        made = os.path.join(self.tmp, "made.log")
        watch = (
            "import os, runpy, sys\n"
            "tmp, log = sys.argv[1], os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_APPEND)\n"
            "def hook(event, args):\n"
            "    creates = event == 'os.mkdir' or (event == 'open' and (\n"
            "        (isinstance(args[2], int) and args[2] & os.O_CREAT) or\n"
            "        (isinstance(args[1], str) and set(args[1]) & set('wxa'))))\n"
            "    if creates and isinstance(args[0], str) and \\\n"
            "            os.path.dirname(os.path.abspath(args[0])) == tmp:\n"
            "        os.write(log, (os.path.basename(args[0]) + '\\n').encode())\n"
            "sys.addaudithook(hook)\n"
            "sys.argv = sys.argv[3:]\n"
            "runpy.run_path(sys.argv[0], run_name='__main__')\n")
        p = subprocess.run([sys.executable, "-c", watch, tmpdir, made, LAB, "run", "-o",
                            self.out(), "--quiet", "mac=-complete", "--", bench],
                           env=dict(os.environ, VANTOR=VANTOR, TMPDIR=tmpdir),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(p.returncode, 0, p.stderr.decode())
        with open(made) as f:
            names = f.read().split()
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^vantor-lab-\d+-\d+$")
        self.assertEqual(os.listdir(tmpdir), [])

    def test_runs_in_flight_die_with_the_runner(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        marker = "marker-%d" % os.getpid()
        args = [sys.executable, LAB, "run", "-o", self.out(), "--jobs", "2", "--quiet",
                "deaf=" + fake("deaf", marker), "deaf2=" + fake("deaf", marker), "--", bench]
        p = subprocess.Popen(args, env=dict(os.environ, VANTOR=VANTOR))
        self.assertEqual(wait_for(lambda: alive(marker) == 2), True)
        p.kill()
        p.wait()
        self.assertTrue(wait_for(lambda: alive(marker) == 0))

    def test_a_process_the_runner_died_before_reporting_dies_too(self):
        # The runner is killed after starting a process and before telling
        # its guardian: the guardian finds it by the runner's mark.
        from vantorlab import limits
        marker = "unreported-%d" % os.getpid()
        guardian, guardian_pid = limits.start_guardian()
        executor = limits.Executor(self.tmp, guardian)
        p = subprocess.Popen([sys.executable, FAKE, "deaf", os.devnull, marker],
                             env=executor._env, start_new_session=True,
                             stdout=subprocess.DEVNULL)
        self.assertTrue(wait_for(lambda: alive(marker) == 1))
        os.close(guardian)
        os.waitpid(guardian_pid, 0)
        self.assertEqual(p.wait(timeout=30), -signal.SIGKILL)

    def test_sigterm_keeps_the_finished_runs(self):
        bench = self.bench({"q4.xml": ["instances", "queens", "queens-4-int.xml"]})
        marker = "marker-%d" % os.getpid()
        out = self.out()
        args = [sys.executable, LAB, "run", "-o", out, "--jobs", "2", "mac=-complete",
                "deaf=" + fake("deaf", marker), "--", bench]
        p = subprocess.Popen(args, env=dict(os.environ, VANTOR=VANTOR), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.assertTrue(wait_for(lambda: len(rows(out, writing=True)) == 1 and
                                 alive(marker) == 1))
        p.terminate()
        _, err = p.communicate(timeout=30)
        self.assertEqual(p.returncode, 128 + signal.SIGTERM)
        self.assertIn("stopped; the runs in progress were dropped, 1 runs are kept", err.decode())
        self.assertEqual(alive(marker), 0)
        self.assertEqual([r["config"] for r in rows(out)], ["mac"])


def wait_for(condition, seconds=90):
    deadline = time.time() + seconds
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.05)
    return True


def alive(marker):
    """Stand-in solvers started with marker that are still running."""
    n = 0
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        n += argv[1:2] == [FAKE.encode()] and marker.encode() in argv
    return n


class Shards(LabCase):
    def test_shards_split_the_runs(self):
        bench = self.bench(SMALL)
        out = self.out()
        configs = ["mac=-complete", "ls=-localSearch -rnovelty"]
        rc, plan, err = lab(["run", "-o", out, "--seeds", "2", "--dry-run"] + configs +
                            ["--", bench])
        self.assertEqual(rc, 0, err)
        planned = plan.splitlines()[1:]
        self.assertEqual(len(planned), 4 * 3)
        seen = []
        for i in (1, 2, 3):
            rc, _, err = lab(["run", "-o", out, "--seeds", "2", "--shard", "%d/3" % i] +
                             configs + ["--", bench])
            self.assertEqual(rc, 0, err)
            seen += ["\t".join((r["instance"], r["family"], r["config"], r["seed"]))
                     for r in rows(os.path.join(out, "shards"), "%d-of-3.csv" % i)]
        self.assertEqual(sorted(seen), sorted(planned))
        self.assertFalse(os.path.exists(os.path.join(out, "runs.csv")))


class Progress(LabCase):
    def test_live_line_on_a_terminal(self):
        bench = self.bench(SMALL)
        master, slave = pty.openpty()
        p = subprocess.Popen([sys.executable, LAB, "run", "-o", self.out(), "mac=-complete",
                              "--", bench], stdout=slave, stderr=slave,
                             env=dict(os.environ, VANTOR=VANTOR))
        os.close(slave)
        data = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
        p.wait()
        os.close(master)
        text = data.decode()
        self.assertEqual(p.returncode, 0, text)
        self.assertIn("\r4/4 runs  solved 4  timeouts 0  errors 0  elapsed 0:0", text)
        self.assertRegex(text, r"\r1/4 runs .* left ~\d+:\d\d")
        self.assertNotIn("[1/4]", text)


if __name__ == "__main__":
    unittest.main(verbosity=2)
