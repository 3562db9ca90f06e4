"""The end-to-end cases: one row per case, read by run_e2e.py, whose opening
comment describes the fields. Other tables join this one at the end."""

USAGE = (b"Visual version of Brannock (BRNK):\n"
         b"\n"
         b"  TOXAN infile [outfile]\n"
         b"\n"
         b"  TOXAN nul newfile       to create newfile\n"
         b"  TOXAN oldfile nul       view existing oldfile, don't modify\n"
         b"  TOXAN oldfile           to modify existing oldfile\n"
         b"  TOXAN oldfile newfile   read oldfile, edit into newfile\n"
         b"\n"
         b"You can use NUL: or NULL: in place of nul (case not significant).\n")

TEXT = b"first line\nsecond line\n"
TEXT_CRLF = b"first line\r\nsecond line\r\n"
CLOSE = b"%C\n"
ALL_BYTES = bytes(range(256)) + b"\n"


# The screen is taken (the alternate screen, cleared, margins off) before
# anything is drawn, and given back before anything is printed on the way out.
TAKE = rb"\x1b\[\?1049h\x1b\[\?7l\x1b\[\?2004h\x1b\[0m\x1b\[H\x1b\[2J"
LEAVE = rb"\x1b\[\?2004l\x1b\[0m\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l"


def banner(text):
    """The screen is taken first; the banner stands alone at the start of the last row."""
    return rb"\A" + TAKE + rb"\x1b\[\d+;1H" + text + rb"\x1b\[1;1H"


UNCHANGED_END = LEAVE + rb" File unchanged {64}\n\Z"
CALLED_FROM = rb"Called from 0x[0-9a-f]{8} in "

