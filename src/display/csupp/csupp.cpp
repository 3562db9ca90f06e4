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
  if (!readSize()) consoleCheckFailed("ioctl(con, TIOCGWINSZ, &size) == 0", __LINE__);
}

// The size may have changed since set-up (the user resized the window).
void TerminalConsole::read_screenbuf() { readSize(); }

bool TerminalConsole::readSize() {
  winsize size{};
  if (::ioctl(con_, TIOCGWINSZ, &size) != 0) return false;
  width_ = size.ws_col > 0 ? size.ws_col : kDefaultWidth;
  height_ = size.ws_row > 0 ? size.ws_row : kDefaultHeight;
  return true;
}

// The alternate screen (xterm's 1049, which also saves the cursor), cleared;
// automatic margins off (DECAWM), so a byte in the last column stays there;
// bracketed paste on (2004), so that a paste comes marked as one; the keys
// read one by one.
void TerminalConsole::console_take_screen() {
  if (held_) return;
  held_ = true;
  runtimeStreams().writeConsole("\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[0m\x1b[H\x1b[2J");
  runtimeStreams().consoleHeld(true);
}

// The user's terminal settings; bracketed paste off, attributes off,
// margins on, cursor visible, then back to the user's screen (and cursor);
// written at once, so that whatever follows lands there.
void TerminalConsole::console_release_screen() {
  if (!held_) return;
  held_ = false;
  runtimeStreams().writeConsole("\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
  runtimeStreams().consoleHeld(false);
}

// DECAWM on or off.
void TerminalConsole::console_wrap_lines(bool wrap) {
  if (held_) writeSequence(wrap ? "\x1b[?7h" : "\x1b[?7l");
}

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
