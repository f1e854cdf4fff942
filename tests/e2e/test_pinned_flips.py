"""Seeded local-search runs to their solution, one per strategy and kind of
constraint (binary and n-ary extension, intension, the global constraints):
the flip count, the status and the value line must stay those of the table
in fixtures/localsearch/pinned/flips.tsv.  A flip count equal to the
table's means every move of the run was the same, so a change to how the
constraints keep their local-search counters that alters a single choice
shows here."""
import os
import re
import unittest

from vantor_e2e import fixture, run

TABLE = fixture("localsearch", "pinned", "flips.tsv")


def cases():
    with open(TABLE, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            path, strategy, seed, status, flips, values = line.rstrip("\n").split("\t")
            yield path, strategy, seed, int(status), int(flips), values


def outcome(path, strategy, seed):
    rc, out, _ = run(["-seed", seed, "-localSearch", strategy],
                     stdin_path=fixture(*path.split("/")), timeout=300)
    flips = re.search(r"^c # nombre de switch effectué : (\d+)$", out, re.M)
    values = re.search(r"^v (.*)$", out, re.M)
    return rc, int(flips.group(1)) if flips else None, values.group(1) if values else None


class PinnedFlips(unittest.TestCase):
    def test_every_strategy_and_constraint_kind(self):
        seen = set()
        for path, strategy, seed, status, flips, values in cases():
            seen.add(strategy)
            with self.subTest(instance=path, strategy=strategy, seed=seed):
                self.assertEqual(outcome(path, strategy, seed), (status, flips, values))
        self.assertEqual(len(seen), 8, "the table should name every strategy")


if __name__ == "__main__":
    if os.environ.get("PIN_WRITE"):
        # Rewrites the table from the current program, keeping its cases.
        rows = list(cases())
        with open(TABLE, "w", encoding="utf-8") as f:
            f.write("# fixture\tstrategy\tseed\tstatus\tflips\tvalue line\n")
            for path, strategy, seed, _, _, _ in rows:
                rc, fl, v = outcome(path, strategy, seed)
                f.write("\t".join([path, strategy, seed, str(rc), str(fl), v or ""]) + "\n")
    else:
        unittest.main(verbosity=2)
