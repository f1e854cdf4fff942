"""vantor-lab report: tables and plots of an experiment folder."""
import argparse
import csv
import io
import os
import re
import shutil
import sys
import tempfile

from . import rundata, tables

DESCRIPTION = """\
Reads the experiment folder DIR written by 'vantor-lab run' (experiment.json
and runs.csv) and writes one self-contained HTML page: wrong answers and
contradictions in red, a summary per configuration and per family (solved
SAT / UNSAT, COUNT / CORE / DONE where such runs exist, unknown, timeouts,
memouts, errors, crashes, wrong answers, PAR-2, median CPU time), a cactus
plot, a log-log scatter plot for each pair of configurations, and the outcome
of every run per instance.  Headers of the tables sort them when clicked.
It can be run while the experiment is still going: the page says how many
runs are missing."""

EPILOG = """\
files written, for -o PAGE.html (default DIR/report.html):
  PAGE.html                          the page; it needs no other file
  PAGE-files/summary.csv             the summary table: one row per configuration
                                     (scope "overall") and per family and
                                     configuration (scope "family")
  PAGE-files/wrong.csv               one row per wrong run, with the reason
  PAGE-files/cactus.svg, .png        the cactus plot
  PAGE-files/scatter-A-vs-B.svg, .png  one scatter plot per pair of configurations
The folder PAGE-files is replaced as a whole on each report; a folder of that
name that an earlier report did not write stops the report untouched.

definitions:
  time      CPU seconds (user + system) of the run's process tree
  solved    SAT, UNSAT, COUNT, CORE or DONE, not wrong, within the time limit
  wrong     a solution that fails the check, an UNSAT refuted by certification,
            or a contradiction on one instance (SAT against UNSAT, different
            counts): when one side is verified the other is wrong, otherwise
            every run of the dispute is
  PAR-2     mean CPU time over runs, an unsolved run counting 2 x the limit
  seeds     each seed is a run; counts are totals over seeds, solved/seed is
            the mean per seed

exit status: 0 page written, 1 the folder cannot be read or a file cannot be
written, 2 wrong arguments."""

MARKER = ".vantor-lab-report"
# Wrong answers listed on the terminal; the page and wrong.csv have them all.
SHOWN_FINDINGS = 20


def _error(text):
    sys.stderr.write("vantor-lab report: %s\n" % text)
    return 1


def _file_names(configs):
    """A file-name-safe, distinct stem per configuration."""
    stems = []
    for c in configs:
        stem = re.sub(r"[^A-Za-z0-9._+-]", "_", c.name).strip(".") or "config"
        base, n = stem, 2
        while stem in stems:
            stem, n = "%s-%d" % (base, n), n + 1
        stems.append(stem)
    return stems


def _csv_text(header, rows):
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(header)
    w.writerows(rows)
    return out.getvalue()


def _summary_csv(exp, summary):
    header = (["scope", "family", "config", "runs", "expected_runs", "solved",
               "solved_per_seed"] + list(tables.OUTCOMES) + ["par2_s", "median_cpu_s"])

    def row(scope, family, name, c):
        return ([scope, family, name, c.runs, c.expected, c.solved,
                 "%g" % round(c.solved_per_seed, 6)] + [c.outcomes[o] for o in tables.OUTCOMES] +
                ["" if c.par2 is None else "%.3f" % c.par2,
                 "" if c.median is None else "%.3f" % c.median])

    rows = [row("overall", "", c.name, summary.overall[c.name]) for c in exp.configs]
    rows += [row("family", f, c.name, summary.by_family[(f, c.name)])
             for f in summary.families for c in exp.configs]
    return _csv_text(header, rows)


def _wrong_csv(summary):
    rows = []
    for f in summary.findings:
        for r in f.runs:
            rows.append([f.instance, f.kind, r.config, "" if r.seed is None else r.seed,
                         r.status, r.check, f.text])
    return _csv_text(["instance", "kind", "config", "seed", "status", "check", "reason"], rows)


def _text_summary(exp, summary):
    """The summary per configuration as plain text for the terminal."""
    outcomes = tables.used_outcomes(summary)
    head = ["config", "runs", "solved", "solved/seed"] + outcomes + ["PAR-2", "median"]
    rows = [head]
    for c in exp.configs:
        cell = summary.overall[c.name]
        rows.append([c.name, str(cell.runs), str(cell.solved), "%g" % round(
            cell.solved_per_seed, 2)] + [str(cell.outcomes[o]) for o in outcomes] + [
            "-" if cell.par2 is None else "%.2f" % cell.par2,
            "-" if cell.median is None else "%.3f" % cell.median])
    widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
    lines = ["  ".join(v.ljust(w) if i == 0 else v.rjust(w)
                       for i, (v, w) in enumerate(zip(r, widths))) for r in rows]
    return "\n".join(lines) + "\n"


