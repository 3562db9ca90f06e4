#!/usr/bin/env python3
"""Time and peak memory of the editor's jobs, side by side with sed, vim in
ex mode, ed and the plain reference program doing the same job.

    bench/run [--sizes 10m,100m[,1g]] [--reps 5] [--data DIR] [--only JOB,..]

bench/run builds what it needs and calls this script. The test files are
made with bench/gen.py (English-like lines, "needle" on every 1000th line,
one "needle-end" 1000 lines before the end) plus a CR LF variant of each.
For every job the programs run in turn after one warm-up round, in an order
shuffled afresh for each round (from a seed made of the job's name and the
round, so that a rerun takes the same orders): a program does not keep
following the same one, and whichever follows a long run pays for the
memory the host took back meanwhile (see below). Each program's figures are
the minimum and the median of its wall times, the median of its system
times and its highest peak memory. The ratio to the reference compares the
minimums: on a virtual machine the first touch of fresh memory costs
seconds of system time per GB now and then (the host takes free memory
back), which a median of a few runs does not always leave out; the minimum
is the run that paid least of it, and the system time shows what a run
paid.
Every result is checked byte for byte (files) or by value (line numbers)
against one computed here; a wrong result is marked with "!" after its time. The editor
runs under a pseudo-terminal with its command lines on standard input, as a
user would drive it. Nothing here passes or fails: it prints tables.
"""
import argparse
import os
import pty
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = {"tiny": "tiny.txt", "10m": "f10m.txt", "100m": "f100m.txt", "1g": "f1g.txt", "5g": "f5g.txt"}
PASSES_PER_LINE = 10000  # a repeated group runs at most this many passes
VIM = ["vim", "-u", "NONE", "-i", "NONE", "-N", "-n", "-es"]
CR = "\r"


class Tools:
    def __init__(self, toxan, reference, work):
        self.toxan, self.reference, self.work = toxan, reference, work
        self.editors = {"TOXAN": toxan}  # and other builds to compare with
        self.times = os.path.join(work, "time.out")


class FileInfo:
    """One test file and what the manifest says about it."""

    def __init__(self, path, lines, needles, end_line):
        self.path, self.lines, self.needles, self.end_line = path, lines, needles, end_line
        self.size = os.path.getsize(path)
        self.crlf = path[:-4] + "-crlf.txt"
        with open(path, "rb") as f:
            first = f.readline().rstrip(b"\n").decode()
        # The first line (up to a length the command text holds): the backward
        # search from the end finds its last occurrence, normally line 1.
        self.first_text = first[:60]

    def run_count(self, matches):
        """How many repeated-group lines a job needs for `matches` passes
        plus the final failing one."""
        return matches // PASSES_PER_LINE + 1


# ------------------------------------------------------------------ running --

def timed(args, tools):
    return ["/usr/bin/time", "-f", "%S %M", "-o", tools.times] + args


def peak_kib(tools):
    with open(tools.times) as report:
        return int(report.read().split()[-1])


def system_seconds(tools):
    """The system time of the last timed run."""
    with open(tools.times) as report:
        return float(report.read().split()[-2])


def run_under_pty(args, commands, tools, locale=None):
    """The editor with its screen on a pty and its command lines on a pipe,
    in the locale of the runs unless another is given; (seconds, peak KiB,
    the bytes shown, exit status)."""
    master, slave = pty.openpty()
    env = dict(os.environ, LC_ALL=locale) if locale else None
    start = time.perf_counter()
    proc = subprocess.Popen(timed(args, tools), stdin=subprocess.PIPE, stdout=slave, stderr=slave,
                            close_fds=True, env=env)
    os.close(slave)

    def type_commands():  # from another thread: the editor may wait for its screen to be read
        try:
            proc.stdin.write(commands.encode())
            proc.stdin.close()
        except BrokenPipeError:
            pass

    typist = threading.Thread(target=type_commands)
    typist.start()
    shown = bytearray()
    while True:  # until the last holder of the terminal has gone
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, code, _ = os.wait4(proc.pid, 0)
    status = os.waitstatus_to_exitcode(code)
    elapsed = time.perf_counter() - start
    typist.join()
    proc.returncode = status
    os.close(master)
    return elapsed, peak_kib(tools), bytes(shown), status


