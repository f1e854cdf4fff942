"""The report as one self-contained HTML page: inline CSS, inline SVG plots,
and a few lines of JavaScript that sort a table when a header is clicked.

Every text that comes from the experiment (names, paths, messages) is
escaped.  Table cells carry data-col (the column's key) and data-sort (the
raw value), which the sorting script and the tests read.
"""
import html
import os
import statistics
import urllib.parse

from .tables import SOLVED, family_label, used_outcomes

_CSS = """
body { font-family: system-ui, sans-serif; margin: 1.5em auto; max-width: 1400px;
       padding: 0 1em; color: #1b1b1b; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.8em; }
table { border-collapse: collapse; margin: .5em 0; font-size: .88em; }
th, td { border: 1px solid #ccc; padding: .25em .5em; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
th { background: #eef1f5; white-space: nowrap; }
table.sortable th { cursor: pointer; }
th[aria-sort=ascending]::after { content: " \\25B2"; }
th[aria-sort=descending]::after { content: " \\25BC"; }
tr.overall td { font-weight: 600; }
.wrong { color: #c00000; }
td.bad { background: #ffe3e3; color: #c00000; font-weight: 700; }
section.verdict { border: 2px solid; padding: .5em 1em; border-radius: 4px; }
section.verdict h2 { margin-top: .3em; }
td[data-col=family], td[data-col=config] { white-space: nowrap; }
section.verdict.wrong { border-color: #c00000; background: #fff0f0; }
section.verdict.clean { border-color: #2e7d32; background: #f0fff0; color: #1b5e20; }
section.warnings { border: 1px solid #d08000; background: #fff8e6; padding: .3em 1em; }
td.solved { background: #eaf6ea; } td.failed { color: #666; }
div.wide { overflow-x: auto; }
figure { display: inline-block; margin: .5em; vertical-align: top; }
figure svg { max-width: 100%; height: auto; }
.meta td:first-child { font-weight: 600; }
code { font-size: .92em; }
"""

_JS = """
(function () {
  function key(td) {
    var v = td.getAttribute('data-sort');
    if (v === null) v = td.textContent.trim();
    if (v === '') return null;
    var n = Number(v);
    return isNaN(n) ? v.toLowerCase() : n;
  }
  function compare(a, b) {
    if (typeof a === typeof b) return a < b ? -1 : a > b ? 1 : 0;
    return typeof a === 'number' ? -1 : 1;
  }
  function sortBy(table, col, th) {
    var asc = th.getAttribute('aria-sort') !== 'ascending';
    table.querySelectorAll('thead th').forEach(function (x) { x.removeAttribute('aria-sort'); });
    th.setAttribute('aria-sort', asc ? 'ascending' : 'descending');
    var body = table.tBodies[0];
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (r1, r2) {
      var a = key(r1.cells[col]), b = key(r2.cells[col]);
      if (a === null || b === null) return (a === null) - (b === null);
      var c = compare(a, b);
      return asc ? c : -c;
    });
    rows.forEach(function (r) { body.appendChild(r); });
  }
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.querySelectorAll('thead th').forEach(function (th, col) {
      th.title = (th.title ? th.title + ' ' : '') + '(click to sort)';
      th.addEventListener('click', function () { sortBy(table, col, th); });
    });
  });
})();
"""

_COLUMN_HELP = {
    "SAT": "satisfiable answers within the time limit",
    "UNSAT": "unsatisfiable answers within the time limit",
    "COUNT": "model counts within the time limit",
    "CORE": "cores or coMSS within the time limit",
    "DONE": "runs that ended normally without a status line, within the time limit",
    "WRONG": "wrong answers: a solution that fails the check, a refuted UNSAT, or a "
             "contradiction with another run",
    "UNKNOWN": "runs that ended with s UNKNOWN before the limit",
    "TIMEOUT": "runs stopped at the time limit or answering after it",
    "MEMOUT": "runs stopped at the memory limit",
    "ERROR": "runs that ended with an error message",
    "CRASH": "runs killed by a signal other than the limits",
}


def _e(text):
    return html.escape(str(text), quote=True)


def _num(value, digits):
    return "\u2013" if value is None else "%.*f" % (digits, value)


def _td(col, text, sort=None, cls="num"):
    sort_attr = "" if sort is None else ' data-sort="%s"' % _e(sort)
    cls_attr = ' class="%s"' % cls if cls else ""
    return '<td data-col="%s"%s%s>%s</td>' % (col, sort_attr, cls_attr, _e(text))


def _summary_cells(exp, cell, outcomes):
    out = []
    runs = str(cell.runs) if cell.runs == cell.expected else "%d / %d" % (cell.runs,
                                                                          cell.expected)
    out.append(_td("runs", runs, cell.runs))
    out.append(_td("solved", cell.solved, cell.solved))
    out.append(_td("solved_per_seed", "%g" % round(cell.solved_per_seed, 2),
                   cell.solved_per_seed))
    for o in outcomes:
        n = cell.outcomes[o]
        out.append(_td(o, n, n, "num bad" if o == "WRONG" and n else "num"))
    out.append(_td("par2", _num(cell.par2, 2), "" if cell.par2 is None else cell.par2))
    out.append(_td("median", _num(cell.median, 3), "" if cell.median is None else cell.median))
    return out


