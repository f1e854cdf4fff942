"""End-to-end tests of how "-toCNF" puts its file in place: runs at the same
time on different files and on the same file, interrupted runs, links
planted at the file's names, a full disk, unwritable folders and files, and
the size bound "-maxSize"."""
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from vantor_e2e import VANTOR, check_clean, fixture, main, run


def inst(name):
    return fixture("encodings", name)


def instance_with_domain(path, size):
    """One variable of size values and one of three: the file's size and
    content differ from one size to another."""
    with open(path, "w") as f:
        f.write('<instance><presentation name="d%d" format="XCSP 2.1"/>'
                '<domains nbDomains="2"><domain name="D" nbValues="%d">0..%d</domain>'
                '<domain name="E" nbValues="3">0..2</domain></domains>'
                '<variables nbVariables="2"><variable name="x" domain="D"/>'
                '<variable name="y" domain="E"/></variables>'
                '<constraints nbConstraints="0"/></instance>' % (size, size, size - 1))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def start(args, stdin_path, **kw):
    with open(stdin_path, "rb") as f:
        return subprocess.Popen([VANTOR] + args, stdin=f, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, **kw)


def finish(p, timeout=120):
    out, err = p.communicate(timeout=timeout)
    err = err.decode("utf-8", "replace")
    check_clean(p.returncode, err)
    return p.returncode, out.decode("utf-8", "replace"), err


