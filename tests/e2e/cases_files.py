"""End-to-end cases for what the program reads and writes: the names it is
given, the kinds of file behind them, permissions, and files that another
program changes during an edit. Fields as run_e2e.py describes them.
"""

import signal

TEXT = b"first line\nsecond line\n"
CLOSE = b"%C\n"
CHANGE_AND_CLOSE = b"I/x/\n%C\n"


def crlf(text):
    return text.replace(b"\n", b"\r\n")


def proc_text(path):
    with open(path, "rb") as handle:
        return handle.read()


# A directory name and a file in it that together take exactly 255 bytes, the
# most a name may have; the same name with ".bak" does not fit.
DIRECTORY = "d" * 200
AT_LIMIT = DIRECTORY + "/" + "n" * 54
PAST_LIMIT = AT_LIMIT + ".bak"
TOO_LONG = rb": File name too long \(the limit is 255 bytes\)\n\Z"

SAVE_REFUSED = rb"\nCouldn't save file f : Permission denied\nf is as it was\nThe edited text is kept in f\.emergency\n"
CHANGED_MEANWHILE = (rb"\nCouldn't save file f : it has changed since it was read\nf is as it was\n"
                     rb"The edited text is kept in f\.emergency\n")

NAME_CASES = [
    # ---- names that do not fit -------------------------------------------------
    {"name": "name/output-past-the-limit-is-refused-before-anything-is-written",
     "args": ["draft.txt", PAST_LIMIT], "files": {"draft.txt": TEXT, AT_LIMIT: b"notes\n"},
     "stdin": CLOSE, "stderr": "pipe", "status": 1, "output": b"",
     "errors_match": [rb"\A" + PAST_LIMIT.encode() + TOO_LONG],
     "unchanged": [AT_LIMIT, "draft.txt"], "files_after": {PAST_LIMIT: None}},
    {"name": "name/output-at-the-limit-is-used-whole", "args": ["draft.txt", AT_LIMIT],
     "files": {"draft.txt": TEXT, DIRECTORY + "/other": b""}, "stdin": CLOSE,
     "files_after": {AT_LIMIT: crlf(TEXT)}},
    {"name": "name/input-past-the-limit-is-refused", "args": ["i" * 256], "stderr": "pipe", "status": 1,
     "output": b"", "errors_match": [rb"\Ai{256}" + TOO_LONG]},

    # ---- ":b" when one name is given: the output is always the file read -------
    {"name": "name/one-name-with-colon-b-and-both-files-edits-that-exact-file", "args": ["notes:b"],
     "files": {"notes:b": b"colon\n", "notes": b"plain\n"}, "stdin": CHANGE_AND_CLOSE,
     "files_after": {"notes:b": b"xcolon\r\n"}, "unchanged": ["notes"]},
    {"name": "name/one-name-with-colon-b-and-both-files-rescues-under-that-name", "args": ["notes:b"],
     "files": {"notes:b": b"colon\n", "notes": b"plain\n"}, "typed": [b"I/x/\r", {"signal": signal.SIGTERM}],
     "status": -signal.SIGTERM, "unchanged": ["notes:b", "notes"],
     "files_after": {"notes:b.emergency": b"xcolon\r\n", "notes.emergency": None}},
    {"name": "name/one-name-with-colon-b-edits-the-file-and-keeps-lf", "args": ["notes.txt:b"],
     "files": {"notes.txt": TEXT}, "stdin": CHANGE_AND_CLOSE,
     "output_matches": [rb"= Editing  notes\.txt(?!:b)"],
     "files_after": {"notes.txt": b"x" + TEXT, "notes.txt:b": None}},
    {"name": "name/one-name-with-colon-b-unchanged-writes-nothing", "args": ["notes.txt:B"],
     "files": {"notes.txt": crlf(TEXT)}, "stdin": CLOSE, "unchanged": ["notes.txt"],
     "output_matches": [rb" File unchanged {64}\n\Z"], "files_after": {"notes.txt:B": None}},
    {"name": "name/one-name-with-colon-b-and-neither-file", "args": ["notes.txt:b"], "stderr": "pipe",
     "status": 1, "output": b"",
     "errors": b"notes.txt:b: No such file or directory\nTo create it: toxan nul notes.txt:b\n",
     "files_after": {"notes.txt": None, "notes.txt:b": None}},
    {"name": "name/three-character-name-is-never-split", "args": ["x:b"], "files": {"x:b": b"a\n", "x": b"b\n"},
     "stdin": CHANGE_AND_CLOSE, "files_after": {"x:b": b"xa\r\n"}, "unchanged": ["x"]},
]

