"""Unusual instances through every mode of the mode table: constraints over
no variable (constants), domains written with repeated values, weighted
constraints and scopes naming a variable twice (refused while reading,
before any mode runs), and a relation announced with a huge arity.  Also the
hybrid solver on small unsatisfiable networks, where it must end."""
import itertools
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
from concurrent.futures import ThreadPoolExecutor

from vantor_e2e import fixture, main, run

UNUSUAL = lambda name: fixture("unusual", name)
PICOSAT = shutil.which("picosat")
LS = ["-alea", "-gcsp", "-wcsp", "-best", "-novelty", "-rnovelty", "-wcspSatCont", "-noveltySatCont"]
ENCODINGS = ["-conflict", "-log", "-logsup", "-order", "-ordersup", "-support", "-0AC", "-mixed"]


def mode_table(tmp, assignment, preempted):
    """(kind, arguments) for every mode of the mode table, with options.
    CNF files are written under tmp; {cnf} stands for the file name."""
    modes = [("solve", ["-complete"]), ("solve", ["-decExtN", "-complete"])]
    modes += [("count", ["-cn2mddg"] + o) for o in
              ([], ["-noCache", "-noDecomp", "-noUniv", "-dwdeg"], ["-centrality+dwdeg"])]
    modes += [("muc", ["-muc", a] + o) for a in ("-del", "-cons", "-dich", "-xplain")
              for o in ([], ["-wcore"], ["-wcore+", "-rmInactive"], ["-rmr"], ["-lsmr", "-rnovelty"])]
    modes += [("restore", ["-restoreMUC"]), ("restore", ["-restoreLS"]),
              ("restore", ["-coMSSConstructive"]), ("restore", ["-coMSSDestructive"])]
    modes += [("solve", ["-localSearch", m]) for m in LS]
    modes += [("solve", ["-hybridSolver", m]) for m in LS]
    modes += [("solve", ["-slsPrepros", m, "1"]) for m in ("-rnovelty", "-wcsp")]
    modes += [("maxcsp", ["-partialMaxCSPSolver", "-rnovelty"])]
    modes += [("cnf", ["-toCNF", e, "{cnf}"]) for e in ENCODINGS]
    modes += [("info", ["-infosCSP"]), ("info", ["-constType"]), ("info", ["-vHyper"]),
              ("info", ["-vPrimalDimacs"]), ("generate", ["-generateConstraint", "2", "2", "2"]),
              ("falsified", ["-interpretationToFalsifiedConstraints", assignment]),
              ("preempt", ["-preemptedTal", preempted]), ("preemptMin", ["-preemptedMin", preempted])]
    return modes


class Outcome:
    def __init__(self, rc, out, err, cnf):
        self.rc, self.out, self.err, self.cnf = rc, out, err, cnf

    def lines(self, prefix):
        return [l for l in self.out.splitlines() if l.startswith(prefix)]

    def answer(self):
        """The status and value lines (and "d" lines when asked)."""
        return self.lines("s ") + self.lines("v ")

    def cnf_verdict(self):
        p = subprocess.run([PICOSAT], input=self.cnf, stdout=subprocess.PIPE)
        return p.stdout.decode().splitlines()[0]


