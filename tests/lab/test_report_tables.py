"""The report's reading of an experiment folder and its figures: outcomes,
wrong answers and contradictions, and summary numbers computed by hand for
the hand-made folders in tests/lab/experiments."""
import csv
import os
import tempfile
import unittest

import reporttest
from vantorlab import rundata, tables

HEADER = list(rundata.COLUMNS)


def run(instance, config, status, cpu=1.0, seed=None, check="", count=None):
    return rundata.Run(instance, "", config, seed, status, "", "", cpu, cpu, 1.0, count,
                       None, check, "", "h", 0)


def experiment(runs, timeout=10.0, seeds=None):
    names = []
    for r in runs:
        if r.config not in names:
            names.append(r.config)
    configs = [rundata.Config(n, "vantor", "", any(r.seed is not None for r in runs
                                                   if r.config == n)) for n in names]
    instances = sorted({(r.instance, r.family) for r in runs})
    return rundata.Experiment("x", timeout, None, seeds, configs, instances, {}, runs)


class WrongAnswers(unittest.TestCase):
    """Which runs a contradiction makes wrong, case by case."""

    CASES = [
        # (what, runs, labels of the wrong runs)
        ("a checked solution refutes an unverified UNSAT",
         [run("i", "a", "SAT", check="ok"), run("i", "b", "UNSAT")], {"b"}),
        ("a certified UNSAT refutes an unchecked SAT",
         [run("i", "a", "SAT"), run("i", "b", "UNSAT", check="certified")], {"a"}),
        ("neither side verified: both are wrong",
         [run("i", "a", "SAT"), run("i", "b", "UNSAT", check="uncertified")], {"a", "b"}),
        ("both sides verified: both are wrong",
         [run("i", "a", "SAT", check="ok"), run("i", "b", "UNSAT", check="certified")],
         {"a", "b"}),
        ("a solution judged wrong is no side of a dispute",
         [run("i", "a", "SAT", check="wrong"), run("i", "b", "UNSAT")], {"a"}),
        ("an UNSAT refuted by certification",
         [run("i", "b", "UNSAT", check="wrong")], {"b"}),
        ("seeds of one configuration against each other",
         [run("i", "ls", "SAT", seed=0, check="ok"), run("i", "ls", "UNSAT", seed=1)],
         {"ls (seed 1)"}),
        ("different counts: every count is wrong",
         [run("i", "a", "COUNT", count=92), run("i", "b", "COUNT", count=92),
          run("i", "c", "COUNT", count=93)], {"a", "b", "c"}),
        ("equal counts agree",
         [run("i", "a", "COUNT", count=10 ** 40), run("i", "b", "COUNT", count=10 ** 40)],
         set()),
        ("a count of 0 against a checked solution",
         [run("i", "a", "COUNT", count=0), run("i", "b", "SAT", check="ok")], {"a"}),
        ("a positive count against a certified UNSAT",
         [run("i", "a", "COUNT", count=3), run("i", "b", "UNSAT", check="certified")], {"a"}),
        ("answers on different instances do not meet",
         [run("i", "a", "SAT"), run("j", "b", "UNSAT")], set()),
        ("runs without an answer take no side",
         [run("i", "a", "SAT", check="ok"), run("i", "b", "TIMEOUT"),
          run("i", "c", "UNKNOWN"), run("i", "d", "ERROR"), run("i", "e", "CORE")], set()),
    ]

    def test_cases(self):
        for what, runs, expected in self.CASES:
            with self.subTest(what):
                findings, wrong = tables.find_wrong(experiment(runs))
                self.assertEqual({r.label() for r in runs if id(r) in wrong}, expected)
                # Every wrong run is named by a finding of its instance.
                for f in findings:
                    for r in f.runs:
                        self.assertEqual(r.instance, f.instance)
                        self.assertIn(r.config, f.text)


class Outcomes(unittest.TestCase):
    def test_time_limit_and_wrong(self):
        cases = [
            # (run, timeout, outcome)
            (run("i", "a", "SAT", cpu=10.0), 10.0, "SAT"),
            (run("i", "a", "SAT", cpu=10.001), 10.0, "TIMEOUT"),
            (run("i", "a", "DONE", cpu=500.0), None, "DONE"),
            (run("i", "a", "UNKNOWN", cpu=11.0), 10.0, "UNKNOWN"),
            (run("i", "a", "SAT", cpu=20.0, check="wrong"), 10.0, "WRONG"),
        ]
        for r, timeout, expected in cases:
            with self.subTest(status=r.status, cpu=r.cpu, timeout=timeout):
                exp = experiment([r], timeout=timeout)
                self.assertEqual(tables.summarize(exp).outcome_of[id(r)], expected)


def cell_figures(c):
    """(runs, solved, solved/seed, non-zero outcomes, PAR-2, median) rounded
    as the page shows them."""
    return (c.runs, c.solved, c.solved_per_seed, {o: n for o, n in c.outcomes.items() if n},
            None if c.par2 is None else round(c.par2, 2),
            None if c.median is None else round(c.median, 3))


