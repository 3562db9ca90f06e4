#include "display/csupp/csupp.h"

namespace toxan {
void TerminalConsole::console_setup() {}
void TerminalConsole::read_screenbuf() {}
void TerminalConsole::console_goto(int, int) {}
void TerminalConsole::console_clear_eol() {}
void TerminalConsole::console_insert_line() {}
void TerminalConsole::console_delete_line() {}
void TerminalConsole::console_window_size(int& width, int& height) {
  width = width_;
  height = height_;
}
void consoleCheckFailed(const char*, int) { throw 0; }
}  // namespace toxan
