#!/usr/bin/env python3
"""Stands for vantor in the seed tests: runs the real program ($REAL_VANTOR)
with the same arguments and standard input, passes its output on, and
appends its arguments and standard output to $RECORD as one JSON line."""
import json
import os
import subprocess
import sys

p = subprocess.run([os.environ["REAL_VANTOR"]] + sys.argv[1:], stdout=subprocess.PIPE)
sys.stdout.buffer.write(p.stdout)
sys.stdout.flush()
with open(os.environ["RECORD"], "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "stdout": p.stdout.decode()}) + "\n")
sys.exit(p.returncode if p.returncode >= 0 else 128 - p.returncode)
