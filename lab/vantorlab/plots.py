"""Cactus and scatter plots of an experiment, drawn with matplotlib and
returned as SVG text and PNG bytes.

Times are CPU seconds on log axes.  Times below FLOOR (a run that took no
measurable time) are drawn at FLOOR, since a log axis has no zero.  Output is
deterministic: the SVG ids come from a fixed salt per figure and no date is
written, so the same folder gives the same files.
"""
import io
import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

from .tables import SOLVED  # noqa: E402

FLOOR = 0.001
_STYLES = ("-", "--", "-.", ":")
_MARKERS = ("o", "s", "^", "D", "v", "P", "X", "*")


def _text(name):
    """A name as plain text: matplotlib would read $...$ as mathematics
    (and fail on what is not)."""
    return name.replace("$", r"\$")


def _clamp(t):
    return max(t, FLOOR)


def _render(fig, salt):
    """The figure as (svg text, png bytes)."""
    with matplotlib.rc_context({"svg.hashsalt": salt, "svg.fonttype": "none"}):
        svg = io.StringIO()
        fig.savefig(svg, format="svg", metadata={"Date": None})
    png = io.BytesIO()
    fig.savefig(png, format="png", dpi=110)
    plt.close(fig)
    text = svg.getvalue()
    return text[text.index("<svg"):], png.getvalue()


def cactus(exp, summary):
    """Instances solved against CPU time, one line per configuration.  A
    configuration with seeds counts each solved run as 1/K instance, so its
    line is the mean over its seeds."""
    # Fixed margins: tight_layout would double the drawing time.
    fig, ax = plt.subplots(figsize=(7.5, 5))
    fig.subplots_adjust(left=0.09, right=0.97, top=0.97, bottom=0.24)
    top = 0
    for i, conf in enumerate(exp.configs):
        k = exp.runs_per_instance(conf.name)
        times = sorted(_clamp(r.cpu) for r in exp.runs
                       if r.config == conf.name and summary.outcome_of[id(r)] in SOLVED)
        xs = [FLOOR] + times
        ys = [j / k for j in range(len(times) + 1)]
        top = max(top, ys[-1])
        label = _text(conf.name) + (" (mean of %d seeds)" % k if k > 1 else "")
        line, = ax.step(xs, ys, where="post", label=label, linestyle=_STYLES[i // 10 % 4],
                        marker=_MARKERS[i % len(_MARKERS)], markevery=max(1, len(xs) // 12),
                        markersize=4, linewidth=1.6)
        line.set_gid("cactus-line-%d" % i)
    if exp.timeout is not None:
        ax.axvline(exp.timeout, color="0.4", linestyle="--", linewidth=1).set_gid("cactus-limit")
        ax.text(exp.timeout, 0, " time limit", rotation=90, va="bottom", ha="right",
                color="0.3", fontsize=8)
    ax.set_xscale("log")
    right = exp.timeout * 1.3 if exp.timeout is not None else None
    ax.set_xlim(left=FLOOR * 0.8, right=right)
    ax.set_ylim(0, max(len(exp.instances), top, 1) * 1.04)
    ax.set_xlabel("CPU time (s), log scale")
    ax.set_ylabel("instances solved")
    ax.grid(True, which="major", color="0.88")
    if exp.configs:
        ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.16), ncol=min(4, len(exp.configs)),
                  fontsize=8, frameon=False)
    return _render(fig, "cactus")


def _pairs_of_runs(exp, a, b):
    """(instance, run of a, run of b) for every comparable pair: seed i with
    seed i when both configurations have seeds, otherwise each run of one
    against the single run of the other."""
    runs = {}
    for r in exp.runs:
        if r.config in (a, b):
            runs.setdefault((r.instance, r.config), []).append(r)
    out = []
    for path, _ in exp.instances:
        ra = runs.get((path, a), [])
        rb = runs.get((path, b), [])
        if not ra or not rb:
            continue
        if len(ra) > 1 and len(rb) > 1:
            by_seed = {r.seed: r for r in rb}
            out += [(path, x, by_seed[x.seed]) for x in ra if x.seed in by_seed]
        else:
            out += [(path, x, y) for x in ra for y in rb]
    return out


