"""Running processes under limits and measuring them.

Each process runs in its own session (so that its whole tree can be
signalled), with its standard output and error in files.  Limits:

- time: when the wall time, or the CPU time of the process, reaches the
  limit, the process group gets SIGALRM (the program prints its own report
  and "s UNKNOWN"), then SIGKILL after the grace.  RLIMIT_CPU is set a
  little beyond limit + grace as a backstop for a tree the runner cannot
  see into;
- memory: RLIMIT_AS (address space) of every process of the tree.

A process never outlives the runner (a guardian process kills what is
left when the runner dies, however it dies) and dumps no core.
CPU time (user + system) and peak resident memory come from wait4 for the
process and the descendants it waited for; wall time from a monotonic
clock.  The runner is single-threaded: it waits on pidfds with select, so
it wakes when a process ends or a deadline falls, never by polling.
"""
import ctypes
import os
import resource
import selectors
import shutil
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_CLK_TCK = os.sysconf("SC_CLK_TCK")
# How often the CPU time of a process is read while it runs under a time
# limit (only the wall clock is watched before half the limit).
CPU_POLL_S = 0.25


class Step:
    """One process: what to run, and after it ended, how it ended."""

    def __init__(self, argv, stdin_path=None, timeout=None, memory_mb=None, grace=2.0,
                 file_mb=None):
        self.argv = argv
        self.stdin_path = stdin_path
        self.timeout = timeout
        self.memory_mb = memory_mb
        self.grace = grace
        self.file_mb = file_mb  # largest file the process may write (RLIMIT_FSIZE)
        # Results.
        self.exit = None
        self.signal = None
        self.cpu_s = 0.0
        self.wall_s = 0.0
        self.peak_mb = 0.0
        self.timed_out = False  # the runner delivered the time limit
        self.stdout = ""
        self.stderr = ""
        self.start_error = None  # the program could not be started
        # Running state.
        self._popen = None
        self._pidfd = None
        self._start = 0.0
        self._kill_at = None
        self._next_cpu_check = None
        self._out = self._err = None


def _child_setup(timeout, memory_mb, grace, file_mb, parent):
    """Runs in the child between fork and exec, where prlimit is missing."""
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    if file_mb is not None:
        limit = int(file_mb * 1024 * 1024)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    if memory_mb is not None:
        limit = int(memory_mb * 1024 * 1024)
        resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
    if timeout is not None:
        soft = int(timeout + grace) + 2
        resource.setrlimit(resource.RLIMIT_CPU, (soft, soft + 2))
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    if os.getppid() != parent:  # the runner died before prctl took effect
        os._exit(137)


# util-linux's prlimit sets the limits and executes the program: much
# cheaper than a Python preexec_fn, which forces a full fork of the runner
# and runs Python in the child (about 6 ms a run against 0.5 ms).
PRLIMIT = shutil.which("prlimit")


def _limits(step):
    """[(resource name of prlimit, soft, hard)] of a step."""
    out = [("core", 0, 0)]
    if step.memory_mb is not None:
        b = int(step.memory_mb * 1024 * 1024)
        out.append(("as", b, b))
    if step.timeout is not None:
        soft = int(step.timeout + step.grace) + 2
        out.append(("cpu", soft, soft + 2))
    if step.file_mb is not None:
        b = int(step.file_mb * 1024 * 1024)
        out.append(("fsize", b, b))
    return out


def _prlimit_argv(step):
    return [PRLIMIT] + ["--%s=%d:%d" % l for l in _limits(step)] + ["--"] + list(step.argv)


def _read_cpu(pid):
    """CPU seconds of a running process and its waited-for children."""
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
        return sum(int(x) for x in fields[11:15]) / _CLK_TCK
    except (OSError, IndexError, ValueError):
        return 0.0


def _read_text(f):
    f.seek(0)
    data = f.read()
    f.close()
    return data.decode("utf-8", "replace")


