// The console back end on a POSIX terminal: ANSI/VT sequences written through
// the same buffered output stream as the text, so that console operations and
// characters reach the terminal in program order.
#pragma once

#include "display/csupp/console.h"

namespace toxan {

class TerminalConsole : public Console {
 public:
  // `fd` is the descriptor whose terminal is driven (standard output).
  explicit TerminalConsole(int fd = 1) : con_(fd) {}
  void console_setup() override;
  void read_screenbuf() override;
  void console_goto(int column, int row) override;
  void console_clear_eol() override;
  void console_insert_line() override;
  void console_delete_line() override;
  void console_window_size(int& width, int& height) override;
  void console_take_screen() override;
  void console_release_screen() override;
  bool console_screen_held() const override { return held_; }
  void console_wrap_lines(bool wrap) override;

 private:
  // The size the terminal reports; false when it reports none.
  bool readSize();
  int con_;
  int width_ = 80;
  int height_ = 25;
  bool held_ = false;
};

// Ends the program with the assertion diagnostic of the console back end:
// the check's text, the module and the line; the exit status is not 0.
[[noreturn]] void consoleCheckFailed(const char* check, int line);

}  // namespace toxan
