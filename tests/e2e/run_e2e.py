#!/usr/bin/python3
"""Runs the toxan binary the way a user does, once per case of the case tables.

Usage: run_e2e.py TOXAN_BINARY [CASE_NAME_SUBSTRING ...]

Each case runs in a fresh directory, with standard output and standard error
on a pseudo-terminal of the case's size (or in a tmux pane), and is checked
for its exit status, the files afterwards, what the terminal received and the
screen as a terminal emulator (pyte) or tmux renders it. Cases run in
parallel; the report lists them in table order and shows a diff on failure.

Adding a case: append a dict to a list in cases*.py (the tables are joined in
cases.py). Every field is optional but "name"; its first part, up to "/", is
the group.

  Set-up
    args          command-line arguments
    files         {name: bytes} made before the run (directories as needed)
    symlinks      {name: target};  hardlinks {new name: existing name}
    modes         {name: mode}
    ages          {name: seconds}: the file was last changed that long ago
    owners        {name: "user:group"} (before the modes are set)
    fixture       a set-up from fixtures.py ("small_fs", "fifo"); skipped
                  where the machine cannot give it
    user          run the program as this unprivileged user (setpriv), in a
                  directory anyone may write; skipped where that cannot be done
    cwd           a subdirectory of the case's directory to run in
    xattrs        {name: {attribute: bytes}} set before the run (as root)
    fill          names of files to fill until their disk is full
    size          (columns, rows) of the terminal, default (80, 25)
    timeout       seconds for the whole case, default 20
    memory_limit  bytes of address space the program may take (RLIMIT_AS);
                  skipped for a sanitizer build, which needs far more
    ignored       signals the program starts with ignored (as a background
                  job of a script, or under nohup, does)
    strace        strace options (fault injection: ["-e", "inject=..."]);
                  the program runs under strace, which ends as it ends
    HOME and TMPDIR are <case directory>/home and /tmp (made only when a
    case's files put something there), so a rescue that looks there stays
    inside the case.
    driver        "tmux" to run in a tmux pane (screen read by capture-pane)
    shell         tmux only: the pane runs an interactive shell (with job
                  control) and the program is typed into it; "shell_before"
                  is typed first, so that the shell's screen has something
    locale        LC_ALL for the program, default "C" (one byte, one character);
                  "C.UTF-8" for UTF-8 text
    term          TERM for the program on a pseudo-terminal, default "xterm";
                  None: TERM is not set
    stderr        "pipe" to take standard error apart from the terminal;
                  "gone" for a pipe whose reader has closed it before the
                  program starts (a write to it fails with EPIPE)
    stdout        "pipe" to take standard output apart from the terminal (as
                  in `toxan f < script > log`); the output checks then read
                  the pipe's bytes as they are

  Input: either
    stdin         bytes fed through a pipe (the default: an empty pipe)
  or
    typed         a list of steps; standard input is then the terminal. A
                  step is bytes, typed once the program waits for input, or a
                  dict with one action and an optional "after":
                    {"type": b"M\\r"}          type bytes
                    {"signal": signal.SIGINT}  send a signal to the program
                    {"resize": (cols, rows)}   resize the terminal (SIGWINCH)
                    {"hangup": True}           close the terminal (pty only)
                    {"keys": ["Up", "C-z"]}    press keys by name (tmux only)
                    {"paste": b"a\\nb\\n"}     paste the bytes (tmux only), with the
                                             bracketed paste markers unless
                                             "bracketed" is False
                    {"snapshot": True}         take the screen as it is now
                    {"write": (name, bytes)}   another program writes a file
                                       ("keep_time": True puts its
                                       modification time back, as cp -p)
                    {"replace": (name, bytes)} ... or replaces it by a new one
                    {"mkdir": name}            ... or makes a directory
                  "after" says when the action happens:
                    "input" (default)  the program waits for input: it sleeps
                                       in a read of its standard input, the
                                       typed bytes are all taken and the
                                       output has gone quiet
                    "quiet"            the output has been quiet for a moment
                    "now"              at once
                    b"text"            the output since the previous step
                                       (tmux: the pane) shows this text
                  No step waits a fixed time; each waits for its sign until
                  the case's timeout.

  Checks
    status        exit status, default 0
    output        the exact bytes the terminal received (CR LF read as LF),
                  or standard output's bytes with "stdout": "pipe"
    output_contains, output_matches   parts / regular expressions of it
    errors, errors_match   standard error alone (with "stderr": "pipe")
    screen        the rendered screen, row by row (trailing blanks ignored)
    screen_rows   {row: text}
    reverse_cells [(row, column, character), ...]: exactly the cells shown
                  in reverse video; underline_cells the same for underline
    snapshots     one dict per snapshot step, in order, with screen,
                  screen_rows, reverse_cells and underline_cells as above
    pane_history_lacks  tmux: regular expressions that it must not match
    (tmux: the terminal's settings, stty -g, must be the same after the run as
    before it; the program's history lives in <case directory>/.state, which
    "files" may fill and "files_after" check)
    pane_history_matches  tmux: regular expressions that the pane's whole
                  history and screen (rows joined by LF) must match
    files_after   {name: bytes, or None for "does not exist"}
    files_match   {name: regular expression its whole bytes must match}
    unchanged     names whose bytes must be as before
    still_symlinks, same_file [(a, b)], modes_after {name: mode},
    one_file_like {glob: bytes}, owners_after {name: "user:group"},
    same_inode    names still on the inode they had before the run
    xattrs_after  {name: {attribute: bytes, or None for "has none"}}
    nothing_else  True: the run made no file beyond those of files_after
                  and files_match
  Every case also checks that no temporary file of a save is left behind.
"""

