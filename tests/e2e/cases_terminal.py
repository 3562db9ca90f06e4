"""End-to-end cases for the editor as a citizen of a real terminal, in the
fields that run_e2e.py describes: nothing it writes wraps or scrolls the
terminal by accident, reports stay on the report row, typed key sequences
do nothing, the screen follows resizes and resumes, text and names cannot
drive the terminal, and the user's screen comes back on every way out.

Most cases run in tmux and look at the screen in a snapshot taken while the
editor waits for input: after the run the pane shows the user's screen
again.
"""

import signal

ABC = b"alpha\nbeta\ngamma\n"
PROMPT_ROW = 23  # of an 80 x 25 terminal; the report row is 24


def numbered(count):
    return b"".join(b"line %d\n" % i for i in range(1, count + 1))


def tmux(name, files, typed, size=(80, 25), **checks):
    case = {"name": name, "driver": "tmux", "args": ["f"], "files": {"f": files}, "size": size,
            "typed": typed + [b"%C\r"], "timeout": 30}
    case.update(checks)
    return case


def window(*rows, height=25):
    """The screen while a command line is awaited: the rows given, blank rows
    down to the command row with its prompt, and what the last row holds."""
    *text, last = rows
    return list(text) + [""] * (height - 2 - len(text)) + [">", last]


SNAP = {"snapshot": True}
LONG_FIND = b"F/this text is certainly not anywhere in the file at all/"
LEAVING_HINT = "  %C saves and leaves; Ctrl-C quits without saving; help: man toxan"

