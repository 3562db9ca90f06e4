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
  std::int32_t windowTopLine;
  int firstTextRow, lastTextRow, screenWidth, width;
  bool leadingBlank;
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

inline std::string renderLine(const std::vector<std::string>& lines, std::int64_t number,
                              const WindowPosition& at) {
  if (number < 1 || number > static_cast<std::int64_t>(lines.size())) return "";
  std::string cells = at.leadingBlank ? " " : "";
  for (char c : lines[number - 1]) {
    if (static_cast<int>(cells.size()) >= at.screenWidth) break;
    auto b = static_cast<unsigned char>(c);
    cells += (b < 32 || (b >= 127 && b < 160)) ? '?' : c;
  }
  // The end marker, like the text, stops short of the last column.
  if (number == static_cast<std::int64_t>(lines.size())) cells += " **END**";
  if (static_cast<int>(cells.size()) > at.screenWidth) cells.resize(std::max(at.screenWidth, 0));
  return cells;
}

inline std::vector<std::string> expectedWindowRows(const std::string& text, const WindowPosition& at) {
  std::vector<std::string> lines = splitLines(text), rows;
  auto padded = [&](std::string row) {
    row.resize(at.width, ' ');
    return row;
  };
  if (at.firstTextRow > Window::topRow) rows.push_back(padded("="));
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

inline WindowPosition positionOf(const Window& window, const Terminal& terminal, int width) {
  return {window.topLine(),       window.firstTextRow, terminal.lastTextRow, terminal.screenWidth, width,
          terminal.leadingBlank()};
}

class DisplayRig {
 public:
  explicit DisplayRig(std::string_view text, RigOptions options = {})
      : driver(text, options.room),
        screen(options.width, options.height),
        terminal(screen),
        window(driver.store, terminal) {
    runtimeStreams().attachConsoleOutput(screen.sink());
    terminal.terminalKind = options.kind;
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
    window.markedChar = '\n';
    window.MARKPOSITION();
    if (terminal.terminalKind == CONSOLETERM) {
      terminal.AT(0, terminal.commandRow);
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
  // The window changes a display-size command makes.
  void setWindowSize(int size) {
    window.windowSize = size;
    window.redrawAtNextDisplay();
  }

  // The window rows as shown, and as a full redraw would show them.
  std::vector<std::string> expectedWindow() const {
    return expectedWindowRows(driver.model, positionOf(window, terminal, screen.width()));
  }
  std::vector<std::string> shownWindow() const {
    return shownWindowRows(screen, window.firstTextRow, terminal.lastTextRow);
  }

  StoreDriver driver;
  MemoryScreen screen;
  Terminal terminal;
  Window window;
};

}  // namespace toxan::test