def _summary_header(outcomes, first):
    cols = list(first) + [
        ("runs", "runs finished (of those expected when some are missing)"),
        ("solved", "solved runs, totals over seeds"),
        ("solved/seed", "solved runs per seed: the mean over seeds for a configuration "
                        "with seeds, the solved count otherwise"),
    ] + [(o, _COLUMN_HELP[o]) for o in outcomes] + [
        ("PAR-2 (s)", "mean CPU time over runs, an unsolved run counting twice the limit"),
        ("median CPU (s)", "median CPU time of the solved runs"),
    ]
    return "<thead><tr>%s</tr></thead>" % "".join(
        '<th title="%s">%s</th>' % (_e(t), _e(n)) for n, t in cols)


def _verdict(exp, summary):
    checked = sum(1 for r in exp.runs if r.check == "ok")
    certified = sum(1 for r in exp.runs if r.check == "certified")
    if not summary.findings:
        return ('<section class="verdict clean" id="verdict"><p>No wrong answers and no '
                'contradictions among %d runs (%d solutions checked, %d UNSAT answers '
                'certified).</p></section>' % (len(exp.runs), checked, certified))
    items = []
    for f in summary.findings:
        items.append('<li class="wrong finding" data-instance="%s" data-kind="%s"><b>%s</b> '
                     '(%s): %s</li>' % (_e(f.instance), _e(f.kind), _e(f.instance),
                                        _e(f.kind), _e(f.text)))
    n = len(summary.wrong)
    return ('<section class="verdict wrong" id="verdict"><h2 class="wrong">%d wrong '
            'answer%s</h2><ul>%s</ul></section>' % (n, "" if n == 1 else "s", "".join(items)))


def _meta(exp):
    def limit(v, unit):
        return "none" if v is None else "%g %s" % (v, unit)

    rows = [
        ("experiment", os.path.abspath(exp.path)),
        ("created", exp.meta.get("created", "")),
        ("host", exp.meta.get("host", "")),
        ("time limit", limit(exp.timeout, "s")),
        ("memory limit", limit(exp.memory, "MB")),
        ("seeds", exp.seeds if exp.seeds else "none"),
        ("instances", "%d in %d families" % (len(exp.instances), len({
            f for _, f in exp.instances}))),
        ("runs finished", "%d of %d" % (len(exp.runs), exp.expected_runs())),
    ]
    body = "".join("<tr><td>%s</td><td>%s</td></tr>" % (_e(k), _e(v)) for k, v in rows)
    return '<table class="meta" id="meta">%s</table>' % body


def _configs(exp):
    rows = []
    for c in exp.configs:
        k = exp.runs_per_instance(c.name)
        what = {"vantor": "vantor " + c.detail, "external": c.detail}.get(c.kind, "(not in "
                                                                          "experiment.json)")
        rows.append("<tr><td>%s</td><td><code>%s</code></td><td>%s</td></tr>" %
                    (_e(c.name), _e(what), _e("%d seeds" % k if k > 1 else
                                              ("yes" if c.randomized else "no"))))
    return ('<table id="configs"><thead><tr><th>configuration</th><th>command</th>'
            '<th>randomized</th></tr></thead><tbody>%s</tbody></table>' % "".join(rows))


def _instance_cell(exp, summary, col, runs, k):
    if not runs:
        return _td(col, "not run", "", "failed")
    outs = [summary.outcome_of[id(r)] for r in runs]
    wrong = "WRONG" in outs
    solved = [r for r, o in zip(runs, outs) if o in SOLVED]
    penalty = 2 * exp.timeout if exp.timeout is not None else float("inf")
    if k == 1 and len(runs) == 1:
        r, o = runs[0], outs[0]
        text = o if r.cpu is None else "%s %.3f" % (o, r.cpu)
        if r.status == "CRASH" and r.signal:
            text += " (%s)" % r.signal
        elif r.status == "COUNT":
            text += " (%d solutions)" % r.count
        elif r.status == "CORE" and r.core_size is not None:
            text += " (%d constraints)" % r.core_size
        sort = r.cpu if solved else penalty
        title = r.message
    else:
        times = [r.cpu for r in solved]
        text = "%d/%d solved" % (len(solved), k)
        if times:
            text += ", median %.3f" % statistics.median(times)
        sort = sum(times) + penalty * (k - len(solved))
        title = "; ".join("%s: %s" % (r.label(), o) for r, o in zip(runs, outs))
    cls = "bad" if wrong else ("solved" if solved else "failed")
    if wrong and "WRONG" not in text:
        text += " WRONG"
    cell = _td(col, text, sort if sort != float("inf") else "", cls)
    return cell.replace("<td ", '<td title="%s" ' % _e(title), 1) if title else cell


