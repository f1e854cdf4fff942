"""vantor-lab report as a user runs it: the files it writes, what they hold,
its errors and exit statuses, and what it does to files already there."""
import csv
import filecmp
import os
import re
import tempfile
import unittest

import reporttest


class Outputs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "out", "small.html")
        cls.stdout = reporttest.report(reporttest.experiment("small"), cls.out)
        cls.files = os.path.join(cls.tmp.name, "out", "small-files")
        with open(cls.out, encoding="utf-8") as f:
            cls.page = reporttest.Page(f.read())

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_files_beside_the_page(self):
        self.assertEqual(reporttest.files_in(self.files), [
            "cactus.png", "cactus.svg", "scatter-ls-vs-peer.png", "scatter-ls-vs-peer.svg",
            "scatter-mac-vs-ls.png", "scatter-mac-vs-ls.svg", "scatter-mac-vs-peer.png",
            "scatter-mac-vs-peer.svg", "summary.csv", "wrong.csv"])
        with open(os.path.join(self.files, "cactus.png"), "rb") as f:
            self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        with open(os.path.join(self.files, "cactus.svg"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("<svg"))

    def test_page_needs_nothing_else(self):
        self.assertEqual(self.page.external, [])
        self.assertEqual(self.page.tags.get("svg"), 4)  # cactus + 3 pairs
        self.assertEqual(self.page.tags.get("script"), 1)

    def test_summary_csv(self):
        rows = {(r["scope"], r["family"], r["config"]): r
                for r in reporttest.read_csv(os.path.join(self.files, "summary.csv"))}
        self.assertEqual(len(rows), 3 + 3 * 3)
        expected = [
            # (scope, family, config, solved, SAT, UNSAT, WRONG, TIMEOUT, par2, median)
            ("overall", "", "mac", "4", "2", "2", "1", "0", "7.530", "0.570"),
            ("overall", "", "ls", "5", "5", "0", "0", "3", "11.699", "0.050"),
            ("overall", "", "peer", "3", "2", "1", "1", "0", "10.410", "0.410"),
            ("family", "queens", "ls", "3", "3", "0", "0", "1", "5.067", "0.030"),
            ("family", "", "mac", "0", "0", "0", "1", "0", "20.000", ""),
        ]
        for scope, family, config, *figures in expected:
            with self.subTest(scope=scope, family=family, config=config):
                r = rows[(scope, family, config)]
                self.assertEqual([r[k] for k in ("solved", "SAT", "UNSAT", "WRONG", "TIMEOUT",
                                                 "par2_s", "median_cpu_s")], figures)
        self.assertEqual(rows[("overall", "", "ls")]["solved_per_seed"], "2.5")

    def test_wrong_csv(self):
        rows = reporttest.read_csv(os.path.join(self.files, "wrong.csv"))
        self.assertEqual([(r["instance"], r["config"], r["status"]) for r in rows],
                         [("inst/php/php6.xml", "peer", "SAT"), ("inst/top.xml", "mac", "UNSAT")])

    def test_terminal_summary(self):
        lines = self.stdout.splitlines()
        self.assertRegex(lines[0], r"^config\s+runs\s+solved\s+solved/seed\s+SAT\s+UNSAT\s+WRONG")
        self.assertRegex(lines[1], r"^mac\s+6\s+4\s+4\s+2\s+2\s+1\b.*\s7\.53\s+0\.570$")
        self.assertIn("WRONG inst/top.xml (SAT against UNSAT): UNSAT by mac is wrong",
                      self.stdout)
        self.assertTrue(lines[-1].startswith("report: " + self.out))

    def test_instance_cells(self):
        rows = {r["instance"][0]: r for r in self.page.cells["instances"] if r}
        self.assertEqual(rows["inst/queens/q4.xml"]["c0"][:1], ("SAT 0.010",))
        self.assertEqual(rows["inst/queens/q4.xml"]["c1"][0], "2/2 solved, median 0.025")
        self.assertEqual(rows["inst/queens/q5.xml"]["c1"][0], "1/2 solved, median 0.220")
        self.assertEqual(rows["inst/php/php6.xml"]["c2"], ("WRONG 0.300", "20", "bad"))
        self.assertEqual(rows["inst/bad.xml"]["c2"][0], "CRASH 0.002 (SIGABRT)")
        self.assertEqual(rows["inst/top.xml"]["family"][0], "(top level)")


class Behaviour(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)

    def path(self, *parts):
        return os.path.join(self.tmp.name, *parts)

    def test_same_folder_same_files(self):
        for name in ("a", "b"):
            reporttest.report(reporttest.experiment("small"), self.path(name, "r.html"))
        self.assertTrue(filecmp.cmp(self.path("a", "r.html"), self.path("b", "r.html"),
                                    shallow=False))
        match, mismatch, errors = filecmp.cmpfiles(
            self.path("a", "r-files"), self.path("b", "r-files"),
            reporttest.files_in(self.path("a", "r-files")), shallow=False)
        self.assertEqual((mismatch, errors), ([], []))

    def test_default_output_is_in_the_folder(self):
        d = reporttest.copy_experiment("modes", self.tmp.name)
        code, out, err = reporttest.run_lab(["report", d])
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.isfile(os.path.join(d, "report.html")))
        # 5 configurations: 10 pairs.
        scatters = [f for f in reporttest.files_in(os.path.join(d, "report-files"))
                    if f.startswith("scatter-") and f.endswith(".svg")]
        self.assertEqual(len(scatters), 10)
        with open(os.path.join(d, "report.html"), encoding="utf-8") as f:
            rows = reporttest.Page(f.read()).rows("instances", "instance")
        self.assertEqual(rows["a.xml"]["c2"][0], "DONE 0.100")
        self.assertEqual(rows["b.xml"]["c2"][0], "CORE 1.500 (12 constraints)")
        self.assertEqual(rows["sub/c.xml"]["c0"][0],
                         "WRONG 2.000 (123456789012345678901234567890 solutions)")

    def test_a_new_report_replaces_its_own_files_only(self):
        d = reporttest.copy_experiment("small", self.tmp.name)
        out = self.path("r.html")
        reporttest.report(d, out)
        reporttest.edit_json(d, configs=[
            {"name": "mac", "kind": "vantor", "args": "-complete", "randomized": False},
            {"name": "peer", "kind": "external", "command": "x {}", "randomized": False}])
        code, _, err = reporttest.run_lab(["report", d, "-o", out])
        self.assertEqual(code, 0, err)
        self.assertIn("configuration 'ls' has runs but is not in experiment.json", err)
        # ls now comes after the declared configurations: the old pair files went.
        self.assertIn("scatter-peer-vs-ls.svg", reporttest.files_in(self.path("r-files")))
        self.assertNotIn("scatter-ls-vs-peer.svg", reporttest.files_in(self.path("r-files")))
        os.makedirs(self.path("mine-files"))
        with open(self.path("mine-files", "notes.txt"), "w") as f:
            f.write("keep me")
        code, _, err = reporttest.run_lab(["report", d, "-o", self.path("mine.html")])
        self.assertEqual(code, 1)
        self.assertIn("was not written by vantor-lab report", err)
        self.assertEqual(reporttest.files_in(self.path("mine-files")), ["notes.txt"])
        self.assertFalse(os.path.exists(self.path("mine.html")))

    def test_errors(self):
        d = reporttest.copy_experiment("small", self.tmp.name)
        blocked = self.path("file")
        open(blocked, "w").close()
        cases = [
            # (arguments, exit status, text on standard error)
            (["report"], 2, "the following arguments are required: DIR"),
            (["report", self.path("none")], 1, "none: no such folder"),
            (["report", self.tmp.name], 1, "experiment.json: not found"),
            (["report", d, "-o", os.path.join(blocked, "r.html")], 1,
             "cannot write the report"),
            (["report", d, "--bogus"], 2, "unrecognized arguments: --bogus"),
            (["nosuch"], 2, "unknown command 'nosuch'"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                code, out, err = reporttest.run_lab(args)
                self.assertEqual(code, status, err)
                self.assertIn(message, err)
                self.assertNotIn("Traceback", err)

    def test_help_names_the_files(self):
        code, out, _ = reporttest.run_lab(["report", "-h"])
        self.assertEqual(code, 0)
        for text in ("PAGE-files/summary.csv", "scatter-A-vs-B.svg", "PAR-2", "solved/seed"):
            self.assertIn(text, out)
        code, out, _ = reporttest.run_lab(["--help"])
        self.assertEqual((code, re.findall(r"^  (\w+)", out, re.M)),
                         (0, ["run", "report", "slurm", "collect"]))

    def test_names_and_messages_are_text(self):
        # Configuration names go into HTML, plot labels (where matplotlib
        # reads $...$ as mathematics) and file names.
        d = reporttest.copy_experiment("modes", self.tmp.name)
        names = ["<script>alert(1)</script>", r"cost$\frac$", "../x y"]
        reporttest.edit_json(d, configs=[{"name": n, "kind": "vantor", "args": "-cn2mddg"}
                                      for n in names])
        with open(os.path.join(d, "runs.csv"), newline="") as f:
            rows = list(csv.reader(f))
        for row, name in zip(rows[1:], names * 5):
            row[2] = name
        reporttest.write_runs(d, rows[0], rows[1:])
        code, _, err = reporttest.run_lab(["report", d, "-o", self.path("r.html")])
        self.assertEqual(code, 0, err)
        with open(self.path("r.html"), encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(reporttest.Page(text).tags.get("script"), 1)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", text)
        self.assertIn("&lt;bad&gt; &amp; &quot;odd&quot; text", text)  # an error message
        self.assertEqual([f for f in reporttest.files_in(self.path("r-files")) if f.endswith(
            ".svg")], ["cactus.svg", "scatter-_script_alert_1___script_-vs-_x_y.svg",
                       "scatter-_script_alert_1___script_-vs-cost__frac_.svg",
                       "scatter-cost__frac_-vs-_x_y.svg"])

    def test_experiment_with_no_finished_run(self):
        d = reporttest.copy_experiment("small", self.tmp.name)
        os.remove(os.path.join(d, "runs.csv"))
        code, out, err = reporttest.run_lab(["report", d, "-o", self.path("r.html")])
        self.assertEqual(code, 0, err)
        self.assertIn("24 of 24 runs have not finished", err)
        self.assertEqual(reporttest.files_in(self.path("r-files")), ["summary.csv", "wrong.csv"])
        with open(self.path("r.html"), encoding="utf-8") as f:
            self.assertIn("No plots: no run has finished.", f.read())


if __name__ == "__main__":
    reporttest.main()
