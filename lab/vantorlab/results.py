"""The experiment folder: experiment.json, and runs.csv written one whole
row at a time (see lab/FORMAT.md)."""
import csv
import datetime
import errno
import fcntl
import io
import json
import os
import socket

FORMAT = 1
COLUMNS = ["instance", "family", "config", "seed", "status", "exit", "signal", "cpu_s", "wall_s",
           "peak_mb", "count", "core_size", "check", "stats", "message", "host", "finished"]
HEADER = ",".join(COLUMNS) + "\n"
# Keys of experiment.json that a resumed run must give the same way.
SAME_ON_RESUME = ["format", "timeout_s", "memory_mb", "seeds", "configs", "instances", "vantor"]


class ResultsError(Exception):
    pass


def now_iso():
    return datetime.datetime.now().astimezone().isoformat(timespec="seconds")


def run_key(instance, config, seed):
    return (instance, config, "" if seed is None else str(seed))


def write_json_atomically(path, obj):
    tmp = "%s.tmp-%s-%d" % (path, socket.gethostname(), os.getpid())
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(obj, f, indent=2)
        f.write("\n")
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, path)


def open_experiment(folder, experiment):
    """Creates folder/experiment.json, or checks that the one there describes
    the same experiment (resuming).  Returns the experiment as stored."""
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "experiment.json")
    if os.path.exists(path):
        try:
            with open(path, encoding="utf-8") as f:
                stored = json.load(f)
        except (OSError, ValueError) as e:
            raise ResultsError("cannot read %s: %s" % (path, e))
        differ = [k for k in SAME_ON_RESUME if stored.get(k) != experiment.get(k)]
        if differ:
            raise ResultsError(
                "%s holds another experiment (%s differ from this command line); "
                "resume with the same arguments or choose another folder" %
                (folder, ", ".join(differ)))
        return stored
    write_json_atomically(path, experiment)
    return experiment


def format_row(row):
    """One CSV line for a row dict; fields never hold line breaks, so a row
    is exactly one line of the file."""
    out = io.StringIO()
    clean = []
    for c in COLUMNS:
        v = row.get(c, "")
        v = "" if v is None else str(v)
        clean.append(v.replace("\r", " ").replace("\n", " "))
    csv.writer(out, lineterminator="\n").writerow(clean)
    return out.getvalue()


class RowsFile:
    """An append-only CSV of finished runs.  Each row goes out in one write
    and is fsynced before the next run is reported, so a runner killed at
    any moment leaves whole rows only; a torn last line left by a crash of
    the machine itself is cut off when the file is opened again."""

    def __init__(self, path):
        self.path = path
        self.fd = None
        self.lock_fd = None

    def open(self):
        self.lock_fd = os.open(self.path + ".lock", os.O_RDWR | os.O_CREAT, 0o644)
        try:
            fcntl.flock(self.lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as e:
            if e.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                raise ResultsError("another vantor-lab run is writing %s" % self.path)
            raise
        if not os.path.exists(self.path):
            # A new file appears with its header line or not at all.
            tmp = "%s.new-%d" % (self.path, os.getpid())
            with open(tmp, "wb") as f:
                f.write(HEADER.encode())
                f.flush()
                os.fsync(f.fileno())
            os.replace(tmp, self.path)
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT | os.O_APPEND, 0o644)
        size = os.fstat(self.fd).st_size
        if size == 0:
            os.write(self.fd, HEADER.encode())
            os.fsync(self.fd)
            return
        with open(self.path, "rb") as f:
            data = f.read()
        if HEADER.encode().startswith(data):  # torn header line
            os.ftruncate(self.fd, 0)
            os.write(self.fd, HEADER.encode())
            os.fsync(self.fd)
            return
        if not data.startswith(HEADER.encode()):
            raise ResultsError("%s does not start with the expected header line" % self.path)
        if not data.endswith(b"\n"):
            os.ftruncate(self.fd, data.rfind(b"\n") + 1)
            os.fsync(self.fd)

    def append(self, rows):
        """Appends whole rows in one write, then one fsync for them all.  A
        short write (a signal during a large one) is completed, not dropped."""
        data = memoryview("".join(format_row(r) for r in rows).encode("utf-8"))
        while data:
            data = data[os.write(self.fd, data):]
        os.fsync(self.fd)

    def close(self):
        for fd in (self.fd, self.lock_fd):
            if fd is not None:
                os.close(fd)
        self.fd = self.lock_fd = None


def read_rows(path):
    """The complete rows of a runs file (a torn last line is left out)."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    if not data.endswith(b"\n"):
        data = data[:data.rfind(b"\n") + 1]
    return list(csv.DictReader(io.StringIO(data.decode("utf-8"), newline="")))


def shard_path(folder, index, count):
    return os.path.join(folder, "shards", "%d-of-%d.csv" % (index, count))


def host():
    return socket.gethostname()