def run_plain(args, stdin_text, stdout_path, tools):
    """A tool with its input from a string and its output to a file (or
    captured); (seconds, peak KiB, output, exit status)."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
    start = time.perf_counter()
    proc = subprocess.run(timed(args, tools), input=stdin_text.encode() if stdin_text else None,
                          stdout=out, stderr=subprocess.PIPE,
                          stdin=None if stdin_text else subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if stdout_path:
        out.close()
    return elapsed, peak_kib(tools), proc.stdout or b"", proc.returncode


def same_file(path, expected):
    if not os.path.exists(path) or os.path.getsize(path) != os.path.getsize(expected):
        return False
    with open(path, "rb") as a, open(expected, "rb") as b:
        while True:
            x, y = a.read(1 << 22), b.read(1 << 22)
            if x != y:
                return False
            if not x:
                return True


def last_number(output):
    numbers = re.findall(rb"\d+", output)
    return int(numbers[-1]) if numbers else None


# --------------------------------------------------------------------- jobs --
# A job has a name, makes its expected result, and gives for each program a
# way to run it: a function (file, tools) -> (seconds, KiB, result ok).

def bre(text):
    return re.sub(r"([.\[\]*^$\\/~])", r"\\\1", text)


class Job:
    name = ""
    source = "lf"  # or "crlf": which variant of the file is read
    locale = None  # the editor's LC_ALL (None: the locale of the runs)
    sed_options = []
    output = None  # the expected file's path, once made
    number = None  # the expected line number

    def input(self, info):
        return info.crlf if self.source == "crlf" else info.path

    def expected_bytes(self, data):
        raise NotImplementedError

    def prepare(self, info, work):
        """Writes the expected output; every job's change is line by line, so
        the file is converted in chunks that end at a line end."""
        self.output = os.path.join(work, "expected.txt")
        with open(self.input(info), "rb") as src, open(self.output, "wb") as dst:
            rest = b""
            while True:
                chunk = src.read(1 << 26)
                if not chunk:
                    break
                chunk = rest + chunk
                cut = chunk.rfind(b"\n") + 1
                dst.write(self.expected_bytes(chunk[:cut]))
                rest = chunk[cut:]
            dst.write(self.expected_bytes(rest))

    def runners(self):
        return {}


def to_crlf(data):
    return data.replace(b"\n", b"\r\n")


class FileJob(Job):
    """A job whose result is a written file."""

    def toxan_commands(self, info):
        return "%C\n"

    def toxan_binary(self):
        return False

    def reference_args(self, info, out):
        raise NotImplementedError

    def sed_script(self, info):
        return None

    def vim_commands(self, info):
        return None

    def ed_script(self, info):
        return None

    def runners(self):
        def out_path(tools):
            path = os.path.join(tools.work, "out.txt")
            if os.path.exists(path):
                os.remove(path)
            return path

        def toxan(info, tools, editor):
            out = out_path(tools)
            target = out + (":b" if self.toxan_binary() else "")
            t, kib, shown, status = run_under_pty([editor, self.input(info), target],
                                                  self.toxan_commands(info), tools, self.locale)
            return t, kib, status == 0 and same_file(out, self.output)

        def reference(info, tools):
            out = out_path(tools)
            t, kib, _, status = run_plain([tools.reference] + self.reference_args(info, out), None, None, tools)
            return t, kib, status == 0 and same_file(out, self.output)

        def sed(info, tools):
            out = out_path(tools)
            t, kib, _, status = run_plain(["sed"] + self.sed_options + [self.sed_script(info), self.input(info)],
                                          None, out, tools)
            return t, kib, status == 0 and same_file(out, self.output)

        def vim(info, tools):
            out = out_path(tools)
            args = VIM[:]
            for command in self.vim_commands(info) + ["w! " + out, "q!"]:
                args += ["-c", command]
            t, kib, _, status = run_plain(args + [self.input(info)], None, None, tools)
            return t, kib, status == 0 and same_file(out, self.output)

        def ed(info, tools):
            out = out_path(tools)
            script = self.ed_script(info) + "w " + out + "\nq\n"
            t, kib, _, status = run_plain(["ed", "-s", self.input(info)], script, None, tools)
            return t, kib, status == 0 and same_file(out, self.output)

        return {"TOXAN": toxan, "reference": reference, "sed": sed, "vim": vim, "ed": ed}


class SaveText(FileJob):
    name = "load + save, text mode (%C)"

    def expected_bytes(self, data):
        return to_crlf(data)

    def reference_args(self, info, out):
        return ["save", self.input(info), out, "text"]

    def sed_script(self, info):
        return "s/$/\r/"

    def vim_commands(self, info):
        return ["set ff=dos"]

    def ed_script(self, info):
        return ",s/$/\r/\n"


class SaveBinary(FileJob):
    name = "load + save, binary (out:b)"

    def expected_bytes(self, data):
        return data

    def toxan_binary(self):
        return True

    def reference_args(self, info, out):
        return ["save", self.input(info), out, "binary"]

    def sed_script(self, info):
        return ""

    def vim_commands(self, info):
        return []

    def ed_script(self, info):
        return ""


class Substitute(FileJob):
    name = "substitute every match, text mode"

    def expected_bytes(self, data):
        return to_crlf(data.replace(b"needle", b"pin"))

    def toxan_commands(self, info):
        return "%U-\n%L=256\n" + "(F/needle/S/pin/)*\n" * info.run_count(info.needles) + "%C\n"

    def reference_args(self, info, out):
        return ["subst", self.input(info), out, "needle", "pin"]

    def sed_script(self, info):
        return "s/needle/pin/g; s/$/\r/"

    def vim_commands(self, info):
        return ["%s/needle/pin/g", "set ff=dos"]

    def ed_script(self, info):
        return ",s/needle/pin/g\n,s/$/\r/\n"


class DeleteLines(FileJob):
    name = "delete every line holding a word, text mode"

    def expected_bytes(self, data):
        kept = [line for line in data.split(b"\n")[:-1] if b"needle" not in line]
        return b"".join(line + b"\r\n" for line in kept)

    def toxan_commands(self, info):
        return "%U-\n" + "(F/needle/K)*\n" * info.run_count(info.needles) + "%C\n"

    def reference_args(self, info, out):
        return ["delete", self.input(info), out, "needle"]

    def sed_script(self, info):
        return "/needle/d; s/$/\r/"

    def vim_commands(self, info):
        return ["g/needle/d", "set ff=dos"]

    def ed_script(self, info):
        return "g/needle/d\n,s/$/\r/\n"


class CrLfRoundTrip(FileJob):
    name = "CR LF file in and out"
    source = "crlf"

    def expected_bytes(self, data):
        return data

    def reference_args(self, info, out):
        return ["crlf", self.input(info), out]

    def sed_script(self, info):
        return ""

    def vim_commands(self, info):
        return []

    def ed_script(self, info):
        return ""


def find_offset(path, word, last):
    """Where the first (or the last) occurrence of `word` starts, ignoring
    the case of ASCII letters as the editor's default search does; read in
    pieces, so that a file larger than memory can be searched."""
    word = word.lower().encode()
    overlap = len(word) - 1
    at, pos, tail = None, 0, b""
    with open(path, "rb") as f:
        while True:
            chunk = f.read(1 << 26)
            if not chunk:
                return at
            data = tail + chunk
            found = data.lower().rfind(word) if last else data.lower().find(word)
            if found >= 0:
                at = pos + found
                if not last:
                    return at
            tail = data[len(data) - overlap:] if overlap else b""
            pos += len(data) - len(tail)


class LoadOnly(Job):
    """The load and an unchanged close, which writes nothing: what the
    searches' times are less of their scan."""
    name = "load only (%C, text unchanged)"

    def prepare(self, info, work):
        pass

    def runners(self):
        def toxan(info, tools, editor):
            t, kib, _, status = run_under_pty([editor, info.path], "%C\n", tools)
            return t, kib, status == 0

        return {"TOXAN": toxan}


