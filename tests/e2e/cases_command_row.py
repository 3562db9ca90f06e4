"""End-to-end cases for the command row at a terminal, in the fields that
run_e2e.py describes: the keys that edit the line, a line wider than the
row, the history of earlier runs, Ctrl-Z in the middle of a line, the
paste rule, and the reports and prompts around a line and around G.

Every tmux case also checks that the terminal's settings (stty -g) are the
same after the run as before it, whichever way the run ended.
"""

import signal

from cases_terminal import ABC, SNAP, numbered, tmux, window

ABC_CRLF = b"alpha\r\nbeta\r\ngamma\r\n"


def keys(*names):
    return {"keys": list(names)}


def typed(text):
    return {"type": text}


# ---- each key, as the line it leaves to run (an I/.../ that the file shows) --
KEY_LINES = [
    ("left-and-right", [typed(b"I/ac/"), keys("Left", "Left", "Right", "Left"), typed(b"b")], b"abc"),
    ("ctrl-b-and-ctrl-f", [typed(b"I/ac/"), keys("C-b", "C-b", "C-f", "C-b"), typed(b"b")], b"abc"),
    ("home-and-end", [typed(b"/xy"), keys("Home"), typed(b"I"), keys("End"), typed(b"/")], b"xy"),
    ("ctrl-a-and-ctrl-e", [typed(b"/xy"), keys("C-a"), typed(b"I"), keys("C-e"), typed(b"/")], b"xy"),
    ("backspace", [typed(b"I/abx"), keys("BSpace"), typed(b"/")], b"ab"),
    ("delete", [typed(b"I/axb/"), keys("Left", "Left", "Left", "DC")], b"ab"),
    ("ctrl-u-deletes-to-the-start", [typed(b"K3 junk"), keys("C-u"), typed(b"I/u/")], b"u"),
    ("ctrl-u-in-the-middle", [typed(b"junkI/u/"), keys("Left", "Left", "Left", "Left", "C-u")], b"u"),
    ("ctrl-k-deletes-to-the-end", [typed(b"I/k/K3"), keys("Left", "Left", "C-k")], b"k"),
    ("ctrl-w-deletes-a-word-back", [typed(b"I/w/ K3 "), keys("C-w")], b"w"),
    ("tab-inserts-a-tab", [typed(b"I/a"), keys("Tab"), typed(b"b/")], b"a\tb"),
    ("esc-function-keys-and-unknown-sequences-do-nothing",
     [typed(b"I/e"), keys("Escape", "F5", "PageUp", "IC", "F12"), typed(b"\x1b[99~/")], b"e"),
    ("a-stray-paste-end-marker-does-nothing", [typed(b"I/s\x1b[201~/")], b"s"),
    ("ctrl-d-does-nothing", [typed(b"I/d\x04/")], b"d"),
]

COMMAND_ROW_CASES = [
    tmux("keys/" + name, ABC, steps + [keys("Enter")], files_after={"f": inserted + ABC_CRLF})
    for name, steps, inserted in KEY_LINES
]

# A UTF-8 line edited in the middle: the cursor steps over whole characters
# (a wide one, and a letter with its combining accent, as one).
COMMAND_ROW_CASES += [
    tmux("keys/utf-8-line-edited-in-the-middle", ABC,
         [typed("I/a中é\u0301b/".encode()), keys("Left", "Left", "BSpace", "BSpace"), typed("ü".encode()),
          keys("Right"), typed("ß".encode()), SNAP, keys("Enter")],
         locale="C.UTF-8", files_after={"f": "aübß".encode() + ABC_CRLF},
         snapshots=[{"screen_rows": {23: ">I/aübß/"}}]),
]

