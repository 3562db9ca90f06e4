#!/usr/bin/python3
"""Runs of the editor that end badly and the runs that come after them: the
journal of typed command lines, its recovery after SIGKILL, and the kill
harness.

Usage: journal_runs.py TOXAN_BINARY [CASE_NAME_SUBSTRING ...]

The kill harness runs random interactive sessions under a pseudo-terminal,
kills each with SIGKILL at a random moment (while a line is typed, while a
long substitution runs, while G* waits for its lines, during the save, while
%S loads), starts the editor again, closes it with %C, and compares the file
with a script run of the command lines that had completed. In the suite it
runs a few sessions; TOXAN_KILL_SESSIONS=N runs N (TOXAN_KILL_SEED picks the
seed).
"""

import os
import pty
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402

NAME = "notes"
JOURNAL = ".notes.toxan-journal"


class Run:
    """One run of the editor in `directory` with its terminal; standard error apart."""

    def __init__(self, binary, directory, args, size=(80, 25), env=None, user=None, timeout=30):
        master, slave = pty.openpty()
        e2e.set_window_size(slave, *size)
        environment = dict(os.environ, LC_ALL="C", XDG_STATE_HOME=os.path.join(directory, "state"))
        environment.update(env or {})
        prefix = e2e.as_user({"user": user}) if user else []
        self.process = subprocess.Popen(
            prefix + [binary] + args, cwd=directory, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
            start_new_session=True, preexec_fn=e2e.child_set_up({}), close_fds=True, env=environment)
        os.close(slave)
        self.session = e2e.PtySession(self.process, master, time.monotonic() + timeout, directory)
        self.session.size = size
        self.size = size

    def waits(self):
        """Waits until the editor waits for typing (False if it ended or the time is up)."""
        return self.session.wait_for("input")

    def type(self, text, wait=True):
        if wait and not self.waits():
            raise AssertionError("the editor does not wait for input:\n" + self.screen_text())
        self.session.take({"type": text})

    def signal(self, number):
        os.kill(self.process.pid, number)

    def finish(self):
        """Waits for the end; returns (status, error stream)."""
        self.session.finish()
        try:
            status = self.process.wait(timeout=max(self.session.deadline - time.monotonic(), 0.1))
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            status = self.process.wait()
        errors = bytes(self.session.errors) + self.process.stderr.read()
        if self.session.master is not None:
            os.close(self.session.master)
            self.session.master = None
        return status, errors

    def reads_so_far(self):
        try:
            with open("/proc/%d/io" % self.process.pid) as handle:
                return int(next(line for line in handle if line.startswith("syscr:")).split()[1])
        except (OSError, StopIteration):
            return None

    def start_line(self, text):
        """Types a line and waits until the editor has read it (it may have run it already)."""
        if not self.waits():
            raise AssertionError("the editor does not wait for input:\n" + self.screen_text())
        before = self.reads_so_far()
        self.session.take({"type": text})
        while time.monotonic() < self.session.deadline and self.process.poll() is None:
            now = self.reads_so_far()
            if now is not None and before is not None and now > before and e2e.unread_input(self.process.pid) == 0:
                return True
            self.session.poll(0.001)
        return self.process.poll() is not None

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.process.pid) as handle:
            fields = handle.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def has_worked(self, ticks):
        """Waits until the editor has spent `ticks` more clock ticks of CPU on the line."""
        start = self.cpu_ticks()
        while time.monotonic() < self.session.deadline and self.cpu_ticks() < start + ticks:
            self.session.poll(0.001)  # the terminal is read, so that drawing never blocks
        return self.process.poll() is None

    def kill(self):
        try:
            self.signal(signal.SIGKILL)
        except ProcessLookupError:  # it has ended already (a save that was quick)
            pass
        return self.finish()

    def screen(self):
        self.session.poll(0.01)
        return e2e.render(bytes(self.session.output), *self.size)[0]

    def screen_text(self):
        return "\n".join(self.screen())