import difflib
import fcntl
import glob
import grp
import multiprocessing
import os
import platform
import pty
import pwd
import re
import resource
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases as case_table  # noqa: E402
import fixtures  # noqa: E402

try:
    import pyte
except ImportError:  # the screen checks need it; say so clearly
    pyte = None

STATE = ".state"  # the state directory inside a case's directory
QUIET = 0.03  # seconds without output that count as the output going quiet
QUIET_WITHOUT_PROC = 0.25  # the same where /proc cannot tell what the program does


class Result:
    def __init__(self):
        self.status = None
        self.output = b""  # everything the terminal (or the standard output pipe) received
        self.output_from_terminal = True
        self.errors = None  # standard error alone, when it went to a pipe
        self.screen = []  # rendered rows, trailing blanks removed
        self.reverse = []  # (row, column, character) of every cell shown in reverse video
        self.underline = []  # the same for underlined cells
        self.snapshots = []  # Results with the screens taken by snapshot steps
        self.history = None  # tmux: the pane's history and screen
        self.settings = None  # tmux: the terminal's settings (stty -g) before and after the run
        self.timed_out = False


# ------------------------------------------------------ what the program does --

# System calls in which a program sleeps while it waits for input: a read of
# descriptor 0, or a wait on several descriptors.
WAITING_CALLS = {
    "x86_64": {0: "read", 7: "poll", 23: "select", 232: "wait", 270: "wait", 271: "wait", 281: "wait"},
    "aarch64": {63: "read", 22: "wait", 72: "wait", 73: "wait"},
}.get(platform.machine())


def waits_in_read(pid):
    """True or False, or None where /proc does not say."""
    try:
        with open("/proc/%d/syscall" % pid) as handle:
            fields = handle.read().split()
    except OSError:
        return None
    if WAITING_CALLS is None or not fields:
        return None
    if fields[0] == "running" or fields[0].startswith("-"):
        return False
    call = WAITING_CALLS.get(int(fields[0]))
    if call == "read":
        return int(fields[1], 16) == 0
    return call is not None


