#!/usr/bin/python3
"""Signals at random moments: edits a file, gives %C, and sends a signal
(SIGKILL among them) at a random moment of the run: while the edit is
typed, while the text is saved (by rename or written over in place), or
while a rescue is written. Afterwards one whole text must be left: the file
holds its old text or the new one, or an emergency file holds the new one;
every emergency file holds exactly the new text; a run that ended with
status 0 saved it; and a signal that asks for a rescue never loses it.

Usage: signal_moments.py TOXAN_BINARY

  TOXAN_SIGNAL_RUNS   how many runs (default 24: the quick form of the suite)
  TOXAN_SIGNAL_SIZE   bytes of text per run (default 1 MiB)
  TOXAN_SIGNAL_SEED   the seed of the random choices (default: from the time)

The long form, run before a change to saving or rescuing is landed:
  TOXAN_SIGNAL_RUNS=400 TOXAN_SIGNAL_SIZE=20000000 tests/e2e/signal_moments.py build/toxan
"""

import glob
import multiprocessing
import os
import pty
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e  # noqa: E402

SIGNALS = [signal.SIGKILL, signal.SIGKILL, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGINT]
RESCUING = {signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT}
LAYOUTS = ["rename", "in place", "binary", "two names"]
PHASES = ["editing", "saving", "saving", "saving", "rescuing"]
TIMEOUT = 120


