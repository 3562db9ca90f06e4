#include "runtime/terminal_mode.h"

#include <signal.h>
#include <unistd.h>

namespace toxan {

void TerminalMode::attach(int fd) {
  if (fd_ >= 0 || fd < 0 || ::tcgetattr(fd, &user_) != 0) return;
  fd_ = fd;
  state_ = State::User;
}

void TerminalMode::reading() { set(State::Reading); }
void TerminalMode::running() { set(State::Running); }
void TerminalMode::restore() { set(State::User); }

// TCSANOW: keys typed ahead stay to be read. Only while the editor's job
// has the terminal: once the shell has taken it back (Ctrl-Z came while a
// command line ran, and the shell saw the job stop first) its settings are
// the shell's. SIGTTOU is held off, so that a call that loses that race
// cannot stop the editor half-way.
void TerminalMode::set(State state) {
  if (fd_ < 0 || state == state_) return;
  // (A terminal that is no controlling terminal has no foreground job.)
  pid_t foreground = ::tcgetpgrp(fd_);
  if (foreground >= 0 && foreground != ::getpgrp()) {
    state_ = State::Unknown;
    return;
  }
  termios mode = user_;
  if (state != State::User) {
    mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    if (state == State::Reading) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
  }
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTTOU);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  state_ = ::tcsetattr(fd_, TCSANOW, &mode) == 0 ? state : State::Unknown;
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace toxan