class FindJob(Job):
    """A job whose result is a line number. The editor writes nothing; a
    separate run, not timed, replaces the match and checks that the file
    changed at the right place. With `view` the editor only views the text
    (FILE nul), which loads it without room ahead of it. Its search runs
    over the whole file."""
    view = False
    scans = True

    def prepare(self, info, work):
        word = self.word(info)
        at = find_offset(info.path, word, self.last)
        self.match_at, self.match_length = at, len(word)
        self.output = os.path.join(work, "expected.txt")
        lines, done = 1, 0
        with open(info.path, "rb") as src, open(self.output, "wb") as dst:
            while True:
                chunk = src.read(1 << 26)
                if not chunk:
                    break
                start, end = done, done + len(chunk)
                if start <= at < end:
                    lines += chunk.count(b"\n", 0, at - start)
                elif end <= at:
                    lines += chunk.count(b"\n")
                # The match's bytes become FOUND, wherever the pieces cut them.
                lo, hi = max(at, start), min(at + len(word), end)
                if lo < hi:
                    dst.write(chunk[:lo - start])
                    if lo == at:
                        dst.write(b"FOUND")
                    dst.write(chunk[hi - start:])
                else:
                    dst.write(chunk)
                done = end
        self.number = lines

    def runners(self):
        def toxan(info, tools, editor):
            args = [editor, info.path] + (["nul"] if self.view else [])
            t, kib, shown, status = run_under_pty(args, self.toxan_commands(info), tools, self.locale)
            return t, kib, status == 0 and b"Failure" not in shown

        def reference(info, tools):
            t, kib, out, status = run_plain([tools.reference, self.reference_job, info.path, self.word(info)],
                                            None, None, tools)
            return t, kib, status == 0 and last_number(out) == self.number

        def vim(info, tools):
            args = VIM + ["-c", self.vim_motion(info), "-c",
                          'call writefile([line(".")], "/dev/stdout")', "-c", "q!", info.path]
            t, kib, out, status = run_plain(args, None, None, tools)
            return t, kib, status == 0 and last_number(out) == self.number

        def ed(info, tools):
            t, kib, out, status = run_plain(["ed", "-s", info.path], self.ed_script(info) + ".=\nq\n", None,
                                            tools)
            return t, kib, status == 0 and last_number(out) == self.number

        def sed(info, tools):
            t, kib, out, status = run_plain(["sed", "-n", self.sed_script(info), info.path], None, None, tools)
            return t, kib, status == 0 and last_number(out) == self.number

        found = {"TOXAN": toxan, "reference": reference, "sed": sed, "vim": vim, "ed": ed}
        if not self.has_sed:
            del found["sed"]
        return found

    def verify_toxan(self, info, tools, editor):
        out = os.path.join(tools.work, "out.txt")
        if os.path.exists(out):
            os.remove(out)
        commands = self.toxan_commands(info).replace("%C\n", "%L=256\nS/FOUND/\n%C\n")
        _, _, _, status = run_under_pty([editor, info.path, out + ":b"], commands, tools, self.locale)
        return status == 0 and same_file(out, self.output)