class SmallExperiment(unittest.TestCase):
    """tests/lab/experiments/small: limit 10 s, 2 seeds; mac, ls (seeds),
    peer; families queens, php and the top level.  Figures by hand:
    mac  PAR-2 (0.010+0.130+1.010+4.030 + 2*20)/6 = 7.53, median of
         0.010 0.130 1.010 4.030 = 0.570; top.xml UNSAT refuted by ls.
    ls   q5 seed 1 answered at 10.020 > 10: a timeout; solved 0.020 0.030
         0.220 0.050 0.070, PAR-2 (0.390 + 7*20)/12 = 11.70.
    peer php6 solution falsifies a constraint; PAR-2 (2.460 + 3*20)/6 = 10.41."""

    @classmethod
    def setUpClass(cls):
        cls.exp = rundata.load(reporttest.experiment("small"))
        cls.summary = tables.summarize(cls.exp)

    def test_reads_every_row(self):
        self.assertEqual(len(self.exp.runs), 24)
        self.assertEqual(self.exp.expected_runs(), 24)
        self.assertEqual(self.exp.warnings, [])

    def test_overall(self):
        expected = {
            "mac": (6, 4, 4, {"SAT": 2, "UNSAT": 2, "WRONG": 1, "ERROR": 1}, 7.53, 0.57),
            "ls": (12, 5, 2.5, {"SAT": 5, "TIMEOUT": 3, "MEMOUT": 1, "ERROR": 2, "CRASH": 1},
                   11.70, 0.05),
            "peer": (6, 3, 3, {"SAT": 2, "UNSAT": 1, "WRONG": 1, "UNKNOWN": 1, "CRASH": 1},
                     10.41, 0.41),
        }
        for name, figures in expected.items():
            with self.subTest(config=name):
                self.assertEqual(cell_figures(self.summary.overall[name]), figures)

    def test_by_family(self):
        self.assertEqual(self.summary.families, ["", "php", "queens"])
        expected = {
            ("", "mac"): (2, 0, 0, {"WRONG": 1, "ERROR": 1}, 20.0, None),
            ("", "ls"): (4, 2, 1, {"SAT": 2, "ERROR": 2}, 10.03, 0.06),
            ("php", "mac"): (2, 2, 2, {"UNSAT": 2}, 2.52, 2.52),
            ("php", "peer"): (2, 1, 1, {"UNSAT": 1, "WRONG": 1}, 11.0, 2.0),
            ("queens", "ls"): (4, 3, 1.5, {"SAT": 3, "TIMEOUT": 1}, 5.07, 0.03),
            ("queens", "peer"): (2, 2, 2, {"SAT": 2}, 0.23, 0.23),
        }
        for key, figures in expected.items():
            with self.subTest(family=key[0], config=key[1]):
                self.assertEqual(cell_figures(self.summary.by_family[key]), figures)

    def test_findings_name_instance_and_configuration(self):
        found = [(f.instance, f.kind, [r.label() for r in f.runs])
                 for f in self.summary.findings]
        self.assertEqual(found, [
            ("inst/php/php6.xml", "wrong solution", ["peer"]),
            ("inst/top.xml", "SAT against UNSAT", ["mac"]),
        ])
        self.assertIn("falsifies constraint C12", self.summary.findings[0].text)
        self.assertIn("ls (seed 0)", self.summary.findings[1].text)


class ModesExperiment(unittest.TestCase):
    """tests/lab/experiments/modes: no limits, no seeds; counts, a core, a
    mode without status.  a.xml: counts 92 and 93; sub/c.xml: a count and
    ext say SAT, mac UNSAT, nothing verified."""

    def test_figures(self):
        exp = rundata.load(reporttest.experiment("modes"))
        summary = tables.summarize(exp)
        expected = {
            "cnt": (3, 1, 1, {"COUNT": 1, "WRONG": 2}, None, 0.2),
            "cntw": (3, 1, 1, {"COUNT": 1, "WRONG": 1, "CRASH": 1}, None, 0.3),
            "muc": (3, 2, 2, {"CORE": 1, "DONE": 1, "ERROR": 1}, None, 0.8),
            "mac": (3, 2, 2, {"SAT": 1, "UNSAT": 1, "WRONG": 1}, None, 0.15),
            "ext": (3, 2, 2, {"SAT": 1, "UNSAT": 1, "WRONG": 1}, None, 0.18),
        }
        for name, figures in expected.items():
            with self.subTest(config=name):
                self.assertEqual(cell_figures(summary.overall[name]), figures)
        self.assertEqual([f.kind for f in summary.findings],
                         ["different counts", "SAT against UNSAT"])
        self.assertEqual(tables.used_outcomes(summary), list(tables.OUTCOMES))
        big = [r for r in exp.runs if r.status == "COUNT" and r.instance == "sub/c.xml"]
        self.assertEqual(big[0].count, 123456789012345678901234567890)


