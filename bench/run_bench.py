#!/usr/bin/env python3
"""Speed and memory of the editor against standard tools on the same files.

    bench/run_bench.py [--toxan build/toxan] [--sizes tiny,10m] [--keep DIR]

Needs GNU time (/usr/bin/time, Debian package "time") for peak memory.
Generates English-like files with the shared generator (a "needle" on every
1000th line, one "needle-end" near the end), then for each file runs typical
editing tasks through the real binary under a pseudo-terminal (as a user
would) and the nearest standard tool for the same job, and prints wall time
and peak memory (max RSS) for both. Outputs of tasks that produce the same
text are compared byte for byte. Nothing here is a pass/fail test.
"""
import argparse
import filecmp
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
GENERATOR = os.path.join(ROOT, "..", "shared", "bench", "gen.py")

# name, editor command lines, standard tool command (list; {in} {out}),
# whether the editor writes a new file to compare with the tool's output.
# Exact case (%U-) and the widest line width (%L=256) make the editor's job
# the same as the tool's.
TASKS = [
    ("open and close unchanged", "%C\n", ["cat", "{in}"], False),
    ("load and write to a new file", "%C\n", ["cp", "{in}", "{out}"], True),
    ("find the last needle-end", "F/needle-end/\n%C\n", ["grep", "-n", "needle-end", "{in}"], False),
    ("walk to the end of the text", "M*\n%C\n", ["wc", "-l", "{in}"], False),
    ("delete every needle", "%U-\nD0/needle/*\n%C\n", ["sed", "s/needle//g", "{in}"], True),
    ("substitute every needle", "%U-\n%L=256\n(F/needle/S/pin/)*\n%C\n", ["sed", "s/needle/pin/g", "{in}"], True),
    ("insert a line at the top", "I/top/\n%C\n", ["sed", "1s/^/top/", "{in}"], True),
]


RSS_FILE = os.path.join(tempfile.gettempdir(), f"toxan-bench-rss-{os.getpid()}")


def measured(args):
    """Runs a command under GNU time, which reports its peak memory. (The
    rusage of a child forked from Python would include Python's own pages.)"""
    return ["/usr/bin/time", "-f", "%M", "-o", RSS_FILE] + args


def peak_kib():
    with open(RSS_FILE) as report:
        return int(report.read().split()[-1])


def run_editor(toxan, infile, outfile, commands):
    """Runs the editor with its output on a pty and the commands on a pipe;
    returns wall time, peak memory (KiB) and the bytes it showed."""
    master, slave = pty.openpty()
    args = measured([toxan, infile] + ([outfile] if outfile else []))
    start = time.perf_counter()
    proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=slave, stderr=slave, close_fds=True)
    os.close(slave)
    # Typed from another thread: a long input must not block while the
    # editor waits for its screen output to be read.
    def type_commands():
        proc.stdin.write(commands.encode())
        proc.stdin.close()
    typist = threading.Thread(target=type_commands)
    typist.start()
    shown, usage = 0, None
    while usage is None:
        ready, _, _ = select.select([master], [], [], 0.05)
        if ready:
            try:
                shown += len(os.read(master, 1 << 16))
            except OSError:
                pass
        pid, _, rusage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            usage = rusage
    elapsed = time.perf_counter() - start
    typist.join()
    proc.returncode = 0  # reaped above
    os.close(master)
    return elapsed, peak_kib(), shown


def run_tool(command, infile, outfile):
    args = measured([a.replace("{in}", infile).replace("{out}", outfile) for a in command])
    start = time.perf_counter()
    redirect = None if "{out}" in command else open(outfile, "wb")
    proc = subprocess.Popen(args, stdout=redirect or subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    if redirect:
        redirect.close()
    return elapsed, peak_kib()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--toxan", default=os.path.join(ROOT, "build", "toxan"))
    parser.add_argument("--sizes", default="tiny,10m")
    parser.add_argument("--keep", help="generate into and keep this directory")
    options = parser.parse_args()
    if not os.path.exists(options.toxan):
        sys.exit(f"no editor binary at {options.toxan}: build first (tools/test builds it)")
    work = options.keep or tempfile.mkdtemp(prefix="toxan-bench-")
    os.makedirs(work, exist_ok=True)
    subprocess.run([sys.executable, GENERATOR, work, "--sizes", options.sizes], check=True,
                   stdout=subprocess.DEVNULL)
    files = {"tiny": "tiny.txt", "10m": "f10m.txt", "100m": "f100m.txt", "1g": "f1g.txt"}
    print(f"{'file':10} {'task':32} {'toxan s':>9} {'MiB':>7} {'tool s':>9} {'MiB':>7}  same")
    for size in options.sizes.split(","):
        source = os.path.join(work, files[size])
        for name, commands, tool, compare in TASKS:
            edited = os.path.join(work, "edited.txt:b")
            copy = os.path.join(work, "copy.txt")
            shutil.copyfile(source, copy)
            target = edited if compare else None
            t_time, t_rss, _ = run_editor(options.toxan, copy, target, commands)
            tool_out = os.path.join(work, "tool.txt")
            s_time, s_rss = run_tool(tool, source, tool_out)
            same = ""
            if compare:
                same = "yes" if filecmp.cmp(edited[:-2], tool_out, shallow=False) else "NO"
            print(f"{size:10} {name:32} {t_time:9.3f} {t_rss / 1024:7.1f} {s_time:9.3f} {s_rss / 1024:7.1f}  {same}")
    if not options.keep:
        shutil.rmtree(work)
    if os.path.exists(RSS_FILE):
        os.remove(RSS_FILE)


if __name__ == "__main__":
    main()
