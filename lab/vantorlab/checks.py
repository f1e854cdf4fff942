"""Checking answers: the "v" line of a satisfiable answer against the
instance, UNSAT certification through CNF and CaDiCaL, and the answers
that contradict each other across the rows of an experiment."""
import os
import signal

from .limits import Step
from .outcome import signal_name


def value_check_step(vantor, values, instance_input, tmpdir, serial, timeout):
    """A step that lists the constraints the values falsify, through
    "vantor -interpretationToFalsifiedConstraints": the program's own
    reading of the instance, but none of its search."""
    path = os.path.join(tmpdir, "values-%d.txt" % serial)
    with open(path, "w") as f:
        f.write("v " + " ".join(values) + "\n")
    step = Step([vantor, "-interpretationToFalsifiedConstraints", path], stdin_path=instance_input,
                timeout=timeout)
    step.files = [path]
    return step


def value_check_verdict(step):
    """(check, message) from a finished value check."""
    if step.start_error:
        return "", "check: " + step.start_error
    if step.timed_out or step.signal is not None:
        how = "did not end within %gs" % step.timeout if step.timed_out else (
            "ended by " + signal_name(step.signal))
        return "", "check: the value check " + how
    if step.exit == 0:
        for line in step.stdout.splitlines():
            if line.startswith("v"):
                falsified = line[1:].split()
                if not falsified:
                    return "ok", ""
                shown = " ".join(falsified[:10]) + (" ..." if len(falsified) > 10 else "")
                return "wrong", "the v line falsifies %d constraint(s): %s" % (len(falsified),
                                                                             shown)
        return "", "check: no answer from the value check"
    if "Exception at line" in step.stdout:
        return "", "check: vantor cannot read the instance"
    message = step.stderr.strip().splitlines()[-1:] or ["exit status %s" % step.exit]
    return "wrong", "the v line does not fit the instance: " + message[0].lstrip("c ").strip()


def cnf_step(vantor, instance_input, tmpdir, serial, timeout, memory_mb, cnf_mb):
    """The CNF of the instance under the direct support encoding, in the
    private folder; a CNF beyond cnf_mb MiB stops the encoder (SIGXFSZ)."""
    path = os.path.join(tmpdir, "certify-%d.cnf" % serial)
    step = Step([vantor, "-toCNF", "-support", path], stdin_path=instance_input, timeout=timeout,
                memory_mb=memory_mb, file_mb=cnf_mb)
    step.files = [path, path + ".tmp"]
    step.cnf = path
    return step


def sat_step(cadical, cnf, timeout, memory_mb):
    step = Step([cadical, "-q", cnf], timeout=timeout, memory_mb=memory_mb)
    step.files = []
    return step


def cnf_failure(step):
    """None when the CNF was written, else why not."""
    if step.start_error:
        return step.start_error
    if step.timed_out:
        return "the CNF encoding did not end within %gs" % step.timeout
    if step.signal == signal.SIGXFSZ:
        return "the CNF is larger than %g MiB (--cnf-limit)" % step.file_mb
    if step.signal is not None:
        return "the CNF encoding ended by " + signal_name(step.signal)
    if step.exit != 0 or not os.path.exists(step.cnf):
        last = step.stderr.strip().splitlines()[-1:] or ["exit status %s" % step.exit]
        return "the CNF encoding failed: " + last[0]
    return None


def certify_verdict(step):
    """(check, message) from CaDiCaL's run on the CNF of an UNSAT answer."""
    if step.start_error:
        return "uncertified", "certification: " + step.start_error
    if step.timed_out:
        return "uncertified", "certification: CaDiCaL did not end within %gs" % step.timeout
    if step.exit == 20:
        return "certified", ""
    if step.exit == 10:
        return "wrong", "certification: CaDiCaL finds the CNF encoding satisfiable"
    how = signal_name(step.signal) if step.signal is not None else "exit status %s" % step.exit
    return "uncertified", "certification: CaDiCaL ended with " + how


SOLVED = {"SAT", "UNSAT", "COUNT", "CORE", "DONE"}


def contradictions(rows):
    """The wrong answers of an experiment, computed from its rows: every row
    whose check is "wrong"; on one instance, SAT against UNSAT; two
    different counts.  Returns [(instance, text)]."""
    found = []
    by_instance = {}
    for r in rows:
        by_instance.setdefault(r["instance"], []).append(r)
        if r.get("check") == "wrong":
            seed = " seed %s" % r["seed"] if r.get("seed") else ""
            found.append((r["instance"], "%s%s: wrong %s answer (%s)" %
                          (r["config"], seed, r["status"], r.get("message", ""))))
    for inst, rs in by_instance.items():

        def who(satisfiable):
            # A count says satisfiable (above 0) or unsatisfiable (0) too.
            names = set()
            for r in rs:
                if r["status"] == "COUNT":
                    if (r["count"] != "0") != satisfiable:
                        continue
                    extra = " count " + r["count"]
                elif r["status"] == ("SAT" if satisfiable else "UNSAT"):
                    extra = ""
                else:
                    continue
                names.add(r["config"] + (" seed " + r["seed"] if r.get("seed") else "") + extra)
            return sorted(names)

        sat, unsat = who(True), who(False)
        if sat and unsat:
            found.append((inst, "SAT (%s) against UNSAT (%s)" % (", ".join(sat), ", ".join(unsat))))
        counts = {}
        for r in rs:
            if r["status"] == "COUNT":
                counts.setdefault(r["count"], []).append(r["config"])
        if len(counts) > 1:
            found.append((inst, "different counts: " + "; ".join(
                "%s (%s)" % (c, ", ".join(sorted(set(n)))) for c, n in sorted(counts.items()))))
    return found
