#!/usr/bin/python3
"""Runs the toxan binary the way a user does, once per case of cases.py.

Standard output and standard error go to a pseudo-terminal of the case's size
(standard error can go to a pipe instead, to be checked alone); standard input
comes from a pipe or is typed into the terminal. Each case has a timeout. The
checks: the exit status, the bytes of files afterwards, the raw output, and the
screen as the terminal emulator pyte renders it (or tmux, for cases driven
through tmux). On a failure the runner names the case and shows a diff.

Usage: run_e2e.py TOXAN_BINARY [CASE_NAME_SUBSTRING ...]
"""

import difflib
import fcntl
import glob
import os
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as case_table  # noqa: E402
import fixtures  # noqa: E402

try:
    import pyte
except ImportError:  # the screen checks need it; say so clearly
    pyte = None


class Result:
    def __init__(self):
        self.status = None
        self.output = b""  # everything the terminal received
        self.errors = None  # standard error alone, when it went to a pipe
        self.screen = []  # rendered rows, trailing blanks removed
        self.reverse = []  # (row, column, character) of every cell shown in reverse video
        self.timed_out = False


# ---------------------------------------------------------------- running --

def set_window_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def become_terminal_owner():
    # Runs in the child after the descriptors are in place: the terminal on
    # standard output becomes the controlling terminal of the new session.
    fcntl.ioctl(1, termios.TIOCSCTTY, 0)


def read_available(fd, into, wait):
    ready, _, _ = select.select([fd], [], [], wait)
    if not ready:
        return True
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        return False
    if not chunk:
        return False
    into.extend(chunk)
    return True


def run_in_pty(binary, case, directory):
    columns, rows = case.get("size", (80, 25))
    master, slave = pty.openpty()
    set_window_size(slave, columns, rows)
    typed = case.get("typed")
    stderr_to_pipe = case.get("stderr") == "pipe"
    process = subprocess.Popen(
        [binary] + case.get("args", []), cwd=directory,
        stdin=slave if typed is not None else subprocess.PIPE,
        stdout=slave, stderr=subprocess.PIPE if stderr_to_pipe else slave,
        start_new_session=True, preexec_fn=become_terminal_owner, close_fds=True)
    os.close(slave)
    if typed is None:
        try:
            process.stdin.write(case.get("stdin", b""))
            process.stdin.close()
        except BrokenPipeError:
            pass
    result = Result()
    output, errors = bytearray(), bytearray()
    deadline = time.monotonic() + case.get("timeout", 20)
    pending = list(typed or [])
    next_typing = time.monotonic() + 0.3
    open_fds = [master] + ([process.stderr.fileno()] if stderr_to_pipe else [])
    while open_fds and time.monotonic() < deadline:
        if pending and time.monotonic() >= next_typing:
            os.write(master, pending.pop(0))
            next_typing = time.monotonic() + 0.3
        for fd in list(open_fds):
            if not read_available(fd, output if fd == master else errors, 0.05):
                open_fds.remove(fd)
        if process.poll() is not None and master in open_fds:
            # Take what is left in the terminal, then stop reading.
            while read_available(master, output, 0.05) and len(output) < 1 << 24:
                if not select.select([master], [], [], 0)[0]:
                    break
            open_fds.remove(master)
    try:
        # The terminal closes as the process exits, a moment before it ends.
        process.wait(timeout=max(deadline - time.monotonic(), 0.1))
    except subprocess.TimeoutExpired:
        result.timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
    result.status = process.wait()
    if stderr_to_pipe:
        errors.extend(process.stderr.read())
        result.errors = bytes(errors)
    os.close(master)
    result.output = bytes(output)
    result.screen, result.reverse = render(result.output, columns, rows)
    return result


def render(output, columns, rows):
    """The rendered rows and the cells in reverse video."""
    if pyte is None:
        return ["pyte is not installed (apt-get install python3-pyte)"], []
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(output)
    reverse = [(row, column, cell.data) for row, line in sorted(screen.buffer.items())
               for column, cell in sorted(line.items()) if cell.reverse]
    return trim_rows(screen.display), reverse


