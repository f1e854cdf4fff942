"""Shared helpers for the end-to-end tests: run the vantor program on a
fixture and return its exit status, standard output and standard error.

Every run is also checked for a sanitizer report: in the sanitizer build
the suite gives sanitizer reports an exit status of their own
(VANTOR_SANITIZER_EXIT), so that a test expecting the status 1 of a clear
error cannot mistake undefined behaviour or a memory error for it."""
import os
import re
import signal
import subprocess
import tempfile
import time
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


def _cpu_seconds(pid):
    """Processor time the process has used, from /proc/<pid>/stat."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _catches(pid, sig):
    """Whether the process has a handler installed for sig."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) >> (sig - 1) & 1 == 1
    return False


def run_interrupted(args, stdin_path, sig=signal.SIGTERM, busy_cpu=0.5, patience=120):
    """Runs vantor with args and sends sig once its interrupt handlers are
    installed (the instance is read) and it has then used busy_cpu seconds
    of processor time in its mode, which keeps it busy for longer.  Counting
    processor time, not wall time, keeps this right on a loaded machine.
    Returns (status, stdout, stderr); the test fails if the run ends first."""
    with open(stdin_path, "rb") as f, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        p = subprocess.Popen([VANTOR] + list(args), stdin=f, stdout=out, stderr=err)
        try:
            deadline = time.monotonic() + patience
            start = None
            while True:
                if p.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError("%s ended or stalled before the signal (status %s)"
                                         % (args, p.returncode))
                try:
                    if start is None and _catches(p.pid, sig):
                        start = _cpu_seconds(p.pid)
                    if start is not None and _cpu_seconds(p.pid) - start >= busy_cpu:
                        break
                except (FileNotFoundError, ProcessLookupError):
                    pass
                time.sleep(0.02)
            p.send_signal(sig)
            p.wait(timeout=patience)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        out.seek(0)
        err.seek(0)
        out_text = out.read().decode("utf-8", "replace")
        err_text = err.read().decode("utf-8", "replace")
        check_clean(p.returncode, err_text)
        return p.returncode, out_text, err_text


def main():
    unittest.main(verbosity=2)