class Reading(unittest.TestCase):
    """Folders the report refuses, and damaged rows it leaves out with a
    warning while it reports the rest."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = reporttest.copy_experiment("small", self.tmp.name)
        with open(os.path.join(self.dir, "runs.csv"), newline="") as f:
            self.lines = f.read().split("\r\n")[:-1]

    def write_lines(self, lines, end="\r\n"):
        with open(os.path.join(self.dir, "runs.csv"), "w", newline="") as f:
            f.write("\r\n".join(lines) + end)

    def test_refused(self):
        def write(name, data):
            def do(d):
                with open(os.path.join(d, name), "wb") as f:
                    f.write(data)
            return do

        cases = [
            ("no experiment.json", lambda d: os.remove(os.path.join(d, "experiment.json")),
             "experiment.json: not found"),
            ("not JSON", write("experiment.json", b"{\"format\": 1,"), "not valid JSON"),
            ("another format", lambda d: reporttest.edit_json(d, format=2), "format 2"),
            ("a negative limit", lambda d: reporttest.edit_json(d, timeout_s=-1),
             "timeout_s must be positive"),
            ("zero seeds", lambda d: reporttest.edit_json(d, seeds=0), "seeds must be"),
            ("a configuration twice", lambda d: reporttest.edit_json(d, configs=[
                {"name": "a", "kind": "vantor", "args": "-complete"}] * 2), "appears twice"),
            ("columns in another order",
             write("runs.csv", b"instance,config,family\r\n"), "the header is not"),
            ("runs.csv not UTF-8", write("runs.csv", "\n".join(self.lines).encode() +
                                         b"\nx\xff,y\n"), "not UTF-8"),
        ]
        for what, damage, message in cases:
            with self.subTest(what):
                d = reporttest.copy_experiment("small", os.path.join(self.tmp.name, what))
                damage(d)
                with self.assertRaises(rundata.ExperimentError) as e:
                    rundata.load(d)
                self.assertIn(message, str(e.exception))
        with self.assertRaises(rundata.ExperimentError) as e:
            rundata.load(os.path.join(self.tmp.name, "nowhere"))
        self.assertIn("no such folder", str(e.exception))

    def test_row_being_written_is_left_out(self):
        # The runner appends whole rows; a reader may see half of the last.
        self.write_lines(self.lines[:-1] + [self.lines[-1][:30]], end="")
        exp = rundata.load(self.dir)
        self.assertEqual(len(exp.runs), 23)
        self.assertIn("incomplete last row", exp.warnings[0])

    def test_damaged_rows_are_named_and_left_out(self):
        lines = list(self.lines)
        lines[2] = lines[2].replace(",SAT,", ",MAYBE,")
        lines[5] = lines[5].replace(",0.130,", ",fast,")
        lines[9] = ",".join(lines[9].split(",")[:5])
        self.write_lines(lines)
        exp = rundata.load(self.dir)
        self.assertEqual(len(exp.runs), 21)
        self.assertEqual(len(exp.warnings), 3)
        for line, why in zip((3, 6, 10), ("unknown status 'MAYBE'", "unreadable number",
                                          "5 fields instead of 17")):
            self.assertTrue(any(w.startswith("runs.csv line %d: %s" % (line, why))
                                for w in exp.warnings), exp.warnings)

    def test_a_repeated_run_counts_once(self):
        again = self.lines[1].replace(",0.010,", ",0.090,")
        self.write_lines(self.lines + [again])
        exp = rundata.load(self.dir)
        self.assertEqual(len(exp.runs), 24)
        mac_q4 = [r for r in exp.runs if r.config == "mac" and r.instance.endswith("q4.xml")]
        self.assertEqual([r.cpu for r in mac_q4], [0.09])
        self.assertIn("already there at line 2", exp.warnings[0])

    def test_rows_of_undeclared_configuration_are_kept(self):
        extra = self.lines[1].replace(",mac,,", ",newcfg,3,")
        self.write_lines(self.lines + [extra])
        exp = rundata.load(self.dir)
        self.assertEqual([c.name for c in exp.configs], ["mac", "ls", "peer", "newcfg"])
        self.assertTrue(exp.config("newcfg").randomized)
        self.assertIn("'newcfg' has runs but is not in experiment.json", exp.warnings[0])

    def test_no_run_finished_yet(self):
        os.remove(os.path.join(self.dir, "runs.csv"))
        exp = rundata.load(self.dir)
        self.assertEqual((len(exp.runs), exp.expected_runs()), (0, 24))
        summary = tables.summarize(exp)
        self.assertEqual(summary.overall["ls"].par2, None)
        self.assertEqual(summary.overall["ls"].solved, 0)

    def test_extra_columns_after_the_contract(self):
        row = next(csv.reader([self.lines[1]]))
        reporttest.write_runs(self.dir, HEADER + ["node_load"], [row + ["0.5"]])
        exp = rundata.load(self.dir)
        self.assertEqual([r.status for r in exp.runs], ["SAT"])


if __name__ == "__main__":
    reporttest.main()
