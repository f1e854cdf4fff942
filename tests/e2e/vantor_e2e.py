"""Shared helpers for the end-to-end tests: run the vantor program on a
fixture and return its exit status, standard output and standard error.

Every run is also checked for a sanitizer report: in the sanitizer build
the suite gives sanitizer reports an exit status of their own
(VANTOR_SANITIZER_EXIT), so that a test expecting the status 1 of a clear
error cannot mistake undefined behaviour or a memory error for it."""
import os
import re
import subprocess
import unittest

VANTOR = os.environ.get("VANTOR", os.path.join(os.path.dirname(__file__), "../../build/vantor"))
FIXTURES = os.environ.get("FIXTURES", os.path.join(os.path.dirname(__file__), "../fixtures"))
SANITIZER_EXIT = int(os.environ.get("VANTOR_SANITIZER_EXIT", "0"))

# First lines of the reports of AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
SANITIZER_REPORT = re.compile(r"^(==\d+==ERROR: \w+Sanitizer|SUMMARY: \w+Sanitizer|"
                              r".*: runtime error: )", re.M)


class SanitizerReport(AssertionError):
    pass


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def check_clean(returncode, stderr):
    """Raises SanitizerReport when a run ended with the sanitizers' status or
    wrote a sanitizer report."""
    m = SANITIZER_REPORT.search(stderr)
    if (SANITIZER_EXIT and returncode == SANITIZER_EXIT) or m:
        start = m.start() if m else 0
        raise SanitizerReport("sanitizer report (status %d):\n%s"
                              % (returncode, stderr[start:start + 4000]))


def run(args, stdin_path=None, stdin_bytes=None, timeout=120, env=None):
    """Runs vantor with args; stdin from a file, from bytes, or empty.  A
    given environment keeps the sanitizer settings of the suite."""
    if stdin_path is not None:
        with open(stdin_path, "rb") as f:
            stdin_bytes = f.read()
    if env is not None:
        env = dict(env)
        for k in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
            if k in os.environ:
                env.setdefault(k, os.environ[k])
    p = subprocess.run([VANTOR] + list(args), input=stdin_bytes or b"",
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout, env=env)
    out = p.stdout.decode("utf-8", "replace")
    err = p.stderr.decode("utf-8", "replace")
    check_clean(p.returncode, err)
    return p.returncode, out, err


def main():
    unittest.main(verbosity=2)
