"""Random problems written in both formats by xcsp3_twin_gen.py: every mode
must give the same figures on the XCSP3 instance and on its XCSP 2.1 twin
(status, solution accepted by the twin, model count, CNF sizes under several
encodings, network figures, hypergraph, decomposed search, cores), over a few
hundred seeds (fewer in the sanitizer build), two seeds at a time."""
import concurrent.futures
import os
import sys
import tempfile
import unittest

from vantor_e2e import VANTOR, run

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xcsp3_twin_gen  # noqa: E402

SEEDS = 40 if "asan" in VANTOR else 200
ENCODINGS = ["-support", "-log", "-order"]


def first(out, prefix):
    for line in out.splitlines():
        if line.startswith(prefix):
            return line
    return None


def cnf_header(path):
    try:
        with open(path) as f:
            return first(f.read(), "p cnf")
    except OSError:
        return None


def compare(seed):
    """The disagreements of one seed (empty when none) and its status."""
    bad = []
    tmp = tempfile.mkdtemp(prefix="vantor-twins-")
    x3, x21 = xcsp3_twin_gen.Generator(seed).make()
    p3, p21 = os.path.join(tmp, "p.xml"), os.path.join(tmp, "p21.xml")
    with open(p3, "w") as f:
        f.write(x3)
    with open(p21, "w") as f:
        f.write(x21)

    def same(args, what=lambda rc, out, err: (rc, out)):
        a, b = what(*run(args, stdin_path=p3)), what(*run(args, stdin_path=p21))
        if a != b:
            bad.append("seed %d %s: XCSP3 %r, XCSP 2.1 %r" % (seed, args, a, b))

    rc, out, err = run(["-complete"], stdin_path=p3)
    st = first(out, "s ")
    if rc not in (10, 20):
        return ["seed %d: -complete ended with %d: %s" % (seed, rc, err)], st
    rc21, out21, _ = run(["-complete"], stdin_path=p21)
    if first(out21, "s ") != st:
        bad.append("seed %d -complete: %s against %s" % (seed, st, first(out21, "s ")))
    if rc == 10:
        # The XCSP3 run's solution satisfies every constraint of the twin.
        sol = os.path.join(tmp, "sol.txt")
        with open(sol, "w") as f:
            f.write(first(out, "v ") + "\n")
        r = run(["-interpretationToFalsifiedConstraints", sol], stdin_path=p21)
        if r[:2] != (0, "v \n"):
            bad.append("seed %d: the XCSP3 solution falsifies %r in the twin" % (seed, r))
    else:
        # Cores: same number of constraints in the core found.
        same(["-muc", "-del"], lambda rc, out, err: (rc, [l for l in out.splitlines() if l.startswith("s ")]))
    same(["-cn2mddg"], lambda rc, out, err: (rc, first(out, "s ")))
    same(["-infosCSP"])
    same(["-vHyper"])
    same(["-decExtN", "-complete"], lambda rc, out, err: (rc, first(out, "s ")))
    for enc in ENCODINGS:
        c3, c21 = os.path.join(tmp, "a.cnf"), os.path.join(tmp, "b.cnf")
        r3 = run(["-toCNF", enc, c3], stdin_path=p3)[0]
        r21 = run(["-toCNF", enc, c21], stdin_path=p21)[0]
        if (r3, cnf_header(c3)) != (r21, cnf_header(c21)):
            bad.append("seed %d -toCNF %s: %r against %r" % (seed, enc, (r3, cnf_header(c3)),
                                                              (r21, cnf_header(c21))))
    for f in os.listdir(tmp):
        os.unlink(os.path.join(tmp, f))
    os.rmdir(tmp)
    return bad, st


class Agreement(unittest.TestCase):
    def test_both_formats_agree_on_random_problems(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(compare, range(SEEDS)))
        bad = [b for r in results for b in r[0]]
        self.assertEqual(bad[:10], [], "%d disagreement(s)" % len(bad))
        # The generator must give both answers often enough to mean something.
        statuses = [r[1] for r in results]
        self.assertGreater(statuses.count("s SATISFIABLE"), SEEDS // 10)
        self.assertGreater(statuses.count("s UNSATISFIABLE"), SEEDS // 10)


if __name__ == "__main__":
    unittest.main(verbosity=2)
