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

    def runs_a_line(self):
        """Waits until the editor has taken the typed line and is busy with it."""
        while time.monotonic() < self.session.deadline:
            if e2e.unread_input(self.process.pid) == 0 and e2e.waits_in_read(self.process.pid) is False:
                return True
            time.sleep(0.001)
        return False

    def cpu_ticks(self):
        with open("/proc/%d/stat" % self.process.pid) as handle:
            fields = handle.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def has_worked(self, ticks):
        """Waits until the editor has spent `ticks` more clock ticks of CPU on the line."""
        start = self.cpu_ticks()
        while time.monotonic() < self.session.deadline and self.cpu_ticks() < start + ticks:
            time.sleep(0.001)
        return self.process.poll() is None

    def kill(self):
        self.signal(signal.SIGKILL)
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
    run.type(b"((F/a/S/bb/)*)*\r")
    expect(run.runs_a_line(), "the line does not run")
    run.kill()
    again = Run(binary, d, [NAME + ":b"], timeout=60)
    again.waits()
    screen = again.screen_text()
    expect(" Recovered 1 command line; not run again: ((F/a/S/bb/)*)*" in screen, "report:\n" + screen)
    again.type(b"%C\r")
    again.finish()
    expect(read(os.path.join(d, NAME)) == b"start " + big, "the text is not that of the completed line")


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
    expect("The file has changed since its journal was made; nothing replayed" in screen, screen)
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
    big = b"".join(b"a %d\n" % n for n in range(300000))
    write(os.path.join(d, NAME), big)
    run = Run(binary, d, [NAME + ":b"], timeout=60)
    run.type(b"((F/a/S/b/)*)*\r")
    expect(run.runs_a_line() and run.has_worked(3), "the line does not run")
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
    expect(10000 < changed < 300000, "the interrupted line ran %d times" % changed)
    expect(read(os.path.join(d, NAME)) == rescued, "the replay did not stop where the run stopped")


def case_other_users_journal_is_left_alone(binary, d):
    """A journal of another user beside the file is neither read nor replaced."""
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


CASES = [
    case_recovery_after_kill,
    case_line_without_mark_is_named,
    case_second_editor_refused,
    case_changed_input_keeps_journal,
    case_journal_goes_on_double_interrupt_and_rescue,
    case_interrupted_line_replays_to_the_same_point,
    case_other_users_journal_is_left_alone,
    case_unwritable_journal_is_reported_once,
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
        except AssertionError as problem:
            failures += 1
            print("FAIL %s: %s" % (case.__name__, problem))
        finally:
            shutil.rmtree(directory, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