def _guardian(commands):
    """Body of the guardian process: keeps the set of process groups in
    flight as the runner reports them ("+pid" / "-pid" lines) and, when the
    runner is gone (end of the pipe, whatever killed it), kills those that
    are left and removes the runner's private folder ("Tpath").
    PR_SET_PDEATHSIG alone would miss the grandchildren of a shell
    command."""
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
        signal.signal(sig, signal.SIG_IGN)
    groups = set()
    folders = []
    mark = None
    clean = False
    pending = b""
    while True:
        data = os.read(commands, 4096)
        if not data:
            break
        pending += data
        *lines, pending = pending.split(b"\n")
        for line in lines:
            if line[:1] == b"+":
                groups.add(int(line[1:]))
            elif line[:1] == b"-":
                groups.discard(int(line[1:]))
            elif line[:1] == b"T":
                folders.append(os.fsdecode(line[1:]))
            elif line[:1] == b"E":
                mark = line[1:] + b"\0"
            elif line[:1] == b"Q":
                clean = True
    for g in groups:
        try:
            os.killpg(g, signal.SIGKILL)
        except OSError:
            pass
    if mark and not clean:
        # A runner killed between starting a process and reporting it: its
        # process carries the runner's mark in its environment.  Looked for
        # until a pass finds none (a few times at most), so that one still
        # between fork and exec is found once it runs the program.
        for _ in range(10):
            if not _kill_marked(b"\0" + MARK_NAME + b"=" + mark):
                break
            time.sleep(0.2)
    for f in folders:  # the runner's private folder, left behind if it was killed
        shutil.rmtree(f, ignore_errors=True)


MARK_NAME = b"VANTOR_LAB_RUNNER"


def _kill_marked(entry):
    """Kills the process group of every process whose environment holds
    entry ("\\0NAME=value\\0"); returns how many there were."""
    found = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % name, "rb") as f:
                env = b"\0" + f.read()
        except OSError:
            continue
        if entry in env:
            try:  # a zombie has nothing left to kill
                with open("/proc/%s/stat" % name, "rb") as f:
                    if f.read().rsplit(b")", 1)[1].split()[0] in (b"Z", b"X"):
                        continue
            except (OSError, IndexError):
                continue
            found += 1
            try:
                os.killpg(os.getpgid(int(name)), signal.SIGKILL)
            except OSError:
                pass
    return found


