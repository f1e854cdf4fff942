"""The complete solver end to end: status and exit code on a table of
instances with known status, every reported solution checked twice (by the
program's own falsified-constraint listing and by an independent checker),
reproducible counters, the hidden-variable decomposition against the plain
network, and instances with very large values."""
import os
import resource
import subprocess
import tempfile
import unittest

import xcsp_check
from vantor_e2e import FIXTURES, VANTOR, fixture, run

STATUS_FILE = fixture("instances", "EXPECTED-STATUS.tsv")
EXIT = {"SAT": 10, "UNSAT": 20}
LINE = {"SAT": "s SATISFIABLE", "UNSAT": "s UNSATISFIABLE"}


def expected_statuses():
    rows = []
    with open(STATUS_FILE) as f:
        next(f)
        for line in f:
            path, status = line.rstrip("\n").split("\t")[:2]
            if status in EXIT:
                rows.append((path, status))
    return rows


def lines_with(out, prefix):
    return [l for l in out.splitlines() if l.startswith(prefix)]


def value_line(out):
    v = [l for l in out.splitlines() if l == "v" or l.startswith("v ")]
    return v[0] if v else None


def falsified_by_program(instance, vline):
    with tempfile.NamedTemporaryFile("w", suffix=".sol", delete=False) as f:
        f.write(vline + "\n")
        name = f.name
    try:
        rc, out, err = run(["-interpretationToFalsifiedConstraints", name], stdin_path=instance)
    finally:
        os.unlink(name)
    if rc != 0:
        raise AssertionError("falsified-constraint listing failed: " + err)
    return out