class ModeRunner:
    """Runs every mode on instances, two at a time."""

    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="vantor-unusual-")
        self.assignment = os.path.join(self.tmp, "assignment.txt")
        self.preempted = os.path.join(self.tmp, "preempted.txt")
        self.modes = mode_table(self.tmp, self.assignment, self.preempted)
        self.ids = itertools.count()

    def write_files(self, assignment, preempted):
        with open(self.assignment, "w") as f:
            f.write(assignment)
        with open(self.preempted, "w") as f:
            f.write(preempted)

    def run_one(self, args, data):
        cnf = os.path.join(self.tmp, "out%d.cnf" % next(self.ids))
        args = [cnf if a == "{cnf}" else a for a in args]
        rc, out, err = run(args, stdin_bytes=data, timeout=300)
        text = None
        if os.path.exists(cnf):
            with open(cnf, "rb") as f:
                text = f.read()
            os.remove(cnf)
        return Outcome(rc, out, err, text)

    def run_all(self, data, modes=None):
        modes = modes or self.modes
        with ThreadPoolExecutor(max_workers=2) as pool:
            outcomes = list(pool.map(lambda m: self.run_one(m[1], data), modes))
        return list(zip(modes, outcomes))

    def close(self):
        shutil.rmtree(self.tmp, ignore_errors=True)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def without_constants(path):
    """The instance with its constraints over no variable left out."""
    root = ET.fromstring(read(path))
    cons = root.find("constraints")
    for c in list(cons):
        if not c.get("scope").split():
            cons.remove(c)
    cons.set("nbConstraints", str(len(cons)))
    return b'<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(root)