def sleeps_so_far(pid):
    """How often the program has gone to sleep: it grows each time a read waits again."""
    try:
        with open("/proc/%d/status" % pid) as handle:
            for line in handle:
                if line.startswith("voluntary_ctxt_switches:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def unread_input(pid):
    """Bytes typed into the program's terminal and not yet read by it."""
    try:
        fd = os.open("/proc/%d/fd/0" % pid, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return 0
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]
    except OSError:
        return 0
    finally:
        os.close(fd)


class Session:
    """A running program seen through its terminal: `poll(wait)` takes what
    the terminal shows and tells whether anything new came; the driver adds
    `act(step)`, `ended()` and `finish()`."""

    def __init__(self, pid, deadline):
        self.pid = pid
        self.deadline = deadline
        self.mark = 0  # where the output of the current step starts
        self.sleeps = None  # the program's sleeps when the last step was taken
        self.last_output = time.monotonic()
        self.snapshots = []

    def shown(self):
        raise NotImplementedError

    def wait_for(self, after):
        """Waits for the sign a step asks for; False when the time is up or the program ended."""
        if after == "now":
            return True
        while time.monotonic() < self.deadline and not self.ended():
            if self.poll(QUIET):
                continue
            quiet_for = time.monotonic() - self.last_output
            if isinstance(after, bytes):
                if after in self.shown()[self.mark:]:
                    return True
            elif after == "quiet":
                if quiet_for >= QUIET_WITHOUT_PROC:
                    return True
            elif self.waits_for_input(quiet_for):
                return True
        return False

    def waits_for_input(self, quiet_for):
        if unread_input(self.pid) > 0:
            return False
        waiting = waits_in_read(self.pid)
        sleeps = sleeps_so_far(self.pid)
        if waiting is None or sleeps is None:
            return quiet_for >= QUIET_WITHOUT_PROC
        # After a step the program has woken and gone back to its read; a
        # step that does not wake it (an ignored signal) is waited out.
        woken = self.sleeps is None or sleeps > self.sleeps
        return waiting and (woken or quiet_for >= QUIET_WITHOUT_PROC)

    def take(self, step):
        self.mark = len(self.shown())
        self.sleeps = sleeps_so_far(self.pid)
        self.act(step)


def steps_of(case):
    for step in case.get("typed", []):
        if isinstance(step, (bytes, bytearray)):
            step = {"type": bytes(step)}
        yield step


def drive(session, case):
    for step in steps_of(case):
        if not session.wait_for(step.get("after", "input")):
            return
        if "snapshot" in step:
            session.snapshots.append(session.snapshot())
        else:
            session.take(step)


# ---------------------------------------------------------- on a pseudo-terminal --

def set_window_size(fd, columns, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def child_set_up(case):
    memory_limit = case.get("memory_limit")
    ignored = case.get("ignored", [])

    def set_up():
        if memory_limit:
            resource.setrlimit(resource.RLIMIT_AS, (memory_limit, memory_limit))
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)
        become_terminal_owner()
    return set_up


def case_environment(case, directory):
    environment = environment_of(case)
    environment.update(HOME=os.path.join(directory, "home"), TMPDIR=os.path.join(directory, "tmp"))
    if "strace" in case:
        # The leak check of a sanitizer build cannot work under ptrace.
        environment["ASAN_OPTIONS"] = "detect_leaks=0"
    return environment


def under_strace(case):
    if "strace" not in case:
        return []
    return ["strace", "-f", "-qq", "-o", "/dev/null"] + case["strace"] + ["--"]


def traced_pid(process, binary, deadline):
    """The program's own process when it runs under strace: the child of
    strace that runs the binary (strace forks others of its own to try the
    system's tracing)."""
    while time.monotonic() < deadline and process.poll() is None:
        try:
            with open("/proc/%d/task/%d/children" % (process.pid, process.pid)) as handle:
                children = handle.read().split()
        except OSError:
            children = []
        for child in children:
            try:
                if os.path.realpath("/proc/%s/exe" % child) == os.path.realpath(binary):
                    return int(child)
            except OSError:
                pass
        time.sleep(0.005)
    return process.pid


def become_terminal_owner():
    # Runs in the child after the descriptors are in place: the terminal on
    # standard output (or error, or input) becomes the controlling terminal
    # of the new session.
    for fd in (1, 2, 0):
        try:
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
            return
        except OSError:
            pass


def change_file(directory, step):
    """What another program does to a file during a run: write over it, or
    put a new file in its place."""
    if "mkdir" in step:
        os.mkdir(os.path.join(directory, step["mkdir"]), 0o777)
        os.chmod(os.path.join(directory, step["mkdir"]), 0o777)
    elif "write" in step:
        name, content = step["write"]
        path = os.path.join(directory, name)
        before = os.stat(path)
        with open(path, "r+b") as handle:
            handle.write(content)
            handle.truncate()
        if step.get("keep_time"):
            os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))
    else:
        name, content = step["replace"]
        path = os.path.join(directory, name)
        with open(path + ".new", "wb") as handle:
            handle.write(content)
        os.replace(path + ".new", path)


