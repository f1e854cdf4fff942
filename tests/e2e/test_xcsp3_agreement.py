"""Random problems written in both formats by xcsp3_twin_gen.py: every mode
must give the same figures on the XCSP3 instance and on its XCSP 2.1 twin
(status, solution accepted by the twin, model count, CNF sizes under several
encodings, network figures, hypergraph, decomposed search, cores), over a few
hundred seeds (fewer in the sanitizer build)."""
import os
import sys
import tempfile
import unittest

from vantor_e2e import VANTOR, run

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xcsp3_twin_gen  # noqa: E402

SEEDS = 40 if "asan" in VANTOR else 200
ENCODINGS = ["-conflict", "-support", "-log", "-order"]


def status(out):
    for line in out.splitlines():
        if line.startswith("s "):
            return line
    return None


def vline(out):
    for line in out.splitlines():
        if line.startswith("v "):
            return line
    return None


def cnf_header(path):
    with open(path) as f:
        for line in f:
            if line.startswith("p cnf"):
                return line.strip()
    return None


class Agreement(unittest.TestCase):
    def test_both_formats_agree_on_random_problems(self):
        tmp = tempfile.mkdtemp(prefix="vantor-twins-")
        seen = {"s SATISFIABLE": 0, "s UNSATISFIABLE": 0}
        for seed in range(SEEDS):
            x3, x21 = xcsp3_twin_gen.Generator(seed).make()
            p3 = os.path.join(tmp, "p.xml")
            p21 = os.path.join(tmp, "p21.xml")
            with open(p3, "w") as f:
                f.write(x3)
            with open(p21, "w") as f:
                f.write(x21)
            with self.subTest(seed=seed):
                self.compare(p3, p21, tmp, seen)
        # The generator must give both answers often enough to mean something.
        self.assertGreater(seen["s SATISFIABLE"], SEEDS // 10, seen)
        self.assertGreater(seen["s UNSATISFIABLE"], SEEDS // 10, seen)

    def same(self, args, p3, p21, what=lambda rc, out, err: (rc, out)):
        a = run(args, stdin_path=p3)
        b = run(args, stdin_path=p21)
        self.assertEqual(what(*a), what(*b), "%s\n--- XCSP3:\n%s\n--- XCSP 2.1:\n%s" % (args, a, b))
        return a

    def compare(self, p3, p21, tmp, seen):
        rc, out, err = run(["-complete"], stdin_path=p3)
        self.assertIn(rc, (10, 20), err)
        st = status(out)
        seen[st] += 1
        rc21, out21, _ = run(["-complete"], stdin_path=p21)
        self.assertEqual(status(out21), st)
        if rc == 10:
            # The XCSP3 run's solution satisfies every constraint of the twin.
            sol = os.path.join(tmp, "sol.txt")
            with open(sol, "w") as f:
                f.write(vline(out) + "\n")
            rcf, outf, errf = run(["-interpretationToFalsifiedConstraints", sol], stdin_path=p21)
            self.assertEqual((rcf, outf), (0, "v \n"), errf)
        # Model count, network figures, constraint hypergraph.
        self.same(["-cn2mddg"], p3, p21, lambda rc, out, err: (rc, status(out)))
        self.same(["-infosCSP"], p3, p21)
        self.same(["-constType"], p3, p21)
        self.same(["-vHyper"], p3, p21)
        self.same(["-decExtN", "-complete"], p3, p21, lambda rc, out, err: (rc, status(out)))
        for enc in ENCODINGS:
            c3, c21 = os.path.join(tmp, "a.cnf"), os.path.join(tmp, "b.cnf")
            r3 = run(["-toCNF", enc, c3], stdin_path=p3)
            r21 = run(["-toCNF", enc, c21], stdin_path=p21)
            self.assertEqual(r3[0], r21[0], enc)
            self.assertEqual(cnf_header(c3), cnf_header(c21), enc)
        if rc == 20:
            # Cores: same number of constraints in the core found.
            self.same(["-muc", "-del"], p3, p21,
                      lambda rc, out, err: (rc, [l for l in out.splitlines() if l.startswith("s ")]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
