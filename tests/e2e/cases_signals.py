"""End-to-end cases for the ways a run can end that the user did not ask
for: signals, a terminal that goes away, Ctrl-C and Ctrl-D typed at it, an
error stream nobody reads, and a text that outgrows the memory. Fields as
run_e2e.py describes them.
"""

import re
import signal

TEXT = b"first line\nsecond line\n"
CHANGED = b"xfirst line\r\nsecond line\r\n"  # the text after I/x/, as the output holds it
LEAVE = rb"\x1b\[\?2004l\x1b\[0m\x1b\[\?7h\x1b\[\?25h\x1b\[\?1049l"
KEPT = LEAVE + rb"The edited text is kept in f\.emergency\n\Z"
WARNING = " %C saves and ends; Ctrl-C again ends without saving"

ENDING_SIGNALS = [("hup", signal.SIGHUP), ("term", signal.SIGTERM), ("quit", signal.SIGQUIT)]

SIGNAL_CASES = []
for label, number in ENDING_SIGNALS:
    SIGNAL_CASES += [
        {"name": "signal/%s-keeps-a-changed-text-beside-the-file-and-ends-by-the-signal" % label,
         "args": ["f"], "files": {"f": TEXT}, "typed": [b"I/x/\r", {"signal": number}],
         "status": -number, "unchanged": ["f"], "files_after": {"f.emergency": CHANGED},
         "nothing_else": True, "output_matches": [KEPT]},
        {"name": "signal/%s-with-an-unchanged-text-writes-nothing" % label,
         "args": ["f"], "files": {"f": TEXT}, "typed": [b"M\r", {"signal": number}],
         "status": -number, "unchanged": ["f"], "nothing_else": True, "output_matches": [LEAVE + rb"\Z"]},
    ]

SIGNAL_CASES += [
    {"name": "signal/an-emergency-file-already-there-is-not-overwritten", "args": ["f"],
     "files": {"f": TEXT, "f.emergency": b"older\n"}, "typed": [b"I/x/\r", {"signal": signal.SIGTERM}],
     "status": -signal.SIGTERM, "unchanged": ["f", "f.emergency"], "files_after": {"f.emergency-1": CHANGED},
     "output_matches": [rb"The edited text is kept in f\.emergency-1\n\Z"]},
    {"name": "signal/binary-output-is-rescued-byte-for-byte", "args": ["f", "out:b"],
     "files": {"f": TEXT}, "typed": [b"I/x/\r", {"signal": signal.SIGTERM}], "status": -signal.SIGTERM,
     "files_after": {"out.emergency": b"x" + TEXT, "out": None}},
    {"name": "signal/closed-terminal-keeps-a-changed-text", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", {"hangup": True}], "status": -signal.SIGHUP, "unchanged": ["f"],
     "files_after": {"f.emergency": CHANGED}, "nothing_else": True},

    # ---- Ctrl-C -----------------------------------------------------------------
    # A line that would run for hours; the interrupt names the command that ran.
    {"name": "interrupt/ctrl-c-stops-a-long-repetition-and-editing-goes-on", "args": ["f"],
     "files": {"f": TEXT}, "typed": [b"M(CL)2147483647\r", {"type": b"\x03", "after": "quiet"}, b"M-I/x/\r", b"%C\r"],
     "output_matches": [rb"\x1b\[25;41H Interrupted: [CL]\x1b\[K"]},
    {"name": "interrupt/ctrl-c-at-the-prompt-with-a-changed-text-warns-first", "args": ["f"],
     "files": {"f": TEXT}, "typed": [b"I/x/\r", b"\x03", {"snapshot": True, "after": b"without saving"}, b"\x03"],
     "status": -signal.SIGINT, "unchanged": ["f"], "nothing_else": True,
     "snapshots": [{"screen_rows": {24: WARNING}}]},
    {"name": "interrupt/after-the-warning-the-close-command-saves", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", b"\x03", b"%C\r"], "files_after": {"f": CHANGED}},
    {"name": "interrupt/a-command-line-between-two-ctrl-c-warns-again", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", b"\x03", b"M\r", b"\x03", b"%C\r"], "files_after": {"f": CHANGED}},
    {"name": "interrupt/ctrl-c-at-the-prompt-with-an-unchanged-text-ends-at-once", "args": ["f"],
     "files": {"f": TEXT}, "typed": [b"M\r", b"\x03"], "status": -signal.SIGINT, "unchanged": ["f"],
     "nothing_else": True},

    # ---- Ctrl-D and the error stream ----------------------------------------------
    {"name": "input/ctrl-d-held-at-a-terminal-is-ignored", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", b"\x04" * 200, b"%C\r"], "files_after": {"f": CHANGED}},
    {"name": "input/error-stream-without-a-reader-does-not-end-the-run", "args": ["f"], "files": {"f": TEXT},
     "stderr": "gone", "typed": [b"I/x/\r", b"%C\r"], "files_after": {"f": CHANGED}},
]

# Lines that ran for hours: a pass that changes nothing would repeat itself
# exactly, so the repetition ends there with the same result.
RUNAWAY_LINES = [(b"(((R)*)*)*", TEXT), (b"((((R)*)*)*)*", TEXT), (b"C*\n2147483647", b"FIRST LINE\nsecond line\n"),
                 (b"M(M-?)2147483647", TEXT), (b"(I//)2147483647", TEXT),
                 # Passes whose edits cancel out put the text back as it was.
                 (b"((((I/x/E-)*)*)*)*", TEXT), (b"(I/x/E-)2147483647", TEXT)]
SIGNAL_CASES += [
    {"name": "runaway/%s-ends-at-once" % line.decode().replace("\n", " then "), "args": ["f", "out"],
     "files": {"f": TEXT}, "stdin": line + b"\n%C\n", "timeout": 5, "files_after": {"out": after.replace(b"\n", b"\r\n")}}
    for line, after in RUNAWAY_LINES
]

# A text that outgrows a small address space: the growth falls back to
# smaller steps, then stops with a recovery file that holds exactly the text
# as it was (whole inserted lines, perhaps one line's insertion not yet
# broken off, then the file read).
BIG = b"".join(b"line %06d of the text that is read first\n" % n for n in range(6000))
X59 = b"x" * 59
SIGNAL_CASES += [
    {"name": "memory/text-that-cannot-grow-leaves-an-exact-recovery-file", "args": ["f"], "files": {"f": BIG},
     "memory_limit": 12 << 20, "typed": [b"((I/" + X59 + b"/B)0)0\r"], "status": 1, "unchanged": ["f"],
     "output_matches": [rb" \*\* File too big ", rb"The edited text is kept in f\.recovery\n"],
     "files_match": {"f.recovery": rb"(x{59}\r\n){10000,}x{0,59}" + re.escape(BIG.replace(b"\n", b"\r\n"))},
     "timeout": 30},
]