class FindForward(FindJob):
    name = "find the last line holding a word (F/needle-end/)"
    reference_job = "find"
    has_sed = True
    last = False

    def word(self, info):
        return "needle-end"

    def toxan_commands(self, info):
        return "F/needle-end/\n%C\n"

    def sed_script(self, info):
        return "/needle-end/{=;q}"

    def vim_motion(self, info):
        return "/needle-end/"

    def ed_script(self, info):
        return "/needle-end/\n"


class FindBackward(FindJob):
    name = "F- from the end back to line 1"
    reference_job = "findback"
    has_sed = False  # sed cannot search backwards
    last = True

    def word(self, info):
        return info.first_text

    def toxan_commands(self, info):
        return "M*\nF-/" + info.first_text + "/\n%C\n"

    def vim_motion(self, info):
        return "$|?" + bre(info.first_text) + "?"

    def ed_script(self, info):
        return "$\n?" + bre(info.first_text) + "?\n"


class FindForwardView(FindForward):
    name = "view: find the last line holding a word"
    view = True


class FindBackwardView(FindBackward):
    name = "view: F- from the end back to line 1"
    view = True


class PatternSubstitute(FileJob):
    """Every "needle" of the file made "colour", then a pattern replaced
    throughout, with LF line ends kept (out:b)."""
    name = "%E (F/colou?r/S/color/)*, binary (out:b)"
    sed_options = ["-E"]

    def prepare(self, info, work):
        self.source_path = os.path.join(work, "colour.txt")
        self.matches = 0  # the text's own "color"s match too
        with open(info.path, "rb") as src, open(self.source_path, "wb") as dst:
            rest = b""
            while True:
                block = src.read(1 << 26)
                data = rest + block
                cut = data.rfind(b"\n") + 1 if block else len(data)  # whole lines: no word cut in two
                chunk, rest = data[:cut].replace(b"needle", b"colour"), data[cut:]
                self.matches += len(re.findall(rb"colou?r", chunk))
                dst.write(chunk)
                if not block:
                    break
        super().prepare(info, work)

    def input(self, info):
        return self.source_path

    def expected_bytes(self, data):
        return data.replace(b"colour", b"color")

    def toxan_binary(self):
        return True

    def toxan_commands(self, info):
        return "%E\n%U-\n%L=256\n" + "(F/colou?r/S/color/)*\n" * info.run_count(self.matches) + "%C\n"

    def runners(self):
        found = super().runners()
        del found["reference"]  # its substitution writes CR LF
        return found

    def sed_script(self, info):
        return "s/colou?r/color/g"

    def vim_commands(self, info):
        return ["%s/colou\\?r/color/g"]

    def ed_script(self, info):
        return ",s/colou\\{0,1\\}r/color/g\n"


