"""Shared helpers for the tests of vantor-lab report: the program, the
hand-made experiment folders beside this file, and a headless Chromium."""
import csv
import glob
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
LAB = os.environ.get("LAB", os.path.join(HERE, "../../lab/vantor-lab"))
CHROMIUM = os.environ.get("CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("CHROMEDRIVER", "/usr/bin/chromedriver")
# Flags that keep Chromium off the network and out of the user's profile.
CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                  "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", "--hide-scrollbars"]

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(LAB))))


def experiment(name):
    """Path of a hand-made experiment folder (tests/lab/experiments/NAME)."""
    return os.path.join(HERE, "experiments", name)


def copy_experiment(name, into):
    """A writable copy of experiment NAME under folder into."""
    dst = os.path.join(into, name)
    shutil.copytree(experiment(name), dst)
    return dst


def run_lab(args, timeout=300):
    p = subprocess.run([LAB] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=timeout)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def report(folder, out):
    """Runs the report; fails the test unless it exits 0.  Returns stdout."""
    code, out_text, err = run_lab(["report", folder, "-o", out])
    if code != 0:
        raise AssertionError("report exited %d: %s" % (code, err))
    return out_text


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def write_runs(folder, header, rows, ending="\r\n"):
    with open(os.path.join(folder, "runs.csv"), "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator=ending)
        w.writerow(header)
        w.writerows(rows)


def edit_json(folder, **changes):
    path = os.path.join(folder, "experiment.json")
    with open(path) as f:
        data = json.load(f)
    data.update(changes)
    with open(path, "w") as f:
        json.dump(data, f)


def chromium(url, *extra, timeout=180):
    """Runs headless Chromium on url with a fresh profile; returns stdout."""
    if not os.access(CHROMIUM, os.X_OK):
        raise AssertionError("%s is missing: scripts/deps.sh installs Debian's chromium" %
                             CHROMIUM)
    with tempfile.TemporaryDirectory() as profile:
        p = subprocess.run([CHROMIUM] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile] +
                           list(extra) + [url], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=timeout)
    if p.returncode != 0:
        raise AssertionError("chromium exited %d: %s" % (p.returncode, p.stderr.decode()[-2000:]))
    return p.stdout.decode("utf-8")


def files_in(folder):
    return sorted(os.path.basename(p) for p in glob.glob(os.path.join(folder, "*")))


class Page(html.parser.HTMLParser):
    """What a report page (as written, or as a browser dumps its DOM) holds:
    tags it pulls in from elsewhere, the cells of each table by data-col,
    the red findings, element ids, and the <use> elements (plot markers)
    under each element id."""

    def __init__(self, text):
        super().__init__()
        self.tags = {}
        self.external = []
        self.cells = {}  # table id -> list of rows -> {data-col: (text, data-sort, class)}
        self.findings = []  # (data-instance, text) of each red finding
        self.ids = set()
        self.uses = {}  # element id -> <use> elements inside it
        self.titles = []  # (table id, title) of every table header
        self._open = []  # (tag, id) of the open elements
        self._table = None
        self._cell = None
        self._finding = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags[tag] = self.tags.get(tag, 0) + 1
        for name in ("src", "href"):
            if re.match(r"[a-z]+:", a.get(name) or ""):
                self.external.append((tag, a[name]))
        if tag == "link":
            self.external.append((tag, a.get("href")))
        if a.get("id"):
            self.ids.add(a["id"])
        if tag == "use":
            for _, i in self._open:
                if i:
                    self.uses[i] = self.uses.get(i, 0) + 1
        if tag == "th":
            self.titles.append((self._table, a.get("title", "")))
        if tag == "table":
            self._table = a.get("id")
            self.cells[self._table] = []
        elif tag == "tr" and self._table:
            self.cells[self._table].append({})
        elif tag == "td" and self._table and "data-col" in a:
            self._cell = [a["data-col"], "", a.get("data-sort"), a.get("class", "")]
        elif tag == "li" and "finding" in a.get("class", ""):
            self._finding = [a.get("data-instance"), ""]
        if tag not in ("meta", "br", "img", "input", "link"):
            self._open.append((tag, a.get("id")))

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        self.handle_endtag(tag)

    def handle_data(self, data):
        if self._cell is not None:
            self._cell[1] += data
        if self._finding is not None:
            self._finding[1] += data

    def handle_endtag(self, tag):
        while self._open:
            if self._open.pop()[0] == tag:
                break
        if tag == "td" and self._cell is not None:
            col, text, sort, cls = self._cell
            self.cells[self._table][-1][col] = (text, sort, cls)
            self._cell = None
        elif tag == "li" and self._finding is not None:
            self.findings.append(tuple(self._finding))
            self._finding = None
        elif tag == "table":
            self._table = None

    def rows(self, table, key):
        """The rows of a table as {key cell text: row}."""
        return {r[key][0]: r for r in self.cells[table] if key in r}


def main():
    unittest.main(verbosity=2)