def script_result(binary, directory, text, lines):
    """What a script run of `lines` makes of `text` (a clean run, no journal)."""
    scratch = tempfile.mkdtemp(dir=directory)
    try:
        for name in ("other", "big"):
            if os.path.exists(os.path.join(directory, name)):
                shutil.copy(os.path.join(directory, name), scratch)
        path = os.path.join(scratch, NAME)
        with open(path, "wb") as handle:
            handle.write(text)
        script = b"".join(line + b"\n" for line in lines) + b"%C\n"
        subprocess.run([binary, NAME + ":b"], cwd=scratch, input=script, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"), timeout=60)
        with open(path, "rb") as handle:
            return handle.read()
    finally:
        shutil.rmtree(scratch)


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def write(path, data):
    with open(path, "wb") as handle:
        handle.write(data)


class Skip(Exception):
    pass


def needs_root():
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        raise Skip("needs root and setpriv to make files of another user")


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


TEXT = b"".join(b"line %d with some words\n" % n for n in range(1, 41))

# ------------------------------------------------------------------ cases --


def case_recovery_after_kill(binary, d):
    """Killed at the prompt: every line comes back; %C saves what a script makes of them."""
    write(os.path.join(d, NAME), TEXT)
    lines = [b"M3", b"I/x/", b"K", b"G", b"typed line", b"F/line 9/S/LINE 9/", b"%L=30", b"A"]
    run = Run(binary, d, [NAME + ":b"])
    for line in lines:
        run.type(line + b"\r")
    run.waits()
    expect(os.path.exists(os.path.join(d, JOURNAL)), "no journal beside the file")
    expect(os.stat(os.path.join(d, JOURNAL)).st_mode & 0o777 == 0o600, "the journal is not private")
    run.kill()
    again = Run(binary, d, [NAME + ":b"])
    again.waits()
    screen = again.screen_text()
    expect(" Recovered 7 command lines" in screen, "no recovery report:\n" + screen)
    again.type(b"%C\r")
    status, errors = again.finish()
    expect(status == 0, "status %d: %r" % (status, errors))
    expected = script_result(binary, d, TEXT, [b"M3", b"I/x/", b"K", b"G\ntyped line", b"F/line 9/S/LINE 9/",
                                               b"%L=30", b"A"])
    expect(read(os.path.join(d, NAME)) == expected, "recovered text differs")
    expect(not os.path.exists(os.path.join(d, JOURNAL)), "the journal stays after %C")


def case_line_without_mark_is_named(binary, d):
    """A line killed while it runs is not run again, and the report names it."""
    big = b"".join(b"a a a a a a a a %d\n" % n for n in range(200000))
    write(os.path.join(d, NAME), big)
    run = Run(binary, d, [NAME + ":b"], timeout=60)
    run.type(b"I/start /\r")
    expect(run.start_line(b"((F/a/S/bb/)*)*\r") and run.has_worked(2), "the line does not run")
    run.kill()
    again = Run(binary, d, [NAME + ":b"], timeout=60)
    again.waits()
    screen = again.screen_text()
    expect(" Recovered 1 command line; %R takes it back; not run again: ((F/a/S/bb/)*)*" in screen, "report:\n" + screen)
    again.type(b"%C\r")
    again.finish()
    expect(read(os.path.join(d, NAME)) == b"start " + big, "the text is not that of the completed line")


def case_recovered_in_line_mode(binary, d):
    """Lines typed on the screen replay when the next run is in line mode
    (standard output not a terminal), where the terminal edits the line."""
    write(os.path.join(d, NAME), TEXT)
    lines = [b"M", b"I/x/", b"G", b"typed", b"K"]
    run = Run(binary, d, [NAME + ":b"])
    for line in lines:
        run.type(line + b"\r")
    run.waits()
    run.kill()
    master, slave = pty.openpty()
    process = subprocess.Popen(
        [binary, NAME + ":b"], cwd=d, stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
        start_new_session=True, preexec_fn=e2e.child_set_up({}),
        env=dict(os.environ, LC_ALL="C", XDG_STATE_HOME=os.path.join(d, "state")))
    os.close(slave)
    prompt, deadline = b"", time.monotonic() + 30
    while not prompt.endswith(b">") and process.poll() is None:  # the prompt: it waits for a line
        if time.monotonic() > deadline:
            process.kill()
            raise AssertionError("no prompt after the replay: %r" % prompt)
        if select.select([process.stderr], [], [], 0.1)[0]:
            prompt += os.read(process.stderr.fileno(), 1)
    os.write(master, b"%C\n")
    out, _ = process.communicate(timeout=30)
    os.close(master)
    expect(b" Recovered 4 command lines; %R takes them back\n" in out, "output %r" % out[-300:])
    expect(read(os.path.join(d, NAME)) == script_result(binary, d, TEXT, lines), "recovered text differs")


def case_second_editor_refused(binary, d):
    """A second editor of the same output stops before it shows anything."""
    write(os.path.join(d, NAME), TEXT)
    first = Run(binary, d, [NAME])
    first.waits()
    second = Run(binary, d, [NAME])
    status, errors = second.finish()
    expect(status == 1, "second editor's status %d" % status)
    expect(errors == b"notes is being edited by process %d\n" % first.process.pid, "errors %r" % errors)
    expect(second.session.output == b"", "the second editor showed %r" % bytes(second.session.output))
    first.type(b"%C\r")
    first.finish()


def case_changed_input_keeps_journal(binary, d):
    """The input changed after the crash: nothing is replayed, the journal is kept and named."""
    write(os.path.join(d, NAME), TEXT)
    run = Run(binary, d, [NAME + ":b"])
    run.type(b"I/x/\r")
    run.waits()
    run.kill()
    write(os.path.join(d, NAME), b"changed\n")
    again = Run(binary, d, [NAME + ":b"])
    again.waits()
    screen = again.screen_text()
    expect("Nothing replayed: the file has changed since the crash" in screen, screen)
    again.type(b"%C\r")
    status, errors = again.finish()
    kept = [n for n in os.listdir(d) if n.startswith(JOURNAL + ".")]
    expect(len(kept) == 1, "kept journals: %r" % kept)
    expect(errors.startswith(b"notes is not the file its journal was made from; nothing is replayed, and the "
                             b"journal is kept as " + kept[0].encode() + b"\n"), "errors %r" % errors)
    expect(read(os.path.join(d, NAME)) == b"changed\n", "the file was changed")


def case_journal_goes_on_double_interrupt_and_rescue(binary, d):
    """Ctrl-C twice and a rescue on SIGTERM take the journal away; a rescue that cannot write keeps it."""
    write(os.path.join(d, NAME), TEXT)
    run = Run(binary, d, [NAME])
    run.type(b"I/x/\r")
    run.type(b"\x03")
    run.type(b"\x03")
    run.finish()
    expect(not os.path.exists(os.path.join(d, JOURNAL)), "the journal stays after Ctrl-C twice")
    run = Run(binary, d, [NAME])
    run.type(b"I/y/\r")
    run.waits()
    run.signal(signal.SIGTERM)
    run.finish()
    expect(os.path.exists(os.path.join(d, NAME + ".emergency")), "no emergency file")
    expect(not os.path.exists(os.path.join(d, JOURNAL)), "the journal stays after a rescue")


def case_interrupted_line_replays_to_the_same_point(binary, d):
    """Ctrl-C stops a long line; the replay stops it at the same command. The
    text the run had is taken from a rescue on SIGTERM, with the journal
    copied away first and put back after."""
    big = b"".join(b"a %d\n" % n for n in range(2000000))
    write(os.path.join(d, NAME), big)
    run = Run(binary, d, [NAME + ":b"], timeout=60)
    expect(run.start_line(b"((F/a/S/b/)*)*\r") and run.has_worked(3), "the line does not run")
    run.type(b"\x03", wait=False)
    run.type(b"M-*\r")
    run.waits()
    journal = os.path.join(d, JOURNAL)
    shutil.copy(journal, journal + ".copy")
    run.signal(signal.SIGTERM)
    run.finish()
    expect(os.path.exists(os.path.join(d, NAME + ".emergency")), "no rescue: %r %r" % (os.listdir(d), run.screen_text()[-300:]))
    rescued = read(os.path.join(d, NAME + ".emergency"))
    os.remove(os.path.join(d, NAME + ".emergency"))
    os.rename(journal + ".copy", journal)
    again = Run(binary, d, [NAME + ":b"], timeout=60)
    again.waits()
    expect(" Recovered 2 command lines" in again.screen_text(), again.screen_text())
    again.type(b"%C\r")
    again.finish()
    changed = rescued.count(b"b ")
    expect(0 < changed < 2000000, "the interrupted line ran %d times" % changed)
    expect(read(os.path.join(d, NAME)) == rescued, "the replay did not stop where the run stopped")


def case_other_users_journal_is_left_alone(binary, d):
    """A journal of another user beside the file is neither read nor replaced."""
    needs_root()
    write(os.path.join(d, NAME), TEXT)
    foreign = os.path.join(d, JOURNAL)
    write(foreign, b"not ours")
    os.chown(foreign, 65534, 65534)
    run = Run(binary, d, [NAME])
    run.type(b"I/x/\r")
    run.waits()
    state = os.path.join(d, "state", "toxan")
    expect(any(n.endswith(".toxan-journal") for n in os.listdir(state)), "no journal in the state directory")
    run.kill()
    expect(read(foreign) == b"not ours", "the foreign journal was touched")
    again = Run(binary, d, [NAME])
    again.waits()
    expect(" Recovered 1 command line" in again.screen_text(), again.screen_text())
    again.type(b"%C\r")
    status, errors = again.finish()
    expect(b".notes.toxan-journal: not a journal of yours; left alone\n" in errors, "errors %r" % errors)


def case_unwritable_journal_is_reported_once(binary, d):
    """No place to keep a journal: said once on the report row; editing goes on."""
    needs_root()
    work = os.path.join(d, "ro")
    os.mkdir(work)
    write(os.path.join(work, NAME), TEXT)
    os.chown(os.path.join(work, NAME), 65534, 65534)
    os.chmod(work, 0o755)
    run = Run(binary, work, [NAME + ":b"], user="nobody", env={"XDG_STATE_HOME": "/proc/none", "HOME": "/nonexistent"})
    run.waits()
    expect(" No journal of the edits: Permission denied" in run.screen_text(), run.screen_text())
    run.type(b"I/x/\r")
    run.waits()
    expect("xline 1" in run.screen_text(), run.screen_text())
    run.type(b"\x03")
    run.type(b"\x03")
    run.finish()


# ------------------------------------------------------------ kill harness --

# A bracketed paste of the lines after it: at the prompt they go into the
# text before the current line, as G* puts its lines.
PASTE = b"paste"
WORDS = [b"apple", b"bread", b"milk", b"tea", b"a", b"b", b"cheese", b"x"]
MOMENTS = ["typing", "long line", "G* block", "save", "secondary load", "prompt"]


def random_text(rng, lines):
    return b"".join(b" ".join(rng.choice(WORDS) for _ in range(rng.randint(0, 6))) + b"\n" for _ in range(lines))


def random_line(rng):
    """A command line and the typed lines it reads (as one list of lines)."""
    word, other = rng.choice(WORDS), rng.choice(WORDS)
    choices = [
        [b"M%d" % rng.randint(1, 5)], [b"M-%d" % rng.randint(1, 5)], [b"M-*"], [b""], [b"R%d" % rng.randint(1, 9)],
        [b"I/%s /" % word], [b"F/%s/S/%s/" % (word, other)], [b"F/%s/S/%s/?" % (word, other)], [b"K"],
        [b"E"], [b"J"], [b"T/%s/B" % word], [b"(F/%s/S/%s/)3?" % (word, other)], [b"G", b"typed %s" % word],
        [b"G*", b"one " + word, b"two " + other, b":"], [b"%L=30;A"], [b"%U-"], [b"%U"], [b"@12"],
        [b"%S=other", b"M2", b"$M3$"], [b"M;K;M-"], [b"I/z/", b"2"], [PASTE, b"pasted " + word, b"and " + other],
    ]
    return rng.choice(choices)


def kill_session(binary, d, seed):
    """One random session killed at a random moment; returns a problem or ""."""
    rng = random.Random(seed)
    moment = MOMENTS[seed % len(MOMENTS)]
    big = moment in ("long line", "secondary load")
    text = random_text(rng, rng.randint(5, 60))
    if big:
        text += b"a b a b\n" * 400000
    write(os.path.join(d, NAME), text)
    write(os.path.join(d, "other"), random_text(rng, 20))
    if moment == "secondary load":
        write(os.path.join(d, "big"), b"a b\n" * 3000000)
    run = Run(binary, d, [NAME + ":b"], size=(rng.randint(30, 100), rng.randint(8, 30)), timeout=60)
    done, units, last = [], 0, None
    for _ in range(rng.randint(0, 12)):
        lines = random_line(rng)
        if lines[0] == PASTE:
            if b"%S=other" in done:
                continue  # with the second input current a paste may be refused where G* fails
            run.type(b"\x1b[200~" + b"\n".join(lines[1:]) + b"\n\x1b[201~")
            lines = [b"G*"] + lines[1:] + [b":"]
        else:
            for line in lines:
                run.type(line + b"\r")
        done += lines
        # A G or G* line and the lines it reads are one command line.
        units += 1 if lines[0] in (b"G", b"G*") else len(lines)
    if not run.waits():
        return "the editor does not wait after the typed lines"
    if moment == "typing":
        run.type(b"I/half a li", wait=False)
    elif moment == "long line":
        last = b"((F/a/S/bb/)*)*"
        run.start_line(last + b"\r")
    elif moment == "G* block":
        run.type(b"G*\r")
        for n in range(rng.randint(0, 3)):
            run.type(b"block line %d\r" % n)
        run.waits()
    elif moment == "save":
        run.start_line(b"%C\r")
    elif moment == "secondary load":
        last = b"%S=big"
        run.start_line(last + b"\r")
    run.kill()
    if os.environ.get("TOXAN_KILL_KEEP") and os.path.exists(os.path.join(d, JOURNAL)):
        shutil.copy(os.path.join(d, JOURNAL), os.path.join(d, "journal.copy"))
    # Wide enough for the report to name a killed line whole.
    again = Run(binary, d, [NAME + ":b"], size=(rng.randint(100, 140), rng.randint(8, 30)), timeout=60)
    if not again.waits():
        return "the second run does not start: %r" % (again.finish(),)
    # (How many lines a G line reads is the text's affair: when G fails, the
    # lines typed for it are command lines of their own.)
    said = " Recovered "
    if units and moment != "save" and said not in again.screen_text():
        return "no %r after %r in:\n%s" % (said, done, again.screen_text()[-200:])
    # A line that was killed is named; one that the kill came before or after
    # is either not in the text or wholly in it.
    maybe_done = bool(last) and "not run again: " + last.decode() not in again.screen_text()
    again.type(b"%C\r")
    status, errors = again.finish()
    if status != 0:
        return "the second run ended with %d: %r" % (status, errors)
    leftovers = [n for n in os.listdir(d) if "toxan-journal" in n and moment != "save"]
    if leftovers:
        return "journals left: %r" % leftovers
    recovered = read(os.path.join(d, NAME))
    if recovered != script_result(binary, d, text, done) and not (
            maybe_done and recovered == script_result(binary, d, text, done + [last])):
        return "the recovered text differs from a run of %r" % (done + ([last] if maybe_done else []))
    return ""


def run_kill_harness(binary, sessions, seed):
    from concurrent.futures import ThreadPoolExecutor

    def one(n):
        directory = tempfile.mkdtemp(prefix="toxan-kill-")
        problem = ""
        try:
            problem = kill_session(binary, directory, seed + n)
        except Exception as failure:  # noqa: BLE001 (any failure is a finding of the session)
            problem = "%s: %s" % (type(failure).__name__, failure)
        if problem and os.environ.get("TOXAN_KILL_KEEP"):
            problem += " (kept in %s)" % directory
        else:
            shutil.rmtree(directory, ignore_errors=True)
        return n, problem

    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 2)) as pool:
        results = list(pool.map(one, range(sessions)))
    problems = [(n, p) for n, p in results if p]
    for n, problem in problems:
        print("  session %d (seed %d, %s): %s" % (n, seed + n, MOMENTS[(seed + n) % len(MOMENTS)], problem))
    print("kill harness: %d sessions, %d differences" % (sessions, len(problems)))
    return not problems


