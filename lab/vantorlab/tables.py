"""What the report says about an experiment, computed from its rows: wrong
answers, the outcome of each run, and the summary per configuration and
family.  Nothing here draws or writes; plots and page read these results.

Every run falls in exactly one outcome, so the columns of a summary row add
up to its runs:
  SAT, UNSAT, COUNT, CORE, DONE  solved: an answer within the time limit;
  WRONG    the answer is wrong (check "wrong") or contradicted (below);
  TIMEOUT  the runner stopped it at the limit, or it answered after the limit;
  UNKNOWN, MEMOUT, ERROR, CRASH  as the runner recorded it.

Contradictions on one instance: SAT against UNSAT (a positive count counts
as SAT, a count of 0 as UNSAT), or COUNT runs with different counts.  When
one side is verified (a SAT whose solution was checked "ok", an UNSAT
"certified") and the other is not, the unverified side is wrong; otherwise
every run of the dispute is wrong, since the report cannot tell which one is
right and gives credit to none of them.
"""
import statistics
from collections import OrderedDict
from dataclasses import dataclass, field
from typing import List, Optional

SOLVED = ("SAT", "UNSAT", "COUNT", "CORE", "DONE")
OUTCOMES = SOLVED + ("WRONG", "UNKNOWN", "TIMEOUT", "MEMOUT", "ERROR", "CRASH")


@dataclass
class Finding:
    """One wrong answer or contradiction, for the red list of the page."""
    instance: str
    kind: str  # "wrong solution", "refuted UNSAT", "SAT against UNSAT", "different counts"
    text: str
    runs: list  # the runs judged wrong


@dataclass
class Cell:
    """Summary of the runs of one configuration (on one family, or all)."""
    runs: int = 0
    expected: int = 0
    outcomes: dict = field(default_factory=lambda: {o: 0 for o in OUTCOMES})
    solved: int = 0
    solved_per_seed: float = 0.0
    par2: Optional[float] = None
    median: Optional[float] = None


def _names(runs):
    return ", ".join(r.label() for r in runs)


def find_wrong(exp):
    """The findings, in instance order, and the set of ids of wrong runs."""
    by_instance = OrderedDict((path, []) for path, _ in exp.instances)
    for r in exp.runs:
        by_instance.setdefault(r.instance, []).append(r)
    findings = []
    for instance, runs in by_instance.items():
        for r in runs:
            if r.check == "wrong":
                kind = "refuted UNSAT" if r.status == "UNSAT" else "wrong solution"
                why = (": " + r.message) if r.message else ""
                findings.append(Finding(instance, kind, "%s answered %s, judged wrong%s" %
                                        (r.label(), r.status, why), [r]))
        # A count says SAT when it is positive and UNSAT when it is 0.
        sats = [r for r in runs if r.check != "wrong" and (
            r.status == "SAT" or (r.status == "COUNT" and r.count > 0))]
        unsats = [r for r in runs if r.check != "wrong" and (
            r.status == "UNSAT" or (r.status == "COUNT" and r.count == 0))]
        if sats and unsats:
            sure_sat = [r for r in sats if r.check == "ok"]
            sure_unsat = [r for r in unsats if r.check == "certified"]
            if sure_sat and not sure_unsat:
                findings.append(Finding(
                    instance, "SAT against UNSAT",
                    "UNSAT by %s is wrong: %s found a solution that satisfies every "
                    "constraint" % (_names(unsats), _names(sure_sat)), unsats))
            elif sure_unsat and not sure_sat:
                findings.append(Finding(
                    instance, "SAT against UNSAT",
                    "SAT by %s is wrong: UNSAT by %s was certified" %
                    (_names(sats), _names(sure_unsat)), sats))
            else:
                why = ("both sides verified: a checker is at fault" if sure_sat else
                       "neither side verified")
                findings.append(Finding(
                    instance, "SAT against UNSAT",
                    "SAT by %s against UNSAT by %s; %s" % (_names(sats), _names(unsats), why),
                    sats + unsats))
        counts = OrderedDict()
        for r in runs:
            if r.status == "COUNT" and r.check != "wrong":
                counts.setdefault(r.count, []).append(r)
        if len(counts) > 1:
            findings.append(Finding(
                instance, "different counts",
                "; ".join("%d by %s" % (n, _names(rs)) for n, rs in counts.items()),
                [r for rs in counts.values() for r in rs]))
    wrong = {id(r) for f in findings for r in f.runs}
    return findings, wrong


def outcome(run, timeout, wrong):
    """The outcome of one run (see the module's description)."""
    if id(run) in wrong:
        return "WRONG"
    if run.status in SOLVED:
        return "TIMEOUT" if timeout is not None and run.cpu > timeout else run.status
    return run.status


def _family_order(exp):
    """Families of the instances, and of the rows (a row is never left out
    of the tables, even if its family differs from experiment.json's)."""
    return sorted({f for _, f in exp.instances} | {r.family for r in exp.runs})


@dataclass
class Summary:
    findings: List[Finding]
    wrong: set
    families: List[str]
    overall: dict  # config name -> Cell
    by_family: dict  # (family, config name) -> Cell
    outcome_of: dict  # id(run) -> outcome


def summarize(exp):
    findings, wrong = find_wrong(exp)
    outcome_of = {id(r): outcome(r, exp.timeout, wrong) for r in exp.runs}
    families = _family_order(exp)
    per_family = {}
    for _, family in exp.instances:
        per_family[family] = per_family.get(family, 0) + 1

    def cell(runs, instances, config):
        k = exp.runs_per_instance(config)
        c = Cell(runs=len(runs), expected=instances * k)
        times = []
        for r in runs:
            o = outcome_of[id(r)]
            c.outcomes[o] += 1
            if o in SOLVED:
                times.append(r.cpu)
        c.solved = len(times)
        c.solved_per_seed = c.solved / k
        if times:
            c.median = statistics.median(times)
        if exp.timeout is not None and runs:
            c.par2 = (sum(times) + 2 * exp.timeout * (len(runs) - len(times))) / len(runs)
        return c

    overall = OrderedDict()
    by_family = OrderedDict()
    for conf in exp.configs:
        mine = [r for r in exp.runs if r.config == conf.name]
        overall[conf.name] = cell(mine, len(exp.instances), conf.name)
        for family in families:
            runs = [r for r in mine if r.family == family]
            by_family[(family, conf.name)] = cell(runs, per_family.get(family, 0), conf.name)
    return Summary(findings, wrong, families, overall, by_family, outcome_of)


def used_outcomes(summary):
    """Outcome columns worth showing: the usual ones always, COUNT, CORE and
    DONE only when some run has them."""
    shown = []
    for o in OUTCOMES:
        if o in ("COUNT", "CORE", "DONE") and not any(
                c.outcomes[o] for c in summary.overall.values()):
            continue
        shown.append(o)
    return shown


def family_label(family):
    return family if family else "(top level)"