# ---- a line wider than the row scrolls within it ------------------------------
# 300 characters: a text, and after many blanks another.
LONG = b"I/y/" + b" " * 193 + b"I/" + b"x" * 100 + b"/"
COMMAND_ROW_CASES += [
    tmux("row/300-characters-at-40-columns", ABC,
         [typed(LONG), keys("Home"), SNAP, keys("End"), SNAP, keys("Left") , keys("Left"), SNAP,
          keys("Enter"), SNAP],
         size=(40, 10), files_after={"f": b"y" + b"x" * 100 + ABC_CRLF},
         snapshots=[
             # From its start, with the mark where it goes on.
             {"screen_rows": {8: ">I/y/" + " " * 33 + ">", 9: "= Editing  f"}},
             # At its end, the cursor near the middle, the mark at the start.
             {"screen_rows": {8: "><" + "x" * 17 + "/", 9: "= Editing  f"}},
             {"screen_rows": {8: "><" + "x" * 17 + "/"}},
             # Run: the report row keeps the line from its start.
             {"screen_rows": {8: ">", 9: ">I/y/" + " " * 33 + ">"}}]),
]

# A resize redraws the screen at once, and the half-typed line with it.
COMMAND_ROW_CASES += [
    tmux("row/resize-keeps-the-half-typed-line", numbered(40), [typed(b"I/ab"), {"resize": (40, 10)}, SNAP,
                                                               keys("Left"), typed(b"x"), keys("End"), typed(b"/"),
                                                               keys("Enter")],
         files_after={"f": b"axb" + numbered(40).replace(b"\n", b"\r\n")},
         snapshots=[{"screen_rows": {0: "line 1", 8: ">I/ab"}}]),
]

# ---- reports stay on the report row after a wide line ----------------------
WIDE_FIND = b"F/this is a very long search text that certainly is not anywhere in this header file at all/"
COMMAND_ROW_CASES += [
    tmux("report/failure-after-a-wide-line-stays-on-the-report-row", ABC, [WIDE_FIND + b"\r", SNAP],
         size=(80, 24),
         snapshots=[{"screen": window("alpha", "beta", "gamma", "|**END**",
                                      ">F/this is a very long search text that  Failure: F'THIS IS A VERY "
                                      "LONG SEARCH", height=24)}]),
    tmux("report/failure-after-a-40-character-line-at-40-columns", ABC,
         [b"F/" + b"z" * 40 + b"/\r", SNAP], size=(40, 10),
         snapshots=[{"screen": window("alpha", "beta", "gamma", "|**END**",
                                      ">F/" + "z" * 17 + " Failure: F'ZZZZZZZ", height=10)}]),
]

# ---- around G: the prompt after Ctrl-C, a resize and a resume while G waits --
COMMAND_ROW_CASES += [
    tmux("get/ctrl-c-while-g-waits-leaves-the-prompt", ABC, [b"G\r", b"\x03", SNAP],
         snapshots=[{"screen_rows": {0: "alpha", 23: ">"}}]),
    tmux("get/resize-while-g-waits-is-drawn-at-once", numbered(40),
         [b"M20\r", b"G\r", {"resize": (40, 10)}, SNAP, b"typed\r", SNAP],
         files_after={"f": numbered(40).replace(b"line 21\n", b"typed\nline 21\n").replace(b"\n", b"\r\n")},
         snapshots=[{"screen": ["line 18", "line 19", "line 20", "", "line 21", "line 22", "line 23", "line 24",
                                "line 25"]},
                    {"screen_rows": {3: "typed", 4: "line 21", 8: ">"}, "reverse_cells": [(4, 0, "l")]}]),
    {"name": "get/resume-while-g-waits-is-drawn-at-once", "driver": "tmux", "shell": True,
     "shell_before": b"echo shell", "args": ["f"], "files": {"f": ABC}, "size": (60, 12), "timeout": 30,
     "typed": [b"M\r", b"G\r", keys("C-z"), {"snapshot": True, "after": "quiet"},
               {"type": b"fg\r", "after": "quiet"}, SNAP, b"typed\r", b"%C\r"],
     "files_after": {"f": b"alpha\r\ntyped\r\nbeta\r\ngamma\r\n"},
     "snapshots": [{"screen_rows": {0: "$ echo shell", 1: "shell"}},
                   {"screen": ["alpha", "", "beta", "gamma", " **END**"]}]},
]