def wait_until_writing(test, p, folder):
    """Waits until the process has a file of folder open (its scratch file,
    which has no name): the encoding is under way."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        test.assertIsNone(p.poll(), "the run ended before it was interrupted")
        try:
            for fd in os.listdir("/proc/%d/fd" % p.pid):
                try:
                    if os.readlink("/proc/%d/fd/%s" % (p.pid, fd)).startswith(folder + "/"):
                        return
                except OSError:
                    pass
        except OSError:
            pass
        time.sleep(0.02)
    test.fail("the encoding never started")


class Folder(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantor-e2e-cnf-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def assertFolder(self, names):
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(names))


class Concurrent(Folder):
    def test_runs_at_once_on_different_files_and_on_one_file(self):
        # Three instances whose files differ in size and content; twelve runs
        # at once, nine of them on one name, three on names of their own.
        # Each file is whole and from one run, never a mix; nothing else is
        # left in the folder.
        sizes = [1500, 1200, 900]
        xml = []
        expected = []
        for s in sizes:
            xml.append(self.path("d%d.xml" % s))
            instance_with_domain(xml[-1], s)
            rc, _, err = run(["-toCNF", "-conflict", self.path("ref.cnf")], stdin_path=xml[-1])
            self.assertEqual(rc, 0, err)
            expected.append(read(self.path("ref.cnf")))
        os.remove(self.path("ref.cnf"))
        runs = []
        for k in range(12):
            i = k % 3
            out = self.path("shared.cnf") if k < 9 else self.path("own%d.cnf" % i)
            runs.append((i, out, start(["-toCNF", "-conflict", out], xml[i])))
        for i, out, p in runs:
            rc, _, err = finish(p)
            self.assertEqual(rc, 0, err)
        self.assertIn(read(self.path("shared.cnf")), expected)
        for i in range(3):
            self.assertEqual(read(self.path("own%d.cnf" % i)), expected[i])
        self.assertFolder([os.path.basename(x) for x in xml] +
                          ["shared.cnf", "own0.cnf", "own1.cnf", "own2.cnf"])


class Interrupted(Folder):
    def test_signals_during_the_encoding(self):
        # A run busy with a long enumeration is interrupted: it says so,
        # ends with status 30 (the unknown of the other modes) and leaves the
        # folder as it was, an older file of the same name included.  A
        # killed run (SIGKILL, after SIGALRM in a harness) cannot say
        # anything, but leaves nothing either: its files have no name.
        for sig in (signal.SIGALRM, signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            for existing in (False, True):
                with self.subTest(signal=sig.name, existing=existing):
                    out = self.path("out.cnf")
                    if existing:
                        with open(out, "w") as f:
                            f.write("older file\n")
                    p = start(["-toCNF", "-conflict", out], inst("long-enumeration.xml"))
                    wait_until_writing(self, p, self.dir)
                    p.send_signal(sig)
                    rc, stdout, err = finish(p, timeout=60)
                    if sig == signal.SIGKILL:
                        self.assertEqual(rc, -signal.SIGKILL)
                    else:
                        self.assertEqual(rc, 30, err)
                        self.assertEqual(err, "c interrupted: the encoding did not finish and "
                                              "nothing was written to \"%s\"\n" % out)
                    self.assertEqual(stdout, "")
                    self.assertFolder(["out.cnf"] if existing else [])
                    if existing:
                        self.assertEqual(read(out), b"older file\n")
                        os.remove(out)


class PlantedLinks(Folder):
    def setUp(self):
        super().setUp()
        self.victim = self.path("victim")
        with open(self.victim, "w") as f:
            f.write("precious\n")

    def test_link_at_the_file_name_is_refused(self):
        out = self.path("out.cnf")
        os.symlink(self.victim, out)
        rc, stdout, err = run(["-toCNF", "-support", out], stdin_path=inst("tiny.xml"))
        self.assertEqual(rc, 1)
        self.assertEqual(err, "c cannot create the CNF file \"%s\": it is a symbolic link, "
                              "which is not followed\n" % out)
        self.assertEqual(read(self.victim), b"precious\n")
        self.assertEqual(os.readlink(out), self.victim)
        self.assertFolder(["victim", "out.cnf"])

    def test_links_at_temporary_names_are_not_followed(self):
        # The name the temporary file used to have, and the default output's,
        # planted as another user would in /tmp: neither is written through
        # nor removed.
        out = self.path("out.cnf")
        os.symlink(self.victim, out + ".tmp")
        rc, _, err = run(["-toCNF", "-conflict", out], stdin_path=inst("tiny.xml"))
        self.assertEqual(rc, 0, err)
        self.assertTrue(read(out).startswith(b"p cnf 5 11\n"))
        self.assertEqual(read(self.victim), b"precious\n")
        self.assertEqual(os.readlink(out + ".tmp"), self.victim)
        self.assertFolder(["victim", "out.cnf", "out.cnf.tmp"])


def run_limited(args, stdin_path, file_size):
    """Runs vantor with a file size limit, as a full disk would stop it
    (EFBIG instead of ENOSPC)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, file_size))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    with open(stdin_path, "rb") as f:
        p = subprocess.run([VANTOR] + args, stdin=f, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120, preexec_fn=limit,
                           restore_signals=False)
    err = p.stderr.decode()
    check_clean(p.returncode, err)
    return p.returncode, err