def trim_rows(rows):
    rows = [row.rstrip() for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def run_in_tmux(binary, case, directory):
    columns, rows = case.get("size", (80, 25))
    socket = os.path.join(directory, ".tmux-socket")
    status_file = os.path.join(directory, ".exit-status")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    command = " ".join(shlex.quote(part) for part in [binary] + case.get("args", []))
    # The exit status goes to a file, so that nothing else reaches the screen.
    script = "%s; echo $? > %s; sleep 60" % (command, shlex.quote(status_file))
    subprocess.run(tmux + ["new-session", "-d", "-x", str(columns), "-y", str(rows), "-c", directory,
                           "sh", "-c", script], check=True)
    result = Result()
    try:
        for line in case.get("typed", []):
            time.sleep(0.3)
            subprocess.run(tmux + ["send-keys", "-l", line.decode("latin-1")], check=True)
        deadline = time.monotonic() + case.get("timeout", 20)
        while time.monotonic() < deadline and not os.path.exists(status_file):
            time.sleep(0.1)
        time.sleep(0.2)
        pane = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
        result.screen = trim_rows(pane.split("\n"))
        # The same pane with its attributes, read by the emulator for the reverse cells.
        styled = subprocess.run(tmux + ["capture-pane", "-p", "-e"], capture_output=True).stdout
        result.reverse = render(styled.rstrip(b"\n").replace(b"\n", b"\r\n"), columns, rows)[1]
        if os.path.exists(status_file):
            with open(status_file) as handle:
                result.status = int(handle.read().strip() or -1)
        else:
            result.timed_out = True
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
    for name in (socket, status_file):
        if os.path.exists(name):
            os.remove(name)
    return result


# --------------------------------------------------------------- checking --

def diff(label, expected, actual):
    def lines(value):
        if isinstance(value, (bytes, bytearray)):
            return [repr(line) for line in bytes(value).split(b"\n")]
        if isinstance(value, list):
            return [repr(line) for line in value]
        return [repr(value)]
    def shortened(line):
        return line if len(line) <= 160 else line[:150] + "... (%d more)" % (len(line) - 150)
    body = [shortened(line) for line in
            difflib.unified_diff(lines(expected), lines(actual), "expected", "actual", lineterm="")]
    if len(body) > 40:
        body = body[:40] + ["... (%d more lines)" % (len(body) - 40)]
    return "%s differs:\n%s" % (label, "\n".join(body))


def normalised(output):
    # The terminal turns each LF that the program writes into CR LF.
    return output.replace(b"\r\n", b"\n")


def check_output(case, result, problems):
    output = normalised(result.output)
    if "output" in case and output != case["output"]:
        problems.append(diff("output", case["output"], output))
    for part in case.get("output_contains", []):
        if part not in output:
            problems.append("output lacks %r:\n%r" % (part, output[-2000:]))
    for pattern in case.get("output_matches", []):
        if not re.search(pattern, output):
            problems.append("output does not match %r:\n%r" % (pattern, output[-2000:]))
    errors = result.errors
    if "errors" in case and errors != case["errors"]:
        problems.append(diff("standard error", case["errors"], errors))
    for pattern in case.get("errors_match", []):
        if errors is None or not re.search(pattern, errors):
            problems.append("standard error does not match %r:\n%r" % (pattern, errors))


def check_screen(case, result, problems):
    if "screen" in case and result.screen != trim_rows(list(case["screen"])):
        problems.append(diff("screen", trim_rows(list(case["screen"])), result.screen))
    for row, text in case.get("screen_rows", {}).items():
        actual = result.screen[row] if row < len(result.screen) else ""
        if actual != text:
            problems.append("screen row %d: expected %r, got %r" % (row, text, actual))
    expected_reverse = sorted(case.get("reverse_cells", []))
    if "reverse_cells" in case and result.reverse != expected_reverse:
        problems.append("reverse video cells: expected %r, got %r" % (expected_reverse, result.reverse))


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def check_files(case, directory, before, problems):
    for name, expected in case.get("files_after", {}).items():
        path = os.path.join(directory, name)
        if expected is None:
            if os.path.lexists(path):
                problems.append("%s should not exist" % name)
        elif not os.path.exists(path):
            problems.append("%s does not exist" % name)
        elif read_bytes(path) != expected:
            problems.append(diff("file " + name, expected, read_bytes(path)))
    for name in case.get("unchanged", []):
        path = os.path.join(directory, name)
        if not os.path.exists(path) or read_bytes(path) != before[name]:
            problems.append("%s was changed" % name)
    for name in case.get("still_symlinks", []):
        if not os.path.islink(os.path.join(directory, name)):
            problems.append("%s is no longer a symbolic link" % name)
    for first, second in case.get("same_file", []):
        if not os.path.samefile(os.path.join(directory, first), os.path.join(directory, second)):
            problems.append("%s and %s are no longer one file" % (first, second))
    for pattern, expected in case.get("one_file_like", {}).items():
        found = glob.glob(os.path.join(directory, pattern))
        if len(found) != 1:
            problems.append("expected one file like %s, found %s" % (pattern, found))
        elif read_bytes(found[0]) != expected:
            problems.append(diff("file " + found[0], expected, read_bytes(found[0])))
    for name, mode in case.get("modes_after", {}).items():
        actual = os.stat(os.path.join(directory, name)).st_mode & 0o7777
        if actual != mode:
            problems.append("%s has mode %o, expected %o" % (name, actual, mode))
    for path in glob.glob(os.path.join(directory, "**", ".toxan-*"), recursive=True):
        problems.append("temporary file left behind: %s" % path)


def check(case, result, directory, before):
    problems = []
    if result.timed_out:
        problems.append("timed out")
    if result.status != case.get("status", 0):
        problems.append("exit status %r, expected %r" % (result.status, case.get("status", 0)))
    check_output(case, result, problems)
    check_screen(case, result, problems)
    check_files(case, directory, before, problems)
    return problems


# ------------------------------------------------------------------ cases --

def prepare(case, directory):
    before = {}
    for name, content in case.get("files", {}).items():
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as handle:
            handle.write(content)
        before[name] = content
    for name, mode in case.get("modes", {}).items():
        os.chmod(os.path.join(directory, name), mode)
    for name, target in case.get("symlinks", {}).items():
        os.symlink(target, os.path.join(directory, name))
    for name, existing in case.get("hardlinks", {}).items():
        os.link(os.path.join(directory, existing), os.path.join(directory, name))
    return before


def run_case(binary, case):
    directory = tempfile.mkdtemp(prefix="toxan-e2e-")
    fixture = fixtures.get(case.get("fixture"))
    try:
        if fixture and not fixture.set_up(directory):
            return None  # the machine cannot give this fixture: skipped
        before = prepare(case, directory)
        for name in case.get("fill", []):
            fixtures.fill(os.path.join(directory, name))
        runner = run_in_tmux if case.get("driver") == "tmux" else run_in_pty
        result = runner(binary, case, directory)
        return check(case, result, directory, before)
    finally:
        if fixture:
            fixture.tear_down(directory)
        shutil.rmtree(directory, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    passed = failed = skipped = 0
    for case in case_table.CASES:
        if wanted and not any(part in case["name"] for part in wanted):
            continue
        problems = run_case(binary, case)
        if problems is None:
            skipped += 1
            print("SKIP %s (%s)" % (case["name"], fixtures.get(case["fixture"]).why_not))
        elif problems:
            failed += 1
            print("FAIL %s\n  %s" % (case["name"], "\n  ".join("\n  ".join(p.split("\n")) for p in problems)))
        else:
            passed += 1
            print("ok   %s" % case["name"])
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
