"""The layer checker on small fake trees: it finds upward and cross-layer
includes in every spelling a compiler accepts, and leaves the downward ones,
the design's own same-layer pair and non-project headers alone."""
import importlib.util
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                      "scripts", "check-layers.py")
found = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(found)
found.loader.exec_module(check_layers)

# Every folder of the real order, each with one header, so that any include
# of the cases names an existing file.
FOLDERS = [f for group in check_layers.LAYERS for f in group]


class FakeTree:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="layers-")
        self.src = os.path.join(self.root, "src")
        for f in FOLDERS:
            self.write("%s/%s.h" % (f, f.capitalize()), "#pragma once\n")
        self.write("network/constraints/Constraint.h", "#pragma once\n")

    def write(self, rel, text):
        path = os.path.join(self.src, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as fh:
            fh.write(text)

    def close(self):
        shutil.rmtree(self.root)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.tree = FakeTree()
        self.addCleanup(self.tree.close)

    def faults_with(self, rel, text):
        self.tree.write(rel, text)
        return check_layers.check(self.tree.src)

    def test_clean_tree(self):
        self.assertEqual(check_layers.check(self.tree.src), [])

    def test_planted_includes(self):
        # (file, its text, expected fault or None)
        cases = [
            ("network/Domain.h", '#include "search/Search.h"\n', "upward include"),
            ("network/constraints/AllDiff.cpp", '\n\n#include "propagation/Propagation.h"\n',
             "upward include"),
            ("search/Solver.cpp", '#include <cores/Cores.h>\n', "upward include"),
            ("search/Solver.cpp", '  #  include "../driver/Driver.h"\n', "upward include"),
            ("xcsp/Parser.cpp", '#include "network/Network.h"\n', "upward include"),
            ("localsearch/Hybrid.h", '#include "encodings/Encodings.h"\n', "across one layer"),
            ("cores/Muc.cpp", '#include "tools/Tools.h"\n', "across one layer"),
            ("xcsp/Parser.cpp", '#include "xcsp3/Xcsp3.h"\n', "across one layer"),
            # Allowed: downward, the design's same-layer pair, own folder
            # (also relative), system and library headers, commented out.
            ("driver/main.cpp", '#include "xcsp/Xcsp.h"\n#include "cores/Cores.h"\n', None),
            ("xcsp3/Reader.h", '#include "xcsp/Xcsp.h"\n', None),
            ("network/constraints/X.h", '#include "Constraint.h"\n#include "../Network.h"\n',
             None),
            ("network/Domain.h", '#include <vector>\n#include <libxml/parser.h>\n', None),
            ("network/Domain.h", '// #include "search/Search.h"\n', None),
        ]
        for rel, text, expected in cases:
            with self.subTest(file=rel, text=text):
                tree = FakeTree()
                self.addCleanup(tree.close)
                tree.write(rel, text)
                faults = check_layers.check(tree.src)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(expected, faults[0])
                    self.assertTrue(faults[0].startswith("src/" + rel + ":"), faults[0])

    def test_fault_names_the_line(self):
        faults = self.faults_with("propagation/Ac.cpp",
                                  '#include "network/Network.h"\n\n#include "search/Search.h"\n')
        self.assertEqual(faults, ["src/propagation/Ac.cpp:3: upward include of search/Search.h: "
                                  "propagation is below search"])

    def test_new_folder_needs_a_layer(self):
        faults = self.faults_with("graphs/Graph.h", '#include "network/Network.h"\n')
        self.assertEqual(faults, ["src/graphs: folder has no place in the layer order"])

    def test_command_status(self):
        ok = subprocess.run([sys.executable, SCRIPT, self.tree.src], stdout=subprocess.PIPE)
        self.assertEqual(ok.returncode, 0, ok.stdout)
        self.tree.write("network/Domain.h", '#include "driver/Driver.h"\n')
        bad = subprocess.run([sys.executable, SCRIPT, self.tree.src], stdout=subprocess.PIPE)
        self.assertEqual(bad.returncode, 1)
        self.assertIn(b"src/network/Domain.h:1: upward include", bad.stdout)


if __name__ == "__main__":
    unittest.main()