class FindPattern(FindForward):
    """The forward search of FindForward as a pattern: the seconds less those
    of the load alone (SaveBinary) give the scan's speed."""
    name = "%E F/needle-end/ (a literal)"
    pattern = "needle-end"

    def toxan_commands(self, info):
        return "%E\nF/" + self.pattern + "/\n%C\n"


class FindAlternation(FindPattern):
    name = "%E F/needle-end|haystack-end/"
    pattern = "needle-end|haystack-end"

    def sed_script(self, info):
        return "/needle-end\\|haystack-end/{=;q}"

    def vim_motion(self, info):
        return "/needle-end\\|haystack-end/"

    def ed_script(self, info):
        return "/needle-end\\|haystack-end/\n"


class FindPatternBackward(FindBackward):
    name = "%E F- from the end back to line 1"

    def toxan_commands(self, info):
        return "M*\n%E\nF-/\\Q" + info.first_text + "\\E/\n%C\n"


class FindUtf8(FindForward):
    name = "F/needle-end/ in a UTF-8 locale"
    locale = "C.UTF-8"


class FindC(FindForward):
    name = "F/needle-end/ in the C locale"
    locale = "C"


class FindBackwardUtf8(FindBackward):
    """The first line's text holds an s or a k (the manifest line shows it),
    which Unicode folds with the long s and the Kelvin sign: the search is
    the Unicode one."""
    name = "F- back to line 1 in a UTF-8 locale"
    locale = "C.UTF-8"


class FindBackwardC(FindBackward):
    name = "F- back to line 1 in the C locale"
    locale = "C"


JOBS = [LoadOnly(), SaveText(), SaveBinary(), FindForward(), FindForwardView(), Substitute(), DeleteLines(),
        CrLfRoundTrip(), FindBackward(), FindBackwardView(), PatternSubstitute(), FindPattern(), FindAlternation(),
        FindPatternBackward(), FindUtf8(), FindC(), FindBackwardUtf8(), FindBackwardC()]


# --------------------------------------------------------------- reporting --

def fmt_seconds(t):
    return f"{t:7.3f}" if t is not None else "      -"