class PtySession(Session):
    def __init__(self, process, master, deadline, directory):
        super().__init__(process.pid, deadline)
        self.directory = directory
        self.process = process
        self.master = master
        self.output, self.errors, self.piped = bytearray(), bytearray(), bytearray()
        self.received = {master: self.output}
        if process.stderr:
            self.received[process.stderr.fileno()] = self.errors
        if process.stdout:
            self.received[process.stdout.fileno()] = self.piped
        self.open_fds = list(self.received)

    def shown(self):
        return self.output

    def snapshot(self):
        taken = Result()
        taken.screen, taken.reverse, taken.underline = render(bytes(self.output), *self.size)
        return taken

    def ended(self):
        return self.process.poll() is not None

    def poll(self, wait):
        if not self.open_fds:
            time.sleep(wait)
            return False
        ready, _, _ = select.select(self.open_fds, [], [], wait)
        for fd in ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:  # the terminal is gone once the program has ended
                chunk = b""
            if chunk:
                self.received[fd].extend(chunk)
                self.last_output = time.monotonic()
            else:
                self.open_fds.remove(fd)
        return bool(ready)

    def act(self, step):
        if "type" in step:
            os.write(self.master, step["type"])
        elif "signal" in step:
            os.kill(self.pid, step["signal"])
        elif "resize" in step:
            set_window_size(self.master, *step["resize"])
        elif "hangup" in step:
            self.open_fds.remove(self.master)
            os.close(self.master)
            self.master = None
        elif "write" in step or "replace" in step or "mkdir" in step:
            change_file(self.directory, step)

    def finish(self):
        """Reads until the program has ended and its terminal is drained."""
        while self.open_fds and time.monotonic() < self.deadline:
            self.poll(0.05)
            if self.ended() and not self.poll(QUIET):
                break


def as_user(case):
    """The command that runs the program as the case's user, or nothing."""
    if "user" not in case:
        return []
    user = pwd.getpwnam(case["user"])
    return ["setpriv", "--reuid=%d" % user.pw_uid, "--regid=%d" % user.pw_gid, "--clear-groups", "--"]


def why_not_as_user(case):
    """Why the case cannot run as its user here ("" when it can)."""
    if "user" not in case:
        return ""
    if os.geteuid() != 0:
        return "only root can make files of other owners and run as %s" % case["user"]
    if not shutil.which("setpriv"):
        return "setpriv is not installed"
    try:
        pwd.getpwnam(case["user"])
    except KeyError:
        return "there is no user %s" % case["user"]
    return ""


def locale_of(case):
    return case.get("locale", "C")


def environment_of(case):
    environment = dict(os.environ, LC_ALL=locale_of(case))
    environment.pop("TERM", None)
    term = case.get("term", "xterm")
    if term is not None:
        environment["TERM"] = term
    return environment


def state_home(directory):
    """Where a case's program keeps its history: in the case's directory,
    never in the user's own."""
    return os.path.join(directory, STATE)


def run_in_pty(binary, case, directory):
    columns, rows = case.get("size", (80, 25))
    master, slave = pty.openpty()
    set_window_size(slave, columns, rows)
    typed = "typed" in case
    stderr_to_pipe = case.get("stderr") == "pipe"
    stdout_to_pipe = case.get("stdout") == "pipe"
    stderr_target = subprocess.PIPE if stderr_to_pipe else slave
    if case.get("stderr") == "gone":
        reader, stderr_target = os.pipe()
        os.close(reader)
    process = subprocess.Popen(
        under_strace(case) + as_user(case) + [binary] + case.get("args", []),
        cwd=os.path.join(directory, case.get("cwd", "")),
        stdin=slave if typed else subprocess.PIPE,
        stdout=subprocess.PIPE if stdout_to_pipe else slave,
        stderr=stderr_target,
        start_new_session=True, preexec_fn=child_set_up(case), close_fds=True,
        env=dict(case_environment(case, directory), XDG_STATE_HOME=state_home(directory)))
    os.close(slave)
    if stderr_target not in (slave, subprocess.PIPE):
        os.close(stderr_target)
    feeding = None
    if not typed:
        # Fed from a thread, so that a long input cannot block on a full output.
        feeding = threading.Thread(target=feed, args=(process.stdin, case.get("stdin", b"")))
        feeding.start()
    deadline = time.monotonic() + case.get("timeout", 20)
    session = PtySession(process, master, deadline, directory)
    if "strace" in case:
        session.pid = traced_pid(process, binary, deadline)
    session.size = (columns, rows)
    drive(session, case)
    session.finish()
    result = Result()
    try:
        process.wait(timeout=max(deadline - time.monotonic(), 0.1))
    except subprocess.TimeoutExpired:
        result.timed_out = True
        os.killpg(process.pid, signal.SIGKILL)
    result.status = process.wait()
    if feeding:
        feeding.join()
    if stderr_to_pipe:
        session.errors.extend(process.stderr.read())
        result.errors = bytes(session.errors)
    if stdout_to_pipe:
        session.piped.extend(process.stdout.read())
    if session.master is not None:
        os.close(session.master)
    result.output = bytes(session.piped if stdout_to_pipe else session.output)
    result.output_from_terminal = not stdout_to_pipe
    result.screen, result.reverse, result.underline = render(bytes(session.output), columns, rows)
    result.snapshots = session.snapshots
    return result