def make_text(size):
    line = b"a line of the text that is edited while a signal comes %09d\n"
    count = max(1, size // len(line % 0))
    return b"".join(line % n for n in range(count))


class Program:
    """The editor on a terminal of its own, its output drained by a thread."""

    def __init__(self, binary, arguments, directory):
        master, slave = pty.openpty()
        run_e2e.set_window_size(slave, 80, 25)
        self.process = subprocess.Popen([binary] + arguments, cwd=directory, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True, close_fds=True,
                                        preexec_fn=run_e2e.become_terminal_owner,
                                        env=dict(os.environ, LC_ALL="C", HOME=os.path.join(directory, "home"),
                                                 TMPDIR=os.path.join(directory, "tmp")))
        os.close(slave)
        self.master = master
        self.output = bytearray()
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()

    def drain(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.output.extend(chunk)

    def type(self, text):
        os.write(self.master, text)

    def wait_for_input(self, deadline):
        sleeps = None
        while time.monotonic() < deadline and self.process.poll() is None:
            now = run_e2e.sleeps_so_far(self.process.pid)
            if run_e2e.unread_input(self.process.pid) == 0 and run_e2e.waits_in_read(self.process.pid):
                if sleeps is not None and now == sleeps:
                    return True
                sleeps = now
            time.sleep(0.01)
        return False

    def end(self, deadline):
        try:
            status = self.process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.process.kill()
            status = "timed out"
        self.reader.join(timeout=5)
        os.close(self.master)
        return status


def read(path):
    with open(path, "rb") as handle:
        return handle.read()


def one_run(job):
    binary, seed, size, baseline = job
    rng = random.Random(seed)
    layout, phase, sent = rng.choice(LAYOUTS), rng.choice(PHASES), rng.choice(SIGNALS)
    if phase == "rescuing":
        sent = signal.SIGKILL
    directory = tempfile.mkdtemp(prefix="toxan-moments-")
    try:
        old = make_text(size)
        with open(os.path.join(directory, "text"), "wb") as handle:
            handle.write(old)
        arguments = {"rename": ["text"], "in place": ["text"], "binary": ["text:b"], "two names": ["text", "text"]}[layout]
        if layout == "in place":
            os.link(os.path.join(directory, "text"), os.path.join(directory, "g"))
        new = b"EDITED " + old
        if layout != "binary":
            new = new.replace(b"\n", b"\r\n")
        deadline = time.monotonic() + TIMEOUT
        program = Program(binary, arguments, directory)
        moment = ""
        if not program.wait_for_input(deadline):
            return "%s: the editor did not start" % seed, True, False
        program.type(b"I/EDITED /\r")
        if phase == "editing":
            time.sleep(rng.uniform(0, 0.005))
            moment = "while the edit is made"
        else:
            program.wait_for_input(deadline)
        if phase == "saving":
            program.type(b"%C\r")
            delay = rng.uniform(0, baseline * 1.3)
            time.sleep(delay)
            moment = "%.1f ms after %%C" % (delay * 1000)
        if phase == "rescuing":
            os.kill(program.process.pid, signal.SIGTERM)
            delay = rng.uniform(0, baseline / 3)
            time.sleep(delay)
            moment = "%.1f ms into the rescue" % (delay * 1000)
        edit_done = phase != "editing"
        try:
            os.kill(program.process.pid, sent)
        except ProcessLookupError:
            pass
        if sent == signal.SIGINT and program.process.poll() is None:
            # Ctrl-C at the prompt with a changed text warns; %C then saves.
            program.wait_for_input(deadline)
            program.type(b"%C\r")
        status = program.end(deadline)
        what = "%s: %s, %s %s (%s): status %s" % (seed, layout, signal.Signals(sent).name, moment, phase, status)
        return check(directory, old, new, status, sent, edit_done, what)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def check(directory, old, new, status, sent, edit_done, what):
    target = read(os.path.join(directory, "text"))
    kept = sorted(glob.glob(os.path.join(directory, "text.emergency*")))
    hidden = sorted(glob.glob(os.path.join(directory, ".toxan-*")))
    problems = []
    for path in kept:
        if read(path) != new:
            problems.append("%s holds %d bytes, not the new text" % (os.path.basename(path), len(read(path))))
    for path in hidden:
        if sent != signal.SIGKILL or read(path) != new:
            problems.append("temporary %s left (%d bytes)" % (os.path.basename(path), len(read(path))))
    if status == "timed out":
        problems.append("the run did not end")
    elif target not in (old, new) and not kept:
        problems.append("the file holds neither text (%d bytes) and no emergency file" % len(target))
    elif status == 0 and target != new and (edit_done or target != old):
        # An interrupt while the edit is made may stop it before it changes anything.
        problems.append("status 0, but the file does not hold the new text")
    elif status == 0 and kept:
        problems.append("status 0, yet an emergency file was written")
    elif sent == signal.SIGINT and edit_done and status != 0:
        problems.append("an interrupt ended a run whose text was to be saved")
    elif sent in RESCUING and edit_done and target != new and not kept:
        problems.append("the new text was lost")
    return what + ("" if not problems else ": " + "; ".join(problems)), bool(problems), bool(hidden)


def save_time(binary, size):
    """How long a plain save of a text of this size takes here, in seconds."""
    directory = tempfile.mkdtemp(prefix="toxan-moments-")
    try:
        with open(os.path.join(directory, "text"), "wb") as handle:
            handle.write(make_text(size))
        program = Program(binary, ["text"], directory)
        deadline = time.monotonic() + TIMEOUT
        program.wait_for_input(deadline)
        program.type(b"I/EDITED /\r")
        program.wait_for_input(deadline)
        started = time.monotonic()
        program.type(b"%C\r")
        program.end(deadline)
        return max(time.monotonic() - started, 0.002)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    runs = int(os.environ.get("TOXAN_SIGNAL_RUNS", "24"))
    size = int(os.environ.get("TOXAN_SIGNAL_SIZE", str(1 << 20)))
    seed = int(os.environ.get("TOXAN_SIGNAL_SEED", str(int(time.time()))))
    baseline = save_time(binary, size)
    print("seed %d, %d runs of %d bytes, a save takes %.1f ms" % (seed, runs, size, baseline * 1000))
    workers = max(2, min(8, (os.cpu_count() or 2) // 2))
    passed = failed = hidden = 0
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        jobs = [(binary, seed * 100000 + n, size, baseline) for n in range(runs)]
        for line, bad, left in pool.imap(one_run, jobs):
            hidden += left
            if bad:
                failed += 1
                print("FAIL " + line)
            else:
                passed += 1
                if os.environ.get("TOXAN_SIGNAL_VERBOSE"):
                    print("ok   " + line)
            sys.stdout.flush()
    if hidden:
        print("%d runs left a whole temporary copy (a kill between naming it and the rename)" % hidden)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
