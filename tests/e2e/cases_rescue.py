"""End-to-end cases for the moments at which a run can be cut short: a kill
in the middle of a save or a rescue (placed exactly by strace's fault
injection), signals that the program was started with ignored, a save that
finds nowhere to keep the text, another program's change made while the
save runs, and what is left behind. Fields as run_e2e.py describes them.
"""

import signal
import struct

TEXT = b"first line\nsecond line\n"
CHANGED = b"xfirst line\r\nsecond line\r\n"  # the text after I/x/, as the output holds it
EDITED = b"EDITED first line\r\nsecond line\r\n"  # after I/EDITED /
TYPE_EDITED = [b"I/EDITED /\r", b"%C\r"]
TYPE_CHANGED = [b"I/x/\r", b"%C\r"]
# A run that is killed leaves the journal of its typed lines for the next.
KILLED_RUNS_JOURNAL = {".f.toxan-journal": rb"(?s)TOXANJ1\n.*"}
CHANGED_MEANWHILE = (rb"\nCouldn't save file f : it has changed since it was read\nf is as it was\n"
                     rb"The edited text is kept in f\.emergency\n")
# A file capability (CAP_NET_BIND_SERVICE, permitted and effective), as the
# attribute holds it.
CAPABILITY = struct.pack("<IIIII", 0x02000001, 0x400, 0, 0, 0)


def at_call(call, sending):
    """strace options that send a signal to the program when it makes `call`."""
    return ["-e", "trace=" + call, "-e", "inject=%s:signal=%s" % (call, sending)]


def window_of(*rows, height=25):
    return list(rows) + [""] * (height - len(rows))