# ---- history: Up recalls lines of this run and of earlier runs ---------------
HISTORY = ".state/toxan/history"
COMMAND_ROW_CASES += [
    tmux("history/up-recalls-a-line-of-an-earlier-run-and-it-can-be-edited", ABC,
         [b"G\r", b"typed\r", keys("Up", "Up"), SNAP, keys("Left", "BSpace"), typed(b"x"), keys("Enter")],
         files_after={"f": b"typed\r\nolxalpha\r\nbeta\r\ngamma\r\n", HISTORY: b"I/old/\nG\nI/olx/\n%C\n"},
         modes_after={HISTORY: 0o600},
         snapshots=[{"screen_rows": {23: ">I/old/"}}]) | {"files": {"f": ABC, HISTORY: b"I/old/\n"}},
    tmux("history/down-brings-back-the-line-being-typed", ABC,
         [b"I/one/\r", typed(b"I/two"), keys("Up"), SNAP, keys("Down"), typed(b"/"), keys("Enter")],
         files_after={"f": b"onetwoalpha\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen_rows": {23: ">I/one/"}}]),
]

# ---- Ctrl-Z with a half-typed line --------------------------------------------
COMMAND_ROW_CASES += [
    {"name": "suspend/ctrl-z-keeps-the-half-typed-line", "driver": "tmux", "shell": True,
     "shell_before": b"echo shell", "args": ["f"], "files": {"f": ABC}, "size": (60, 12), "timeout": 30,
     "typed": [typed(b"I/half"), keys("C-z"), {"snapshot": True, "after": "quiet"},
               {"type": b"fg\r", "after": "quiet"}, SNAP, b"/\r", b"%C\r"],
     "files_after": {"f": b"halfalpha\r\nbeta\r\ngamma\r\n"},
     "snapshots": [{"screen_rows": {0: "$ echo shell", 1: "shell"}},
                   {"screen_rows": {10: ">I/half"}}]},
    # While it is stopped the terminal has its settings and no bracketed paste.
    {"name": "suspend/settings-and-paste-mode-given-back-while-stopped", "args": ["f"], "files": {"f": ABC},
     "typed": [b"I/x\x1a", {"signal": signal.SIGCONT, "after": "quiet"}, b"/\r", b"%C\r"],
     "files_after": {"f": b"xalpha\r\nbeta\r\ngamma\r\n"},
     "output_matches": [rb"\x1b\[\?2004l\x1b\[0m\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l"
                        rb"\x1b\[\?1049h\x1b\[\?7l\x1b\[\?2004h"]},
]

# ---- the terminal's settings come back on every way out ----------------------
COMMAND_ROW_CASES += [
    tmux("exit/settings-after-ctrl-c-twice", ABC, [b"I/x/\r", b"\x03", b"\x03"], status=128 + signal.SIGINT,
         files_after={"f": ABC}),
    tmux("exit/settings-after-ctrl-backslash", ABC, [b"I/x/\r", b"\x1c"], status=128 + signal.SIGQUIT,
         files_after={"f": ABC, "f.emergency": b"xalpha\r\nbeta\r\ngamma\r\n"}),
    tmux("exit/settings-after-a-signal-while-g-waits", ABC, [b"G\r", typed(b"half"), {"signal": signal.SIGTERM}],
         status=128 + signal.SIGTERM, files_after={"f": ABC}),
    tmux("exit/settings-after-a-failed-save", ABC, [b"I/x/\r"], args=["f", "nodir/out"], status=1),
]

