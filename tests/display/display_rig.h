// A screen window on a small text: a text store driven by the walking and
// changing rules (with a string model beside it), an in-memory screen fed by
// output stream 0, the terminal and the window on top. expectedWindow() says
// what a full redraw would show at the window's present position, worked out
// from the model text alone.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "display/csupp/memory_screen.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "store/store_driver.h"

namespace toxan::test {

struct RigOptions {
  int width = 80;
  int height = 25;
  std::int32_t kind = CONSOLETERM;
  std::size_t room = 8192;
  // UTF-8 needs a UTF-8 LC_CTYPE for the test's scope (support/character_locale.h).
  CharacterSet characters = CharacterSet::bytes();
};

// "line 1\n" up to "line n\n".
inline std::string numberedLines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// What a full redraw shows from the separator's row (firstTextRow - 1, when
// on the screen) down to lastTextRow, worked out from the text alone.
struct WindowPosition {
  std::int64_t windowTopLine;
  int firstTextRow, lastTextRow, screenWidth, width;
  bool leadingBlank;
  bool utf8 = false;
  // The cursor: its line's number (0: none shown) and its byte in the line.
  std::int64_t cursorLine = 0;
  std::int64_t cursorByte = 0;
};

inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    lines.push_back(text.substr(start, lf - start));
    start = lf + 1;
  }
  lines.push_back(text.substr(start));  // the end-of-text line
  return lines;
}

// A row as text and the cells it fills.
struct RenderedRow {
  std::string text;
  int cells = 0;
  void add(std::string_view shown, int width) {
    text += shown;
    cells += width;
  }
};

// A line cut into what fills its cells. UTF-8 text: a printable character
// with the zero-width ones after it (at most 16 of them shown, a joiner not
// drawn) in its cells, a TAB as blanks to the next multiple of 8, any other
// character as "?" in one. Bytes: each byte in a cell, "?" for a control.
struct LinePiece {
  std::string shown;
  int cells = 1;
  std::int64_t cell = 0;  // where it begins in the line
  std::size_t byte = 0, length = 1;
  int markWidth = 1;  // the cells the position mark takes on it
};

inline std::vector<LinePiece> piecesOf(const std::string& line, bool utf8Text) {
  std::vector<LinePiece> pieces;
  std::int64_t cell = 0;
  if (!utf8Text) {
    for (std::size_t i = 0; i < line.size(); ++i) {
      auto b = static_cast<unsigned char>(line[i]);
      bool control = b < 32 || (b >= 127 && b < 160);
      pieces.push_back({control ? "?" : std::string(1, line[i]), 1, cell++, i, 1, 1});
    }
    return pieces;
  }
  CharacterSet utf8 = CharacterSet::utf8();
  auto decodeAt = [&](std::size_t i) {
    return utf8.decode(reinterpret_cast<const std::uint8_t*>(line.data()) + i, line.size() - i);
  };
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\t') {
      int cells = 8 - static_cast<int>(cell % 8);
      pieces.push_back({std::string(static_cast<std::size_t>(cells), ' '), cells, cell, i, 1, 1});
      cell += cells;
      i += 1;
      continue;
    }
    Character c = decodeAt(i);
    std::size_t length = static_cast<std::size_t>(c.length), shownLength = length;
    bool printable = c.kind == CharacterKind::Printable;
    for (int marks = 1;
         printable && i + length < line.size() && decodeAt(i + length).kind == CharacterKind::ZeroWidth;
         ++marks) {
      length += static_cast<std::size_t>(decodeAt(i + length).length);
      if (marks <= 16) shownLength = length;
    }
    int width = printable ? c.width : 1;
    std::string shown = printable ? line.substr(i, shownLength) : "?";
    // A zero-width joiner is not drawn.
    for (std::size_t joiner = shown.find("\u200d"); joiner != std::string::npos;
         joiner = shown.find("\u200d"))
      shown.erase(joiner, 3);
    pieces.push_back({shown, width, cell, i, length, width});
    cell += width;
    i += length;
  }
  return pieces;
}

// The shift of the cursor's row: none while the mark's cells end before the
// screen width, else the least multiple of half the width that puts the mark
// after the shift mark and before the edge.
inline std::int64_t shiftOfRow(const std::vector<LinePiece>& pieces, std::int64_t cursorByte,
                               const WindowPosition& at) {
  std::int64_t cell = pieces.empty() ? 0 : pieces.back().cell + pieces.back().cells;
  int mark = 1;
  for (const LinePiece& piece : pieces) {
    if (cursorByte < static_cast<std::int64_t>(piece.byte + piece.length)) {
      cell = piece.cell;
      mark = piece.markWidth;
      break;
    }
  }
  if (cell + (at.leadingBlank ? 1 : 0) + mark <= at.screenWidth) return 0;
  std::int64_t step = std::max(1, at.screenWidth / 2);
  std::int64_t shift = std::max(step, (cell + 1 + mark - at.screenWidth + step - 1) / step * step);
  return std::max<std::int64_t>(std::min(shift, cell), 0);
}

