"""The peer wrappers shipped in lab/peers, run as external configurations
beside vantor: they answer in the same table, toulbar2's solutions pass the
check, and instances a peer cannot read are errors, not answers."""
import json
import os
import unittest

from labtest import ROOT, LabCase, by_key, lab, rows

PEERS = os.path.join(ROOT, "lab", "peers")


class Peers(LabCase):
    def test_peers_agree_with_vantor(self):
        bench = self.bench({
            "sat-ext.xml": ["instances", "real", "05_ColAustralia-conflicts.xml"],
            "sat-sup.xml": ["instances", "real", "15_zebra-supports.xml"],
            "unsat-ext.xml": ["instances", "coloring", "col-myciel3-k3-ext.xml"],
            "unsat-int.xml": ["instances", "real", "04_3queens-intension.xml"],
            # toulbar2 tells formats by the file name: the wrapper shows it .xml.
            "sat.xcsp": ["instances", "real", "v32_d8_p20", "v32_d8_p20_t10",
                         "v32_d8_p20_t10_0.xcsp"],
        })
        out = self.out()
        rc, stdout, err = lab(["run", "-o", out, "--timeout", "60", "mac=-complete",
                               "tb2=!%s/toulbar2-xcsp {}" % PEERS,
                               "sat=!%s/cnf-cadical {}" % PEERS, "--", bench])
        self.assertEqual(rc, 0, stdout + err)
        got = by_key(rows(out))
        cases = [("sat-ext.xml", "SAT", "SAT", "SAT"), ("sat-sup.xml", "SAT", "SAT", "SAT"),
                 ("unsat-ext.xml", "UNSAT", "UNSAT", "UNSAT"),
                 ("unsat-int.xml", "UNSAT", "ERROR", "UNSAT"), ("sat.xcsp", "SAT", "SAT", "SAT")]
        for name, mac, tb2, sat in cases:
            with self.subTest(instance=name):
                self.assertEqual([got[(name, c, "")]["status"] for c in ("mac", "tb2", "sat")],
                                 [mac, tb2, sat])
                if tb2 == "SAT":
                    self.assertEqual(got[(name, "tb2", "")]["check"], "ok")
                self.assertGreater(json.loads(got[(name, "sat", "")]["stats"])["CNF_CLAUSES"], 0)
        self.assertEqual(got[("unsat-int.xml", "tb2", "")]["message"],
                         "toulbar2-xcsp: toulbar2 reads extension constraints only")


if __name__ == "__main__":
    unittest.main(verbosity=2)
