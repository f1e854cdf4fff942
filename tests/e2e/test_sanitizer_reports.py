"""The suite sees sanitizer reports: in the sanitizer build a deliberate
memory error and a deliberate undefined operation end with the sanitizers'
own status (never the status 1 of a clear error), a false assertion stops
the program (assertions stay on there), and the harness that every
end-to-end test runs through rejects such a run even when its status is
the one the test expects."""
import os
import signal
import subprocess
import unittest

from vantor_e2e import SANITIZER_EXIT, SanitizerReport, check_clean, main

PROBE = os.environ.get("SANITIZER_PROBE")


@unittest.skipUnless(PROBE, "not the sanitizer build")
class SanitizerReports(unittest.TestCase):
    def test_reports_have_their_own_status_and_are_caught(self):
        self.assertNotIn(SANITIZER_EXIT, (0, 1, 10, 20, 30))
        for fault, report in (("ub", "runtime error: signed integer overflow"),
                              ("heap", "ERROR: AddressSanitizer: heap-buffer-overflow")):
            with self.subTest(fault=fault):
                p = subprocess.run([PROBE, fault], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
                err = p.stderr.decode()
                self.assertEqual(p.returncode, SANITIZER_EXIT, err)
                self.assertIn(report, err)
                with self.assertRaises(SanitizerReport):
                    check_clean(p.returncode, err)
                # A report is caught even where the status looks like an error.
                with self.assertRaises(SanitizerReport):
                    check_clean(1, err)
        p = subprocess.run([PROBE, "none"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        self.assertEqual(p.returncode, 0)
        check_clean(p.returncode, p.stderr.decode())

    def test_assertions_are_on(self):
        # The checking build keeps assert(): a false one stops the program.
        p = subprocess.run([PROBE, "assert"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        self.assertEqual(p.returncode, -signal.SIGABRT, p.stderr.decode())
        self.assertIn("Assertion", p.stderr.decode())


if __name__ == "__main__":
    main()