def start_guardian():
    """Forks the guardian; returns the pipe end the runner writes to and
    the guardian's process id.  Call
    it before the runner opens anything else, so that the guardian holds no
    file of the runner's."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(w)
            null = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(null, fd)
            os.closerange(3, r)
            os.closerange(r + 1, 1 << 16)
            _guardian(r)
        finally:
            os._exit(0)
    os.close(r)
    os.set_inheritable(w, False)
    return w, pid


class Executor:
    """Starts steps and reports them as they end."""

    def __init__(self, tmpdir, guardian=None):
        self.tmpdir = tmpdir
        self.selector = selectors.DefaultSelector()
        self.running = []
        self._serial = 0
        self._parent = os.getpid()
        self._guardian = guardian
        self._tell_guardian("T%s\n" % tmpdir)
        # Every process started carries this mark, by which the guardian
        # finds one the runner did not live to report.
        mark = "%d.%d" % (os.getpid(), time.monotonic_ns())
        self._env = dict(os.environ, **{MARK_NAME.decode(): mark})
        self._tell_guardian("E%s\n" % mark)

    def _tell_guardian(self, text):
        if self._guardian is not None:
            try:
                os.write(self._guardian, text.encode())
            except OSError:
                self._guardian = None

    def start(self, step):
        self._serial += 1
        base = os.path.join(self.tmpdir, "p%d" % self._serial)
        step._out = open(base + ".out", "w+b")
        step._err = open(base + ".err", "w+b")
        os.unlink(base + ".out")
        os.unlink(base + ".err")
        stdin = open(step.stdin_path, "rb") if step.stdin_path else subprocess.DEVNULL
        parent = self._parent
        step._start = time.monotonic()
        try:
            if PRLIMIT:
                step._popen = subprocess.Popen(
                    _prlimit_argv(step), stdin=stdin, stdout=step._out, stderr=step._err,
                    close_fds=True, start_new_session=True, env=self._env)
            else:
                step._popen = subprocess.Popen(
                    step.argv, stdin=stdin, stdout=step._out, stderr=step._err, close_fds=True,
                    start_new_session=True, env=self._env,
                    preexec_fn=lambda: _child_setup(step.timeout, step.memory_mb, step.grace,
                                                    step.file_mb, parent))
        except OSError as e:
            step.start_error = "cannot start %s: %s" % (step.argv[0], e.strerror or e)
            step._out.close()
            step._err.close()
            return False
        finally:
            if stdin is not subprocess.DEVNULL:
                stdin.close()
        self._tell_guardian("+%d\n" % step._popen.pid)
        step._pidfd = os.pidfd_open(step._popen.pid)
        self.selector.register(step._pidfd, selectors.EVENT_READ, step)
        if step.timeout is not None:
            step._next_cpu_check = step._start + step.timeout / 2
        self.running.append(step)
        return True

    def _deliver_limit(self, step, now):
        step.timed_out = True
        step._kill_at = now + step.grace
        self._signal(step, signal.SIGALRM)

    def _signal(self, step, sig):
        try:
            os.killpg(step._popen.pid, sig)
        except ProcessLookupError:
            pass

    def _next_wake(self):
        wake = None
        for st in self.running:
            if st._kill_at is not None:
                t = st._kill_at
            elif st.timeout is not None:
                t = min(st._start + st.timeout, st._next_cpu_check)
            else:
                continue
            wake = t if wake is None else min(wake, t)
        return wake

    def _enforce(self, now):
        for st in self.running:
            if st._kill_at is not None:
                if now >= st._kill_at:
                    self._signal(st, signal.SIGKILL)
                    st._kill_at = now + 3600  # once
                continue
            if st.timeout is None:
                continue
            if now >= st._start + st.timeout:
                self._deliver_limit(st, now)
            elif now >= st._next_cpu_check:
                if _read_cpu(st._popen.pid) >= st.timeout:
                    self._deliver_limit(st, now)
                else:
                    st._next_cpu_check = now + CPU_POLL_S

    def wait(self, max_wait=None):
        """Waits until at least one step ends (or max_wait seconds pass) and
        returns the steps that ended."""
        ended = []
        while not ended:
            now = time.monotonic()
            self._enforce(now)
            wake = self._next_wake()
            timeout = None if wake is None else max(0.0, wake - now)
            if max_wait is not None:
                timeout = max_wait if timeout is None else min(timeout, max_wait)
            events = self.selector.select(timeout)
            seen = time.monotonic()  # the end of each of them, as near as we know it
            for key, _ in events:
                ended.append(self._reap(key.data, seen))
            if max_wait is not None:
                break
        return ended

    def _reap(self, step, end=None):
        pid = step._popen.pid
        # Whatever the process left behind in its group goes with it.
        self._signal(step, signal.SIGKILL)
        _, status, usage = os.wait4(pid, 0)
        if end is None:
            end = time.monotonic()
        step._popen.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        self._tell_guardian("-%d\n" % pid)
        self.selector.unregister(step._pidfd)
        os.close(step._pidfd)
        self.running.remove(step)
        step.wall_s = end - step._start
        step.cpu_s = usage.ru_utime + usage.ru_stime
        step.peak_mb = usage.ru_maxrss / 1024.0
        if os.WIFSIGNALED(status):
            step.signal = os.WTERMSIG(status)
        else:
            step.exit = os.WEXITSTATUS(status)
        step.stdout = _read_text(step._out)
        step.stderr = _read_text(step._err)
        return step

    def kill_all(self):
        """Ends every running step at once (the runner is stopping)."""
        for st in list(self.running):
            self._signal(st, signal.SIGKILL)
        for st in list(self.running):
            self._reap(st)

    def close(self):
        self.kill_all()
        self._tell_guardian("Q\n")  # every process started was reported and reaped
        if self._guardian is not None:
            os.close(self._guardian)
            self._guardian = None
