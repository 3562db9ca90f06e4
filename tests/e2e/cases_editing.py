"""End-to-end cases for the command language, the screen window and the
editing commands, in the fields that run_e2e.py describes.

The terminal is 80 x 25 unless a case says otherwise: text rows 0..22, the
command row 23 and the last row 24, where a failure is reported at column 40.
"""

# The screen is given back before " File unchanged" is printed.
UNCHANGED_END = rb"\x1b\[\?2004l\x1b\[0m\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l File unchanged {64}\n\Z"


def numbered(count):
    return b"".join(b"line %d\n" % i for i in range(1, count + 1))


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def rows(first, last):
    return ["line %d" % i for i in range(first, last + 1)]


SIXTY = numbered(60)
LONG_LINE = b"".join(b"%d" % (i % 10) for i in range(150)) + b"\n"

# The editing run: a find and a substitution, two lines typed into G*, and a
# paragraph filled to 30 columns (two lines of exactly 30, the break at the
# space in column 30), typed at the terminal.
PARAGRAPH = (b"Notes\n\nthe quick\nbrown fox jumps over the lazy\n"
             b"dog and runs far away into\nthe woods\n\nend\n")
FILLED = (b"Notes\ntyped one\ntyped two\n\nthe quick brown cat jumps over\n"
          b"the lazy dog and runs far away\ninto the woods\n\nend\n")

