"""End-to-end cases for the first things a user tries: --help and --version,
and scripts run with standard output going to a file or a pipe (line mode),
in the fields that run_e2e.py describes."""

TEXT = b"one\ntwo\n"
BANNER = b"\n" * 50 + b"= Editing  f\n"
UNCHANGED = b" File unchanged" + b" " * 64 + b"\n"
CRLF_NOTICE = b"f: written with CR LF line ends; f:b keeps LF\n"

START_CASES = [
    # ---- information options -------------------------------------------------
    {"name": "help/usage-commands-and-line-ends", "args": ["--help"], "files": {"f": TEXT},
     "unchanged": ["f"], "nothing_else": True,
     "output_matches": [rb"\AUsage: toxan FILE \[OUTFILE\]\n"],
     "output_contains": [b"toxan notes.txt:b        edit notes.txt, keeping its LF line ends",
                         b"%C                 close: save the file and leave", b"man toxan"]},
    {"name": "help/version", "args": ["--version"], "stdout": "pipe", "nothing_else": True,
     "output_matches": [rb"\Atoxan \d+\.\d+\.\d+\n\Z"]},
    {"name": "help/with-a-second-name-is-a-file-name", "args": ["--help", "out"], "stderr": "pipe",
     "status": 1, "output": b"", "errors": b"--help: No such file or directory", "nothing_else": True},

    # ---- scripts: standard output not a terminal -------------------------------
    {"name": "script/log-holds-the-lines-line-mode-shows", "args": ["f"], "files": {"f": TEXT},
     "stdin": b"M\nI/x/\nP\n%C\n", "stdout": "pipe", "stderr": "pipe",
     "output": BANNER + b"one\ntwo\nx^two\nx^two\n", "errors": CRLF_NOTICE,
     "files_after": {"f": b"one\r\nxtwo\r\n"}},
    {"name": "script/unchanged-text-is-not-written", "args": ["f"], "files": {"f": TEXT},
     "stdin": b"F/two/\n%C\n", "stdout": "pipe", "stderr": "pipe", "errors": b"",
     "output": BANNER + b"one\ntwo\n" + UNCHANGED, "unchanged": ["f"]},
    {"name": "script/ending-without-close-writes-nothing", "args": ["f"], "files": {"f": TEXT},
     "stdin": b"M\nI/x/\n", "stdout": "pipe", "stderr": "pipe", "status": 1, "unchanged": ["f"],
     "nothing_else": True, "errors_match": [rb"\A\nUnexpected end of input\n"]},
    {"name": "script/typed-at-a-terminal-with-the-log-in-a-pipe", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"M\r", b"K\r", b"%C\r"], "stdout": "pipe",
     "output": BANNER + b"one\ntwo\n **END**\n", "screen": [">M", ">K", ">%C", CRLF_NOTICE.decode().strip()],
     "files_after": {"f": b"one\r\n"}},
]