KIND_CASES = [
    # ---- kinds of file as input ------------------------------------------------
    {"name": "kind/proc-file-is-read-to-its-end", "args": ["/proc/version", "copy"], "stdin": CLOSE,
     "files_after": {"copy": crlf(proc_text("/proc/version"))}},
    {"name": "kind/fifo-with-a-writer-is-read-to-its-end", "args": ["fifo", "copy"],
     "fixture": "fifo_with_writer", "stdin": CLOSE, "files_after": {"copy": b"from the writer\r\n"}},
    {"name": "kind/fifo-without-a-writer-is-refused-at-once", "args": ["fifo"], "fixture": "fifo",
     "stderr": "pipe", "status": 1, "output": b"", "timeout": 5,
     "errors": b"fifo: no program is writing to this FIFO\n"},
    {"name": "kind/fifo-as-secondary-input-is-refused-and-editing-goes-on", "args": ["f"],
     "fixture": "fifo", "files": {"f": TEXT}, "stdin": b"%S=fifo\nI/x/\n%C\n", "stderr": "pipe",
     "timeout": 5, "output_contains": [b" fifo: no program is writing to this FIFO?"],
     "files_after": {"f": crlf(b"x" + TEXT)}},
    {"name": "kind/wait-for-a-silent-fifo-ends-on-ctrl-c", "args": ["fifo"],
     "fixture": "fifo_with_silent_writer", "typed": [{"signal": signal.SIGINT}], "stderr": "pipe",
     "status": 1, "errors": b"fifo: interrupted while waiting for its text\n"},
    {"name": "kind/wait-for-a-silent-secondary-fifo-ends-on-ctrl-c-and-editing-goes-on", "args": ["f"],
     "fixture": "fifo_with_silent_writer", "files": {"f": TEXT}, "stderr": "pipe",
     "typed": [b"%S=fifo\r", {"signal": signal.SIGINT}, b"I/x/\r", b"%C\r"],
     "output_contains": [b" fifo: interrupted while waiting for its text?"], "files_after": {"f": crlf(b"x" + TEXT)}},
    {"name": "kind/fifo-as-output-without-a-reader-fails-at-once", "args": ["a", "fifo"], "fixture": "fifo",
     "files": {"a": TEXT}, "stdin": CLOSE, "stderr": "pipe", "status": 1, "timeout": 5,
     "errors_match": [rb"The edited text is kept in fifo\.emergency\n\nCouldn't open file : : No such device or address\n"],
     "files_after": {"fifo.emergency": crlf(TEXT)}},
    {"name": "kind/endless-device-is-refused-after-its-bound", "args": ["/dev/zero", "copy"],
     "stdin": CLOSE, "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"/dev/zero: not a regular file, and no end within its first 64 MiB\n",
     "files_after": {"copy": None}},
    {"name": "kind/null-device-reads-as-empty", "args": ["/dev/null", "copy"], "stdin": CLOSE,
     "files_after": {"copy": b""}},
    {"name": "kind/directory-as-secondary-input-is-refused", "args": ["f"], "files": {"f": TEXT, "d/x": b""},
     "stdin": b"%S=d\n%C\n", "stderr": "pipe", "unchanged": ["f"], "output_contains": [b" d: Is a directory?"]},
    {"name": "kind/dangling-link-as-input", "args": ["link"], "symlinks": {"link": "gone"},
     "stderr": "pipe", "status": 1, "output": b"", "errors": b"link: No such file or directory",
     "still_symlinks": ["link"], "files_after": {"gone": None}},
    {"name": "kind/dangling-link-as-output-makes-its-target", "args": ["a", "link"], "files": {"a": TEXT},
     "symlinks": {"link": "made"}, "stdin": CLOSE, "still_symlinks": ["link"],
     "files_after": {"made": crlf(TEXT)}},
]