# ---- a paste is text, never commands -----------------------------------------
CAKE = b"Make a cake\n12\n"
COMMAND_ROW_CASES += [
    tmux("paste/lines-go-in-before-the-current-line-and-nothing-runs", ABC,
         [{"paste": CAKE}, SNAP, keys("Enter"), SNAP],
         files_after={"f": b"Make a cake\r\n12\r\nalpha\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen": window("Make a cake", "12", "alpha", "beta", "gamma", " **END**", " Pasted 2 lines"),
                     "reverse_cells": [(2, 0, "a")]},
                    {"screen_rows": {2: "alpha", 3: "beta"}, "reverse_cells": [(3, 0, "b")]}]),
    # Without the markers (a terminal without bracketed paste) it is typing:
    # the first line runs as a command line, and the second repeats it.
    tmux("paste/without-bracketed-paste-is-typing", ABC, [{"paste": CAKE, "bracketed": False}],
         files_after={"f": b"alpha\r\nbeta gamma\r\n"}),
    tmux("paste/a-last-line-without-a-line-end-is-a-line", ABC, [{"paste": b"one\ntwo"}, SNAP],
         files_after={"f": b"one\r\ntwo\r\n" + ABC_CRLF},
         snapshots=[{"screen_rows": {24: " Pasted 2 lines"}}]),
    tmux("paste/end-markers-and-ctrl-c-inside-are-text", ABC,
         [{"paste": b"a\x1b[201~b\x03c\nd\te\n"}, SNAP],
         files_after={"f": b"a\x1b[201~b\x03c\r\nd\te\r\n" + ABC_CRLF},
         snapshots=[{"screen_rows": {0: "a?[201~b?c", 1: "d?e", 24: " Pasted 2 lines"}}]),
    tmux("paste/without-line-ends-goes-in-at-the-cursor-and-waits-for-enter", ABC,
         [typed(b"I//"), keys("Left"), {"paste": b"xy\x03z"}, SNAP, keys("Enter")],
         files_after={"f": b"xyzalpha\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen_rows": {0: "alpha", 23: ">I/xyz/"}}]),
    tmux("paste/the-half-typed-line-stays", ABC, [typed(b"I/k/"), {"paste": b"p\n"}, SNAP, keys("Enter")],
         files_after={"f": b"p\r\nkalpha\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen_rows": {0: "p", 23: ">I/k/", 24: " Pasted 1 line"}}]),
    tmux("paste/at-g-star-the-lines-are-typed-lines", ABC,
         [b"G*\r", {"paste": b"one\n:two\nthree\n"}, b":\r"],
         files_after={"f": b"one\r\n:two\r\nthree\r\n" + ABC_CRLF}),
    tmux("paste/at-g-every-pasted-line-goes-in", ABC, [b"M\r", b"G\r", typed(b"x"), {"paste": b"p1\np2\n"}, SNAP],
         files_after={"f": b"alpha\r\nxp1\r\np2\r\nbeta\r\ngamma\r\n"},
         snapshots=[{"screen_rows": {0: "alpha", 1: "xp1", 2: "p2", 3: "beta"}}]),
    tmux("paste/ten-thousand-lines", ABC, [{"paste": numbered(10000)}, SNAP], timeout=60,
         files_after={"f": numbered(10000).replace(b"\n", b"\r\n") + ABC_CRLF},
         snapshots=[{"screen_rows": {11: "alpha", 24: " Pasted 10000 lines"}}]),
    # One paste is one unit of the history: %R takes it back whole.
    tmux("paste/percent-r-takes-the-whole-paste-back", ABC, [b"I/x/\r", {"paste": CAKE}, b"%R\r"],
         files_after={"f": b"xalpha\r\nbeta\r\ngamma\r\n"}),
    tmux("paste/refused-when-showing", ABC, [{"paste": CAKE}, SNAP], args=["f", "nul"],
         snapshots=[{"screen_rows": {0: "alpha", 24: " Nothing pasted when Showing"}}]),
]
