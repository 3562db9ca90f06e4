// The console back end's operations, behind one interface: the terminal
// implementation drives a real terminal, the in-memory screen keeps a grid of
// cells for tests. Characters themselves (highlight sequences included) go
// through output stream 0; an operation takes effect after every character
// written before it.
#pragma once

namespace toxan {

class Console {
 public:
  virtual ~Console() = default;
  // Takes the console from standard output and reads its size; a standard
  // output that is no console fails the set-up check.
  virtual void console_setup() = 0;
  // Reads the screen's size again (the user may have resized it since
  // set-up); console_window_size then gives the new one.
  virtual void read_screenbuf() = 0;
  // Takes the screen for the editor: a screen of its own (the terminal's
  // alternate screen, so that the user's screen and scrollback are kept),
  // cleared, with automatic margins off, so that a character in the last
  // column never wraps or scrolls.
  virtual void console_take_screen() = 0;
  // Gives the screen back as it was found: attributes reset, margins on,
  // cursor shown, the user's own screen restored. Does nothing while the
  // screen is not held, so every way out may call it.
  virtual void console_release_screen() = 0;
  // Whether the editor holds the screen now.
  virtual bool console_screen_held() const = 0;
  // While the screen is held: automatic margins on (line mode, whose output
  // wraps and scrolls as any program's does), or off again for the window.
  virtual void console_wrap_lines(bool wrap) = 0;
  // Puts the cursor at (column, row) relative to the origin fixed at set-up.
  virtual void console_goto(int column, int row) = 0;
  // Blanks from the cursor to the end of its row; the cursor does not move.
  virtual void console_clear_eol() = 0;
  // Opens a blank row at the cursor row, pushing the rows below it down
  // within the window; the cursor does not move.
  virtual void console_insert_line() = 0;
  // Closes the cursor row, pulling the rows below it up within the window;
  // the cursor does not move.
  virtual void console_delete_line() = 0;
  // The window size as last read (at set-up, or by read_screenbuf).
  virtual void console_window_size(int& width, int& height) = 0;
};

}  // namespace toxan