def scatter(exp, summary, ia, ib):
    """Log-log CPU times of configuration ia (x) against ib (y), one point
    per instance (and seed).  Runs not solved sit on the border: at twice the
    limit (their PAR-2 time), or at twice the longest time drawn when there
    is no limit.  Wrong answers are marked with a red cross at the time they
    answered."""
    a, b = exp.configs[ia].name, exp.configs[ib].name
    pairs = _pairs_of_runs(exp, a, b)

    def answered(r):
        o = summary.outcome_of[id(r)]
        return o in SOLVED or (o == "WRONG" and r.cpu is not None and
                               (exp.timeout is None or r.cpu <= exp.timeout))

    times = [_clamp(r.cpu) for _, x, y in pairs for r in (x, y) if answered(r)]
    if exp.timeout is not None:
        border = 2 * exp.timeout
    else:
        border = 2 * max(times) if times else 1.0
    low = 10 ** math.floor(math.log10(min(times + [border / 10]) / 1.5))
    high = border * 1.6

    groups = {"both": ([], []), "border": ([], []), "wrong": ([], [])}
    for _, x, y in pairs:
        px = _clamp(x.cpu) if answered(x) else border
        py = _clamp(y.cpu) if answered(y) else border
        key = "both" if answered(x) and answered(y) else "border"
        groups[key][0].append(px)
        groups[key][1].append(py)
        if id(x) in summary.wrong or id(y) in summary.wrong:
            groups["wrong"][0].append(px)
            groups["wrong"][1].append(py)

    fig, ax = plt.subplots(figsize=(4.8, 5.6))
    fig.subplots_adjust(left=0.17, right=0.95, top=0.93, bottom=0.22)
    diagonal, = ax.plot([low, high], [low, high], color="0.2", linewidth=0.8)
    diagonal.set_gid("scatter-%d-%d-diagonal" % (ia, ib))
    if exp.timeout is not None:
        ax.axvline(exp.timeout, color="0.55", linestyle="--", linewidth=0.8,
                   label="time limit")
        ax.axhline(exp.timeout, color="0.55", linestyle="--", linewidth=0.8)
    ax.axvline(border, color="tab:orange", linestyle=":", linewidth=1,
               label="not solved (%s)" % ("2 x limit" if exp.timeout is not None else
                                          "border")).set_gid("scatter-%d-%d-border" % (ia, ib))
    ax.axhline(border, color="tab:orange", linestyle=":", linewidth=1)
    styles = {
        "both": dict(marker="o", s=16, color="tab:blue", alpha=0.75, label="answered by both"),
        "border": dict(marker="^", s=22, color="tab:orange", alpha=0.85,
                       label="not solved by one or both"),
        "wrong": dict(marker="x", s=60, color="red", linewidths=2, label="wrong answer"),
    }
    for key in ("both", "border", "wrong"):
        xs, ys = groups[key]
        if xs:
            ax.scatter(xs, ys, zorder=3 if key == "wrong" else 2,
                       **styles[key]).set_gid("scatter-%d-%d-%s" % (ia, ib, key))
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(low, high)
    ax.set_ylim(low, high)
    ax.set_aspect("equal")
    ax.set_xlabel("CPU time of %s (s)" % _text(a))
    ax.set_ylabel("CPU time of %s (s)" % _text(b))
    ax.set_title("%s vs %s (%d points)" % (_text(a), _text(b), len(pairs)), fontsize=10)
    ax.grid(True, which="major", color="0.9")
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2, fontsize=7,
              frameon=False)
    return _render(fig, "scatter-%d-%d" % (ia, ib))