class CompleteSolver(unittest.TestCase):
    def assertSolution(self, instance, out, nb_vars=None):
        vline = value_line(out)
        self.assertIsNotNone(vline, out)
        values = xcsp_check.parse_solution(vline)
        inst = xcsp_check.Instance(instance)
        if nb_vars is not None:
            self.assertEqual(len(values), nb_vars)
        self.assertEqual(inst.violated(values[:len(inst.variables)]), [])
        return vline

    def test_status_and_solutions(self):
        for rel, status in expected_statuses():
            path = fixture("instances", rel)
            with self.subTest(instance=rel):
                rc, out, err = run(["-complete"], stdin_path=path)
                self.assertEqual(rc, EXIT[status], out + err)
                self.assertEqual(lines_with(out, "s "), [LINE[status]])
                self.assertEqual(len(lines_with(out, "d ASSIGNMENTS ")), 1)
                self.assertEqual(len(lines_with(out, "d CHECKS ")), 1)
                self.assertIn("c # temps = ", err)
                if status == "SAT":
                    vline = self.assertSolution(path, out)
                    self.assertEqual(falsified_by_program(path, vline), "v \n")
                else:
                    self.assertIsNone(value_line(out))

    def test_counters_are_reproducible(self):
        for rel in ["rb/rb-n20-p0.28-s1.xml", "real/13_zebra-intension-binary.xml",
                    "nary/nary-mix-s4.xml", "globals/magic-3-rhsvar.xml"]:
            with self.subTest(instance=rel):
                path = fixture("instances", rel)
                first = run(["-complete"], stdin_path=path)[1]
                second = run(["-complete"], stdin_path=path)[1]
                self.assertEqual(lines_with(first, "d "), lines_with(second, "d "))
                self.assertEqual(value_line(first), value_line(second))

    def test_nary_extension_figures(self):
        # Decisions and checks of the n-ary revision on supports, conflicts
        # and mixed networks, kept as they are: a faster revision must give
        # the same figures.  On nary-con-count-cut, the counting cut keeps
        # X = 0 at level 0, the decision X = 0 fails, and Z is then decided
        # on its other value.
        cases = [
            ("nary-con-count-cut.xml", 2, 3, "v 5 1 2"),
            ("nary-sup-outside-range.xml", 0, 9, "v 2 1 2"),
            ("nary-sup-s1-planted.xml", 10, 2382, None),
            ("nary-con-s1-planted.xml", 86, 18380, None),
            ("nary-con-s4.xml", 84, 21529, None),
            ("nary-mix-s1-planted.xml", 8, 881, None),
            ("nary-mix-s4.xml", 4, 507, None),
            # The same networks with every value times 37: the children of a
            # node no longer fit one word of values.
            ("nary-mix-s4-wide.xml", 4, 501, "v 37 0 37 0 74 -37 0 111 0 -37 37 74 -37 74"),
            ("nary-con-s1-wide.xml", 86, 18380, "v -37 111 0 111 111 74 -37 111 0 37 111 111"),
        ]
        for name, assignments, checks, vline in cases:
            with self.subTest(instance=name):
                rc, out, err = run(["-complete"], stdin_path=fixture("instances", "nary", name))
                self.assertIn(rc, (10, 20), err)
                self.assertEqual(lines_with(out, "d "),
                                 ["d ASSIGNMENTS %d" % assignments, "d CHECKS %d" % checks])
                if vline is not None:
                    self.assertEqual(value_line(out), vline)

    def test_merged_intension_constraints_are_conjoined(self):
        # C1 (X != Y) and C2 (X > Y) merge over (X, Y): only X > Y, X + Y <= 2
        # solutions remain; losing either predicate would let X = 0 through.
        path = fixture("instances", "driver", "merge.xml")
        rc, out, _ = run(["-complete"], stdin_path=path)
        self.assertEqual(rc, 10)
        self.assertSolution(path, out, nb_vars=2)

    def test_decomposition_keeps_the_meaning(self):
        # "-decExtN" replaces every support relation by binary constraints
        # with a hidden tuple-index variable: same status as the plain
        # network, and the solution (hidden values after the instance's own
        # variables) satisfies the original constraints.
        cases = ["nary/nary-sup-s1-planted.xml", "nary/nary-mix-s1-planted.xml",
                 "nary/nary-con-s4.xml", "driver/decext-unsat.xml",
                 "real/15_zebra-supports.xml", "real/08_4queens-supports.xml"]
        for rel in cases:
            path = fixture("instances", rel)
            with self.subTest(instance=rel):
                rc_plain, out_plain, _ = run(["-complete"], stdin_path=path)
                rc_dec, out_dec, err = run(["-decExtN", "-complete"], stdin_path=path)
                self.assertIn(rc_plain, (10, 20))
                self.assertEqual(rc_dec, rc_plain, err)
                if rc_dec == 10:
                    self.assertSolution(path, out_dec)

    def test_large_values_stay_small(self):
        # Values near 10^9 in binary relations and in an all-different: the
        # answer is right and memory stays far from a value-indexed table.
        path = fixture("instances", "driver", "bigvalues.xml")
        for args in (["-complete"], ["-decExtN", "-complete"]):
            with self.subTest(args=args):
                before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                with open(path, "rb") as f:
                    p = subprocess.run([VANTOR] + args, stdin=f, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, timeout=120)
                peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                out = p.stdout.decode()
                self.assertEqual(p.returncode, 10, out + p.stderr.decode())
                self.assertSolution(path, out)
                # The largest child so far (sanitizer builds included) stays
                # well under what a 10^9-cell table would take.
                self.assertLess(max(before, peak_kb), 1024 * 1024)

    def test_problem_without_constraints(self):
        data = (b'<instance><presentation name="x"/><domains nbDomains="1">'
                b'<domain name="D" nbValues="3">4 2 7</domain></domains>'
                b'<variables nbVariables="2"><variable name="A" domain="D"/>'
                b'<variable name="B" domain="D"/></variables></instance>')
        rc, out, _ = run(["-complete"], stdin_bytes=data)
        self.assertEqual(rc, 10)
        self.assertEqual(lines_with(out, "s "), ["s SATISFIABLE"])
        self.assertEqual(value_line(out), "v 4 4")


if __name__ == "__main__":
    unittest.main(verbosity=2)