inline RenderedRow renderLine(const std::vector<std::string>& lines, std::int64_t number,
                              const WindowPosition& at) {
  RenderedRow row;
  if (number < 1 || number > static_cast<std::int64_t>(lines.size())) return row;
  std::vector<LinePiece> pieces = piecesOf(lines[number - 1], at.utf8);
  std::int64_t shift = number == at.cursorLine ? shiftOfRow(pieces, at.cursorByte, at) : 0;
  if (shift > 0) {
    row.add("<", 1);
  } else if (at.leadingBlank) {
    row.add(" ", 1);
  }
  for (const LinePiece& piece : pieces) {
    std::int64_t end = piece.cell + piece.cells;
    if (end <= shift) continue;
    if (piece.cell < shift) {
      // Cut by the left edge: blanks.
      int cells = static_cast<int>(std::min<std::int64_t>(end - shift, at.screenWidth - row.cells));
      row.add(std::string(static_cast<std::size_t>(std::max(cells, 0)), ' '), cells);
      continue;
    }
    if (row.cells + piece.cells > at.screenWidth) break;
    row.add(piece.shown, piece.cells);
  }
  // The end marker, like the text, stops short of the last column.
  if (number == static_cast<std::int64_t>(lines.size())) {
    for (char c : std::string_view(" **END**")) {
      if (row.cells < at.screenWidth) row.add(std::string(1, c), 1);
    }
  }
  return row;
}

inline std::vector<std::string> expectedWindowRows(const std::string& text, const WindowPosition& at) {
  std::vector<std::string> lines = splitLines(text), rows;
  auto padded = [&](RenderedRow row) {
    return row.text + std::string(std::max(at.width - row.cells, 0), ' ');
  };
  if (at.firstTextRow > Window::topRow) rows.push_back(padded({"=", 1}));
  for (int row = at.firstTextRow; row <= at.lastTextRow; ++row) {
    rows.push_back(padded(renderLine(lines, at.windowTopLine + (row - at.firstTextRow), at)));
  }
  return rows;
}

inline std::vector<std::string> shownWindowRows(const MemoryScreen& screen, int firstTextRow,
                                                int lastTextRow) {
  std::vector<std::string> rows;
  for (int row = std::max(firstTextRow - 1, Window::topRow); row <= lastTextRow; ++row) {
    rows.push_back(screen.row(row));
  }
  return rows;
}

inline WindowPosition positionOf(const Window& window, const Terminal& terminal, int width,
                                 const TextStore& store) {
  return {window.topLine(),
          window.firstTextRow(),
          terminal.lastTextRow(),
          terminal.screenWidth(),
          width,
          terminal.leadingBlank(),
          terminal.characters().isUtf8(),
          terminal.terminalKind() == NOSCREEN ? 0 : store.lineNumber(),
          store.column()};
}

class DisplayRig {
 public:
  explicit DisplayRig(std::string_view text, RigOptions options = {})
      : driver(text, options.room),
        screen(options.width, options.height, options.characters),
        terminal(screen),
        window(driver.store, terminal) {
    runtimeStreams().attachConsoleOutput(screen.sink());
    terminal.setCharacters(options.characters);
    terminal.setTerminalKind(options.kind);
    terminal.setUpGeometry();
    window.setUp();
  }
  ~DisplayRig() { runtimeStreams().attachConsoleOutput(nullptr); }

  TextStore& store() { return driver.store; }
  void flush() { runtimeStreams().flushOutput(); }
  void display() {
    window.DISPLAY(1);
    flush();
  }
  // The top of a command loop turn and the step before execution: mark the
  // position, then take the mark away again.
  void markAndUnmark() {
    mark();
    window.UNMARKPOSITION(true);
    flush();
  }
  void mark() {
    window.forgetMark();
    window.MARKPOSITION();
    if (terminal.terminalKind() == CONSOLETERM) {
      terminal.AT(0, terminal.commandRow());
      terminal.CLEARLINE();
    }
    flush();
  }
  // Line moves as the commands make them: the window is told of the changes
  // on the line before the cursor leaves it.
  void down(int n = 1) {
    window.UPDATE();
    for (int i = 0; i < n && driver.nextLine(); ++i) {
    }
  }
  void up(int n = 1) {
    window.UPDATE();
    for (int i = 0; i < n && driver.previousLine(); ++i) {
    }
  }
  void insertText(std::string_view text) {
    for (char c : text) {
      if (c == '\n') {
        driver.breakLine();
      } else {
        driver.insert(c);
      }
    }
  }
  // The user resizes the terminal, and the editor follows as it does on
  // SIGWINCH.
  void resize(int width, int height) {
    screen.resize(width, height);
    int oldCommandRow = terminal.commandRow();
    terminal.readGeometryAgain();
    window.fitToScreen(oldCommandRow);
  }
  // The window changes a display-size command makes.
  void setWindowSize(int size) {
    window.setWindowSize(size);
    window.redrawAtNextDisplay();
  }

  // The window rows as shown, and as a full redraw would show them.
  std::vector<std::string> expectedWindow() const {
    return expectedWindowRows(driver.model, positionOf(window, terminal, screen.width(), driver.store));
  }
  std::vector<std::string> shownWindow() const {
    return shownWindowRows(screen, window.firstTextRow(), terminal.lastTextRow());
  }

  StoreDriver driver;
  MemoryScreen screen;
  Terminal terminal;
  Window window;
};

}  // namespace toxan::test