def feed(pipe, data):
    try:
        pipe.write(data)
        pipe.close()
    except BrokenPipeError:
        pass


def render(output, columns, rows):
    """The rendered rows, the cells in reverse video and the underlined cells."""
    if pyte is None:
        return ["pyte is not installed (apt-get install python3-pyte)"], [], []
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(output)

    def cells(attribute):
        return [(row, column, cell.data) for row, line in sorted(screen.buffer.items())
                for column, cell in sorted(line.items()) if getattr(cell, attribute)]
    return trim_rows(screen.display), cells("reverse"), cells("underscore")


def trim_rows(rows):
    rows = [row.rstrip() for row in rows]
    while rows and not rows[-1]:
        rows.pop()
    return rows


# ------------------------------------------------------------------- in tmux --

class TmuxSession(Session):
    def __init__(self, tmux, status_file, deadline, encoding, depth=1, binary=None):
        self.tmux = tmux
        self.binary = binary
        self.depth = depth  # the program is this many processes below the pane's
        self.encoding = encoding  # of the typed bytes
        self.status_file = status_file
        self.pane = ""
        super().__init__(self.program_pid(deadline), deadline)

    def program_pid(self, deadline):
        # The pane runs a shell, and the program is the shell's one child
        # (or, with an interactive shell, that child's child).
        pid = self.ask(["display-message", "-p", "#{pane_pid}"]).strip()
        for level in range(self.depth):
            pid = self.child_of(pid, deadline, self.binary if level + 1 == self.depth else None)
            if pid is None:
                return -1
        return int(pid)

    def child_of(self, pid, deadline, binary=None):
        """The first child, or the child that runs `binary` (the shell runs
        stty before it)."""
        while time.monotonic() < deadline:
            try:
                with open("/proc/%s/task/%s/children" % (pid, pid)) as handle:
                    children = handle.read().split()
            except OSError:
                children = []
            for child in children:
                if binary is None or runs(child, binary):
                    return child
            if os.path.exists(self.status_file):
                break
            time.sleep(0.01)
        return None

    def ask(self, arguments):
        return subprocess.run(self.tmux + arguments, capture_output=True, text=True).stdout

    def snapshot(self):
        taken = Result()
        taken.screen = trim_rows(self.ask(["capture-pane", "-p"]).split("\n"))
        # The same pane with its attributes, read by the emulator for the attribute cells.
        styled = subprocess.run(self.tmux + ["capture-pane", "-p", "-e"], capture_output=True).stdout
        _, taken.reverse, taken.underline = render(styled.rstrip(b"\n").replace(b"\n", b"\r\n"), *self.size)
        return taken

    def shown(self):
        return self.pane.encode("utf-8", "replace")

    def ended(self):
        return os.path.exists(self.status_file)

    def poll(self, wait):
        time.sleep(wait)
        pane = self.ask(["capture-pane", "-p"])
        changed = pane != self.pane
        if changed:
            self.pane = pane
            self.last_output = time.monotonic()
        return changed

    def take(self, step):
        super().take(step)
        self.mark = 0  # a pane is looked at whole

    def act(self, step):
        if "type" in step:
            subprocess.run(self.tmux + ["send-keys", "-l", step["type"].decode(self.encoding)], check=True)
        elif "signal" in step:
            os.kill(self.pid, step["signal"])
        elif "resize" in step:
            columns, rows = step["resize"]
            subprocess.run(self.tmux + ["resize-window", "-x", str(columns), "-y", str(rows)], check=True)
            self.size = (columns, rows)
        elif "keys" in step:
            subprocess.run(self.tmux + ["send-keys"] + list(step["keys"]), check=True)
        elif "paste" in step:
            with tempfile.NamedTemporaryFile(prefix="toxan-paste-") as buffer:
                buffer.write(step["paste"])
                buffer.flush()
                subprocess.run(self.tmux + ["load-buffer", "-b", "case", buffer.name], check=True)
            # -p: with the bracketed paste markers when the program asked for them.
            subprocess.run(self.tmux + ["paste-buffer", "-d", "-b", "case"] + (["-p"] if step.get("bracketed", True) else []),
                           check=True)
        else:
            raise ValueError("step %r cannot be taken in tmux" % step)

    def finish(self):
        """Waits for the program's end, then for the pane to settle."""
        while time.monotonic() < self.deadline and not self.ended():
            self.poll(0.02)
        while time.monotonic() < self.deadline and self.poll(QUIET * 2):
            pass