def run_job(job, info, tools, reps, programs):
    job.prepare(info, tools.work)
    runners = {}
    for name, run in job.runners().items():
        if name != "TOXAN":
            runners[name] = run
            continue
        for editor, path in tools.editors.items():  # bind each build's path
            runners[editor] = lambda info, tools, run=run, path=path: run(info, tools, path)
    runners = {name: run for name, run in runners.items() if name in programs}
    names = list(runners)
    times = {name: [] for name in names}
    systems = {name: [] for name in names}
    peaks = {name: [] for name in names}
    wrong = set()
    for round_ in range(reps + 1):
        order = names[:]
        random.Random(f"{job.name}/{round_}").shuffle(order)
        for name in order:
            t, kib, ok = runners[name](info, tools)
            if not ok:
                wrong.add(name)
            if round_ > 0:  # round 0 is the warm-up
                times[name].append(t)
                systems[name].append(system_seconds(tools))
                peaks[name].append(kib)
    if isinstance(job, FindJob):
        for editor, path in tools.editors.items():
            if editor in names and not job.verify_toxan(info, tools, path):
                wrong.add(editor)
    return Figures({n: min(times[n]) for n in names}, {n: statistics.median(times[n]) for n in names},
                   {n: statistics.median(systems[n]) for n in names}, {n: max(peaks[n]) for n in names}, wrong)


class Figures:
    """A job's figures per program: the least and the median wall time, the
    median system time (seconds), the highest peak (KiB), and the programs
    whose result was wrong."""

    def __init__(self, least, medians, systems, peaks, wrong):
        self.least, self.medians, self.systems, self.peaks, self.wrong = least, medians, systems, peaks, wrong


CELL = 29  # the width of a program's figures


def report(job, figures, programs, editors):
    cells = []
    least = figures.least
    for name in programs:
        if name not in least:
            cells.append(" " * CELL)
            continue
        flag = "!" if name in figures.wrong else " "
        cells.append(f"{least[name]:7.3f}{flag}{figures.medians[name]:7.3f}{figures.systems[name]:6.2f}"
                     f"{figures.peaks[name] / 1024:8.1f}".rjust(CELL))
    ratios = []
    for editor in editors:
        if editor in least and "reference" in least:
            ratios.append(f"{least[editor] / least['reference']:6.2f}")
    peers = [n for n in ("sed", "vim", "ed") if n in least and n not in figures.wrong]
    fastest = min(peers, key=lambda n: least[n]) if peers else None
    peer = f"{fastest} {least[fastest]:.3f}" if fastest else "-"
    print(f"{job.name[:44]:44} " + " ".join(cells) + "  " + " ".join(ratios) + f"  {peer}")
    sys.stdout.flush()


def report_scan_speeds(scans, info):
    """The searches' speed: the file's size over their time less the load's."""
    load = next((m for job, m in scans if isinstance(job, LoadOnly)), None)
    if not load:
        return
    for editor, base in load.items():
        rates = []
        for job, least in scans:
            if getattr(job, "scans", False) and editor in least and least[editor] > base:
                rates.append(f"{job.name[:36]} {info.size / (least[editor] - base) / 1e9:.1f}")
        if rates:
            print(f"{editor}: scan speed in GB/s (time less the load's {base:.3f} s):\n  " + "\n  ".join(rates))


def startup(tools, info, runs):
    """Median wall time of a start on the 1 KB file, measured by the
    reference program's launcher (so no interpreter sits in the figure)."""
    cases = [(name, "%C\n", [path, info.path]) for name, path in tools.editors.items()] + [
        ("ed -s", "q\n", ["ed", "-s", info.path]),
        ("vim -es", "", VIM + ["-c", "q!", info.path]),
        ("reference no-op", "", [tools.reference, "noop"]),
    ]
    print(f"\nstart-up, {os.path.getsize(info.path)} byte file (median of {runs} runs, the better of two "
          f"rounds; ms of wall time and of processor time):")
    results = {}
    for round_ in range(2):
        for name, commands, args in cases:
            script = os.path.join(tools.work, "startup.in")
            with open(script, "w") as f:
                f.write(commands)
            out = subprocess.run([tools.reference, "launch", str(runs), script] + args, capture_output=True)
            if out.returncode == 0:
                wall, cpu = (int(x) / 1000 for x in out.stdout.split())
                results.setdefault(name, []).append((wall, cpu))
    for name, figures in results.items():
        print(f"  {name:18} {min(w for w, _ in figures):7.2f} {min(c for _, c in figures):7.2f}")