CASES = [
    # ---- the usage forms --------------------------------------------------
    {"name": "usage/no-name", "args": [], "status": 1, "output": USAGE,
     "screen": [line.decode() for line in USAGE.split(b"\n")]},
    {"name": "usage/three-names", "args": ["a", "b", "c"], "files": {"a": TEXT}, "status": 1,
     "output": USAGE, "unchanged": ["a"], "files_after": {"b": None, "c": None}},
    {"name": "usage/slash-question", "args": ["/?"], "status": 1, "output": USAGE},
    {"name": "usage/slash-question-is-a-name-with-another", "args": ["/?", "out"], "stderr": "pipe",
     "status": 1, "output": b"", "errors": b"/?: No such file or directory", "files_after": {"out": None}},
    {"name": "usage/in-tmux", "driver": "tmux", "args": [], "status": 1,
     "screen": [line.decode() for line in USAGE.split(b"\n")]},

    # ---- banners and the unchanged rule -------------------------------------
    {"name": "edit/unchanged-file-is-not-written", "args": ["f"], "files": {"f": TEXT},
     "modes": {"f": 0o640}, "stdin": CLOSE, "unchanged": ["f"], "modes_after": {"f": 0o640},
     "output_matches": [banner(rb"= Editing  f"), UNCHANGED_END]},
    {"name": "view/banner-and-silent-end", "args": ["f", "nul"], "files": {"f": TEXT}, "stdin": CLOSE,
     "unchanged": ["f"], "output_matches": [banner(rb"= Showing  f")],
     "files_after": {"nul": None}},
    {"name": "view/one-null-name-ends-unchanged", "args": ["NUL:"], "stdin": CLOSE,
     "output_matches": [banner(rb"= Showing  NUL:"), UNCHANGED_END], "files_after": {"NUL:": None}},
    {"name": "view/two-null-names-end-silently", "args": ["nul", "Null:"], "stdin": CLOSE,
     "output_matches": [banner(rb"= Showing  nul")], "output_contains": [],
     "files_after": {"nul": None, "Null:": None}},
    {"name": "null/null-without-colon-is-a-file-name", "args": ["null"], "stderr": "pipe", "status": 1,
     "output": b"", "errors": b"null: No such file or directory\nTo create it: toxan nul null\n"},
    {"name": "create/banner-and-empty-file", "args": ["nul", "new"], "stdin": CLOSE,
     "output_matches": [banner(rb"= Creating  new")], "files_after": {"new": b""}},
    {"name": "edit-into/banner-and-copy", "args": ["a", "b"], "files": {"a": TEXT}, "stdin": CLOSE,
     "output_matches": [banner(rb"= Editing  a  to  b")], "unchanged": ["a"],
     "files_after": {"b": TEXT_CRLF}},
    {"name": "edit-into/same-name-twice-is-written", "args": ["f", "f"], "files": {"f": TEXT},
     "stdin": CLOSE, "files_after": {"f": TEXT_CRLF}},

    # ---- line ends and binary output ----------------------------------------
    {"name": "crlf/kept-from-crlf-file", "args": ["a", "b"], "files": {"a": TEXT_CRLF}, "stdin": CLOSE,
     "files_after": {"b": TEXT_CRLF}},
    {"name": "crlf/lone-cr-nul-and-26-kept", "args": ["a", "b"], "files": {"a": b"x\ry\0z\x1aw\r\n"},
     "stdin": CLOSE, "files_after": {"b": b"x\ry\0z\x1aw\r\n"}},
    {"name": "crlf/last-line-without-lf-stays-so", "args": ["a", "b"], "files": {"a": b"one\ntwo"},
     "stdin": CLOSE, "files_after": {"b": b"one\r\ntwo"}},
    {"name": "binary/colon-b-writes-lf", "args": ["a", "out:b"], "files": {"a": TEXT_CRLF},
     "stdin": CLOSE, "files_after": {"out": TEXT, "out:b": None}},
    {"name": "binary/every-byte-value-comes-back", "args": ["a", "out:B"], "files": {"a": ALL_BYTES},
     "stdin": CLOSE, "files_after": {"out": ALL_BYTES}},
    {"name": "binary/three-character-name-is-text", "args": ["a", "x:b"], "files": {"a": TEXT},
     "stdin": CLOSE, "files_after": {"x:b": TEXT_CRLF, "x": None}},

    # ---- load failures and name limits ----------------------------------------
    {"name": "load/missing-file", "args": ["missing.txt"], "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"missing.txt: No such file or directory\nTo create it: toxan nul missing.txt\n",
     "files_after": {"missing.txt": None}},
    # Neither way of creating it can work where its directory is missing.
    {"name": "load/missing-file-in-a-missing-directory", "args": ["nodir/missing.txt"], "stderr": "pipe",
     "status": 1, "output": b"", "errors": b"nodir/missing.txt: No such file or directory"},
    {"name": "load/missing-file-with-a-space-is-named-as-a-shell-takes-it", "args": ["my notes"],
     "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"my notes: No such file or directory\nTo create it: toxan nul 'my notes'\n"},
    {"name": "load/directory", "args": ["d/"], "files": {"d/x": b""}, "stderr": "pipe", "status": 1,
     "output": b"", "errors": b"d/: Is a directory"},
    # An input name must fit the banner (and the loader's name with its
    # terminating zero byte): one plain line refuses a longer one.
    {"name": "name/255-bytes-are-refused-before-loading", "args": ["n" * 255], "stderr": "pipe", "status": 1,
     "output": b"", "errors": b"n" * 255 + b": File name too long (the limit is 244 bytes)\n"},
    {"name": "name/245-bytes-are-refused-for-the-banner", "args": ["v" * 245, "nul"], "files": {"v" * 245: TEXT},
     "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"v" * 245 + b": File name too long (the limit is 244 bytes)\n"},
    {"name": "name/244-bytes-fit-the-banner", "args": ["w" * 244, "nul"], "files": {"w" * 244: TEXT},
     "stdin": CLOSE,
     # It fits the string; the screen shows as much of it as fits the row.
     "output_matches": [banner(rb"= Showing  " + b"w" * 68)]},

    # ---- safe saving -----------------------------------------------------------
    {"name": "save/mode-is-kept", "args": ["a", "b"], "files": {"a": TEXT, "b": b"old\n"},
     "modes": {"b": 0o604}, "stdin": CLOSE, "files_after": {"b": TEXT_CRLF}, "modes_after": {"b": 0o604}},
    {"name": "save/through-a-chain-of-symbolic-links", "args": ["a", "link"],
     "files": {"a": TEXT, "sub/real": b"old\n"}, "symlinks": {"middle": "sub/real", "link": "middle"},
     "stdin": CLOSE, "files_after": {"sub/real": TEXT_CRLF}, "still_symlinks": ["link", "middle"]},
    {"name": "save/onto-a-file-with-two-hard-links", "args": ["a", "h1"],
     "files": {"a": TEXT, "h1": b"old text that is longer than the new one\n" * 3},
     "hardlinks": {"h2": "h1"}, "stdin": CLOSE,
     "files_after": {"h1": TEXT_CRLF, "h2": TEXT_CRLF}, "same_file": [("h1", "h2")]},
    {"name": "save/full-device-keeps-the-text-in-an-emergency-file", "args": ["a", "out"],
     "files": {"a": TEXT}, "symlinks": {"out": "/dev/full"}, "stdin": CLOSE, "stderr": "pipe", "status": 1,
     "errors_match": [rb"\nCouldn't save file out : No space left on device\n",
                      rb"The edited text is kept in out\.emergency\n"],
     "still_symlinks": ["out"], "one_file_like": {"out.emergency*": TEXT_CRLF}},
    {"name": "save/full-disk-leaves-the-old-file", "args": ["a", "small/t"], "fixture": "small_fs",
     "files": {"a": TEXT, "small/t": b"old\n"}, "fill": ["small/filler"], "stdin": CLOSE,
     "stderr": "pipe", "status": 1, "unchanged": ["small/t"],
     "errors_match": [rb"Couldn't save file small/t : No space left on device\nsmall/t is as it was\n",
                      rb"The edited text is kept in t\.emergency\n"],
     "files_after": {"small/t.emergency": None}, "one_file_like": {"t.emergency": TEXT_CRLF}},
    {"name": "save/emergency-file-never-overwrites", "args": ["a", "out"],
     "files": {"a": TEXT, "out.emergency": b"earlier\n"}, "symlinks": {"out": "/dev/full"},
     "stdin": CLOSE, "stderr": "pipe", "status": 1, "unchanged": ["out.emergency"],
     "errors_match": [rb"The edited text is kept in out\.emergency-1\n"],
     "one_file_like": {"out.emergency-*": TEXT_CRLF}},
    {"name": "save/target-that-cannot-be-created", "args": ["a", "nodir/out"], "files": {"a": TEXT},
     "stdin": CLOSE, "stderr": "pipe", "status": 1,
     "errors_match": [rb"The edited text is kept in out\.emergency\n\n"
                      rb"Couldn't open file : : No such file or directory\n" + CALLED_FROM + rb"TOXAN\n\Z"],
     "one_file_like": {"out.emergency": TEXT_CRLF}},
    {"name": "save/directory-as-target", "args": ["a", "d"], "files": {"a": TEXT, "d/x": b""},
     "stdin": CLOSE, "stderr": "pipe", "status": 1,
     "errors_match": [rb"Couldn't open file : : Is a directory\n" + CALLED_FROM + rb"TOXAN\n\Z"],
     "one_file_like": {"d.emergency": TEXT_CRLF}},

    # ---- editing through the command loop -------------------------------------
    {"name": "edit/change-is-written-back", "args": ["f"], "files": {"f": b"one\ntwo\nthree\n"},
     "stdin": b"I/abc/\n%C\n", "files_after": {"f": b"abcone\r\ntwo\r\nthree\r\n"},
     "screen_rows": {0: "abcone", 1: "two", 2: "three", 3: " **END**"}},
    {"name": "edit/crlf-file-keeps-crlf-after-a-change", "args": ["f"], "files": {"f": TEXT_CRLF},
     "stdin": b"M\nI/x/\n%C\n", "files_after": {"f": b"first line\r\nxsecond line\r\n"}},
    {"name": "edit/last-line-without-lf-after-a-change", "args": ["f"], "files": {"f": b"one\ntwo"},
     "stdin": b"M\nI/x/\n%C\n", "files_after": {"f": b"one\r\nxtwo"}},
    # The missing line end belongs to the last line: once it is gone, or
    # other lines follow it, the text keeps its own line ends.
    {"name": "edit/last-line-without-lf-killed", "args": ["f"], "files": {"f": b"one\ntwo"},
     "stdin": b"M\nK\n%C\n", "files_after": {"f": b"one\r\n"}},
    {"name": "edit/last-line-without-lf-joined", "args": ["f"], "files": {"f": b"one\ntwo"},
     "stdin": b"J\n%C\n", "files_after": {"f": b"onetwo"}},
    {"name": "edit/last-line-without-lf-followed", "args": ["f"], "files": {"f": b"one\ntwo"},
     "stdin": b"M*\nG\nthree\n%C\n", "files_after": {"f": b"one\r\ntwo\r\nthree\r\n"}},
    {"name": "edit/typed-at-the-terminal-with-ctrl-d-ignored", "args": ["f"], "size": (40, 10),
     "files": {"f": b"".join(b"line %d\r\n" % i for i in range(1, 31))},
     "typed": [b"\x04", b"M2\r", b"I/x/\r", b"%C\r"],
     "files_after": {"f": b"".join((b"x" if i == 3 else b"") + b"line %d\r\n" % i for i in range(1, 31))},
     "screen_rows": {0: "line 1", 1: "line 2", 2: "xline 3"}},
    {"name": "edit/typed-in-tmux", "driver": "tmux", "args": ["f"], "files": {"f": b"one\ntwo\n"},
     "typed": [b"M\r", b"I/2:/\r", {"snapshot": True}, b"%C\r"], "files_after": {"f": b"one\r\n2:two\r\n"},
     "snapshots": [{"screen_rows": {0: "one", 1: "2:two", 2: " **END**"}}]},
    {"name": "view/small-screen-follows-the-cursor", "args": ["f", "nul"], "size": (40, 10),
     "files": {"f": b"".join(b"line %d\n" % i for i in range(1, 31))}, "stdin": b"M20\n%C\n",
     "screen": ["line %d" % i for i in range(18, 26)] + [">", ">"]},
    {"name": "secondary/lines-taken-from-another-file", "args": ["f"],
     "files": {"f": b"one\ntwo\n", "other": b"s1\ns2\n"}, "stdin": b"%S=other\nM\n%C\n",
     "files_after": {"f": b"s1\r\none\r\ntwo\r\n"}, "unchanged": ["other"]},
    {"name": "secondary/missing-file-is-reported-and-editing-goes-on", "args": ["f"],
     "files": {"f": TEXT}, "stdin": b"%S=missing\n%C\n", "stderr": "pipe", "unchanged": ["f"],
     "output_contains": [b"\x1b[25;1H missing: No such file or directory?\x1b[K"]},

    # ---- end of input ---------------------------------------------------------
    {"name": "input/exhausted-pipe-stops-the-run", "args": ["f"], "files": {"f": TEXT}, "stderr": "pipe",
     "status": 1, "unchanged": ["f"], "errors_match": [rb"\nUnexpected end of input\n"]},
]

from cases_editing import EDITING_CASES  # noqa: E402
from cases_files import FILE_CASES  # noqa: E402
from cases_signals import SIGNAL_CASES  # noqa: E402

CASES += EDITING_CASES + FILE_CASES + SIGNAL_CASES

from cases_start import START_CASES  # noqa: E402

CASES += START_CASES

from cases_terminal import TERMINAL_CASES  # noqa: E402

CASES += TERMINAL_CASES

from cases_utf8 import UTF8_CASES  # noqa: E402

CASES += UTF8_CASES

from cases_guidance import GUIDANCE_CASES  # noqa: E402

CASES += GUIDANCE_CASES

from cases_rescue import RESCUE_CASES  # noqa: E402

CASES += RESCUE_CASES

from cases_command_row import COMMAND_ROW_CASES  # noqa: E402

CASES += COMMAND_ROW_CASES

from cases_long_lines import LONG_LINE_CASES  # noqa: E402

CASES += LONG_LINE_CASES
