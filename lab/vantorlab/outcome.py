"""What a run answered: its status, "d" statistics, count, core and "v"
line, read from the competition lines of its output and from how it ended."""
import json
import re
import signal

ANSWER_STATUSES = ("SAT", "UNSAT", "COUNT", "CORE", "DONE")

# Texts by which programs say that an allocation failed; a run that ends
# without an answer and says one of them under a memory limit is MEMOUT.
_MEMORY_TEXTS = re.compile(
    r"bad_alloc|out of memory|memory out|cannot allocate|MemoryError|memory exhausted|"
    r"failed to map segment|mmap.*failed|allocation failed",
    re.IGNORECASE)
_COUNT = re.compile(r"^[0-9]+$")
_INTEGER = re.compile(r"^-?[0-9]+$")


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return "SIG%d" % number


def parse_output(stdout):
    """(status line text or None, stats dict, "v" items list or None).
    The status line is the first "s " line; "v" items are gathered from
    every "v " line (a program may split a long solution)."""
    status = None
    stats = {}
    values = None
    for line in stdout.splitlines():
        if line.startswith("s ") and status is None:
            status = line[2:].strip()
        elif line.startswith("v ") or line == "v":
            values = (values or []) + line[1:].split()
        elif line.startswith("d "):
            parts = line[2:].split()
            if len(parts) >= 2:
                stats[parts[0]] = int(parts[1]) if _INTEGER.match(parts[1]) else " ".join(parts[1:])
    return status, stats, values


def last_message(stderr, stdout):
    """The last non-empty line of standard error (else of standard output),
    without a leading "c ", as one line."""
    for text in (stderr, stdout):
        for line in reversed(text.splitlines()):
            line = line.strip()
            if line.startswith("c "):
                line = line[2:].strip()
            if line and line != "c":
                return line[:500]
    return ""


class Outcome:
    """The fields of a results row that come from one finished process."""

    def __init__(self):
        self.status = ""
        self.exit = None
        self.signal = ""
        self.count = ""
        self.core_size = ""
        self.check = ""
        self.stats = {}
        self.message = ""
        self.values = None  # "v" items of a SAT answer, to be checked

    def stats_json(self):
        return json.dumps(self.stats, separators=(",", ":")) if self.stats else ""


def classify(proc, stdout, stderr, config, timed_out, memory_limited):
    """The Outcome of a finished process.  proc carries exit (or None),
    signal number (or None) and whether the runner killed it."""
    o = Outcome()
    status_text, o.stats, values = parse_output(stdout)
    o.exit = proc.exit
    sig = proc.signal
    if sig is None and config.kind == "external" and proc.exit is not None and proc.exit > 128:
        # The shell of an external command reports its program's death by
        # signal N as exit status 128 + N.
        try:
            sig = signal.Signals(proc.exit - 128)
            o.exit = None
        except ValueError:
            pass
    if sig is not None:
        o.signal = signal_name(sig)

    if timed_out:
        o.status = "TIMEOUT"
        return o

    answer = None
    if status_text == "SATISFIABLE":
        answer = "SAT"
    elif status_text == "UNSATISFIABLE":
        names = [v for v in (values or []) if v != "0"]
        is_core = config.core_mode if config.kind == "vantor" else (
            bool(names) and not all(_INTEGER.match(v) for v in names))
        answer = "CORE" if is_core and values is not None else "UNSAT"
        if answer == "CORE":
            o.core_size = str(len(names))
    elif status_text == "UNKNOWN":
        answer = "UNKNOWN"
    elif status_text is not None and _COUNT.match(status_text):
        answer = "COUNT"
        o.count = status_text
    elif status_text is not None:
        answer = "DONE"
        o.message = "s " + status_text

    normal_exit = o.exit in (0, 10, 20, 30)
    said_memory = memory_limited and _MEMORY_TEXTS.search(stderr + "\n" + stdout[-4000:])
    if sig is not None:
        if said_memory:
            o.status = "MEMOUT"
        elif sig == signal.SIGXCPU:
            o.status = "TIMEOUT"  # the kernel's CPU backstop
        else:
            o.status = "CRASH"
            o.message = last_message(stderr, "")
        return o
    if not normal_exit:
        if said_memory:
            o.status = "MEMOUT"
            o.message = last_message(stderr, stdout)
        else:
            o.status = "ERROR"
            o.message = last_message(stderr, stdout) or "exit status %d without output" % proc.exit
        return o
    if said_memory and answer in (None, "UNKNOWN"):
        o.status = "MEMOUT"
        return o
    if answer is None:
        o.status = "DONE" if proc.exit == 0 else "ERROR"
        if o.status == "ERROR":
            o.message = "exit status %d without a status line" % proc.exit
        return o
    o.status = answer
    if answer == "SAT":
        if values is not None and all(_INTEGER.match(v) for v in values):
            o.values = values
        elif values is None:
            if not config.core_mode:
                o.message = "no v line"
        else:
            o.check = "wrong"
            o.message = "the v line holds something other than integers"
    return o