PERMISSION_CASES = [
    # ---- run as an unprivileged user in a directory it may write ----------------
    {"name": "permission/unreadable-file-is-refused", "user": "nobody", "args": ["f"], "files": {"f": TEXT},
     "modes": {"f": 0o000}, "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"f: Permission denied"},
    {"name": "permission/other-owners-file-is-not-replaced", "user": "nobody", "args": ["f"],
     "files": {"f": TEXT}, "modes": {"f": 0o644}, "stdin": CHANGE_AND_CLOSE, "stderr": "pipe",
     "status": 1, "errors_match": [SAVE_REFUSED], "unchanged": ["f"], "owners_after": {"f": "root:root"},
     "same_inode": ["f"], "files_after": {"f.emergency": crlf(b"x" + TEXT)}},
    {"name": "permission/own-read-only-file-is-not-replaced", "user": "nobody", "args": ["f"],
     "files": {"f": TEXT}, "owners": {"f": "nobody:nogroup"}, "modes": {"f": 0o444},
     "stdin": CHANGE_AND_CLOSE, "stderr": "pipe", "status": 1, "errors_match": [SAVE_REFUSED],
     "unchanged": ["f"], "modes_after": {"f": 0o444}, "same_inode": ["f"],
     "files_after": {"f.emergency": crlf(b"x" + TEXT)}},
    {"name": "permission/other-owners-writable-file-is-written-in-place", "user": "nobody", "args": ["f"],
     "files": {"f": TEXT}, "modes": {"f": 0o666}, "stdin": CHANGE_AND_CLOSE,
     "files_after": {"f": crlf(b"x" + TEXT)}, "owners_after": {"f": "root:root"}, "modes_after": {"f": 0o666},
     "same_inode": ["f"]},
    {"name": "permission/group-the-user-is-not-in-is-kept-by-writing-in-place", "user": "nobody",
     "args": ["f"], "files": {"f": TEXT}, "owners": {"f": "nobody:root"}, "modes": {"f": 0o664},
     "stdin": CHANGE_AND_CLOSE, "files_after": {"f": crlf(b"x" + TEXT)},
     "owners_after": {"f": "nobody:root"}, "modes_after": {"f": 0o664}, "same_inode": ["f"]},
    {"name": "permission/own-file-is-replaced-safely", "user": "nobody", "args": ["f"], "files": {"f": TEXT},
     "owners": {"f": "nobody:nogroup"}, "modes": {"f": 0o640}, "stdin": CHANGE_AND_CLOSE,
     "files_after": {"f": crlf(b"x" + TEXT)}, "owners_after": {"f": "nobody:nogroup"},
     "modes_after": {"f": 0o640}},
]

CHANGED_CASES = [
    # ---- another program changes the file while it is edited --------------------
    {"name": "changed/file-written-meanwhile-is-not-overwritten", "args": ["f"], "files": {"f": TEXT},
     "typed": [{"write": ("f", b"their text\n")}, b"I/x/\r", b"%C\r"], "stderr": "pipe", "status": 1,
     "errors_match": [CHANGED_MEANWHILE], "files_after": {"f": b"their text\n",
                                                          "f.emergency": crlf(b"x" + TEXT)}},
    {"name": "changed/file-replaced-meanwhile-is-not-overwritten", "args": ["f", "f"], "files": {"f": TEXT},
     "typed": [{"replace": ("f", b"their text\n")}, b"%C\r"], "stderr": "pipe", "status": 1,
     "errors_match": [CHANGED_MEANWHILE], "files_after": {"f": b"their text\n",
                                                          "f.emergency": crlf(TEXT)}},
    {"name": "changed/input-changed-but-output-is-another-file", "args": ["f", "out"], "files": {"f": TEXT},
     "typed": [{"write": ("f", b"their text\n")}, b"%C\r"], "files_after": {"out": crlf(TEXT),
                                                                            "f": b"their text\n"}},
    {"name": "changed/unchanged-file-is-saved", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", b"%C\r"], "files_after": {"f": crlf(b"x" + TEXT)}},
]

FILE_CASES = NAME_CASES + KIND_CASES + PERMISSION_CASES + CHANGED_CASES
