"""Progress of a run: one live line on a terminal, plain lines otherwise."""
import sys
import time


def clock(seconds):
    seconds = int(seconds + 0.5)
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return "%d:%02d:%02d" % (h, m, s) if h else "%d:%02d" % (m, s)


class Progress:
    def __init__(self, total, already, out=None, live=None, quiet=False):
        self.out = out or sys.stderr
        self.live = self.out.isatty() if live is None else live
        self.quiet = quiet
        self.total = total
        self.already = already  # runs found finished in the folder
        self.done = 0  # runs finished by this invocation
        self.solved = self.timeouts = self.errors = self.wrong = 0
        self.start = time.monotonic()
        self._last_draw = 0.0

    def finished(self, row):
        self.done += 1
        status = row["status"]
        if row.get("check") == "wrong":
            self.wrong += 1
        elif status in ("SAT", "UNSAT", "COUNT", "CORE", "DONE"):
            self.solved += 1
        if status == "TIMEOUT":
            self.timeouts += 1
        elif status in ("ERROR", "CRASH", "MEMOUT"):
            self.errors += 1
        if self.quiet:
            return
        if self.live:
            self.draw(force=True)
        else:
            seed = " seed " + row["seed"] if row.get("seed") not in (None, "") else ""
            check = " " + row["check"] if row.get("check") else ""
            self.out.write("[%d/%d] %s %s%s: %s%s %ss\n" % (
                self.already + self.done, self.total, row["instance"], row["config"], seed,
                status + (" " + row["signal"] if row.get("signal") else ""), check,
                row["cpu_s"]))
            self.out.flush()

    def line(self):
        elapsed = time.monotonic() - self.start
        left = self.total - self.already - self.done
        text = "%d/%d runs  solved %d  timeouts %d  errors %d" % (
            self.already + self.done, self.total, self.solved, self.timeouts, self.errors)
        if self.wrong:
            text += "  \x1b[31mwrong %d\x1b[0m" % self.wrong if self.live else "  wrong %d" % self.wrong
        text += "  elapsed %s" % clock(elapsed)
        if self.done and left:
            text += "  left ~%s" % clock(elapsed / self.done * left)
        return text

    def draw(self, force=False):
        """Redraws the live line (at most four times a second unless forced,
        so that the elapsed time moves while long runs go on)."""
        if not self.live or self.quiet:
            return
        now = time.monotonic()
        if not force and now - self._last_draw < 0.25:
            return
        self._last_draw = now
        self.out.write("\r" + self.line() + "\x1b[K")
        self.out.flush()

    def close(self):
        if self.live and not self.quiet:
            self.out.write("\r" + self.line() + "\x1b[K\n")
            self.out.flush()
