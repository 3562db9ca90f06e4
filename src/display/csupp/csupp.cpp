#include "display/csupp/csupp.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <string>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
// What a terminal that reports no size (0 rows or columns) is taken to be.
constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;

void writeSequence(std::string_view sequence) {
  runtimeStreams().printBytes(sequence.data(), sequence.size());
}
}  // namespace

void TerminalConsole::console_setup() {
  winsize size{};
  if (::ioctl(con_, TIOCGWINSZ, &size) != 0)
    consoleCheckFailed("ioctl(con, TIOCGWINSZ, &size) == 0", __LINE__);
  width_ = size.ws_col > 0 ? size.ws_col : kDefaultWidth;
  height_ = size.ws_row > 0 ? size.ws_row : kDefaultHeight;
}

// The terminal reports nothing back in line mode; the size was read at set-up.
void TerminalConsole::read_screenbuf() {}

// CUP: ESC [ row ; column H, both counted from 1.
void TerminalConsole::console_goto(int column, int row) {
  char sequence[32];
  int n = std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", (row < 0 ? 0 : row) + 1,
                        (column < 0 ? 0 : column) + 1);
  writeSequence(std::string_view(sequence, static_cast<std::size_t>(n)));
}

// EL: clears from the cursor to the end of the row; the cursor stays.
void TerminalConsole::console_clear_eol() { writeSequence("\x1b[K"); }

// IL and DL put the cursor in column 0; saving and restoring it around them
// leaves the cursor where it was.
void TerminalConsole::console_insert_line() {
  writeSequence(
      "\x1b"
      "7\x1b[L\x1b"
      "8");
}
void TerminalConsole::console_delete_line() {
  writeSequence(
      "\x1b"
      "7\x1b[M\x1b"
      "8");
}

void TerminalConsole::console_window_size(int& width, int& height) {
  width = width_;
  height = height_;
}

void consoleCheckFailed(const char* check, int line) {
  runtimeStreams().flushOutput();
  runtimeStreams().writeError(std::string("Assertion failed: ") + check + ", file csupp, line " +
                              std::to_string(line) + "\n");
  throw StopRun{3};
}

}  // namespace toxan
