"""Full reports of a few seeded local-search runs, kept byte for byte: every
line on both streams and the exit status, with only the times, rates and
memory figures masked.  Counters, try rows, the value line and the order of
the lines must not move when the counting or the age stamps change."""
import os
import re
import unittest

from vantor_e2e import fixture, run

PINNED = [
    ("ls-rnovelty-frb", ["-localSearch", "-rnovelty"], ("instances", "rb", "frb-n20-p0.25-s1.xml")),
    ("ls-noveltysatcont-frb", ["-localSearch", "-noveltySatCont"], ("instances", "rb", "frb-n20-p0.25-s1.xml")),
    ("ls-novelty-frb", ["-localSearch", "-novelty"], ("instances", "rb", "frb-n20-p0.25-s1.xml")),
    ("ls-gcsp-zebra", ["-localSearch", "-gcsp"], ("instances", "real", "12_zebra-intension-nonbinary.xml")),
    ("hybrid-rnovelty-php6", ["-hybridSolver", "-rnovelty"], ("localsearch", "php6-wide-unsat.xml")),
    ("maxcsp-novelty-mixed", ["-partialMaxCSPSolver", "-novelty"], ("tools", "mixed.xml")),
    ("muc-lsmr-select-rb", ["-muc", "-lsmr", "-rnovelty", "-useSelect=3"], ("cores", "rb-n20-p0.25-s1.xml")),
    # n-ary tables: values a few apart, and spread past one word
    ("ls-novelty-nary-con", ["-localSearch", "-novelty"], ("instances", "nary", "nary-con-s1-planted.xml")),
    ("ls-rnovelty-nary-mix-wide", ["-localSearch", "-rnovelty"], ("instances", "nary", "nary-mix-s4-wide.xml")),
]


def mask(text):
    lines = []
    for l in text.splitlines():
        if "Memory used" in l:
            continue
        # Padding moves with the width of a time or a rate: masked with it.
        l = re.sub(r" *(-?\d+\.\d+(e[+-]?\d+)?|inf|nan)", " #", l)
        l = re.sub(r"(temps =|par seconde =) .*", r"\1 #", l)
        lines.append(l)
    return "\n".join(lines) + "\n"


def report(args, parts):
    rc, out, err = run(args, stdin_path=fixture(*parts), timeout=300)
    return "rc=%d\n--stdout\n%s--stderr\n%s" % (rc, mask(out), mask(err))


class PinnedRuns(unittest.TestCase):
    def test_reports_are_unchanged(self):
        for name, args, parts in PINNED:
            with self.subTest(run=name):
                with open(fixture("localsearch", "pinned", name + ".txt"), encoding="utf-8") as f:
                    expected = f.read()
                self.assertEqual(report(args, parts), expected)


if __name__ == "__main__":
    if os.environ.get("PIN_WRITE"):
        for name, args, parts in PINNED:
            with open(fixture("localsearch", "pinned", name + ".txt"), "w", encoding="utf-8") as f:
                f.write(report(args, parts))
    else:
        unittest.main(verbosity=2)
