#!/usr/bin/env python3
"""The journal in figures: its cost per typed line (toxan_journal_cost, with
the sync, on the data directory's disk) and the recovery of 10,000 journaled
command lines over a 100 MB text, against the same lines run as a script.

    bench/journal_run.py --toxan build/toxan --cost build/bench/toxan_journal_cost [--data DIR] [--lines N]

Both timed runs load the text, run the lines and save with %C; the recovery
run replays the lines from the journal that a killed run left. Nothing here
passes or fails: it prints the figures.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from run_e2e import unread_input  # noqa: E402
PREFIX = os.environ.get("TOXAN_JOURNAL_BENCH_PREFIX", "").split()


def command_lines(count):
    cycle = [b"M97", b"I/mark /", b"F/ the /S/ THE /?", b"M-2", b"E", b"T/a/B", b"J", b"M3", b"R5", b"K"]
    return [cycle[n % len(cycle)] for n in range(count)]


def drain(master, until):
    """Reads the terminal until `until()` holds; returns what came."""
    seen = bytearray()
    while not until():
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                seen += os.read(master, 1 << 16)
            except OSError:
                break
    return seen


def waits_for_input(pid):
    try:
        with open("/proc/%d/wchan" % pid) as handle:
            waiting = handle.read() in ("do_sys_poll", "poll_schedule_timeout", "wait_woken", "n_tty_read")
        with open("/proc/%d/stat" % pid) as handle:
            return waiting and handle.read().rsplit(")", 1)[1].split()[0] == "S"
    except OSError:
        return False


def start(toxan, directory, name):
    master, slave = pty.openpty()
    process = subprocess.Popen(PREFIX + [toxan, name + ":b"], cwd=directory, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True,
                               env=dict(os.environ, LC_ALL="C", XDG_STATE_HOME=os.path.join(directory, "state")))
    os.close(slave)
    return process, master


def leave_a_journal(toxan, directory, name, lines):
    """Types every line, a little ahead of the editor (a terminal keeps only
    so much typed ahead), then kills the editor."""
    process, master = start(toxan, directory, name)
    for line in lines:
        drain(master, lambda: unread_input(process.pid) < 1024)
        os.write(master, line + b"\r")
    journal = os.path.join(directory, "." + name + ".toxan-journal")
    marks = lambda: os.path.exists(journal) and os.path.getsize(journal) > 30 * len(lines)
    drain(master, lambda: marks() and waits_for_input(process.pid))
    process.send_signal(signal.SIGKILL)
    process.wait()
    os.close(master)


def timed_recovery(toxan, directory, name):
    began = time.monotonic()
    process, master = start(toxan, directory, name)
    os.write(master, b"%C\r")
    output = drain(master, lambda: process.poll() is not None)
    took = time.monotonic() - began
    os.close(master)
    return took, output


def timed_script(toxan, directory, name, lines):
    script = b"".join(line + b"\n" for line in lines) + b"%C\n"
    began = time.monotonic()
    subprocess.run([toxan, name + ":b"], cwd=directory, input=script, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))  # 1 when a line failed
    return time.monotonic() - began


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--toxan", required=True)
    parser.add_argument("--cost", required=True)
    parser.add_argument("--data")
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    toxan = os.path.abspath(args.toxan)
    work = tempfile.mkdtemp(prefix="toxan-journal-bench-", dir=args.data)
    try:
        subprocess.run([os.path.abspath(args.cost), work, str(args.lines)], check=True)
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), work, "--sizes", "100m"], check=True,
                       stdout=subprocess.DEVNULL)
        source = os.path.join(work, "f100m.txt")
        lines = command_lines(args.lines)
        scripts, recoveries = [], []
        for _ in range(args.reps):
            shutil.copy(source, os.path.join(work, "s.txt"))
            scripts.append(timed_script(toxan, work, "s.txt", lines))
            shutil.copy(source, os.path.join(work, "r.txt"))
            leave_a_journal(toxan, work, "r.txt", lines)
            took, output = timed_recovery(toxan, work, "r.txt")
            recoveries.append(took)
            with open(os.path.join(work, "s.txt"), "rb") as a, open(os.path.join(work, "r.txt"), "rb") as b:
                same = a.read() == b.read()
            said = b"Recovered %d command lines" % len(lines) in output
            if not same or not said:
                print("  the recovered text %s the script's; the report %s" %
                      ("equals" if same else "DIFFERS FROM", "is there" if said else "IS MISSING"))
        script, recovery = statistics.median(scripts), statistics.median(recoveries)
        print("%d lines over 100 MB: script %.2f s, recovery %.2f s (%.2fx), load + lines + save each" %
              (len(lines), script, recovery, recovery / script))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