TERMINAL_CASES = [
    # ---- reports, prompts and echoes stay on their rows, cut at the width -----
    tmux("terminal/long-failure-report-is-cut-at-the-width", ABC, [LONG_FIND + b"\r", SNAP],
         snapshots=[{"screen": window("alpha", "beta", "gamma", "|**END**",
                                      ">F/this text is certainly not anywhere i Failure: F'THIS TEXT IS "
                                      "CERTAINLY NOT")}]),
    tmux("terminal/failure-on-a-narrow-screen", ABC, [b"F/zz/\r", SNAP], size=(40, 10),
         snapshots=[{"screen": window("alpha", "beta", "gamma", "|**END**", ">F/zz/               Failure: F'ZZ'",
                                      height=10)}]),
    tmux("terminal/typed-line-wider-than-the-screen", ABC, [b"M" + b" " * 60 + b"\r", SNAP], size=(40, 10),
         snapshots=[{"screen": window("alpha", "beta", "gamma", " **END**", ">M" + " " * 36 + ">", height=10),
                     "reverse_cells": [(1, 0, "b")]}]),
    tmux("terminal/reports-after-a-semicolon-go-to-the-report-row", ABC,
         [b"M;)\r", SNAP, b"M;Q\r", SNAP],
         snapshots=[{"screen": window("alpha", "beta", "gamma", " **END**", " Brackets?" + LEAVING_HINT),
                     "reverse_cells": [(1, 0, "b")]},
                    {"screen": window("alpha", "beta", "gamma", " **END**", " Q?"),
                     "reverse_cells": [(2, 0, "g")]}]),
    tmux("terminal/semicolon-at-the-end-of-the-line", ABC, [b"M;\r", SNAP],
         snapshots=[{"screen": window("alpha", "beta", "gamma", " **END**", ">M;"),
                     "reverse_cells": [(1, 0, "b")]}]),
    tmux("terminal/arrow-function-and-page-keys-do-nothing", ABC,
         [{"keys": ["Down", "Up", "F1", "PageDown", "Enter"]}, SNAP, {"keys": ["Escape", "Enter"]}, SNAP],
         snapshots=[{"screen": window("alpha", "beta", "gamma", " **END**", "= Editing  f"),
                     "reverse_cells": [(1, 0, "b")]},
                    {"screen": window("alpha", "beta", "gamma", " **END**", "= Editing  f"),
                     "reverse_cells": [(2, 0, "g")]}]),
    tmux("terminal/macro-wider-than-the-screen", ABC, [b"%W=" + b"k" * 200 + b"\r", b"%W\r", SNAP],
         snapshots=[{"screen": window("alpha", "beta", "gamma", " **END**", "W=" + "k" * 77)}]),
    tmux("terminal/long-find-typed-at-the-terminal", ABC, [b"F/" + b"q" * 170 + b"/\r", SNAP],
         snapshots=[{"screen_rows": {0: "alpha", 3: " **END**", PROMPT_ROW: ">"}}]),
    tmux("terminal/long-line-typed-for-get", ABC, [b"G\r", b"y" * 100 + b"\r", SNAP],
         files_after={"f": b"y" * 100 + b"\r\nalpha\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen": window("y" * 79, "alpha", "beta", "gamma", " **END**", ">G"),
                     "reverse_cells": [(1, 0, "a")]}]),
    tmux("terminal/join-then-get-shows-the-joined-line", ABC, [b"JG\r", b"first\r", SNAP],
         files_after={"f": b"first\r\nalphabeta\r\ngamma\r\n"},
         snapshots=[{"screen": window("first", "alphabeta", "gamma", " **END**", ">JG"),
                     "reverse_cells": [(1, 0, "a")]}]),
    tmux("terminal/line-typed-ahead-for-get", ABC, [b"JG\rfirst\r", SNAP],
         files_after={"f": b"first\r\nalphabeta\r\ngamma\r\n"},
         snapshots=[{"screen": window("first", "alphabeta", "gamma", " **END**", ">JG"),
                     "reverse_cells": [(1, 0, "a")]}]),
    tmux("terminal/end-marker-stops-short-of-the-last-column", b"", [SNAP], size=(8, 5),
         snapshots=[{"screen": ["|**END*", "", "", ">", "= Editi"]}]),

    # ---- a resize is followed at once; a resume redraws ------------------------
    tmux("terminal/shrink-and-grow", numbered(40),
         [{"resize": (40, 10)}, SNAP, {"resize": (100, 30)}, SNAP, b"M3\r", SNAP],
         snapshots=[{"screen": window(*["line %d" % i for i in range(1, 9)], "", height=10),
                     "reverse_cells": [(0, 0, "l")]},
                    {"screen": window(*["line %d" % i for i in range(1, 29)], "", height=30),
                     "reverse_cells": [(0, 0, "l")]},
                    {"screen_rows": {3: "line 4", 28: ">", 29: ">M3"}, "reverse_cells": [(3, 0, "l")]}]),
    tmux("terminal/twenty-by-five", numbered(10), [b"M6\r", SNAP, b"F/zz/\r", SNAP], size=(20, 5),
         snapshots=[{"screen": ["line 6", "line 7", "line 8", ">", ">M6"], "reverse_cells": [(1, 0, "l")]},
                    {"screen": ["line 9", "line 10", "|**END**", ">", ">F/zz/     Failure:"],
                     "reverse_cells": [(2, 0, "|")]}]),
    tmux("terminal/least-screen-and-below", ABC,
         [{"resize": (2, 3)}, SNAP, {"resize": (1, 2)}, b"M\r", {"resize": (30, 8)}, SNAP],
         snapshots=[{"screen": ["a", ">"], "reverse_cells": [(0, 0, "a")]},
                    {"screen": window("alpha", "beta", "gamma", " **END**", "", height=8),
                     "reverse_cells": [(1, 0, "b")]}]),
    tmux("terminal/three-hundred-by-a-hundred", numbered(150), [b"M120\r", b"F/zz/\r", SNAP], size=(300, 100),
         snapshots=[{"screen_rows": {0: "line 54", 96: "line 150", 97: "|**END**", 98: ">",
                                     99: ">F/zz/" + " " * 34 + " Failure: F'ZZ'"}}]),
    {"name": "terminal/suspended-and-resumed", "driver": "tmux", "shell": True, "shell_before": b"echo shell",
     "args": ["f"], "files": {"f": ABC}, "size": (60, 12), "timeout": 30,
     # The shell's "Stopped" may come before the editor has left its screen
     # (sh, which runs it here, stops at once), so the case waits for quiet.
     "typed": [{"keys": ["C-z"]}, {"snapshot": True, "after": "quiet"}, {"type": b"fg\r", "after": "quiet"}, SNAP,
               b"M\r", SNAP, b"%C\r"],
     # While it is stopped the shell's own screen shows.
     "snapshots": [{"screen_rows": {0: "$ echo shell", 1: "shell"}},
                   {"screen": window("alpha", "beta", "gamma", " **END**", "", height=12),
                    "reverse_cells": [(0, 0, "a")]},
                   {"screen": window("alpha", "beta", "gamma", " **END**", ">M", height=12),
                    "reverse_cells": [(1, 0, "b")]}]},

    # ---- the user's screen comes back on every way out -------------------------
    {"name": "exit/close-brings-the-shell-screen-back", "driver": "tmux", "shell": True,
     "shell_before": b"echo before", "args": ["f"], "files": {"f": ABC}, "typed": [b"M\r", b"%C\r"],
     "pane_history_matches": [r"\A\$ echo before\nbefore\n\$ sh \.run\n"
                              r" File unchanged {64}\n\$ *\n*\Z"]},
    {"name": "exit/failed-save-is-reported-on-the-shell-screen", "driver": "tmux", "shell": True,
     "shell_before": b"echo before", "args": ["f", "nodir/out"], "files": {"f": ABC}, "typed": [b"%C\r"], "status": 1,
     "pane_history_matches": [r"\A\$ echo before\nbefore\n\$ sh \.run\n"
                              r"The edited text is kept in out\.emergency\n\nCouldn't open file : : No such file or directory\n"]},
    {"name": "exit/signal-brings-the-shell-screen-back", "driver": "tmux", "shell": True,
     "shell_before": b"echo before", "args": ["f"], "files": {"f": ABC}, "status": 128 + signal.SIGTERM,
     "typed": [{"signal": signal.SIGTERM}],
     "pane_history_matches": [r"\A\$ echo before\nbefore\n\$ sh \.run\n"
                              r"Terminated\n\$ *\n*\Z"]},
    {"name": "exit/fault-report-is-printed-after-leaving", "args": ["f"], "files": {"f": ABC},
     "stdin": b"M\n", "status": 1,
     "output_matches": [rb"\x1b\[\?2004l\x1b\[0m\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l\nUnexpected end of input\n"
                        rb"Called from 0x[0-9a-f]{8} in READSYM\n"]},

    # ---- text and names cannot drive the terminal ------------------------------
    tmux("terminal/tab-placeholder-is-not-the-mark", b"a\tb\nplain\n", [b"R\r", SNAP],
         snapshots=[{"screen_rows": {0: "a?b", 1: "plain"}, "reverse_cells": [(0, 1, "?")],
                     "underline_cells": [(0, 1, "?")]}]),
    tmux("terminal/control-bytes-show-as-the-placeholder", b"\x01\x1b[2J\x7f!\n", [SNAP],
         snapshots=[{"screen_rows": {0: "??[2J?!"}, "reverse_cells": [(0, 0, "?")],
                     "underline_cells": [(0, 0, "?"), (0, 1, "?"), (0, 5, "?")]}]),
    {"name": "terminal/c1-controls-never-reach-the-terminal", "args": ["f"],
     "files": {"f": b"x\x9b2J\x9b5;5Hinjected\x90\x9d\n"}, "stdin": b"%C\n",
     "output_matches": [rb"(?s)\A(?:(?!\x9b|\x90|\x9d).)*\Z"], "output_contains": [b"x\x1b[4m?\x1b[24m2J"]},
    {"name": "terminal/c1-controls-in-utf-8-text", "args": ["f"], "locale": "C.UTF-8",
     "files": {"f": b"x\xc2\x9b2J \xe2\x82\xac\n"}, "stdin": b"%C\n",
     "output_matches": [rb"(?s)\A(?:(?!\xc2\x9b).)*\Z"], "output_contains": [b"\xe2\x82\xac"]},
    {"name": "terminal/names-cannot-drive-the-terminal", "args": ["a\x1b]0;title\x07b"],
     "files": {"a\x1b]0;title\x07b": ABC}, "stdin": b"%C\n",
     "output_matches": [rb"(?s)\A(?:(?!\x1b\]0;|\x07).)*\Z"],
     "output_contains": [b"= Editing  a\x1b[4m?\x1b[24m]0;title\x1b[4m?\x1b[24mb"]},
    {"name": "terminal/names-in-load-errors-cannot-drive-the-terminal", "args": ["no\x1b]0;t\x07pe"],
     "stderr": "pipe", "status": 1, "output": b"", "errors": b"no?]0;t?pe: No such file or directory\nTo create it: toxan nul 'no?]0;t?pe'\n"},
]
