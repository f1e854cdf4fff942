"""Shared helpers of the runner tests: run vantor-lab, build instance
folders from the fixtures, read the results."""
import csv
import io
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LAB = os.environ.get("VANTOR_LAB", os.path.join(ROOT, "lab", "vantor-lab"))
VANTOR = os.environ.get("VANTOR", os.path.join(ROOT, "build", "vantor"))
FIXTURES = os.environ.get("FIXTURES", os.path.join(ROOT, "tests", "fixtures"))
SANITIZED = os.environ.get("VANTOR_SANITIZED") == "1"
FAKE = os.path.join(HERE, "fake_solver.py")

sys.path.insert(0, os.path.dirname(LAB))

COLUMNS = ("instance,family,config,seed,status,exit,signal,cpu_s,wall_s,peak_mb,count,"
           "core_size,check,stats,message,host,finished").split(",")


def fixture(*parts):
    return os.path.join(FIXTURES, *parts)


def fake(behaviour, arg="", shell=False):
    """An external configuration command running the stand-in solver, in
    place of the shell (or, with shell, as a child of the shell)."""
    return "!%s%s %s %s {} %s" % ("" if shell else "exec ", sys.executable, FAKE, behaviour, arg)


def lab(args, cwd=None, timeout=300, env=None):
    """Runs vantor-lab; returns (status, stdout, stderr)."""
    e = dict(os.environ, VANTOR=VANTOR)
    e.update(env or {})
    p = subprocess.run([sys.executable, LAB] + list(args), cwd=cwd, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=timeout, env=e)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def rows(folder, name="runs.csv", writing=False):
    """The rows of a results file, checking that every line is a whole row
    (no file yet: no rows).  writing: a runner may be writing the file, so
    a last line without its end (a write seen half-way) is left out."""
    if not os.path.exists(os.path.join(folder, name)):
        return []
    with open(os.path.join(folder, name), newline="", encoding="utf-8") as f:
        text = f.read()
    if writing:
        text = text[:text.rfind("\n") + 1]
        if not text:
            return []
    assert text.endswith("\n"), "a torn last line in " + name
    reader = csv.reader(io.StringIO(text))
    header = next(reader)
    assert header == COLUMNS, header
    out = []
    for r in reader:
        assert len(r) == len(COLUMNS), r
        out.append(dict(zip(COLUMNS, r)))
    return out


def by_key(rs):
    return {(os.path.basename(r["instance"]), r["config"], r["seed"]): r for r in rs}


def experiment(folder):
    with open(os.path.join(folder, "experiment.json")) as f:
        return json.load(f)


class LabCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="lab-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def bench(self, layout):
        """A folder of instances: layout maps a path inside the folder to a
        fixture path (a list of parts)."""
        root = os.path.join(self.tmp, "bench")
        for rel, parts in layout.items():
            dest = os.path.join(root, rel)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            shutil.copy(fixture(*parts), dest)
        return root

    def out(self, name="out"):
        return os.path.join(self.tmp, name)