def make_files(work, sizes, data_dir, tools):
    directory = data_dir or work
    wanted = [s for s in ["tiny"] + sizes if not os.path.exists(os.path.join(directory, NAMES[s]))]
    if wanted:
        subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), directory, "--sizes", ",".join(wanted)],
                       check=True, stdout=subprocess.DEVNULL)
    manifest = {}
    with open(os.path.join(directory, "MANIFEST")) as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                name, _, lines, _, needles, end_line, _ = line.split()
                manifest[name] = (int(lines), int(needles), int(end_line))
    files = {}
    for size in ["tiny"] + sizes:
        path = os.path.join(directory, NAMES[size])
        lines, needles, end_line = manifest[NAMES[size]]
        info = FileInfo(path, lines, needles, end_line)
        if size != "tiny" and not os.path.exists(info.crlf):
            subprocess.run([tools.reference, "save", path, info.crlf, "text"], check=True)
        files[size] = info
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--toxan", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--sizes", default="10m,100m", help="from 10m, 100m, 1g, 5g")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--data", help="keep the generated files in this directory (reused next time)")
    parser.add_argument("--only", help="comma-separated words; runs the jobs whose names hold one")
    parser.add_argument("--programs", default="TOXAN,reference,sed,vim,ed")
    parser.add_argument("--startup-runs", type=int, default=300)
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of the editor, run alongside (e.g. before=/tmp/toxan-old)")
    options = parser.parse_args()
    sizes = [s for s in options.sizes.split(",") if s]
    programs = options.programs.split(",")
    work = tempfile.mkdtemp(prefix="toxan-bench-", dir=options.data)
    tools = Tools(os.path.abspath(options.toxan), os.path.abspath(options.reference), work)
    for extra in options.also:
        name, path = extra.split("=", 1)
        tools.editors[name] = os.path.abspath(path)
        programs.insert(programs.index("TOXAN") + 1, name)
    locale = os.environ.get("LC_ALL") or os.environ.get("LC_CTYPE") or os.environ.get("LANG") or "C"
    print(f"locale of the runs: {locale}")
    try:
        files = make_files(work, sizes, options.data, tools)
        jobs = [j for j in JOBS if not options.only or any(w in j.name for w in options.only.split(","))]
        for size in sizes:
            info = files[size]
            print(f"\n{size}: {info.size / 2**20:.1f} MiB, {info.lines} lines; per program of {options.reps} runs "
                  f"the least and the median seconds, the median system seconds and the peak MiB; "
                  f"÷ ref: the least time over the reference's least")
            ratios = " ".join(f"{e[:6]:>6}" for e in tools.editors)
            print(f"{'job':44} " + " ".join(f"{p[:CELL - 1]:>{CELL}}" for p in programs) +
                  f"  {ratios}  fastest peer")
            print(f"{'':44} " + " ".join(f"{'least  median  sys    peak':>{CELL}}" for _ in programs))
            over = {editor: [] for editor in tools.editors}
            scans = []
            for job in jobs:
                figures = run_job(job, info, tools, options.reps, programs)
                report(job, figures, programs, list(tools.editors))
                scans.append((job, figures.least))
                peaks = figures.peaks
                bound = 1.02 * os.path.getsize(job.input(info)) / 1024 + 2048  # KiB
                for editor in tools.editors:
                    if peaks.get(editor, 0) > bound:
                        over[editor].append(f"{job.name[:20]} {peaks[editor] / 1024:.1f} > {bound / 1024:.1f}")
            report_scan_speeds(scans, info)
            for editor, jobs_over in over.items():
                verdict = "over in " + "; ".join(jobs_over) if jobs_over else "within it in every job"
                print(f"{editor}: peak memory against 1.02 x the file read + 2 MiB: {verdict}")
        if not options.only or "start" in options.only:
            startup(tools, files["tiny"], options.startup_runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