def runs(pid, binary):
    try:
        return os.path.realpath("/proc/%s/exe" % pid) == os.path.realpath(binary)
    except OSError:
        return False


def type_into_shell(tmux, text):
    """Types the lines once the shell shows its prompt."""
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        pane = subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout
        if "$" in pane:
            break
        time.sleep(0.02)
    subprocess.run(tmux + ["send-keys", "-l", text.decode("latin-1")], check=True)


def run_in_tmux(binary, case, directory):
    columns, rows = case.get("size", (80, 25))
    socket = os.path.join(directory, ".tmux-socket")
    status_file = os.path.join(directory, ".exit-status")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    command = " ".join(shlex.quote(part) for part in
                       ["env", "LC_ALL=" + locale_of(case), binary] + case.get("args", []))
    # The exit status goes to a file, so that nothing else reaches the screen;
    # the terminal's settings are taken before and after the run.
    script = "stty -g > %s; %s; status=$?; stty -g > %s; echo $status > %s" % (
        STTY_BEFORE, command, STTY_AFTER, shlex.quote(status_file))
    places = ["HOME=" + os.path.join(directory, "home"), "TMPDIR=" + os.path.join(directory, "tmp"),
              "XDG_STATE_HOME=" + state_home(directory)]
    # A shell is given the script as a file, so that the line typed into it
    # is short whatever the paths.
    with open(os.path.join(directory, RUN_SCRIPT), "w") as handle:
        handle.write(script + "\n")
    if case.get("shell"):
        pane = ["env", "PS1=$ ", "HISTFILE=/dev/null"] + places + ["bash", "--norc", "--noprofile", "-i"]
    else:
        pane = ["env"] + places + ["sh", "-c", script + "; sleep 60"]
    subprocess.run(tmux + ["new-session", "-d", "-x", str(columns), "-y", str(rows), "-c", directory] + pane,
                   check=True)
    result = Result()
    try:
        if case.get("shell"):
            # Under sh, so that the status is written when the program ends
            # and not when it is stopped.
            typed = "sh " + RUN_SCRIPT
            type_into_shell(tmux, case.get("shell_before", b"") + b"\r" + typed.encode() + b"\r")
        encoding = "utf-8" if "UTF-8" in locale_of(case) else "latin-1"
        session = TmuxSession(tmux, status_file, time.monotonic() + case.get("timeout", 20), encoding,
                              2 if case.get("shell") else 1, binary)
        session.size = (columns, rows)
        drive(session, case)
        session.finish()
        result.screen = trim_rows(session.pane.split("\n"))
        final = session.snapshot()
        result.reverse, result.underline = final.reverse, final.underline
        result.snapshots = session.snapshots
        result.history = session.ask(["capture-pane", "-p", "-J", "-S", "-", "-E", "-"])
        if os.path.exists(status_file):
            with open(status_file) as handle:
                result.status = int(handle.read().strip() or -1)
            result.settings = [read_bytes(os.path.join(directory, name)) for name in (STTY_BEFORE, STTY_AFTER)]
        else:
            result.timed_out = True
    finally:
        subprocess.run(tmux + ["kill-server"], capture_output=True)
    for name in (socket, status_file, os.path.join(directory, STTY_BEFORE), os.path.join(directory, STTY_AFTER),
                 os.path.join(directory, RUN_SCRIPT)):
        if os.path.exists(name):
            os.remove(name)
    return result