def _instances_table(exp, summary):
    by_key = {}
    for r in exp.runs:
        by_key.setdefault((r.instance, r.config), []).append(r)
    head = "".join("<th>%s</th>" % _e(c.name) for c in exp.configs)
    rows = []
    for path, family in exp.instances:
        cells = [_td("instance", path, cls=""), _td("family", family_label(family), cls="")]
        for i, c in enumerate(exp.configs):
            runs = sorted(by_key.get((path, c.name), []),
                          key=lambda r: -1 if r.seed is None else r.seed)
            cells.append(_instance_cell(exp, summary, "c%d" % i, runs,
                                        exp.runs_per_instance(c.name)))
        rows.append("<tr>%s</tr>" % "".join(cells))
    return ('<table class="sortable" id="instances"><thead><tr><th>instance</th><th>family'
            '</th>%s</tr></thead><tbody>%s</tbody></table>' % (head, "".join(rows)))


def render(exp, summary, plots, files):
    """The page; plots is a list of (figure id, caption, svg text), files the
    names of the files written beside it (relative to the page)."""
    outcomes = used_outcomes(summary)
    name = os.path.basename(os.path.normpath(os.path.abspath(exp.path)))
    parts = ['<!DOCTYPE html>\n<html lang="en"><head><meta charset="utf-8">',
             '<meta name="viewport" content="width=device-width, initial-scale=1">',
             "<title>Experiment %s</title><style>%s</style></head><body>" % (_e(name), _CSS),
             "<h1>Experiment %s</h1>" % _e(name), _meta(exp)]
    if exp.warnings:
        parts.append('<section class="warnings" id="warnings"><ul>%s</ul></section>' %
                     "".join("<li>%s</li>" % _e(w) for w in exp.warnings))
    parts.append(_verdict(exp, summary))
    parts.append("<p>Times are CPU seconds (user + system of the run's whole process tree). "
                 "Solved: SAT, UNSAT, COUNT, CORE or DONE, not wrong, within the time limit. "
                 "PAR-2: the mean CPU time over runs, an unsolved run counting twice the "
                 "time limit. For a configuration with seeds each seed is a run: columns "
                 "give totals over seeds, <i>solved/seed</i> the mean per seed, PAR-2 the "
                 "mean over all its runs.%s</p>" % (
                     " This experiment has no time limit: PAR-2 is not defined and "
                     "shows as \u2013." if exp.timeout is None else ""))
    parts.append("<h2>Summary by configuration</h2>"
                 '<div class="wide"><table class="sortable" id="summary">')
    parts.append(_summary_header(outcomes, [("configuration", "")]) + "<tbody>")
    for conf in exp.configs:
        cell = summary.overall[conf.name]
        parts.append('<tr class="overall" data-config="%s">%s%s</tr>' % (
            _e(conf.name), _td("config", conf.name, cls="wrong" if cell.outcomes["WRONG"] else ""),
            "".join(_summary_cells(exp, cell, outcomes))))
    parts.append("</tbody></table></div>")
    parts.append('<h2>By family</h2><div class="wide"><table class="sortable" id="families">')
    parts.append(_summary_header(outcomes, [("family", ""), ("configuration", "")]) +
                 "<tbody>")
    for family in summary.families:
        for conf in exp.configs:
            cell = summary.by_family[(family, conf.name)]
            parts.append('<tr data-family="%s" data-config="%s">%s%s%s</tr>' % (
                _e(family), _e(conf.name), _td("family", family_label(family), cls=""),
                _td("config", conf.name, cls=""),
                "".join(_summary_cells(exp, cell, outcomes))))
    for conf in exp.configs:
        cell = summary.overall[conf.name]
        parts.append('<tr class="overall" data-family="*" data-config="%s">%s%s%s</tr>' % (
            _e(conf.name), _td("family", "all families", cls=""),
            _td("config", conf.name, cls=""), "".join(_summary_cells(exp, cell, outcomes))))
    parts.append("</tbody></table></div>")
    parts.append("<h2>Plots</h2>")
    if not plots:
        parts.append("<p>No plots: no run has finished.</p>")
    for fig_id, caption, svg in plots:
        parts.append('<figure id="%s">%s<figcaption>%s</figcaption></figure>' %
                     (_e(fig_id), svg, _e(caption)))
    parts.append("<h2>Per instance</h2><details open><summary>%d instances: outcome and CPU "
                 "time of each configuration (the median over solved seeds for a "
                 "configuration with seeds)</summary><div class=\"wide\">%s</div></details>" %
                 (len(exp.instances), _instances_table(exp, summary)))
    parts.append("<h2>Configurations</h2>" + _configs(exp))
    parts.append("<h2>Files</h2><ul id=\"files\">%s</ul>" % "".join(
        '<li><a href="%s">%s</a></li>' % (_e(urllib.parse.quote(f)), _e(f)) for f in files))
    parts.append("<script>%s</script></body></html>\n" % _JS)
    return "".join(parts)

