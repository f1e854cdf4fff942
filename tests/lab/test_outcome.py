"""How the runner reads a finished process (status, statistics, count,
core) and which answers of an experiment contradict each other: the cases
the end-to-end tests cannot easily provoke."""
import signal
import unittest

import labtest  # noqa: F401  (puts the runner's package on the path)
from vantorlab.checks import contradictions
from vantorlab.configs import parse_config
from vantorlab.outcome import classify


class Proc:
    def __init__(self, exit=None, sig=None):
        self.exit = exit
        self.signal = sig


MAC = parse_config("mac=-complete")
MUC = parse_config("muc=-muc -del")
EXT = parse_config("ext=!peer {}")


class Classify(unittest.TestCase):
    def test_table(self):
        # (config, stdout, stderr, exit, signal, timed out, memory limit) ->
        # (status, exit, signal, count, core_size, check, message part)
        cases = [
            (MAC, "s SATISFIABLE\nv 1 2\n", "", 10, None, False, False,
             ("SAT", 10, "", "", "", "", "")),
            (EXT, "s SATISFIABLE\nv 1 x\n", "", 10, None, False, False,
             ("SAT", 10, "", "", "", "wrong", "other than integers")),
            (EXT, "s UNSATISFIABLE\nv C1 C7\n", "", 20, None, False, False,
             ("CORE", 20, "", "", "2", "", "")),
            (MUC, "s UNSATISFIABLE\nv C0 C1 C2 0\n", "", 20, None, False, False,
             ("CORE", 20, "", "", "3", "", "")),
            (MAC, "s 123456789012345678901234567890\n", "", 0, None, False, False,
             ("COUNT", 0, "", "123456789012345678901234567890", "", "", "")),
            (MAC, "s maxCSP for the soft part 1\nv 2 3\n", "", 0, None, False, False,
             ("DONE", 0, "", "", "", "", "s maxCSP for the soft part 1")),
            # The answer of a run stopped at its limit does not count.
            (MAC, "s SATISFIABLE\nv 1\n", "", 10, None, True, False,
             ("TIMEOUT", 10, "", "", "", "", "")),
            (MAC, "", "", None, signal.SIGXCPU, False, False,
             ("TIMEOUT", None, "SIGXCPU", "", "", "", "")),
            (MAC, "s UNKNOWN\n", "c Memory out bufferInfo 134217728\n", 30, None, False, True,
             ("MEMOUT", 30, "", "", "", "", "")),
            (MAC, "s UNKNOWN\n", "c Memory out bufferInfo\n", 30, None, False, False,
             ("UNKNOWN", 30, "", "", "", "", "")),
            (MAC, "", "terminate called after throwing an instance of 'std::bad_alloc'\n", None,
             signal.SIGABRT, False, True, ("MEMOUT", None, "SIGABRT", "", "", "", "")),
            (MAC, "", "terminate called after throwing an instance of 'std::bad_alloc'\n", None,
             signal.SIGABRT, False, False, ("CRASH", None, "SIGABRT", "", "", "", "bad_alloc")),
            # A status line followed by a failure is a failure.
            (MAC, "s SATISFIABLE\nv 1\n", "==1==ERROR: AddressSanitizer: heap-buffer-overflow\n",
             1, None, False, False, ("ERROR", 1, "", "", "", "", "AddressSanitizer")),
            (MAC, "", "", 0, None, False, False, ("DONE", 0, "", "", "", "", "")),
            (MAC, "", "", 30, None, False, False,
             ("ERROR", 30, "", "", "", "", "without a status line")),
            (EXT, "", "", 137, None, False, False, ("CRASH", None, "SIGKILL", "", "", "", "")),
            (MAC, "", "", 137, None, False, False, ("ERROR", 137, "", "", "", "", "")),
        ]
        for config, out, err, exit_, sig, timed_out, mem, want in cases:
            with self.subTest(config=config.name, out=out, err=err, exit=exit_, sig=sig):
                o = classify(Proc(exit_, sig), out, err, config, timed_out, mem)
                got = (o.status, o.exit, o.signal, o.count, o.core_size, o.check)
                self.assertEqual(got, want[:6])
                self.assertIn(want[6], o.message)

    def test_statistics_and_split_value_lines(self):
        o = classify(Proc(10), "d ASSIGNMENTS 12\nd TIME 0.25\nd NODES -3\ns SATISFIABLE\n"
                     "v 1 2\nv 3\n", "", MAC, False, False)
        self.assertEqual(o.stats_json(), '{"ASSIGNMENTS":12,"TIME":"0.25","NODES":-3}')
        self.assertEqual(o.values, ["1", "2", "3"])


def row(instance, config, status, seed="", count="", check=""):
    return {"instance": instance, "config": config, "status": status, "seed": seed,
            "count": count, "check": check, "message": "m"}


class Contradictions(unittest.TestCase):
    def test_table(self):
        cases = [
            ([row("a", "x", "SAT"), row("a", "y", "SAT"), row("b", "x", "UNSAT")], []),
            ([row("a", "x", "SAT"), row("a", "ls", "UNSAT", seed="2")],
             [("a", "SAT (x) against UNSAT (ls seed 2)")]),
            ([row("a", "c1", "COUNT", count="4"), row("a", "c2", "COUNT", count="5")],
             [("a", "different counts: 4 (c1); 5 (c2)")]),
            ([row("a", "c1", "COUNT", count="0"), row("a", "x", "SAT")],
             [("a", "SAT (x) against UNSAT (c1 count 0)")]),
            ([row("a", "c1", "COUNT", count="3"), row("a", "x", "UNSAT"),
              row("b", "x", "UNSAT", check="wrong")],
             [("b", "x: wrong UNSAT answer (m)"), ("a", "SAT (c1 count 3) against UNSAT (x)")]),
            # Unknown, timeouts and errors contradict nothing.
            ([row("a", "x", "UNKNOWN"), row("a", "y", "TIMEOUT"), row("a", "z", "SAT")], []),
        ]
        for rows, want in cases:
            with self.subTest(rows=rows):
                self.assertEqual(contradictions(rows), want)


if __name__ == "__main__":
    unittest.main(verbosity=2)