EDITING_CASES = [
    # ---- the command language ------------------------------------------------
    {"name": "language/macro-defined-run-as-two-lines-and-shown", "args": ["f"],
     "files": {"f": b"one\ntwo\nthree\nfour\n"}, "stdin": b"%W=M2;K\nW\n%W\n%C\n",
     "files_after": {"f": b"one\r\ntwo\r\nfour\r\n"}, "output_contains": [b"W=M2;K"]},
    {"name": "language/inner-macro-returns-to-the-outer-one", "args": ["f"],
     "files": {"f": b"a\nb\nc\nd\n"}, "stdin": b"%X=K\n%W=MXI/!/\nW\n%C\n",
     "files_after": {"f": b"a\r\n!c\r\nd\r\n"}},
    {"name": "language/fifth-nested-macro-goes-back-to-the-console", "args": ["f"],
     "files": {"f": b"one\ntwo\nthree\n"}, "stdin": b"%W=X\n%X=W\nWK\n%C\n",
     "files_after": {"f": b"two\r\nthree\r\n"}},
    {"name": "language/semicolon-separates-command-lines", "args": ["f"],
     "files": {"f": b"a\nbx\nc\n"}, "stdin": b"F/x/;K\n%C\n", "files_after": {"f": b"a\r\nc\r\n"}},
    {"name": "language/error-reports-and-the-rest-of-the-line-is-dropped", "args": ["f"],
     "files": {"f": b"one\ntwo\n"}, "stdin": b" H;K\nM/\nF//\n)\n(M\nM%C\n%C\n", "unchanged": ["f"],
     "output_contains": [b" H?", b" M /?", b" Text for F?", b" Brackets?", b" %?"],
     "output_matches": [UNCHANGED_END]},
    {"name": "language/percent-command-reports", "args": ["f"], "files": {"f": b"one\n"},
     "stdin": b"%Q\n%L=4\n%L=65536\n%5\n%W/\n%C\n", "unchanged": ["f"],
     "output_contains": [b" Q?", b" Size?", b"\x1b[25;1H?\x1b[K", b" W /?"], "output_matches": [UNCHANGED_END]},
    {"name": "language/line-mode-prints-the-line-with-the-mark", "args": ["f"],
     "files": {"f": b"hello world\nsecond\n"}, "stdin": b"%D=0\n%M-\nF/w/\nP\nP2\n%C\n",
     "unchanged": ["f"],
     # Line mode turns automatic margins on, so that a long line wraps.
     "output_matches": [rb">\x1b\[\?7hhello world\n>>>hello \^world\n>hello world\nsecond\n>" + UNCHANGED_END]},
    {"name": "language/change-undone-is-still-written", "args": ["f"], "files": {"f": b"a\nb\n"},
     "stdin": b"I/x/\nE-\n%C\n", "files_after": {"f": b"a\r\nb\r\n"}},
    {"name": "language/moves-and-searches-leave-the-file-unchanged", "args": ["f"],
     "files": {"f": b"a\nb\n"}, "stdin": b"M\nF-/a/\nF/b/\n%C\n", "unchanged": ["f"],
     "output_matches": [UNCHANGED_END]},
    {"name": "language/second-file-with-the-longer-prompt", "args": ["f"],
     "files": {"f": b"one\n", "other": b"s1\ns2\n"}, "stdin": b"%S=other\nM\n%C\n",
     "output_contains": [b">>"], "files_after": {"f": b"s1\r\none\r\n"}, "unchanged": ["other"]},
    {"name": "language/view-only-refuses-changes-and-the-second-file", "args": ["f", "nul"],
     "files": {"f": b"one\n", "other": b"s1\n"}, "stdin": b"%S=other\nI/x/\nF/n/\n%C\n",
     "unchanged": ["f", "other"], "output_contains": [b" S when Showing?", b" I when Showing?"],
     "files_after": {"nul": None}},

    # ---- the screen window ---------------------------------------------------
    {"name": "screen/changed-line-and-one-row-scroll", "args": ["f"], "files": {"f": crlf(SIXTY)},
     "stdin": b"M22\nI/x/\nM\n%C\n",
     "screen": rows(2, 22) + ["xline 23", "line 24", ">", ">"], "reverse_cells": [(22, 0, "l")],
     "files_after": {"f": crlf(SIXTY.replace(b"line 23\n", b"xline 23\n"))}},
    {"name": "screen/jump-redraws-with-the-line-in-the-middle", "args": ["f", "nul"], "files": {"f": SIXTY},
     "stdin": b"M22\nM\nM30\n%C\n",
     "screen": rows(43, 60) + [" **END**", "", "", "", "", ">", ">"], "reverse_cells": [(11, 0, "l")]},
    {"name": "screen/30-rows-scroll-by-several-rows", "args": ["f", "nul"], "size": (80, 30),
     "files": {"f": SIXTY}, "stdin": b"M39\n%C\n", "screen": rows(13, 40) + [">", ">"],
     "reverse_cells": [(27, 0, "l")]},
    {"name": "screen/100-columns-cut-a-long-line", "args": ["f", "nul"], "size": (100, 25),
     "files": {"f": b"short\n" + LONG_LINE}, "stdin": b"%C\n",
     "screen_rows": {0: "short", 1: LONG_LINE[:99].decode(), 2: " **END**"}},
    {"name": "screen/80-columns-cut-a-long-line", "args": ["f", "nul"],
     "files": {"f": LONG_LINE}, "stdin": b"%C\n", "screen_rows": {0: LONG_LINE[:79].decode()}},
    # A special command opens no row for the line it ran, so the banner stays in the last row.
    {"name": "screen/window-of-10-rows-below-a-separator", "args": ["f", "nul"], "files": {"f": SIXTY},
     "stdin": b"%D=10\n%C\n", "screen": rows(1, 12) + ["="] + rows(1, 10) + [">", "= Showing  f"]},
    {"name": "screen/control-bytes-cannot-take-over-the-terminal", "args": ["f", "g"],
     "files": {"f": b"first\na\x1b[2Jb\tc\x1b]0;title\x07d\nlast\n"}, "stdin": b"%C\n",
     "screen_rows": {0: "first", 1: "a?[2Jb?c?]0;title?d", 2: "last", 3: " **END**"},
     "files_after": {"g": b"first\r\na\x1b[2Jb\tc\x1b]0;title\x07d\r\nlast\r\n"}},
    {"name": "screen/scroll-and-mark-in-tmux", "driver": "tmux", "args": ["f"], "files": {"f": SIXTY},
     "typed": [b"M22\r", b"I/x/\r", b"M\r", b"R2\r", {"snapshot": True}, b"%C\r"],
     "snapshots": [{"screen": rows(2, 22) + ["xline 23", "line 24", ">", ">R2"], "reverse_cells": [(22, 2, "n")]}],
     "files_after": {"f": crlf(SIXTY.replace(b"line 23\n", b"xline 23\n"))}},

    # A K* typed for a K takes the rest of the text; %R gives it back, the
    # screen shows it again, and nothing is left to save.
    {"name": "editing/mistaken-kill-taken-back-in-tmux", "driver": "tmux", "args": ["f"],
     "files": {"f": numbered(6)},
     "typed": [b"M2\r", b"K*\r", {"snapshot": True}, b"%R\r", {"snapshot": True}, b"%C\r"],
     "snapshots": [{"screen": rows(1, 2) + ["|**END**"] + [""] * 20 + [">", ">K*"]},
                   {"screen": rows(1, 6) + [" **END**"] + [""] * 16 + [">", ">K*"]}],
     "unchanged": ["f"]},

    # ---- the editing commands --------------------------------------------------
    {"name": "editing/find-substitute-get-fill-and-save-at-the-terminal", "args": ["f"],
     "files": {"f": crlf(PARAGRAPH)},
     "typed": [b"F/fox/S/cat/\r", b"M-2\r", b"G*\r", b"typed one\r", b"typed two\r", b":\r", b"M\r",
               b"%L=30\r", b"A*\r", b"%C\r"],
     "files_after": {"f": crlf(FILLED)},
     "screen": FILLED.decode().split("\n")[:7] + ["|", "end", " **END**"] + [""] * 13 + [">%C", ">A*"],
     "reverse_cells": [(7, 0, "|")]},
    {"name": "editing/case-blind-and-exact-finding", "args": ["f"], "files": {"f": b"one ABC\ntwo abc\n"},
     "stdin": b"%U-\nF/abc/I/</\n%U\nM-\nF/abc/I/>/\n%C\n", "files_after": {"f": b"one >ABC\r\ntwo <abc\r\n"}},
    {"name": "editing/up-to-and-delete-across-lines", "args": ["f"],
     "files": {"f": b"abcxdef\nghyij\nalpha beta alpha\n"}, "stdin": b"U/x/\nR\nU2/y/\nM\nD/alpha/*\n%C\n",
     "files_after": {"f": b"xyij\r\n beta \r\n"}},
    {"name": "editing/failure-reported-at-column-40-of-the-last-row", "args": ["f"],
     "files": {"f": b"one\ntwo\n"}, "stdin": b"F/xyz/;K\n%C\n", "unchanged": ["f"],
     "screen_rows": {2: "|**END**", 24: ">" + " " * 39 + " Failure: F'XYZ'"},
     "reverse_cells": [(2, 0, "|")], "output_matches": [UNCHANGED_END]},
]
