"""Reads an experiment folder for the report: DIR/experiment.json (what was
asked) and DIR/runs.csv (one row per finished run, see lab/FORMAT.md).

The report may be made while the experiment is still going, so a last row
still being written is dropped with a warning, not taken as an error.  Rows
that cannot be read are skipped with a warning that names their line; the
warnings are shown on the page, so nothing is left out silently.
"""
import csv
import io
import json
import os
import re
from dataclasses import dataclass, field
from typing import List, Optional

COLUMNS = ("instance", "family", "config", "seed", "status", "exit", "signal", "cpu_s",
           "wall_s", "peak_mb", "count", "core_size", "check", "stats", "message", "host",
           "finished")
# Statuses that answer the question the mode asks.
ANSWERS = ("SAT", "UNSAT", "COUNT", "CORE", "DONE")
STATUSES = ANSWERS + ("UNKNOWN", "TIMEOUT", "MEMOUT", "CRASH", "ERROR")
CHECKS = ("", "ok", "wrong", "certified", "uncertified")

_DECIMAL = re.compile(r"^[0-9]+$")


class ExperimentError(Exception):
    """The folder cannot be reported on; the message says why."""


@dataclass
class Config:
    name: str
    kind: str = ""  # "vantor", "external", or "" when only the rows name it
    detail: str = ""  # vantor arguments or the external command
    randomized: bool = False


@dataclass
class Run:
    instance: str
    family: str
    config: str
    seed: Optional[int]
    status: str
    exit: str
    signal: str
    cpu: Optional[float]
    wall: Optional[float]
    peak: Optional[float]
    count: Optional[int]
    core_size: Optional[int]
    check: str
    message: str
    host: str
    line: int  # line of runs.csv where the row starts

    def label(self):
        """The configuration, with the seed when there is one."""
        return self.config if self.seed is None else "%s (seed %d)" % (self.config, self.seed)


@dataclass
class Experiment:
    path: str
    timeout: Optional[float]
    memory: Optional[float]
    seeds: Optional[int]
    configs: List[Config]
    instances: List[tuple]  # (path, family) in the order of experiment.json
    meta: dict
    runs: List[Run] = field(default_factory=list)
    warnings: List[str] = field(default_factory=list)

    def config(self, name):
        return next(c for c in self.configs if c.name == name)

    def runs_per_instance(self, name):
        """Runs one instance gets in configuration name: one per seed for a
        randomized configuration when seeds were asked, otherwise one."""
        c = self.config(name)
        return self.seeds if c.randomized and self.seeds else 1

    def expected_runs(self):
        return len(self.instances) * sum(self.runs_per_instance(c.name) for c in self.configs)


def _number(value, what, positive=False):
    if value is None:
        return None
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise ExperimentError("experiment.json: %s must be a number or null" % what)
    if positive and value <= 0:
        raise ExperimentError("experiment.json: %s must be positive" % what)
    return value


def _read_experiment_json(folder):
    path = os.path.join(folder, "experiment.json")
    try:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
    except FileNotFoundError:
        raise ExperimentError("%s: not found (is %s an experiment folder made by "
                              "'vantor-lab run'?)" % (path, folder))
    except (OSError, UnicodeDecodeError) as e:
        raise ExperimentError("%s: %s" % (path, e))
    except json.JSONDecodeError as e:
        raise ExperimentError("%s: not valid JSON (%s)" % (path, e))
    if not isinstance(data, dict):
        raise ExperimentError("%s: not a JSON object" % path)
    if data.get("format") != 1:
        raise ExperimentError("%s: format %r is not one this report reads (1)" %
                              (path, data.get("format")))
    timeout = _number(data.get("timeout_s"), "timeout_s", positive=True)
    memory = _number(data.get("memory_mb"), "memory_mb", positive=True)
    seeds = data.get("seeds")
    if seeds is not None and (isinstance(seeds, bool) or not isinstance(seeds, int) or
                              seeds < 1):
        raise ExperimentError("experiment.json: seeds must be a positive integer or null")
    configs = []
    raw_configs = data.get("configs")
    if not isinstance(raw_configs, list):
        raise ExperimentError("experiment.json: configs must be a list")
    for c in raw_configs:
        if not isinstance(c, dict) or not isinstance(c.get("name"), str) or not c["name"]:
            raise ExperimentError("experiment.json: every configuration needs a name")
        if any(x.name == c["name"] for x in configs):
            raise ExperimentError("experiment.json: configuration '%s' appears twice" %
                                  c["name"])
        kind = str(c.get("kind", ""))
        detail = c.get("command") if kind == "external" else c.get("args")
        configs.append(Config(c["name"], kind, str(detail or ""), bool(c.get("randomized"))))
    instances = []
    raw_instances = data.get("instances", [])
    if not isinstance(raw_instances, list):
        raise ExperimentError("experiment.json: instances must be a list")
    for i in raw_instances:
        if not isinstance(i, dict) or not isinstance(i.get("path"), str):
            raise ExperimentError("experiment.json: every instance needs a path")
        instances.append((i["path"], str(i.get("family") or "")))
    return Experiment(folder, timeout, memory, seeds, configs, instances, data)