def _check_replaceable(folder):
    if os.path.lexists(folder) and not os.path.isfile(os.path.join(folder, MARKER)):
        raise OSError("%s exists and was not written by vantor-lab report; "
                      "remove it or choose another -o" % folder)


def _write_files(folder, files):
    """Writes files (name -> str or bytes) as folder, replacing a folder an
    earlier report wrote; a folder that is not one is left alone."""
    _check_replaceable(folder)
    parent = os.path.dirname(os.path.abspath(folder))
    tmp = tempfile.mkdtemp(prefix=".report-", dir=parent)
    try:
        for name, data in files.items():
            mode = "wb" if isinstance(data, bytes) else "w"
            with open(os.path.join(tmp, name), mode, **({} if mode == "wb" else {
                    "encoding": "utf-8", "newline": ""})) as f:
                f.write(data)
        with open(os.path.join(tmp, MARKER), "w") as f:
            f.write("written by vantor-lab report; replaced as a whole by the next report\n")
        os.chmod(tmp, 0o755)
        if os.path.lexists(folder):
            old = tempfile.mkdtemp(prefix=".report-old-", dir=parent)
            os.rename(folder, os.path.join(old, "files"))
            os.rename(tmp, folder)
            shutil.rmtree(old)
        else:
            os.rename(tmp, folder)
    except BaseException:
        shutil.rmtree(tmp, ignore_errors=True)
        raise


def _write_page(path, text):
    tmp = path + ".tmp-%d" % os.getpid()
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(prog="vantor-lab report", description=DESCRIPTION,
                                     epilog=EPILOG,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("dir", metavar="DIR", help="the experiment folder")
    parser.add_argument("-o", "--output", metavar="PAGE.html",
                        help="where to write the page (default DIR/report.html)")
    args = parser.parse_args(argv)
    try:
        exp = rundata.load(args.dir)
    except rundata.ExperimentError as e:
        return _error(str(e))
    try:
        from . import page, plots
    except ImportError as e:
        return _error("cannot draw plots: %s; install Debian's python3-matplotlib and run "
                      "vantor-lab with /usr/bin/python3" % e)
    missing = exp.expected_runs() - len(exp.runs)
    if missing > 0:
        exp.warnings.insert(0, "%d of %d runs have not finished (the experiment is still "
                               "going or was stopped): the tables cover finished runs only" %
                            (missing, exp.expected_runs()))
    summary = tables.summarize(exp)

    out = args.output or os.path.join(args.dir, "report.html")
    stem = out[:-5] if out.endswith(".html") else out
    folder = stem + "-files"
    rel = os.path.basename(folder)
    try:
        _check_replaceable(folder)
    except OSError as e:
        return _error(str(e))
    files = {"summary.csv": _summary_csv(exp, summary), "wrong.csv": _wrong_csv(summary)}
    figures = []
    if exp.runs:
        svg, png = plots.cactus(exp, summary)
        files["cactus.svg"], files["cactus.png"] = svg, png
        figures.append(("cactus", "Instances solved against CPU time (log scale), one line "
                        "per configuration", svg))
        stems = _file_names(exp.configs)
        for i in range(len(exp.configs)):
            for j in range(i + 1, len(exp.configs)):
                svg, png = plots.scatter(exp, summary, i, j)
                name = "scatter-%s-vs-%s" % (stems[i], stems[j])
                files[name + ".svg"], files[name + ".png"] = svg, png
                figures.append(("scatter-%d-%d" % (i, j), "CPU time of %s against %s" %
                                (exp.configs[i].name, exp.configs[j].name), svg))
    listed = [rel + "/" + n for n in sorted(files)]
    text = page.render(exp, summary, figures, listed)
    try:
        os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
        _write_files(folder, files)
        _write_page(out, text)
    except OSError as e:
        return _error("cannot write the report: %s" % e)

    for w in exp.warnings:
        sys.stderr.write("vantor-lab report: warning: %s\n" % w)
    sys.stdout.write(_text_summary(exp, summary))
    red = ("\033[31m", "\033[0m") if sys.stdout.isatty() else ("", "")
    for f in summary.findings[:SHOWN_FINDINGS]:
        sys.stdout.write("%sWRONG %s (%s): %s%s\n" % (red[0], f.instance, f.kind, f.text,
                                                        red[1]))
    if len(summary.findings) > SHOWN_FINDINGS:
        sys.stdout.write("%s... and %d more instances with wrong answers: see the page or "
                         "wrong.csv%s\n" % (red[0], len(summary.findings) - SHOWN_FINDINGS,
                                             red[1]))
    sys.stdout.write("report: %s (plots and CSV in %s)\n" % (out, folder))
    return 0
