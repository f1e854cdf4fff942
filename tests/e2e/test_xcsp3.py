"""XCSP3 instances end to end: each hand-written fixture against its XCSP
2.1 twin (same status, same model count, same CNF sizes under every
encoding, same network figures), known answers, the -ignoreObjective option
and its place on the command line, and refused input reported like every
reader error (the line on standard output, the message on standard error,
status 1)."""
import os
import re
import tempfile
import unittest

from vantor_e2e import fixture, run

TWINS = fixture("xcsp3", "twins")
KNOWN = {  # status and model count of each twin pair
    "queens-4": ("s SATISFIABLE", "2"),
    "all-constructs": ("s SATISFIABLE", "252"),
    "table-chunks": ("s SATISFIABLE", "4543"),
    "pigeons-unsat": ("s UNSATISFIABLE", None),
}
ENCODINGS = ["-conflict", "-support", "-log", "-logsup", "-order", "-ordersup", "-0AC", "-mixed"]


def first(out, prefix):
    for line in out.splitlines():
        if line.startswith(prefix):
            return line
    return None


def cnf_header(args, path):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "f.cnf")
        rc, _, err = run(["-toCNF", args, out], stdin_path=path)
        if rc != 0:
            return ("status", rc, err)
        with open(out) as f:
            return first(f.read(), "p cnf")


class Twins(unittest.TestCase):
    def test_every_twin_pair_agrees_in_every_mode(self):
        names = sorted(f[:-7] for f in os.listdir(TWINS) if f.endswith(".21.xml"))
        self.assertEqual(sorted(KNOWN), names)
        for name in names:
            x3 = os.path.join(TWINS, name + ".xml")
            x21 = os.path.join(TWINS, name + ".21.xml")
            with self.subTest(twin=name):
                st, count = KNOWN[name]
                for path in (x3, x21):
                    rc, out, err = run(["-complete"], stdin_path=path)
                    self.assertEqual(first(out, "s "), st, err)
                    self.assertEqual(rc, 10 if st == "s SATISFIABLE" else 20)
                    rc, out, _ = run(["-cn2mddg"], stdin_path=path)
                    if count is not None:
                        self.assertEqual(first(out, "s "), "s " + count)
                for enc in ENCODINGS:
                    self.assertEqual(cnf_header(enc, x3), cnf_header(enc, x21), enc)
                for mode in (["-infosCSP"], ["-constType"], ["-vPrimalDimacs"]):
                    self.assertEqual(run(mode, stdin_path=x3)[:2], run(mode, stdin_path=x21)[:2], mode)

    def test_solution_of_the_xcsp3_run_satisfies_the_twin(self):
        x3 = os.path.join(TWINS, "all-constructs.xml")
        rc, out, _ = run(["-complete"], stdin_path=x3)
        self.assertEqual(rc, 10)
        v = first(out, "v ")
        # The instance's 12 variables, then the two hidden ones of the
        # element constraints.
        self.assertEqual(len(v.split()) - 1, 14)
        with tempfile.NamedTemporaryFile("w", suffix=".sol", delete=False) as f:
            f.write(v + "\n")
        try:
            rc, out, err = run(["-interpretationToFalsifiedConstraints", f.name],
                               stdin_path=os.path.join(TWINS, "all-constructs.21.xml"))
        finally:
            os.unlink(f.name)
        self.assertEqual((rc, out), (0, "v \n"), err)

    def test_core_of_the_unsatisfiable_twin(self):
        rc3, out3, _ = run(["-muc", "-del"], stdin_path=os.path.join(TWINS, "pigeons-unsat.xml"))
        rc21, out21, _ = run(["-muc", "-del"], stdin_path=os.path.join(TWINS, "pigeons-unsat.21.xml"))
        self.assertEqual(rc3, rc21)
        # Same core size; the names are each format's own.
        size = lambda out: [l for l in out.splitlines() if l.startswith("s ")]
        self.assertEqual(size(out3), size(out21))


class IgnoreObjective(unittest.TestCase):
    COP = fixture("xcsp3", "cop.xml")

    def test_optimisation_instance_is_refused_unless_asked(self):
        rc, out, err = run(["-cn2mddg"], stdin_path=self.COP)
        self.assertEqual(rc, 1)
        self.assertEqual(out, "Exception at line 3\n")
        self.assertIn("this is an optimisation instance (type=\"COP\"): give -ignoreObjective "
                      "before the mode to read its constraints only", err)

    def test_constraints_only_when_asked_after_the_other_switches(self):
        for args in (["-ignoreObjective", "-cn2mddg"], ["-decExtN", "-ignoreObjective", "-cn2mddg"]):
            with self.subTest(args=args):
                rc, out, err = run(args, stdin_path=self.COP)
                self.assertEqual(first(out, "s "), "s 3", err)

    def test_xcsp21_runs_are_unchanged_by_the_option(self):
        path = fixture("xcsp3", "twins", "queens-4.21.xml")
        for mode in (["-complete"], ["-infosCSP"]):
            plain = run(mode, stdin_path=path)
            with_option = run(["-ignoreObjective"] + mode, stdin_path=path)
            self.assertEqual(plain[:2], with_option[:2])
            self.assertEqual(re.sub(r"[0-9.e-]+", "N", plain[2]), re.sub(r"[0-9.e-]+", "N", with_option[2]))

    def test_option_alone_shows_the_help(self):
        rc, out, err = run(["-ignoreObjective"], stdin_path=self.COP)
        self.assertEqual(rc, 0)
        self.assertIn("# HELP", err)


class Refused(unittest.TestCase):
    CASES = [
        # (document, line, message)
        (b'<instance format="XCSP3" type="CSP">\n<variables>\n<var id="x"> 0 1 </var>\n</variables>\n'
         b'<constraints>\n<regular><list> x </list></regular>\n</constraints>\n</instance>\n',
         6, "the constraint <regular> is not supported"),
        (b'<instance format="XCSP3" type="CSP">\n<variables>\n<var id="x" type="symbolic"> a b </var>\n'
         b'</variables>\n</instance>\n', 3, "symbolic variables are not supported (x)"),
        (b'<instance format="XCSP3" type="CSP">\n<variables>\n<var id="x"> 0 1 </var>\n</variables>\n'
         b'<constraints>\n<intension>\nfoo(x)\n</intension>\n</constraints>\n</instance>\n',
         8, "<intension> uses the operator foo, which is not supported"),
        (b'<instance format="XCSP3" type="CSP">\n<variables>\n<var id="x"> 0 1 </var>\n</variables>\n'
         b'<constraints>\n<extension><list> x </list><supports> 1 8589934592 </supports>\n'
         b'</extension>\n</constraints>\n</instance>\n',
         6, "the integer 8589934592 in <supports> is out of the 32-bit range"),
    ]

    def test_reported_with_line_and_status_1_in_every_mode(self):
        for doc, line, message in self.CASES:
            for mode in (["-complete"], ["-cn2mddg"], ["-toCNF", "-support", os.devnull]):
                with self.subTest(message=message, mode=mode):
                    rc, out, err = run(mode, stdin_bytes=doc)
                    self.assertEqual(rc, 1)
                    self.assertEqual(out, "Exception at line %d\n" % line)
                    self.assertEqual(err, "\n\tUnexpected exception :\n\t%s\n" % message)


if __name__ == "__main__":
    unittest.main(verbosity=2)