STTY_BEFORE, STTY_AFTER = ".stty-before", ".stty-after"
RUN_SCRIPT = ".run"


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
    output = normalised(result.output) if result.output_from_terminal else result.output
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


def check_screen(case, result, problems, label="screen"):
    if "screen" in case and result.screen != trim_rows(list(case["screen"])):
        problems.append(diff(label, trim_rows(list(case["screen"])), result.screen))
    for row, text in case.get("screen_rows", {}).items():
        actual = result.screen[row] if row < len(result.screen) else ""
        if actual != text:
            problems.append("%s row %d: expected %r, got %r" % (label, row, text, actual))
    for attribute, shown in (("reverse", result.reverse), ("underline", result.underline)):
        key = attribute + "_cells"
        if key in case and shown != sorted(case[key]):
            problems.append("%s %s cells: expected %r, got %r" % (label, attribute, sorted(case[key]), shown))
    expected_snapshots = case.get("snapshots", [])
    if expected_snapshots and len(result.snapshots) != len(expected_snapshots):
        problems.append("%d snapshots taken, %d expected" % (len(result.snapshots), len(expected_snapshots)))
    for number, (expected, taken) in enumerate(zip(expected_snapshots, result.snapshots), 1):
        check_screen(expected, taken, problems, "snapshot %d" % number)
    for pattern in case.get("pane_history_matches", []):
        if result.history is None or not re.search(pattern, result.history):
            problems.append("pane history does not match %r:\n%s" % (pattern, result.history))
    for pattern in case.get("pane_history_lacks", []):
        if result.history is None or re.search(pattern, result.history):
            problems.append("pane history matches %r:\n%s" % (pattern, result.history))


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def owner_of(path):
    status = os.lstat(path)
    return "%s:%s" % (pwd.getpwuid(status.st_uid).pw_name, grp.getgrgid(status.st_gid).gr_name)


def check_files(case, directory, before, inodes, problems):
    for name, expected in case.get("files_after", {}).items():
        path = os.path.join(directory, name)
        if expected is None:
            if os.path.lexists(path):
                problems.append("%s should not exist" % name)
        elif not os.path.exists(path):
            problems.append("%s does not exist" % name)
        elif read_bytes(path) != expected:
            problems.append(diff("file " + name, expected, read_bytes(path)))
    for name, pattern in case.get("files_match", {}).items():
        path = os.path.join(directory, name)
        if not os.path.exists(path):
            problems.append("%s does not exist" % name)
        elif not re.fullmatch(pattern, read_bytes(path), re.DOTALL):
            problems.append("%s does not match %r (%d bytes)" % (name, pattern, len(read_bytes(path))))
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
    for name, owner in case.get("owners_after", {}).items():
        actual = owner_of(os.path.join(directory, name))
        if actual != owner:
            problems.append("%s belongs to %s, expected %s" % (name, actual, owner))
    for name, attributes in case.get("xattrs_after", {}).items():
        for attribute, expected in attributes.items():
            try:
                actual = os.getxattr(os.path.join(directory, name), attribute)
            except OSError:
                actual = None
            if actual != expected:
                problems.append("%s has %s = %r, expected %r" % (name, attribute, actual, expected))
    for name, inode in inodes.items():
        if os.lstat(os.path.join(directory, name)).st_ino != inode:
            problems.append("%s is a new file, not the old one written over" % name)
    if case.get("nothing_else"):
        made = set(case.get("files", {})) | set(case.get("symlinks", {})) | set(case.get("hardlinks", {}))
        made |= {name for name, content in case.get("files_after", {}).items() if content is not None}
        made |= set(case.get("files_match", {}))
        for name in sorted(set(os.listdir(directory)) - made - {STATE}):
            problems.append("%s was made" % name)
    for path in glob.glob(os.path.join(directory, "**", ".toxan-*"), recursive=True):
        problems.append("temporary file left behind: %s" % path)


