// The input terminal's settings while the editor reads it key by key. The
// settings the terminal had when it was taken are the user's, and come back
// on every way out (and while the editor is stopped).
#pragma once

#include <termios.h>

namespace toxan {

class TerminalMode {
 public:
  TerminalMode() = default;
  ~TerminalMode() { restore(); }
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;

  // The terminal on `fd` (a terminal, or -1 for none); its settings now
  // are the user's. A second call keeps the first terminal.
  void attach(int fd);
  bool attached() const { return fd_ >= 0; }

  // While a line is read: no line discipline, no echo, and the signal
  // keys, flow-control keys and CR come as bytes, so that a pasted Ctrl-C
  // or Ctrl-S is text and the reader answers the typed ones itself.
  void reading();
  // While a command line runs: as reading, but the signal keys (Ctrl-C,
  // Ctrl-Z, Ctrl-\ ) send their signals again, so that a long command can be interrupted;
  // keys typed ahead wait unechoed for the next read.
  void running();
  // The user's settings.
  void restore();
  // The shell may have had the terminal: the next call sets it afresh.
  void forget() { state_ = State::Unknown; }

 private:
  // Unknown: the settings may have been changed by another program (the
  // shell, while the editor was stopped), so the next call sets them.
  enum class State { User, Reading, Running, Unknown };
  void set(State state);

  int fd_ = -1;
  termios user_{};
  State state_ = State::User;
};

}  // namespace toxan