def case_kill_harness(binary, d):
    """Random sessions killed at random moments recover every completed line."""
    sessions = int(os.environ.get("TOXAN_KILL_SESSIONS", "6"))
    seed = int(os.environ.get("TOXAN_KILL_SEED", "1"))
    expect(run_kill_harness(binary, sessions, seed), "some sessions did not recover")


CASES = [
    case_recovery_after_kill,
    case_line_without_mark_is_named,
    case_recovered_in_line_mode,
    case_second_editor_refused,
    case_changed_input_keeps_journal,
    case_journal_goes_on_double_interrupt_and_rescue,
    case_interrupted_line_replays_to_the_same_point,
    case_other_users_journal_is_left_alone,
    case_unwritable_journal_is_reported_once,
    case_kill_harness,
]


def main():
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    failures = 0
    for case in CASES:
        if wanted and not any(w in case.__name__ for w in wanted):
            continue
        directory = tempfile.mkdtemp(prefix="toxan-journal-")
        os.chmod(directory, 0o755)
        try:
            case(binary, directory)
            print("ok   %s" % case.__name__)
        except Skip as why:
            print("skip %s: %s" % (case.__name__, why))
        except AssertionError as problem:
            failures += 1
            print("FAIL %s: %s" % (case.__name__, problem))
        finally:
            shutil.rmtree(directory, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
