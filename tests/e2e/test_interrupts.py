"""Interrupts during a long search: the report of the search so far, "s
UNKNOWN" and status 30, whichever of the three signals arrives and in every
mode that has a status line; an interrupted run never looks like an answer."""
import signal
import subprocess
import time
import unittest

import xcsp_check
from vantor_e2e import VANTOR, fixture, run_interrupted

HARD = fixture("instances", "rb", "rb-n40-p0.25-s1.xml")


class Interrupts(unittest.TestCase):
    def test_signal_during_search_reports_unknown(self):
        for sig in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                with open(HARD, "rb") as f:
                    p = subprocess.Popen([VANTOR, "-complete"], stdin=f,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # Wait until the search has started (it writes the header of
                # its restart table), then a little more.
                while True:
                    line = p.stderr.readline().decode()
                    self.assertNotEqual(line, "", "the search never started")
                    if "numtry" in line:
                        break
                time.sleep(1.0)
                p.send_signal(sig)
                out, err = p.communicate(timeout=60)
                out = out.decode()
                self.assertEqual(p.returncode, 30, out + err.decode())
                lines = out.splitlines()
                self.assertEqual([l for l in lines if l.startswith("s ")], ["s UNKNOWN"])
                self.assertTrue(any(l.startswith("d ASSIGNMENTS ") for l in lines))
                self.assertTrue(any(l.startswith("d CHECKS ") for l in lines))
                self.assertFalse(any(l.startswith("v") for l in lines))

    def test_external_time_limit(self):
        # The usual harness set-up: timeout sends SIGALRM after 2 seconds
        # (and passes the program's own status on).
        with open(HARD, "rb") as f:
            p = subprocess.run(["timeout", "--preserve-status", "-s", "ALRM", "2", VANTOR,
                                "-complete"], stdin=f,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(p.returncode, 30)
        self.assertIn("s UNKNOWN\n", p.stdout.decode())


class EveryMode(unittest.TestCase):
    # Each of these modes is still busy on HARD long after the signal: the
    # first satisfiability check of the core and coherence modes, the
    # searches of the others.
    MODES = [
        ["-complete"], ["-localSearch", "-rnovelty"], ["-slsPrepros", "-rnovelty", "1000"],
        ["-hybridSolver", "-rnovelty"], ["-muc"], ["-restoreMUC"], ["-restoreLS"],
        ["-coMSSConstructive"], ["-coMSSDestructive"], ["-partialMaxCSPSolver", "-rnovelty"],
    ]

    def test_interrupted_runs_say_unknown(self):
        signals = [signal.SIGTERM, signal.SIGINT, signal.SIGALRM]
        for i, args in enumerate(self.MODES):
            sig = signals[i % len(signals)]
            with self.subTest(mode=args[0], signal=sig.name):
                rc, out, err = run_interrupted(args, HARD, sig)
                lines = out.splitlines()
                self.assertEqual(rc, 30, out[-500:] + err[-500:])
                self.assertEqual([l for l in lines if l.startswith("s ")], ["s UNKNOWN"])
                if args[0] != "-partialMaxCSPSolver":
                    self.assertFalse([l for l in lines if l.startswith("v")], out[-500:])

    def test_partial_max_csp_reports_its_best_so_far(self):
        # After the status, the best score so far and an interpretation that
        # has exactly that score.
        rc, out, err = run_interrupted(["-partialMaxCSPSolver", "-rnovelty"], HARD)
        self.assertEqual(rc, 30, err[-500:])
        lines = out.splitlines()
        self.assertEqual(lines[0], "s UNKNOWN")
        self.assertRegex(lines[1], r"^c maxCSP for the soft part \d+$")
        score = int(lines[1].split()[-1])
        values = xcsp_check.parse_solution(lines[2])
        self.assertEqual(len(xcsp_check.Instance(HARD).violated(values)), score)
        self.assertEqual(len(lines), 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
