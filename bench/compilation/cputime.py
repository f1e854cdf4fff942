#!/usr/bin/env python3
"""Runs a command with this process's standard streams and writes its
processor time (its own and its waited-for descendants') to a file, as
"user sys" in seconds read to the microsecond: GNU time's %U and %S have
a resolution of 10 ms, a tenth of the shorter runs of the bench.  Peak
memory is not taken here: a child forked from Python starts with the
interpreter's pages, which would set a floor under every figure.

    cputime.py OUT command [args...]
"""
import os
import subprocess
import sys

out, cmd = sys.argv[1], sys.argv[2:]
p = subprocess.Popen(cmd)
_, status, ru = os.wait4(p.pid, 0)
with open(out, "w", encoding="utf-8") as f:
    f.write("%.6f %.6f\n" % (ru.ru_utime, ru.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status) & 0xFF)
