"""Full reports of -cn2mddg runs with the centrality heuristics, kept byte
for byte: the count, the node statistics, the "d" counters and every other
line on both streams, with only times and memory figures masked.  A change
in the centrality computation that moves one decision shows here as a
different number of nodes, hits or assignments."""
import os
import re
import unittest

from vantor_e2e import fixture, run

PINNED = [
    ("default-col-queen5_5-k5", [], "col-queen5_5-k5-ext.xml"),
    ("default-element-v8-c8-s3", [], "element-v8-c8-s3.xml"),
    ("default-col-myciel3-k4", [], "col-myciel3-k4-int.xml"),
    ("default-nary-mix-s1", [], "nary-mix-s1-planted.xml"),
    ("default-queens-8", [], "queens-8-int.xml"),
    ("centrality-noUniv-nary-mix-s1", ["-centrality", "-noUniv"], "nary-mix-s1-planted.xml"),
    ("cdwdeg-col-queen5_5-k5", ["-centrality+dwdeg"], "col-queen5_5-k5-ext.xml"),
    ("cdwdeg-element-v8-c8-s3", ["-centrality+dwdeg"], "element-v8-c8-s3.xml"),
    ("cdwdeg-col-myciel3-k4", ["-centrality+dwdeg"], "col-myciel3-k4-int.xml"),
]


def mask(text):
    lines = []
    for l in text.splitlines():
        if "Memory used" in l:
            continue
        l = re.sub(r" *(-?\d+\.\d+(e[+-]?\d+)?|\binf\b|\bnan\b)s?", " #", l)
        l = re.sub(r"\d+ Mb \|", "# Mb |", l)
        l = re.sub(r"(temps =|time to compile:) .*", r"\1 #", l)
        lines.append(l)
    return "\n".join(lines) + "\n"


def report(args, name):
    rc, out, err = run(["-cn2mddg"] + args, stdin_path=fixture("compilation", name), timeout=300)
    return "rc=%d\n--stdout\n%s--stderr\n%s" % (rc, mask(out), mask(err))


def pinned_path(name):
    return fixture("compilation", "pinned", name + ".txt")


class PinnedCompilation(unittest.TestCase):
    def test_reports_are_unchanged(self):
        for name, args, inst in PINNED:
            with self.subTest(run=name):
                with open(pinned_path(name), encoding="utf-8") as f:
                    expected = f.read()
                self.assertEqual(report(args, inst), expected)


if __name__ == "__main__":
    if os.environ.get("PIN_WRITE"):
        for name, args, inst in PINNED:
            with open(pinned_path(name), "w", encoding="utf-8") as f:
                f.write(report(args, inst))
    else:
        unittest.main(verbosity=2)