def _optional(text, convert):
    return convert(text) if text != "" else None


def _run_from_row(row, line):
    """A Run from one CSV row, or a reason why the row is unusable."""
    r = dict(zip(COLUMNS, row))
    status = r["status"]
    if status not in STATUSES:
        return "unknown status '%s'" % status
    if r["check"] not in CHECKS:
        return "unknown check '%s'" % r["check"]
    if not r["instance"] or not r["config"]:
        return "no instance or configuration"
    try:
        seed = _optional(r["seed"], int)
        cpu = _optional(r["cpu_s"], float)
        wall = _optional(r["wall_s"], float)
        peak = _optional(r["peak_mb"], float)
        core = _optional(r["core_size"], int)
    except ValueError as e:
        return "unreadable number (%s)" % e
    if cpu is None and status in ANSWERS:
        return "an answer without cpu_s"
    if cpu is not None and (cpu != cpu or cpu < 0):
        return "cpu_s %s is not a time" % r["cpu_s"]
    count = None
    if status == "COUNT":
        if not _DECIMAL.match(r["count"]):
            return "COUNT without a decimal count ('%s')" % r["count"]
        count = int(r["count"])
    return Run(r["instance"], r["family"], r["config"], seed, status, r["exit"], r["signal"],
               cpu, wall, peak, count, core, r["check"], r["message"], r["host"], line)


def _read_runs(exp):
    path = os.path.join(exp.path, "runs.csv")
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        exp.warnings.append("runs.csv: not there yet: no run has finished")
        return
    except OSError as e:
        raise ExperimentError("%s: %s" % (path, e))
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as e:
        raise ExperimentError("%s: not UTF-8 (%s)" % (path, e))
    if text and not text.endswith("\n"):
        # The runner writes whole rows; bytes after the last line end are
        # a row being written while we read.
        text = text[:text.rfind("\n") + 1]
        exp.warnings.append("runs.csv: an incomplete last row was left out "
                            "(a run still being written?)")
    reader = csv.reader(io.StringIO(text, newline=""))
    try:
        header = next(reader)
    except StopIteration:
        exp.warnings.append("runs.csv: empty: no run has finished")
        return
    except csv.Error as e:
        raise ExperimentError("%s: unreadable header (%s)" % (path, e))
    if tuple(header[:len(COLUMNS)]) != COLUMNS:
        raise ExperimentError("%s: the header is not %s" % (path, ",".join(COLUMNS)))
    seen = {}
    while True:
        line = reader.line_num + 1
        try:
            row = next(reader)
        except StopIteration:
            break
        except csv.Error as e:
            exp.warnings.append("runs.csv line %d: unreadable (%s); left out" % (line, e))
            continue
        if not row:
            continue
        if len(row) < len(COLUMNS):
            exp.warnings.append("runs.csv line %d: %d fields instead of %d; left out" %
                                (line, len(row), len(COLUMNS)))
            continue
        run = _run_from_row(row, line)
        if isinstance(run, str):
            exp.warnings.append("runs.csv line %d: %s; left out" % (line, run))
            continue
        key = (run.instance, run.config, run.seed)
        if key in seen:
            exp.warnings.append("runs.csv line %d: %s on %s was already there at line %d; "
                                "the later row is used" %
                                (line, run.label(), run.instance, seen[key].line))
            exp.runs.remove(seen[key])
        seen[key] = run
        exp.runs.append(run)


def _add_undeclared(exp):
    """Configurations and instances found in rows but not in experiment.json
    (an edited or merged folder) are reported after the declared ones."""
    names = {c.name for c in exp.configs}
    paths = {p for p, _ in exp.instances}
    for run in exp.runs:
        if run.config not in names:
            names.add(run.config)
            exp.configs.append(Config(run.config, randomized=False))
            exp.warnings.append("configuration '%s' has runs but is not in experiment.json" %
                                run.config)
        if run.seed is not None:
            exp.config(run.config).randomized = True
        if run.instance not in paths:
            paths.add(run.instance)
            exp.instances.append((run.instance, run.family))
            exp.warnings.append("instance '%s' has runs but is not in experiment.json" %
                                run.instance)


def load(folder):
    """Reads the experiment in folder; raises ExperimentError when it cannot."""
    if not os.path.isdir(folder):
        raise ExperimentError("%s: no such folder" % folder)
    exp = _read_experiment_json(folder)
    _read_runs(exp)
    _add_undeclared(exp)
    return exp
