"""The report page in a real browser (Debian's headless Chromium): the DOM
after the page's script ran, header clicks that sort the tables, and a
screenshot whose red comes from the planted wrong answers."""
import csv
import os
import tempfile
import unittest

import reporttest


def screenshot(page, png):
    reporttest.chromium("file://" + page, "--window-size=1300,1000", "--screenshot=" + png)
    from PIL import Image
    return Image.open(png).convert("RGB")


def red_pixels(image):
    return sum(1 for r, g, b in image.getdata() if r > 150 and g < 60 and b < 60)


class Dom(unittest.TestCase):
    """tests/lab/experiments/small as Chromium builds it."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.out = os.path.join(cls.tmp.name, "small.html")
        reporttest.report(reporttest.experiment("small"), cls.out)
        cls.dom = reporttest.Page(reporttest.chromium("file://" + cls.out, "--dump-dom"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_script_ran(self):
        sortable = {"summary", "families", "instances"}
        self.assertEqual({t for t, _ in self.dom.titles}, sortable | {"configs"})
        for table, title in self.dom.titles:
            self.assertEqual(title.endswith("(click to sort)"), table in sortable, title)

    def test_summary_numbers(self):
        rows = self.dom.rows("summary", "config")
        expected = {
            # config: (runs, solved, solved/seed, WRONG, TIMEOUT, PAR-2, median)
            "mac": ("6", "4", "4", "1", "0", "7.53", "0.570"),
            "ls": ("12", "5", "2.5", "0", "3", "11.70", "0.050"),
            "peer": ("6", "3", "3", "1", "0", "10.41", "0.410"),
        }
        self.assertEqual(sorted(rows), sorted(expected))
        for config, figures in expected.items():
            with self.subTest(config=config):
                r = rows[config]
                self.assertEqual(tuple(r[c][0] for c in (
                    "runs", "solved", "solved_per_seed", "WRONG", "TIMEOUT", "par2", "median")),
                    figures)
                self.assertEqual("bad" in r["WRONG"][2], figures[3] != "0")
        self.assertNotIn("COUNT", rows["mac"])  # no such runs: no such column

    def test_family_numbers(self):
        rows = {(r["family"][0], r["config"][0]): r for r in self.dom.cells["families"]
                if "family" in r}
        self.assertEqual(len(rows), 3 * 3 + 3)
        expected = {
            ("php", "peer"): ("2", "1", "1", "11.00", "2.000"),
            ("queens", "ls"): ("4", "3", "0", "5.07", "0.030"),
            ("(top level)", "mac"): ("2", "0", "1", "20.00", "\u2013"),
            ("all families", "ls"): ("12", "5", "0", "11.70", "0.050"),
        }
        for key, figures in expected.items():
            with self.subTest(family=key[0], config=key[1]):
                r = rows[key]
                self.assertEqual(tuple(r[c][0] for c in ("runs", "solved", "WRONG", "par2",
                                                         "median")), figures)

    def test_wrong_answers_in_red_with_names(self):
        self.assertEqual([i for i, _ in self.dom.findings],
                         ["inst/php/php6.xml", "inst/top.xml"])
        self.assertIn("peer answered SAT, judged wrong", self.dom.findings[0][1])
        self.assertIn("UNSAT by mac is wrong", self.dom.findings[1][1])
        cells = self.dom.rows("instances", "instance")
        self.assertEqual(cells["inst/top.xml"]["c0"][2], "bad")
        self.assertEqual(cells["inst/php/php6.xml"]["c2"][2], "bad")

    def test_plots(self):
        for i in range(3):
            self.assertIn("cactus-line-%d" % i, self.dom.ids)
        self.assertIn("cactus-limit", self.dom.ids)
        # Red crosses: mac's refuted UNSAT on top.xml against each ls seed and
        # against peer; peer's wrong solution against mac and each ls seed.
        for pair, crosses in (("0-1", 2), ("0-2", 2), ("1-2", 2)):
            with self.subTest(pair=pair):
                self.assertIn("scatter-%s" % pair, self.dom.ids)
                self.assertIn("scatter-%s-diagonal" % pair, self.dom.ids)
                self.assertEqual(self.dom.uses.get("scatter-%s-wrong" % pair), crosses)
        # 12 points mac against ls: 2 seeds for each of 6 instances.
        self.assertEqual(self.dom.uses["scatter-0-1-both"] + self.dom.uses["scatter-0-1-border"],
                         12)


class Sorting(unittest.TestCase):
    """Header clicks through chromedriver, as a user clicks."""

    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        cls.tmp = tempfile.TemporaryDirectory()
        out = os.path.join(cls.tmp.name, "small.html")
        reporttest.report(reporttest.experiment("small"), out)
        options = webdriver.ChromeOptions()
        options.binary_location = reporttest.CHROMIUM
        for flag in reporttest.CHROMIUM_FLAGS + ["--user-data-dir=" + cls.tmp.name + "/profile"]:
            options.add_argument(flag)
        cls.driver = webdriver.Chrome(service=Service(reporttest.CHROMEDRIVER), options=options)
        cls.driver.get("file://" + out)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.tmp.cleanup()

    def click(self, table, header):
        from selenium.webdriver.common.by import By
        th = [t for t in self.driver.find_elements(By.CSS_SELECTOR, "#%s thead th" % table)
              if t.text.startswith(header)][0]
        th.click()
        return th.get_attribute("aria-sort")

    def column(self, table, attribute):
        from selenium.webdriver.common.by import By
        return [r.get_attribute(attribute) for r in
                self.driver.find_elements(By.CSS_SELECTOR, "#%s tbody tr" % table)]

    def test_numbers_sort_as_numbers_both_ways(self):
        self.assertEqual(self.click("summary", "PAR-2"), "ascending")
        self.assertEqual(self.column("summary", "data-config"), ["mac", "peer", "ls"])
        self.assertEqual(self.click("summary", "PAR-2"), "descending")
        self.assertEqual(self.column("summary", "data-config"), ["ls", "peer", "mac"])
        self.assertEqual(self.click("summary", "configuration"), "ascending")
        self.assertEqual(self.column("summary", "data-config"), ["ls", "mac", "peer"])

    def test_missing_values_stay_last(self):
        from selenium.webdriver.common.by import By
        for order in ("ascending", "descending"):
            with self.subTest(order=order):
                self.assertEqual(self.click("families", "median"), order)
                cells = [c.text for c in self.driver.find_elements(
                    By.CSS_SELECTOR, "#families tbody td[data-col=median]")]
                self.assertEqual(cells[-3:], ["\u2013"] * 3)
                numbers = [float(c) for c in cells[:-3]]
                self.assertEqual(numbers, sorted(numbers, reverse=order == "descending"))


class Screenshot(unittest.TestCase):
    """The red on screen is the wrong answers': without them it goes."""

    def test_red_only_where_planted(self):
        with tempfile.TemporaryDirectory() as tmp:
            planted = os.path.join(tmp, "planted.html")
            reporttest.report(reporttest.experiment("small"), planted)
            clean_dir = reporttest.copy_experiment("small", tmp)
            path = os.path.join(clean_dir, "runs.csv")
            with open(path, newline="") as f:
                rows = list(csv.reader(f))
            reporttest.write_runs(clean_dir, rows[0], [r for r in rows[1:] if not (
                r[0] == "inst/top.xml" and r[2] == "mac" or r[12] == "wrong")])
            clean = os.path.join(tmp, "clean.html")
            reporttest.report(clean_dir, clean)
            shot = screenshot(planted, os.path.join(tmp, "planted.png"))
            self.assertEqual(shot.size, (1300, 1000))
            self.assertGreater(red_pixels(shot), 300)
            self.assertEqual(red_pixels(screenshot(clean, os.path.join(tmp, "clean.png"))), 0)
            # Kept for a person to look at when the test runs by hand.
            keep = os.environ.get("REPORT_SCREENSHOT")
            if keep:
                shot.save(keep)


if __name__ == "__main__":
    reporttest.main()
