#!/usr/bin/env python3
"""A stand-in solver for external configurations of the runner tests:
fake_solver.py BEHAVIOUR INSTANCE [ARG].  Each behaviour is one way a
program can answer, fail or misbehave."""
import os
import re
import signal
import sys
import time


def variables(path):
    with open(path) as f:
        return len(re.findall(r"<variable\s", f.read()))


def main():
    what, instance = sys.argv[1], sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else ""
    out = sys.stdout
    if what == "zeros":  # "s SATISFIABLE" with every variable at 0
        out.write("s SATISFIABLE\nv %s\n" % " ".join(["0"] * variables(instance)))
    elif what == "short":  # a value line with one value too few
        out.write("s SATISFIABLE\nv %s\n" % " ".join(["1"] * (variables(instance) - 1)))
    elif what == "unsat":
        out.write("c no solution, trust me\ns UNSATISFIABLE\n")
    elif what == "count":
        out.write("s %s\n" % arg)
    elif what == "seed":  # the seed it was given, as a statistic
        out.write("d SEED %s\ns UNKNOWN\n" % arg)
    elif what in ("SIGSEGV", "SIGABRT", "SIGBUS"):
        out.flush()
        os.kill(os.getpid(), getattr(signal, what))
    elif what == "error":
        sys.stderr.write("c reading the instance\nfake_solver: cannot parse line 3\n")
        sys.exit(3)
    elif what == "deaf":  # ignores SIGALRM: only SIGKILL ends it
        signal.signal(signal.SIGALRM, signal.SIG_IGN)
        out.write("c started\n")
        out.flush()
        while True:
            time.sleep(0.05)
    elif what == "sleep":  # ends by itself after ARG seconds; polite on SIGALRM
        def alarm(sig, frame):
            out.write("s UNKNOWN\n")
            sys.exit(30)
        signal.signal(signal.SIGALRM, alarm)
        time.sleep(float(arg))
        out.write("s UNKNOWN\n")
        sys.exit(30)
    elif what == "hog":  # allocates until the address-space limit stops it
        blocks = []
        while True:
            blocks.append(bytearray(16 << 20))
    else:
        sys.stderr.write("fake_solver: unknown behaviour %s\n" % what)
        sys.exit(2)


if __name__ == "__main__":
    main()
