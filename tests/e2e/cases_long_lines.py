"""Long lines in a tmux pane: random steps along one line far wider than the
pane. After each step the window rows must be what a full redraw shows (the
cursor's row shifted sideways in steps of half the width when the mark would
reach the right edge) and the one reverse-video cell must show the character
at the cursor. The expected pictures come from a small model of the line."""

import random

HEIGHT = 10
LINE_WIDTH = 65535


class LineModel:
    """The line as characters, the cursor as an index into them."""

    def __init__(self, chars, columns, utf8):
        self.chars = chars
        self.cursor = 0
        self.width = columns - 1  # the last column is kept free
        self.utf8 = utf8

    def cells(self, char, column):
        return 8 - column % 8 if char == "\t" else 1

    def starts(self):
        """The cell each character begins in, and the line's cells."""
        starts, column = [], 0
        for char in self.chars:
            starts.append(column)
            column += self.cells(char, column)
        return starts, column

    def shift(self):
        starts, end = self.starts()
        cell = starts[self.cursor] if self.cursor < len(self.chars) else end
        if cell + 1 <= self.width:
            return 0
        step = max(1, self.width // 2)
        shift = max(step, (cell + 2 - self.width + step - 1) // step * step)
        return max(0, min(shift, cell))

    def row(self):
        """The cursor's row as a full redraw shows it."""
        starts, _ = self.starts()
        shift = self.shift()
        row = "<" if shift else ""
        for char, start in zip(self.chars, starts):
            cells = self.cells(char, start)
            if start + cells <= shift:
                continue
            if start < shift:
                row += " " * min(start + cells - shift, self.width - len(row))
                continue
            if len(row) + cells > self.width:
                break
            row += " " * cells if char == "\t" else char
        return row.rstrip()

    def mark(self):
        """The reverse-video cell: (column, character)."""
        starts, end = self.starts()
        cell = starts[self.cursor] if self.cursor < len(self.chars) else end
        shift = self.shift()
        column = cell - shift + 1 if shift else cell
        char = self.chars[self.cursor] if self.cursor < len(self.chars) else "|"
        return column, "|" if char in " \t" else char

    def column(self):
        starts, end = self.starts()
        return starts[self.cursor] if self.cursor < len(self.chars) else end

    def find(self, text):
        line = "".join(self.chars)
        at = line.find(text, self.cursor)
        return at


def random_line(rng, length, utf8):
    """Letters and spaces with unique markers zNz along it (what F and T look for)."""
    pieces = ["a", "b", "c", "d", "e", " "] + (["\t", "\u00e9"] if utf8 else [])
    chars, marker = [], 0
    while len(chars) < length:
        if len(chars) % 97 == 0:
            chars += list("z%dz" % marker)
            marker += 1
        chars.append(rng.choice(pieces))
    return chars


def random_steps(rng, model, count):
    """Command lines, each applied to the model; the typed bytes and the pictures after each."""
    steps = []
    for _ in range(count):
        line = "".join(model.chars)
        kind = rng.choice("RRLLTFEIS")
        typed = None
        if kind == "R":
            n = rng.choice([1, 1, 7, rng.randint(1, 3000)])
            typed = "R%d" % n
            model.cursor = min(len(model.chars), model.cursor + n)
        elif kind == "L":
            n = rng.choice([1, 1, 7, rng.randint(1, 3000)])
            typed = "L%d" % n
            model.cursor = max(0, model.cursor - n)
        elif kind in "TFS":
            markers = [m for m in range(0, 10 ** 6) if ("z%dz" % m) in line[model.cursor:]][:40] \
                if len(line) < 2000 else None
            if markers is None:
                # Far along a long line: the next markers after the cursor.
                found, m = [], 0
                while len(found) < 40 and m < len(line) // 90 + 2:
                    if line.find("z%dz" % m, model.cursor) >= 0:
                        found.append(m)
                    m += 1
                markers = found
            if not markers:
                continue
            marker = "z%dz" % rng.choice(markers)
            at = model.find(marker)
            if kind == "T":
                typed = "T/%s/" % marker
                model.cursor = at + len(marker)
            else:
                model.cursor = at
                typed = "F/%s/" % marker
                if kind == "S" and model.column() <= LINE_WIDTH:
                    typed += "S/yy/"
                    model.chars[at:at + len(marker)] = list("yy")
                    model.cursor = at + 2
        elif kind == "E":
            if model.cursor == len(model.chars):
                continue
            typed = "E"
            del model.chars[model.cursor]
        elif kind == "I":
            typed = "I/xy/"
            if model.column() <= LINE_WIDTH:
                model.chars[model.cursor:model.cursor] = list("xy")
                model.cursor += 2
        column, char = model.mark()
        row = model.row().ljust(column + 1)
        row = (row[:column] + char + row[column + 1:]).rstrip()
        rows = {0: row, 1: " **END**"[:model.width]}
        rows.update({row: "" for row in range(2, HEIGHT - 2)})
        steps.append((typed, rows, [(0, column, char)]))
    return steps


def long_line_case(name, seed, columns, length, utf8=False):
    rng = random.Random(seed)
    model = LineModel(random_line(rng, length, utf8), columns, utf8)
    original = list(model.chars)
    text = ("".join(model.chars) + "\n").encode("utf-8")
    typed, snapshots = [b"%%L=%d\r" % LINE_WIDTH], []
    for command, rows, reverse in random_steps(rng, model, 14):
        typed += [command.encode("utf-8") + b"\r", {"snapshot": True}]
        snapshots.append({"screen_rows": rows, "reverse_cells": reverse})
    case = {"name": name, "driver": "tmux", "args": ["f"], "files": {"f": text}, "size": (columns, HEIGHT),
            "typed": typed + [b"%C\r"], "timeout": 60, "snapshots": snapshots,
            # A changed text is written with CR LF line ends.
            "files_after": {"f": ("".join(model.chars) + "\r\n").encode("utf-8")
                            if model.chars != original else text}}
    if utf8:
        case["locale"] = "C.UTF-8"
    return case


LONG_LINE_CASES = [
    long_line_case("long-lines/20-columns-100", 1, 20, 100),
    long_line_case("long-lines/20-columns-5000", 2, 20, 5000),
    long_line_case("long-lines/80-columns-300", 3, 80, 300),
    long_line_case("long-lines/80-columns-100000", 4, 80, 100000),
    long_line_case("long-lines/200-columns-2000", 5, 200, 2000),
    long_line_case("long-lines/200-columns-100000", 6, 200, 100000),
    long_line_case("long-lines/utf8-tabs-20-columns", 7, 20, 400, utf8=True),
    long_line_case("long-lines/utf8-tabs-80-columns", 8, 80, 3000, utf8=True),
]
