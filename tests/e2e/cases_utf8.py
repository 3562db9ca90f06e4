"""End-to-end cases for UTF-8 text in a UTF-8 locale: accents, wide
characters, emoji and combining marks on the screen, the position mark on
each, an edit next to each, and the file afterwards, in the fields that
run_e2e.py describes."""

UTF8 = "C.UTF-8"

LINES = ["café au lait", "naïve 日本語 text", "emoji 😀 👍 end", "e\u0301 combining"]
TEXT = ("\n".join(LINES) + "\n").encode()


def crlf(text):
    return text.replace(b"\n", b"\r\n")


EDGE = "aaaaaaaaaa日b\n".encode() + b"x\xe6\x97y\x80z\n" + "日本語日本語日本語\n".encode()

ZWJ_TEXT = "family: 👨\u200d👩\u200d👧 end\nsecond\n".encode()

EDITED = ["café- au lait", "naïve 日語 text", "emoji  👍 end", "xe\u0301 combining"]

UTF8_CASES = [
    {"name": "utf8/mark-and-edits-on-accents-cjk-emoji-and-marks-in-tmux", "driver": "tmux",
     "locale": UTF8, "args": ["f"], "files": {"f": TEXT},
     "typed": [b"R3\r", {"snapshot": True},
               b"RI/-/\r", {"snapshot": True},
               b"MF/text/\r", {"snapshot": True},
               b"L2E-\r", {"snapshot": True},
               b"MR6\r", {"snapshot": True},
               b"E\r", b"MR\r", {"snapshot": True},
               b"LI/x/L\r", {"snapshot": True},
               b"%C\r"],
     "snapshots": [
         {"screen_rows": dict(enumerate(LINES)), "reverse_cells": [(0, 3, "é")]},
         {"screen_rows": {0: "café-|au lait"}, "reverse_cells": [(0, 5, "|")]},
         {"screen_rows": {1: LINES[1]}, "reverse_cells": [(1, 13, "t")]},
         {"screen_rows": {1: EDITED[1]}, "reverse_cells": [(1, 8, "語"), (1, 9, "")]},
         {"screen_rows": {2: LINES[2]}, "reverse_cells": [(2, 6, "😀"), (2, 7, "")]},
         {"screen_rows": {2: EDITED[2], 3: "e\u0301|combining"}, "reverse_cells": [(3, 1, "|")]},
         {"screen_rows": dict(enumerate(EDITED)), "reverse_cells": [(3, 0, "x")]},
     ],
     "files_after": {"f": crlf(("\n".join(EDITED) + "\n").encode())}},

    # A joined emoji sequence is drawn as its characters apart, as the cells
    # are counted: the prompt stays, an edit leaves no stale cells, and the
    # rows equal those of a full redraw (%D).
    {"name": "utf8/joined-emoji-sequence-with-the-mark-on-it-in-tmux", "driver": "tmux", "locale": UTF8,
     "args": ["z.txt:b"], "files": {"z.txt": ZWJ_TEXT},
     "typed": [b"T/: /\r", {"snapshot": True}, b"E\r", {"snapshot": True}, b"%D\r", {"snapshot": True},
               b"%C\r"],
     "snapshots": [
         {"screen_rows": {0: "family: 👨👩👧 end", 23: ">"}, "reverse_cells": [(0, 8, "👨"), (0, 9, "")]},
         {"screen_rows": {0: "family: 👩👧 end", 1: "second", 23: ">"},
          "reverse_cells": [(0, 8, "👩"), (0, 9, "")]},
         {"screen_rows": {0: "family: 👩👧 end", 1: "second", 23: ">"},
          "reverse_cells": [(0, 8, "👩"), (0, 9, "")]},
     ],
     "files_after": {"z.txt": "family: 👩\u200d👧 end\nsecond\n".encode()}},

    # 12 columns: the text may use 11. A wide character that would cross the
    # edge is left out whole; malformed bytes show one placeholder each.
    {"name": "utf8/wide-characters-at-the-edge-and-malformed-bytes", "locale": UTF8, "size": (12, 8),
     "args": ["f"], "files": {"f": EDGE}, "stdin": b"M2E\n%C\n", "stderr": "pipe",
     "screen_rows": {0: "aaaaaaaaaa", 1: "x??y?z", 2: "本語日本語"},
     "files_after": {"f": crlf(EDGE.replace("日本語日".encode(), "本語日".encode(), 1))}},
    # The C locale: one byte, one character, one column.
    {"name": "utf8/in-the-c-locale-a-character-is-a-byte", "args": ["f"], "files": {"f": "é日\n".encode()},
     "stdin": b"RE\n%C\n", "files_after": {"f": b"\xc3\xe6\x97\xa5\r\n"}},
]
