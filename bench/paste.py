#!/usr/bin/env python3
"""A bracketed paste at the command prompt, as a terminal sends it: the time
from the paste to the report of its lines, and the bytes the editor sends
to the terminal for it, against the bytes of a full screen.

    bench/paste.py --toxan build-bench/toxan [--lines 10000] [--reps 5]

The editor runs on a pseudo-terminal of 80 x 25 with a 100-line text. Not a
timed test: it prints a table.
"""
import argparse
import os
import pty
import select
import statistics
import struct
import subprocess
import tempfile
import threading
import time
import fcntl
import termios

COLUMNS, ROWS = 80, 25


def read_until(master, output, wanted, deadline):
    while wanted not in output and time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            output.extend(os.read(master, 65536))
    return wanted in output


def read_quiet(master, output, quiet=0.3):
    while True:
        ready, _, _ = select.select([master], [], [], quiet)
        if not ready:
            return
        try:
            output.extend(os.read(master, 65536))
        except OSError:  # the editor has ended and its terminal is gone
            return


def one_paste(toxan, lines, directory):
    path = os.path.join(directory, "f")
    with open(path, "wb") as handle:
        handle.write(b"".join(b"text line %d\n" % i for i in range(100)))
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    process = subprocess.Popen([toxan, path], stdin=slave, stdout=slave, stderr=slave, cwd=directory,
                               start_new_session=True, env=dict(os.environ, XDG_STATE_HOME=directory))
    os.close(slave)
    output = bytearray()
    read_until(master, output, b"\x1b[?2004h", time.monotonic() + 10)
    read_quiet(master, output)
    paste = b"\x1b[200~" + b"".join(b"pasted line %d\r" % i for i in range(1, lines + 1)) + b"\x1b[201~"
    before = len(output)
    started = time.monotonic()
    writer = threading.Thread(target=write_all, args=(master, paste))
    writer.start()
    report = b" Pasted %d lines" % lines
    read_until(master, output, report, started + 60)
    took = time.monotonic() - started
    writer.join()
    read_quiet(master, output)
    sent = len(output) - before
    os.write(master, b"%R\r%C\r")
    read_quiet(master, output)
    process.wait(timeout=10)
    os.close(master)
    return took, sent


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view[:4096]):]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--toxan", required=True)
    parser.add_argument("--lines", type=int, default=10000)
    parser.add_argument("--reps", type=int, default=5)
    options = parser.parse_args()
    times, sizes = [], []
    with tempfile.TemporaryDirectory(prefix="toxan-paste-") as directory:
        for _ in range(options.reps):
            took, sent = one_paste(os.path.abspath(options.toxan), options.lines, directory)
            times.append(took)
            sizes.append(sent)
    print("Bracketed paste of %d lines at the prompt (%d x %d terminal)" % (options.lines, COLUMNS, ROWS))
    print("  time to the report: median %.3f s, worst %.3f s" % (statistics.median(times), max(times)))
    screen = COLUMNS * ROWS
    print("  bytes sent: median %d, worst %d (a full screen of cells: %d; worst / screen = %.2f)"
          % (statistics.median(sizes), max(sizes), screen, max(sizes) / screen))


if __name__ == "__main__":
    main()