RESCUE_CASES = [
    # ---- a file written over in place ---------------------------------------------
    # A second link keeps the save from replacing the file: it is written over,
    # after a whole synced copy of the new text is made. Killed before the
    # first byte of the target or before its last step, one whole text stays.
    {"name": "inplace/kill-before-the-target-is-touched-leaves-both-texts", "args": ["f"],
     "files": {"f": TEXT}, "hardlinks": {"g": "f"}, "typed": TYPE_EDITED,
     "strace": at_call("fallocate", "SIGKILL"), "status": -signal.SIGKILL, "unchanged": ["f"],
     "files_after": {"f.emergency": EDITED}},
    {"name": "inplace/kill-before-the-target-is-cut-to-size-leaves-the-new-text-whole", "args": ["f"],
     "files": {"f": b"one\ntwo\nthree\n"}, "hardlinks": {"g": "f"}, "typed": [b"K\r", b"%C\r"],
     "strace": at_call("ftruncate", "SIGKILL"), "status": -signal.SIGKILL,
     "files_after": {"f.emergency": b"two\r\nthree\r\n"}},
    {"name": "inplace/completed-save-leaves-no-copy", "args": ["f"], "files": {"f": TEXT},
     "hardlinks": {"g": "f"}, "typed": TYPE_EDITED, "same_file": [("f", "g")], "nothing_else": True,
     "files_after": {"f": EDITED}},

    # ---- kills during a save by rename and during a rescue --------------------------
    {"name": "save/kill-while-the-new-text-is-written-leaves-no-temporary", "args": ["f"],
     "files": {"f": TEXT}, "typed": TYPE_CHANGED, "strace": at_call("fsync", "SIGKILL"),
     "status": -signal.SIGKILL, "unchanged": ["f"], "nothing_else": True, "files_match": KILLED_RUNS_JOURNAL},
    {"name": "signal/kill-during-the-rescue-leaves-no-cut-emergency-file", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", {"signal": signal.SIGTERM}], "strace": at_call("fsync", "SIGKILL"),
     "status": -signal.SIGKILL, "unchanged": ["f"], "nothing_else": True, "files_match": KILLED_RUNS_JOURNAL},

    # ---- signals during a save that succeeds ----------------------------------------
    {"name": "signal/interrupt-during-a-save-that-completes-ends-with-status-0", "args": ["f"],
     "files": {"f": TEXT}, "typed": TYPE_CHANGED, "strace": at_call("fsync", "SIGINT"),
     "files_after": {"f": CHANGED}},
    {"name": "signal/term-during-a-save-that-completes-still-ends-by-it", "args": ["f"],
     "files": {"f": TEXT}, "typed": TYPE_CHANGED, "strace": at_call("fsync", "SIGTERM"),
     "status": -signal.SIGTERM, "files_after": {"f": CHANGED, "f.emergency": None}},

    # ---- signals ignored at start ----------------------------------------------------
    {"name": "signal/interrupt-ignored-at-start-stays-ignored", "args": ["f"], "files": {"f": TEXT},
     "ignored": [signal.SIGINT], "typed": [b"I/x/\r", b"\x03", b"\x03", b"%C\r"],
     "files_after": {"f": CHANGED}},
    {"name": "signal/hang-up-ignored-at-start-stays-ignored", "args": ["f"], "files": {"f": TEXT},
     "ignored": [signal.SIGHUP], "typed": [b"I/x/\r", {"signal": signal.SIGHUP}, b"%C\r"],
     "files_after": {"f": CHANGED, "f.emergency": None}},

    # ---- a redraw takes the Ctrl-C warning away, and with it the second Ctrl-C's meaning
    {"name": "interrupt/a-redraw-after-the-warning-disarms-it", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r", b"\x03", {"resize": (70, 20)}, b"\x03",
               {"snapshot": True, "after": b"without saving"}, b"%C\r"],
     "snapshots": [{"screen_rows": {19: " %C saves and ends; Ctrl-C again ends without saving"}}],
     "files_after": {"f": CHANGED}},

    # ---- nowhere to keep the text ----------------------------------------------------
    # Written over in place (the directory may not be written), with no room
    # for the copy beside it, in the current directory, $HOME or $TMPDIR: the
    # editor says why and goes on; once there is a place, %C saves.
    {"name": "save/nowhere-to-keep-the-text-goes-back-to-the-prompt", "user": "nobody", "cwd": "ro",
     "args": ["f"], "files": {"ro/f": TEXT}, "modes": {"ro": 0o555, "ro/f": 0o666},
     "typed": [b"I/x/\r", b"%C\r", {"snapshot": True}, {"mkdir": "home"}, b"%C\r"],
     "snapshots": [{"screen_rows": {24: " Not saved: Permission denied; nowhere to keep the text"}}],
     "files_after": {"ro/f": CHANGED, "home/f.emergency": None}},
    # The file's disk is full, and the current directory is on it.
    {"name": "save/full-disk-and-nowhere-else-goes-back-to-the-prompt", "fixture": "small_fs", "cwd": "small",
     "args": ["f"], "files": {"small/f": TEXT}, "fill": ["small/filler"],
     "typed": [b"I/x/\r", b"%C\r", {"snapshot": True}, {"mkdir": "home"}, b"%C\r"], "status": 1,
     "snapshots": [{"screen_rows": {24: " Not saved: No space left on device; nowhere to keep the text"}}],
     "unchanged": ["small/f"], "files_after": {"home/f.emergency": CHANGED}},
    {"name": "save/rescue-goes-to-home-when-nothing-nearer-takes-it", "user": "nobody", "cwd": "ro",
     "args": ["f"], "files": {"ro/f": TEXT, "home/.keep": b""}, "modes": {"ro": 0o555, "ro/f": 0o444, "home": 0o777},
     "typed": TYPE_CHANGED, "status": 1, "unchanged": ["ro/f"], "files_after": {"home/f.emergency": CHANGED}},

    # ---- another program's change, seen late -------------------------------------------
    {"name": "changed/same-size-rewrite-with-its-time-put-back-is-seen", "args": ["f"], "files": {"f": TEXT},
     "typed": [{"write": ("f", b"FIRST LINE\nSECOND LINE\n"), "keep_time": True}, b"I/x/\r", b"%C\r"],
     "stderr": "pipe", "status": 1, "errors_match": [CHANGED_MEANWHILE],
     "files_after": {"f": b"FIRST LINE\nSECOND LINE\n", "f.emergency": CHANGED}},

    # ---- set-ID bits and file capabilities -----------------------------------------------
    {"name": "permission/own-set-user-id-file-keeps-its-bit", "user": "nobody", "args": ["f"],
     "files": {"f": TEXT}, "owners": {"f": "nobody:nogroup"}, "modes": {"f": 0o4755},
     "stdin": b"I/x/\n%C\n", "files_after": {"f": CHANGED}, "modes_after": {"f": 0o4755}},
    {"name": "permission/file-capability-is-kept", "args": ["f"], "files": {"f": TEXT},
     "xattrs": {"f": {"security.capability": CAPABILITY}}, "stdin": b"I/x/\n%C\n",
     "files_after": {"f": CHANGED}, "xattrs_after": {"f": {"security.capability": CAPABILITY}}},
    {"name": "permission/capability-that-cannot-be-kept-is-said", "user": "nobody", "args": ["f"],
     "files": {"f": TEXT}, "owners": {"f": "nobody:nogroup"}, "xattrs": {"f": {"security.capability": CAPABILITY}},
     "stdin": b"I/x/\n%C\n", "stderr": "pipe", "files_after": {"f": CHANGED},
     "errors_match": [rb"\nf is saved, but without the set-ID bits or file capabilities it had\n"]},

    # ---- devices and the null name -------------------------------------------------------
    {"name": "kind/failed-save-to-a-device-is-rescued-in-the-current-directory", "args": ["f", "/dev/full"],
     "files": {"f": TEXT}, "stdin": b"%C\n", "stderr": "pipe", "status": 1,
     "errors_match": [rb"\nCouldn't save file /dev/full : No space left on device\n"
                      rb"The edited text is kept in full\.emergency\n\Z"],
     "files_after": {"full.emergency": b"first line\r\nsecond line\r\n"}},
    {"name": "name/nul-with-colon-b-is-the-null-name", "args": ["f", "nul:b"], "files": {"f": TEXT},
     "stdin": b"%C\n", "nothing_else": True, "files_after": {"nul": None},
     "output_matches": [rb"= Showing  f"]},

    # ---- names the banner cannot hold ------------------------------------------------------
    {"name": "name/input-name-at-the-banners-limit-is-read", "args": ["i" * 244], "files": {"i" * 244: TEXT},
     "stdin": b"%C\n", "output_matches": [rb" File unchanged"]},
    {"name": "name/created-name-past-the-banners-limit-is-refused", "args": ["nul", "o" * 244],
     "stderr": "pipe", "status": 1, "output": b"",
     "errors": b"o" * 244 + b": File name too long (the limit is 243 bytes)\n", "files_after": {"o" * 244: None}},
    {"name": "name/created-name-at-the-banners-limit-is-written", "args": ["nul", "o" * 243],
     "stdin": b"%C\n", "files_after": {"o" * 243: b""}},

    # ---- the terminal ----------------------------------------------------------------------
    # Ctrl-Z while a line runs stops the editor between two of its commands.
    # The pane is wide, so that the shell's command line (with the paths of
    # the build and the case) fits one row however long they are.
    {"name": "terminal/suspended-while-a-line-runs", "driver": "tmux", "shell": True,
     "shell_before": b"echo shell", "args": ["f"], "files": {"f": TEXT}, "size": (250, 12), "timeout": 30,
     "typed": [b"M(CL)2147483647\r", {"keys": ["C-z"], "after": "quiet"}, {"snapshot": True, "after": "quiet"},
               {"type": b"fg\r", "after": "quiet"}, {"signal": signal.SIGINT, "after": "quiet"}, b"%C\r"],
     "snapshots": [{"screen_rows": {0: "$ echo shell", 1: "shell"}}]},
    # What was typed ahead of the close command is the editor's: the shell
    # does not run it.
    {"name": "exit/typed-ahead-input-goes-with-the-editor", "driver": "tmux", "shell": True,
     "shell_before": b"echo before", "args": ["f"], "files": {"f": TEXT},
     "typed": [b"I/x/\r%C\recho LEAK''ED\r"], "files_after": {"f": CHANGED},
     "pane_history_lacks": [r"(?m)^LEAKED$"]},
]
