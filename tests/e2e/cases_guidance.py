"""End-to-end cases for what the editor tells a user who has not read the
manual, and what it tells a script: how to leave and where help is, why a
file cannot be read or taken up, a repetition cut short, an interrupted
line, a rescue file left by an earlier run, line ends that changed, a
terminal that takes no screen control, and the exit status of a script. In
the fields that run_e2e.py describes."""

import signal

TEXT = b"one\ntwo\n"
HINT = "  %C saves and leaves; Ctrl-C quits without saving; help: man toxan"
STOPPED = " Stopped after 10000 passes; * runs the line again"
DEBUG_LOG = b"".join(b"DEBUG %d\n" % i for i in range(15000))


def window(*rows, height=25):
    *text, last = rows
    return list(text) + [""] * (height - 2 - len(text)) + [">", last]


def tmux(name, files, typed, args=("f",), size=(80, 25), **checks):
    case = {"name": name, "driver": "tmux", "args": list(args), "files": files, "size": size,
            "typed": typed, "timeout": 30}
    case.update(checks)
    return case


SNAP = {"snapshot": True}

GUIDANCE_CASES = [
    # ---- the first syntax report says how to leave; later ones do not --------------
    tmux("guide/first-syntax-report-says-how-to-leave", {"f": TEXT},
         [b"q\r", SNAP, b"exit\r", SNAP, b"%C\r"],
         snapshots=[{"screen": window("one", "two", " **END**", " Q?" + HINT)},
                    {"screen": window("one", "two", " **END**", " Text for I?")}]),
    # A script is told nothing of the keys.
    {"name": "guide/script-syntax-report-has-no-hint", "args": ["f"], "files": {"f": TEXT},
     "stdin": b"q\n%C\n", "stdout": "pipe", "stderr": "pipe", "status": 1,
     "output_matches": [rb"\n Q\?\n"], "unchanged": ["f"]},

    # ---- a file that cannot be read or taken up -------------------------------------
    tmux("guide/secondary-input-reason-stays-before-the-query", {"f": TEXT},
         [b"%S=missing.txt\r", SNAP, b"%S=.\r", SNAP, b"%C\r"],
         snapshots=[{"screen_rows": {24: (" missing.txt: No such file or directory?" + HINT)[:79]}},
                    {"screen_rows": {24: " .: Is a directory?"}}]),
    # A long name: the reason is cut at the width like every report.
    tmux("guide/secondary-input-reason-is-cut-at-the-width", {"f": TEXT},
         [b"%S=a-long-missing-name-0123456789.txt\r", SNAP, b"%C\r"], size=(50, 10),
         snapshots=[{"screen_rows": {9: " a-long-missing-name-0123456789.txt: No such file"}}]),
    {"name": "guide/missing-file-says-how-to-create-it", "args": ["new.txt"], "stderr": "pipe",
     "status": 1, "output": b"", "nothing_else": True,
     "errors": b"new.txt: No such file or directory\nTo create it: toxan nul new.txt\n"},

    # ---- a repetition stopped by the pass limit -------------------------------------
    {"name": "guide/pass-limit-is-reported-in-a-script", "args": ["log:b"], "files": {"log": DEBUG_LOG},
     "stdin": b"M-*(F/DEBUG/K)*\n%C\n", "stdout": "pipe", "stderr": "pipe",
     "output_contains": [STOPPED.encode() + b"\n"],
     "files_after": {"log": b"".join(b"DEBUG %d\n" % i for i in range(10000, 15000))}},
    tmux("guide/pass-limit-is-reported-on-the-report-row-and-star-goes-on", {"log": DEBUG_LOG},
         [b"(F/DEBUG/K)*\r", SNAP, b"*\r", b"%C\r"], args=["log:b"],
         snapshots=[{"screen_rows": {0: "DEBUG 10000", 24: STOPPED}}], files_after={"log": b""}),

    # ---- a rescue file of an earlier run --------------------------------------------
    tmux("guide/newer-emergency-file-is-announced", {"f": TEXT, "f.emergency": b"x" + TEXT},
         [SNAP, b"%C\r"], ages={"f": 60},
         snapshots=[{"screen_rows": {24: "= Editing  f  f.emergency is newer: it holds the edits of an earlier run"}}]),
    {"name": "guide/older-emergency-file-is-not-announced", "args": ["doc:b"],
     "files": {"doc": TEXT, "doc.emergency": b"x" + TEXT}, "ages": {"doc.emergency": 60},
     "stdin": b"%C\n", "stdout": "pipe", "stderr": "pipe",
     "output": b"\n" * 50 + b"= Editing  doc\none\n" + b" File unchanged" + b" " * 64 + b"\n"},
    {"name": "guide/recovery-file-is-announced-in-line-mode", "args": ["doc:b"],
     "files": {"doc": TEXT, "doc.recovery": b"x" + TEXT}, "ages": {"doc": 60},
     "stdin": b"%C\n", "stdout": "pipe", "stderr": "pipe",
     "output_matches": [rb"\n= Editing  doc\ndoc\.recovery is newer: it holds the edits of an earlier run\none\n"]},

    # ---- line ends --------------------------------------------------------------------
    tmux("guide/lf-file-written-with-crlf-says-so-after-leaving", {"hello.sh": b"echo hi\n"},
         [b"I/#/\r", b"%C\r"], args=["hello.sh"], shell=True,
         pane_history_matches=[r"hello\.sh: written with CR LF line ends; hello\.sh:b keeps LF"],
         files_after={"hello.sh": b"#echo hi\r\n"}),
    {"name": "guide/crlf-file-and-binary-output-are-written-silently", "args": ["f"],
     "files": {"f": b"one\r\ntwo\r\n"}, "stdin": b"I/x/\n%C\n", "stdout": "pipe", "stderr": "pipe",
     "errors": b"", "files_after": {"f": b"xone\r\ntwo\r\n"}},
    {"name": "guide/binary-output-is-written-silently", "args": ["gg:b"], "files": {"gg": TEXT},
     "stdin": b"I/x/\n%C\n", "stdout": "pipe", "stderr": "pipe", "errors": b"", "files_after": {"gg": b"x" + TEXT}},

    # ---- a terminal without screen control ------------------------------------------
    {"name": "guide/dumb-terminal-gets-line-mode", "args": ["doc:b"], "files": {"doc": TEXT}, "term": "dumb",
     "typed": [b"M\r", b"%C\r"], "output_matches": [rb"\A\n{50}= Editing  doc\none\n>M\ntwo\n>%C\n File unchanged"]},
    {"name": "guide/no-term-gets-line-mode", "args": ["doc:b"], "files": {"doc": TEXT}, "term": None,
     "typed": [b"M\r", b"%C\r"], "output_matches": [rb"\A\n{50}= Editing  doc\none\n>M\ntwo\n>%C\n File unchanged"]},

    # ---- scripts: the exit status and the last line ---------------------------------
    {"name": "script-status/failure-gives-1-and-the-text-is-still-written", "args": ["doc:b"],
     "files": {"doc": TEXT}, "stdin": b"F/nosuch/\nM-*I/x/\n%C\n", "stdout": "pipe", "stderr": "pipe",
     "status": 1, "files_after": {"doc": b"x" + TEXT}},
    {"name": "script-status/syntax-error-gives-1", "args": ["doc:b"], "files": {"doc": TEXT},
     "stdin": b"I/x/\nq\n%C\n", "stdout": "pipe", "stderr": "pipe", "status": 1, "files_after": {"doc": b"x" + TEXT}},
    {"name": "script-status/absorbed-failures-give-0", "args": ["doc:b"], "files": {"doc": TEXT},
     "stdin": b"F/nosuch/?\nM-*(F/o/E)*\n%C\n", "stdout": "pipe", "stderr": "pipe", "status": 0,
     "files_after": {"doc": b"ne\ntw\n"}},
    # At a terminal the user has seen the report: the status stays 0.
    {"name": "script-status/a-failure-typed-at-the-screen-gives-0", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"F/nosuch/\r", b"%C\r"], "status": 0, "unchanged": ["f"]},
    {"name": "script-status/last-close-without-line-end-still-closes", "args": ["doc:b"], "files": {"doc": TEXT},
     "stdin": b"I/x/\n%C", "stdout": "pipe", "stderr": "pipe", "status": 0, "errors": b"",
     "files_after": {"doc": b"x" + TEXT}},
    {"name": "script-status/ending-inside-a-group-is-still-the-end-of-input", "args": ["doc:b"],
     "files": {"doc": TEXT}, "stdin": b"I/x/\n(M", "stdout": "pipe", "stderr": "pipe", "status": 1,
     "unchanged": ["doc"], "errors_match": [rb"\nUnexpected end of input\n"]},
]
