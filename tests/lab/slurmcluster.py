"""A private one-node Slurm cluster for a test: its own munged (own key and
socket), slurmctld and slurmd on free ports, all state in a temporary folder.

Only one such cluster runs at a time on a machine (a lock file; the node is
the machine itself).  A guardian process, started with the cluster, holds
the lock too and stops the daemons by their pid files when the test closes
its pipe or dies in any way, then removes the folder.

Run as a program (python3 slurmcluster.py --guard FOLDER) it is that
guardian."""
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LOCK = os.path.join(tempfile.gettempdir(), "vantor-lab-slurm-cluster.lock")
PROGRAMS = ["munged", "munge", "slurmctld", "slurmd", "sbatch", "squeue", "sinfo", "scancel"]
SEARCH = os.environ.get("PATH", "") + ":/usr/sbin:/usr/bin:/sbin"
# Daemons in the order they are stopped, with their pid files in the folder.
DAEMONS = [("slurmd", "slurmd.pid"), ("slurmctld", "slurmctld.pid"),
           ("munged", "munge/munged.pid")]


def which(name):
    return shutil.which(name, path=SEARCH)


def ensure_packages():
    """Installs slurm-wlm and munge through scripts/deps.sh when a program is
    missing (as root); fails, never skips, when that is not possible."""
    missing = [p for p in PROGRAMS if which(p) is None]
    if not missing:
        return
    if os.geteuid() != 0:
        raise AssertionError("%s missing and not root: install slurm-wlm and munge "
                             "(scripts/deps.sh as root)" % " ".join(missing))
    p = subprocess.run([os.path.join(ROOT, "scripts", "deps.sh")], stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    still = [p for p in PROGRAMS if which(p) is None]
    if still:
        raise AssertionError("scripts/deps.sh did not install %s:\n%s" %
                             (" ".join(still), p.stdout.decode(errors="replace")[-3000:]))


def free_ports(n):
    socks = []
    try:
        for _ in range(n):
            s = socket.socket()
            s.bind(("", 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def memory_mb():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) // 1024 * 9 // 10
    return 1000


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    try:  # a zombie is gone for our purpose
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def daemon_pid(folder, name, pidfile):
    """The pid in the daemon's pid file, if that process is still the daemon."""
    try:
        with open(os.path.join(folder, pidfile)) as f:
            pid = int(f.read().split()[0])
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            cmd = f.read().split(b"\0")[0]
    except (OSError, ValueError, IndexError):
        return None
    return pid if os.path.basename(cmd.decode(errors="replace")) == name else None


def stop_daemons(folder, conf):
    """Cancels the cluster's jobs, then stops slurmd, slurmctld and munged by
    their pid files (SIGTERM, then SIGKILL after ten seconds)."""
    env = dict(os.environ, SLURM_CONF=conf)
    if daemon_pid(folder, "slurmctld", "slurmctld.pid"):
        try:
            subprocess.run([which("scancel"), "--full", "--user=%d" % os.geteuid()], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
            end = time.monotonic() + 15
            while time.monotonic() < end:
                p = subprocess.run([which("squeue"), "-h"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=20)
                if p.returncode != 0 or not p.stdout.strip():
                    break
                time.sleep(0.5)
        except (OSError, subprocess.TimeoutExpired):
            pass
    for name, pidfile in DAEMONS:
        pid = daemon_pid(folder, name, pidfile)
        if pid is None:
            continue
        os.kill(pid, signal.SIGTERM)
        end = time.monotonic() + 10
        while alive(pid) and time.monotonic() < end:
            time.sleep(0.1)
        if alive(pid):
            os.kill(pid, signal.SIGKILL)


def guard(folder, conf):
    """The guardian: waits for its standard input to close (the test ended,
    or died), then stops the cluster and removes its folder."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    while os.read(0, 4096):
        pass
    try:
        stop_daemons(folder, conf)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class Cluster:
    def __init__(self, start_timeout=90):
        self.start_timeout = start_timeout
        self.folder = None
        self.guardian = None

    def run(self, *argv, timeout=60):
        return subprocess.run([which(argv[0])] + list(argv[1:]), env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)

    def logs(self):
        out = []
        for name in ("ctld.log", "d.log", "munge/munged.log"):
            try:
                with open(os.path.join(self.folder, name), errors="replace") as f:
                    out.append("--- %s\n%s" % (name, f.read()[-3000:]))
            except OSError:
                pass
        return "\n".join(out)

    def start(self):
        ensure_packages()
        lock = os.open(LOCK, os.O_RDWR | os.O_CREAT, 0o666)
        fcntl.flock(lock, fcntl.LOCK_EX)  # another test's cluster first ends
        try:
            self._start(lock)
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(lock)  # the guardian holds it now
        return self

    def _start(self, lock):
        self.folder = tempfile.mkdtemp(prefix="vantor-slurm-")
        f = self.folder
        conf = os.path.join(f, "slurm.conf")
        self.env = dict(os.environ, SLURM_CONF=conf)
        self.guardian = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--guard", f, conf],
            stdin=subprocess.PIPE, pass_fds=(lock,), start_new_session=True)
        for d in ("munge", "state", "spool"):
            os.makedirs(os.path.join(f, d))
        for d in (f, os.path.join(f, "munge")):
            os.chmod(d, 0o755)  # munged wants its socket reachable
        key = os.path.join(f, "munge", "munge.key")
        fd = os.open(key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o400)
        os.write(fd, os.urandom(1024))
        os.close(fd)
        sock = os.path.join(f, "munge", "munge.socket")
        m = f + "/munge/munged"
        self._daemon(["munged", "--force", "--socket=" + sock, "--key-file=" + key,
                      "--pid-file=%s.pid" % m, "--log-file=%s.log" % m,
                      "--seed-file=%s.seed" % m])
        check = subprocess.run("%s -n -S %s | %s -S %s" % (which("munge"), sock,
                                                           which("unmunge"), sock),
                               shell=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if b"Success" not in check.stdout:
            raise AssertionError("munge does not work: %s\n%s" % (check.stdout, self.logs()))

        host = socket.gethostname()
        ctld_port, d_port = free_ports(2)
        self.host = host
        with open(conf, "w") as out:
            out.write("\n".join([
                "ClusterName=local",
                "SlurmctldHost=" + host,
                "SlurmctldPort=%d" % ctld_port,
                "SlurmdPort=%d" % d_port,
                "SlurmUser=root",
                "SlurmdUser=root",
                "AuthType=auth/munge",
                "AuthInfo=socket=" + sock,
                "StateSaveLocation=%s/state" % f,
                "SlurmdSpoolDir=%s/spool" % f,
                "SlurmctldPidFile=%s/slurmctld.pid" % f,
                "SlurmdPidFile=%s/slurmd.pid" % f,
                "ProctrackType=proctrack/linuxproc",
                "TaskPlugin=task/none",
                "SelectType=select/cons_tres",
                "SelectTypeParameters=CR_Core",
                "SchedulerType=sched/backfill",
                "ReturnToService=2",
                "SlurmctldLogFile=%s/ctld.log" % f,
                "SlurmdLogFile=%s/d.log" % f,
                "NodeName=%s CPUs=%d RealMemory=%d State=UNKNOWN" % (host, os.cpu_count(),
                                                                    memory_mb()),
                "PartitionName=debug Nodes=%s Default=YES MaxTime=INFINITE State=UP" % host,
            ]) + "\n")
        self._daemon(["slurmctld", "-f", conf])
        self._daemon(["slurmd", "-f", conf])
        end = time.monotonic() + self.start_timeout
        state = b""
        while time.monotonic() < end:
            p = self.run("sinfo", "-h", "-o", "%T")
            state = p.stdout.strip()
            if p.returncode == 0 and state == b"idle":
                return
            time.sleep(0.5)
        raise AssertionError("the node is not idle after %d s (sinfo: %r)\n%s" %
                             (self.start_timeout, state, self.logs()))

    def _daemon(self, argv):
        p = subprocess.run([which(argv[0])] + argv[1:], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, timeout=60)
        if p.returncode != 0:
            raise AssertionError("%s exited %d: %s\n%s" % (argv[0], p.returncode,
                                                           p.stdout.decode(errors="replace"),
                                                           self.logs()))

    def stop(self):
        """Stops the daemons and removes the folder (through the guardian)."""
        if self.guardian is not None:
            self.guardian.stdin.close()
            self.guardian.wait(timeout=120)
            self.guardian = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def queued(self, job):
        """The job's array tasks still in the queue."""
        p = self.run("squeue", "-h", "-r", "-j", job, "-o", "%i %T")
        if p.returncode != 0:
            return [] if b"Invalid job id" in p.stderr else None
        return p.stdout.decode().split("\n")[:-1]


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--guard":
        guard(sys.argv[2], sys.argv[3])