class Runner(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.r = ModeRunner()
        # X = 0, Y = 1: a solution of X != Y.  The preempted constraint
        # lists every pair over X and Y.
        cls.r.write_files("v 0 1\n", "i 4 2 2\na 2\nv X Y\n0 1\n1 0\n0 0\n1 1\n")

    @classmethod
    def tearDownClass(cls):
        cls.r.close()


@unittest.skipUnless(PICOSAT, "picosat is not installed")
class FalseConstant(Runner):
    """A false constraint over no variable (a predicate, an empty weighted
    sum, an element over constants): no solution, found before any search;
    it alone is the core and it is in every correction set; no mode divides
    by its arity or reads its empty scope."""

    def check(self, name):
        for (kind, args), o in self.r.run_all(read(UNUSUAL(name))):
            with self.subTest(instance=name, args=" ".join(args)):
                if kind == "solve":
                    self.assertEqual((o.rc, o.answer()), (20, ["s UNSATISFIABLE"]), o.err[-500:])
                    self.assertEqual(o.lines("d ASSIGNMENTS"), ["d ASSIGNMENTS 0"])
                elif kind == "count":
                    # As any network refuted by the initial propagation:
                    # the statistics and no count.
                    self.assertEqual(o.rc, 0, o.err[-500:])
                    self.assertEqual(o.lines("s "), [])
                    self.assertNotIn("c # time to compile", o.err)
                elif kind == "muc":
                    self.assertEqual((o.rc, o.answer()), (20, ["s UNSATISFIABLE", "v K 0"]), o.out[-800:])
                elif kind == "restore":
                    self.assertEqual((o.rc, o.answer()), (20, ["s UNSATISFIABLE", "v K "]), o.out[-800:])
                elif kind == "maxcsp":
                    self.assertEqual(o.rc, 0, o.err[-500:])
                    # The false constant can never be satisfied: the soft part is
                    # unsatisfiable and the best score leaves exactly it out.
                    self.assertEqual(o.lines("s "), ["s the soft part is UNSATISFIABLE"])
                    self.assertIn("c maxCSP for the soft part 1\n", o.out)
                elif kind == "cnf":
                    self.assertEqual(o.rc, 0, o.err[-500:])
                    self.assertIn(b"\n0\n", o.cnf)  # the empty clause
                    self.assertEqual(o.cnf_verdict(), "s UNSATISFIABLE")
                elif kind == "falsified":
                    self.assertEqual((o.rc, o.out), (0, "v K \n"))
                elif kind == "generate":
                    # Every tuple is unsatisfiable: none can be made true.
                    self.assertEqual(o.rc, 0, o.err[-500:])
                    self.assertRegex(o.out, r"\ni (\d+) 0 \1\n")
                elif kind == "preempt":
                    self.assertEqual((o.rc, o.out), (0, "v X Y X' Y' \n"))
                elif kind == "preemptMin":
                    self.check_preempted_min(name, o)
                else:
                    self.assertIn(o.rc, (0, 1) if args == ["-constType"] else (0,), o.err[-500:])
                    self.assertNotIn("Unexpected exception", o.err)

    def check_preempted_min(self, name, o):
        if "predicate" not in name:
            # Global constraints have no relation to put a selector into.
            self.assertEqual(o.rc, 1)
            self.assertIn("the constraint K has no relation or predicate of its own", o.err)
            return
        # The written instance holds one copy of K per false tuple, guarded
        # by K's selector, and is unsatisfiable as the construction wants.
        self.assertEqual(o.rc, 0, o.err[-500:])
        rc, out, _ = run(["-complete"], stdin_bytes=o.out.encode())
        self.assertEqual(rc, 20, out)
        root = ET.fromstring(o.out)
        unary = [c for c in root.find("constraints") if c.get("arity") == "1"]
        self.assertGreaterEqual(len(unary), 4, o.out)

    def test_false_predicate(self):
        self.check("empty-scope-false-predicate.xml")

    def test_false_weighted_sum(self):
        self.check("empty-scope-false-weightedsum.xml")

    def test_false_element(self):
        self.check("empty-scope-false-element.xml")


@unittest.skipUnless(PICOSAT, "picosat is not installed")
class TrueConstants(Runner):
    """True constraints over no variable change nothing: every mode answers
    as on the instance without them."""

    def check(self, name):
        path = UNUSUAL(name)
        modes = [m for m in self.r.modes
                 if m[0] not in ("info", "generate", "preemptMin")]
        with_k = self.r.run_all(read(path), modes)
        without = self.r.run_all(without_constants(path), modes)
        for ((kind, args), a), (_, b) in zip(with_k, without):
            with self.subTest(instance=name, args=" ".join(args)):
                self.assertEqual(a.rc, b.rc, a.err[-500:])
                if kind == "cnf":
                    self.assertEqual(a.cnf_verdict(), b.cnf_verdict())
                else:
                    self.assertEqual(a.answer(), b.answer())

    def test_true_constants_beside_a_satisfiable_network(self):
        self.check("empty-scope-true-sat.xml")

    def test_true_constants_beside_an_unsatisfiable_core(self):
        self.check("empty-scope-true-unsat.xml")

    def test_information_modes_count_them(self):
        rc, out, _ = run(["-infosCSP"], stdin_path=UNUSUAL("empty-scope-true-sat.xml"))
        self.assertEqual(out, "#Vars: 2\n#Constraints: 5\nMax arity: 2\nMax domain: 2\nType: I\n")
        rc, out, _ = run(["-vHyper"], stdin_path=UNUSUAL("empty-scope-true-sat.xml"))
        self.assertEqual(out, "5 2\n0 \n2 0 1 \n0 \n0 \n0 \n")


class RepeatedDomainValues(Runner):
    """A domain is a set: "2 1 2 1 1" is {2, 1} and "0..5 3..8 4 0 8" is
    0..8.  Every mode answers exactly as on the instance written with the
    merged domains."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.r.write_files("v 2 1 0 8\n", "i 4 2 2\na 2\nv X Y\n1 2\n2 1\n1 1\n2 2\n")

    def test_every_mode_as_on_the_merged_domains(self):
        data = read(UNUSUAL("repeated-domain-values.xml"))
        merged = data.replace(b'nbValues="5">2 1 2 1 1<', b'nbValues="2">2 1<').replace(
            b'nbValues="14">0..5 3..8 4 0 8<', b'nbValues="9">0..8<')
        self.assertNotEqual(data, merged)
        # Everything but the time-seeded generator.
        modes = [m for m in self.r.modes if m[0] != "generate"]
        for ((kind, args), a), (_, b) in zip(self.r.run_all(data, modes),
                                             self.r.run_all(merged, modes)):
            with self.subTest(args=" ".join(args)):
                self.assertEqual(a.rc, b.rc, a.err[-500:])
                if kind in ("info", "falsified", "preempt", "preemptMin"):
                    self.assertEqual(a.out, b.out)
                else:
                    keep = lambda o: [l for l in o.out.splitlines() if l[:2] in ("s ", "v ", "d ")]
                    self.assertEqual(keep(a), keep(b))
                self.assertEqual(a.cnf, b.cnf)

    def test_counts_and_figures_of_the_set(self):
        rc, out, _ = run(["-cn2mddg"], stdin_path=UNUSUAL("repeated-domain-values.xml"))
        self.assertEqual([l for l in out.splitlines() if l.startswith("s ")], ["s 144"])
        rc, out, _ = run(["-infosCSP"], stdin_path=UNUSUAL("repeated-domain-values.xml"))
        self.assertIn("\nMax domain: 9\n", out)


class RefusedWhileReading(Runner):
    """A constraint over a weighted (soft) relation and a scope naming a
    variable twice stop every mode while the instance is read: the line
    report, the message, status 1, no answer and no file written."""

    def check(self, name, message):
        for (kind, args), o in self.r.run_all(read(UNUSUAL(name))):
            with self.subTest(instance=name, args=" ".join(args)):
                self.assertEqual(o.rc, 1, o.out[-300:] + o.err[-300:])
                self.assertRegex(o.out, r"^Exception at line \d+\n$")
                self.assertTrue(o.err.endswith("\n\tUnexpected exception :\n\t" + message + "\n"),
                                o.err[-300:])
                self.assertIsNone(o.cnf)

    def test_weighted_constraint(self):
        self.check("soft-relation.xml",
                   "constraint C1 is over the soft relation S: weighted constraints are not supported")

    def test_scope_with_a_repeated_variable(self):
        self.check("repeated-scope-variable.xml",
                   "variable X appears twice in the scope of constraint C0")


class AnnouncedSizes(unittest.TestCase):
    def test_unused_relation_of_huge_arity_costs_nothing(self):
        # Announced arity 2000000000 and no tuple: nothing is allocated for
        # it (the sanitizer build would refuse a 48 GB allocation).
        for args in (["-complete"], ["-decExtN", "-complete"], ["-infosCSP"]):
            with self.subTest(args=args):
                rc, out, err = run(args, stdin_path=UNUSUAL("huge-arity-unused.xml"))
                self.assertEqual(rc, 0 if args == ["-infosCSP"] else 10, err[-500:])
                self.assertNotIn("exception", err)

    def test_huge_arity_used_by_a_smaller_scope(self):
        rc, out, err = run(["-complete"], stdin_path=UNUSUAL("huge-arity-used.xml"))
        self.assertEqual(rc, 1)
        self.assertRegex(out, r"^Exception at line \d+\n$")
        self.assertTrue(err.endswith("\n\tUnexpected exception :\n\tconstraint C0 does not match "
                                     "the arity of relation R\n"), err)

    def test_relation_without_tuples_is_built_for_its_constraint(self):
        # The empty relations of the fixture: a ternary support relation
        # (nothing allowed) and a ternary conflict relation (all allowed).
        rc, out, _ = run(["-cn2mddg"], stdin_path=UNUSUAL("huge-arity-unused.xml"))
        self.assertEqual([l for l in out.splitlines() if l.startswith("s ")], ["s 2"])
        data = read(UNUSUAL("huge-arity-unused.xml")).replace(b'reference="ALL"', b'reference="NONE"')
        rc, out, _ = run(["-complete"], stdin_bytes=data)
        self.assertEqual(rc, 20, out)


class HybridEnds(unittest.TestCase):
    """The hybrid solver ends with the right answer on small unsatisfiable
    networks that propagation alone does not refute, with every strategy."""

    def test_every_strategy_ends_on_small_unsatisfiable_networks(self):
        for name in ("hybrid-triangle-ne.xml", "hybrid-cycle5-ne-int.xml"):
            for m in LS:
                with self.subTest(instance=name, strategy=m):
                    rc, out, err = run(["-hybridSolver", m], stdin_path=UNUSUAL(name), timeout=300)
                    self.assertEqual((rc, [l for l in out.splitlines() if l.startswith("s ")]),
                                     (20, ["s UNSATISFIABLE"]), err[-500:])


if __name__ == "__main__":
    main()