def mount_namespace_prefix():
    """A command prefix that runs its command in a mount namespace of its
    own, where a small file system can be mounted; None if this machine
    allows neither (not root and no user namespaces)."""
    for prefix in (["unshare", "-m"], ["unshare", "-r", "-m"]):
        try:
            p = subprocess.run(prefix + ["sh", "-c", "mount -t tmpfs -o size=64k t /mnt"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if p.returncode == 0:
            return prefix
    return None


class FullDisk(Folder):
    # Output that would take terabytes: the run must stop at the first
    # write that fails (an unfinished run would go on for hours), report it
    # and leave no file.
    def test_full_file_system(self):
        prefix = mount_namespace_prefix()
        if prefix is None:
            self.skipTest("cannot mount a small file system here")
        disk = self.path("disk")
        os.mkdir(disk)
        script = ('mount -t tmpfs -o size=256k vantor-full "$1" || exit 99\n'
                  '"$2" -toCNF "$3" "$1/out.cnf" < "$4"\n'
                  'echo "status $?"; ls -A "$1"\n')
        for option in ("-conflict", "-support", "-order"):
            with self.subTest(option=option):
                p = subprocess.run(prefix + ["sh", "-c", script, "sh", disk, VANTOR, option,
                                             inst("wide-domain.xml")],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
                err = p.stderr.decode()
                check_clean(1, err)
                self.assertEqual(p.stdout.decode(), "status 1\n", err)
                self.assertEqual(err, "c cannot write the CNF file \"%s/out.cnf\": No space left "
                                      "on device\n" % disk)

    def test_file_size_limit(self):
        for option in ("-conflict", "-mixed", "-order"):
            with self.subTest(option=option):
                out = self.path("out.cnf")
                rc, err = run_limited(["-toCNF", option, out], inst("wide-domain.xml"), 1 << 20)
                self.assertEqual(rc, 1)
                self.assertEqual(err, "c cannot write the CNF file \"%s\": File too large\n" % out)
                self.assertFolder([])
        # The limit reached while the header and the clauses are copied into
        # the result, after the scratch file was complete.
        out = self.path("out.cnf")
        rc, _, err = run(["-toCNF", "-conflict", out], stdin_path=inst("knapsack-12-s1-unsat.xml"))
        self.assertEqual(rc, 0, err)
        size = os.path.getsize(out)
        os.remove(out)
        rc, err = run_limited(["-toCNF", "-conflict", out], inst("knapsack-12-s1-unsat.xml"),
                              size - 1)
        self.assertEqual(rc, 1)
        self.assertIn("File too large", err)
        self.assertFolder([])


def as_other_user():
    """preexec_fn dropping root to nobody, so that permissions apply; None
    when the tests do not run as root (they apply already)."""
    if os.geteuid() != 0:
        return None

    def drop():
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)
    return drop


class Permissions(Folder):
    def run_as(self, args, stdin_path):
        with open(stdin_path, "rb") as f:
            p = subprocess.run([VANTOR] + args, stdin=f, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120, preexec_fn=as_other_user())
        err = p.stderr.decode()
        check_clean(p.returncode, err)
        return p.returncode, err

    def test_unwritable_folder(self):
        os.chmod(self.dir, 0o555)
        out = self.path("out.cnf")
        rc, err = self.run_as(["-toCNF", "-support", out], inst("tiny.xml"))
        os.chmod(self.dir, 0o755)
        self.assertEqual(rc, 1)
        self.assertEqual(err, "c cannot create the CNF file \"%s\": Permission denied\n" % out)
        self.assertFolder([])

    def test_read_only_file_is_not_replaced(self):
        # A file its user could not overwrite is not replaced either, though
        # the folder would allow the rename.
        os.chmod(self.dir, 0o777)
        out = self.path("out.cnf")
        with open(out, "w") as f:
            f.write("kept\n")
        os.chmod(out, 0o444)
        rc, err = self.run_as(["-toCNF", "-support", out], inst("tiny.xml"))
        os.chmod(self.dir, 0o755)
        self.assertEqual(rc, 1)
        self.assertEqual(err, "c cannot create the CNF file \"%s\": Permission denied\n" % out)
        self.assertEqual(read(out), b"kept\n")
        self.assertFolder(["out.cnf"])

    @unittest.skipUnless(os.geteuid() == 0, "needs a file of another user")
    def test_file_of_another_user_in_a_shared_folder(self):
        # In a folder like /tmp only a file's owner may replace it: refused
        # before the encoding, with the reason, even though the file itself
        # is writable by all.
        os.chmod(self.dir, 0o1777)
        out = self.path("toCNF.cnf")
        with open(out, "w") as f:
            f.write("theirs\n")
        os.chmod(out, 0o666)
        os.chown(out, 65533, 65533)
        rc, err = self.run_as(["-toCNF", "-support", out], inst("tiny.xml"))
        os.chmod(self.dir, 0o755)
        self.assertEqual(rc, 1)
        self.assertEqual(err, "c cannot create the CNF file \"%s\": it belongs to another user "
                              "in a folder where only its owner may replace it\n" % out)
        self.assertEqual(read(out), b"theirs\n")
        self.assertFolder(["toCNF.cnf"])


class SizeBound(Folder):
    def test_refused_before_writing(self):
        # The per-variable clauses of a million values are counted before
        # anything is written.
        out = self.path("out.cnf")
        t0 = time.monotonic()
        rc, stdout, err = run(["-toCNF", "-conflict", out, "-maxSize", "1G"],
                              stdin_path=inst("wide-domain.xml"))
        self.assertEqual(rc, 1)
        self.assertRegex(err, r"^c the CNF file \"%s\" would be larger than the bound of "
                              r"1073741824 bytes \(at least [0-9]{13} bytes\); nothing was "
                              r"written\n$" % out)
        self.assertFolder([])

    def test_stopped_while_writing(self):
        # Gigabytes of conflict clauses, unknown before the enumeration: the
        # run stops when the bound would be passed.
        out = self.path("out.cnf")
        rc, stdout, err = run(["-toCNF", "-conflict", out, "-maxSize", "100K"],
                              stdin_path=inst("forbid-all.xml"))
        self.assertEqual(rc, 1)
        self.assertEqual(err, "c the CNF file \"%s\" would be larger than the bound of 102400 "
                              "bytes; nothing was written\n" % out)
        self.assertFolder([])

    def test_exact_bound_and_default_place(self):
        # A bound of exactly the file's size gives the same file as no
        # bound, one byte less gives none; the option also goes with the
        # default file name.
        out = self.path("out.cnf")
        rc, _, err = run(["-toCNF", "-mixed", out], stdin_path=inst("nary-mix-s4.xml"))
        self.assertEqual(rc, 0, err)
        whole = read(out)
        os.remove(out)
        for bound, status in ((str(len(whole)), 0), (str(len(whole) - 1), 1),
                              ("1K", 1 if len(whole) > 1024 else 0)):
            with self.subTest(bound=bound):
                rc, _, err = run(["-toCNF", "-mixed", out, "-maxSize", bound],
                                 stdin_path=inst("nary-mix-s4.xml"))
                self.assertEqual(rc, status, err)
                if status == 0:
                    self.assertEqual(read(out), whole)
                    os.remove(out)
                self.assertFolder([])
        rc, _, err = run(["-toCNF", "-conflict", "-maxSize", "3"], stdin_path=inst("tiny.xml"))
        self.assertEqual(rc, 1)
        self.assertIn("\"/tmp/toCNF.cnf\" would be larger than the bound of 3 bytes", err)

    def test_bad_values_and_old_command_lines(self):
        for value in ("-5", "abc", "1X", "", "10KB", "1.5M", "99999999999999999999",
                      "17179869184G"):
            with self.subTest(value=value):
                rc, _, err = run(["-toCNF", "-conflict", self.path("o.cnf"), "-maxSize", value],
                                 stdin_path=inst("tiny.xml"))
                self.assertEqual(rc, 1)
                self.assertEqual(err, "c -maxSize needs a number of bytes, optionally followed "
                                      "by K, M, G or T, not \"%s\"\n" % value)
        self.assertFolder([])
        # Lines without the option keep their meaning: "-maxSize" as the file
        # name, and too many arguments.
        with open(inst("tiny.xml"), "rb") as f:
            p = subprocess.run([VANTOR, "-toCNF", "-conflict", "-maxSize"], stdin=f,
                               cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60)
        check_clean(p.returncode, p.stderr.decode())
        self.assertEqual(p.returncode, 0)
        self.assertFolder(["-maxSize"])
        rc, _, err = run(["-toCNF", "-conflict", self.path("a"), "-maxSize", "1K", "x"],
                         stdin_path=inst("tiny.xml"))
        self.assertEqual(rc, 1)
        self.assertIn("-toCNF -type [output.cnf]", err)


if __name__ == "__main__":
    main()