def check(case, result, directory, before, inodes):
    problems = []
    if result.timed_out:
        problems.append("timed out")
    if result.status != case.get("status", 0):
        problems.append("exit status %r, expected %r" % (result.status, case.get("status", 0)))
    check_output(case, result, problems)
    check_screen(case, result, problems)
    if result.settings and result.settings[0] != result.settings[1]:
        problems.append("the terminal's settings changed: %r before, %r after" % tuple(result.settings))
    check_files(case, directory, before, inodes, problems)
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
    for name, owner in case.get("owners", {}).items():
        user, group = owner.split(":")
        shutil.chown(os.path.join(directory, name), user, group)
    for name, attributes in case.get("xattrs", {}).items():
        for attribute, value in attributes.items():
            os.setxattr(os.path.join(directory, name), attribute, value)
    for name, mode in case.get("modes", {}).items():
        os.chmod(os.path.join(directory, name), mode)
    for name, age in case.get("ages", {}).items():
        moment = time.time() - age
        os.utime(os.path.join(directory, name), (moment, moment))
    if "user" in case:
        os.chmod(directory, 0o777)
    for name, target in case.get("symlinks", {}).items():
        os.symlink(target, os.path.join(directory, name))
    for name, existing in case.get("hardlinks", {}).items():
        os.link(os.path.join(directory, existing), os.path.join(directory, name))
    return before


def run_case(binary, case):
    """The case's problems (empty when it passed), or a reason why it was skipped."""
    directory = tempfile.mkdtemp(prefix="toxan-e2e-")
    fixture = fixtures.get(case.get("fixture"))
    try:
        if why_not_as_user(case):
            return None, why_not_as_user(case)
        if case.get("memory_limit") and sanitized(binary):
            return None, "a sanitizer build cannot run in a small address space"
        if fixture and not fixture.set_up(directory):
            return None, fixture.why_not  # the machine cannot give this fixture
        before = prepare(case, directory)
        if "user" in case and subprocess.run(as_user(case) + ["test", "-w", directory]).returncode != 0:
            return None, "%s cannot reach the case's directory %s" % (case["user"], directory)
        inodes = {name: os.lstat(os.path.join(directory, name)).st_ino for name in case.get("same_inode", [])}
        for name in case.get("fill", []):
            fixtures.fill(os.path.join(directory, name))
        runner = run_in_tmux if case.get("driver") == "tmux" else run_in_pty
        result = runner(binary, case, directory)
        return check(case, result, directory, before, inodes), None
    except Exception as error:  # a fault of the runner or of a case: that case fails
        return ["the runner failed: %r" % error], None
    finally:
        if fixture:
            fixture.tear_down(directory)
        shutil.rmtree(directory, ignore_errors=True)


def sanitized(binary):
    with open(binary, "rb") as handle:
        return b"__asan_init" in handle.read()


def run_numbered_case(job):
    binary, index = job
    return run_case(binary, case_table.CASES[index])


def workers():
    # The cases mostly wait for the program, so more of them than cores run well.
    return min(16, max(4, 2 * (os.cpu_count() or 1)))


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    binary = os.path.abspath(sys.argv[1])
    wanted = sys.argv[2:]
    chosen = [index for index, case in enumerate(case_table.CASES)
              if not wanted or any(part in case["name"] for part in wanted)]
    passed = failed = skipped = 0
    # Forked workers have no threads, so each can start its programs safely.
    with multiprocessing.get_context("fork").Pool(workers()) as pool:
        outcomes = pool.imap(run_numbered_case, [(binary, index) for index in chosen])
        for index, (problems, why_skipped) in zip(chosen, outcomes):
            name = case_table.CASES[index]["name"]
            if problems is None:
                skipped += 1
                print("SKIP %s (%s)" % (name, why_skipped))
            elif problems:
                failed += 1
                print("FAIL %s\n  %s" % (name, "\n  ".join("\n  ".join(p.split("\n")) for p in problems)))
            else:
                passed += 1
                print("ok   %s" % name)
            sys.stdout.flush()
    print("%d passed, %d failed, %d skipped" % (passed, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
