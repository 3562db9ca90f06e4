#include "runtime/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace toxan {

namespace {

struct Handled {
  Signal kind;
  int number;
  bool restart;  // whether interrupted system calls resume
};
// Rows stand in the order of the Signal values, because signalNumber indexes the table directly:
// Quit is 3, and row 3 holds SIGQUIT.
constexpr Handled kHandled[kSignalKinds] = {
    {Signal::Interrupt, SIGINT, false},     {Signal::HangUp, SIGHUP, false},
    {Signal::Terminate, SIGTERM, false},    {Signal::Quit, SIGQUIT, false},
    {Signal::WindowChange, SIGWINCH, true}, {Signal::Continue, SIGCONT, true},
    {Signal::Suspend, SIGTSTP, true},
};

// The sanctioned global state: what the handlers write.
volatile sig_atomic_t pendingFlags[kSignalKinds] = {};
volatile sig_atomic_t wakeWriteFd = -1;
int wakeReadFd = -1;
// A signal that the process was started with ignored stays ignored (a
// background job of a script, nohup): whoever started it asked for that.
bool ignoredAtStart[kSignalKinds] = {};

int indexOf(Signal signal) { return static_cast<int>(signal); }

extern "C" void recordSignal(int number) {
  // The write below can change errno, and the interrupted code may be just about to test it.
  int savedErrno = errno;
  for (const Handled& handled : kHandled) {
    if (handled.number != number) continue;
    pendingFlags[indexOf(handled.kind)] = 1;
    if (wakeWriteFd >= 0) {
      char byte = 1;
      // A full pipe already holds a wake-up: losing this byte loses nothing.
      [[maybe_unused]] ssize_t n = ::write(wakeWriteFd, &byte, 1);
    }
  }
  errno = savedErrno;
}

// Both ends are non-blocking: the handler must not hang on a full pipe, and drainSignalWake relies
// on an empty one ending its loop.
bool openWakePipe() {
  int fds[2];
  if (::pipe(fds) != 0) return false;
  for (int fd : fds) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  wakeReadFd = fds[0];
  wakeWriteFd = fds[1];
  return true;
}

void setAction(int number, void (*handler)(int), bool restart) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = restart ? SA_RESTART : 0;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

bool ignoredSinceStart(Signal signal) { return ignoredAtStart[indexOf(signal)]; }

int signalNumber(Signal signal) { return kHandled[indexOf(signal)].number; }

void installSignalHandlers() {
  if (wakeReadFd < 0 && !openWakePipe()) wakeReadFd = -1;
  for (const Handled& handled : kHandled) {
    struct sigaction current {};
    ::sigaction(handled.number, nullptr, &current);
    bool& ignored = ignoredAtStart[indexOf(handled.kind)];
    ignored = current.sa_handler == SIG_IGN;
    if (!ignored) setAction(handled.number, recordSignal, handled.restart);
  }
  setAction(SIGPIPE, SIG_IGN, true);
}

void uninstallSignalHandlers() {
  for (const Handled& handled : kHandled) {
    setAction(handled.number, ignoredAtStart[indexOf(handled.kind)] ? SIG_IGN : SIG_DFL, true);
    ignoredAtStart[indexOf(handled.kind)] = false;
  }
  setAction(SIGPIPE, SIG_DFL, true);
  for (auto& flag : pendingFlags) flag = 0;
  if (wakeReadFd >= 0) {
    int writeFd = wakeWriteFd;
    wakeWriteFd = -1;
    ::close(writeFd);
    ::close(wakeReadFd);
    wakeReadFd = -1;
  }
}

bool signalPending(Signal signal) { return pendingFlags[indexOf(signal)] != 0; }

bool takeSignal(Signal signal) {
  // Repeats before the call count once. A signal landing between test and clear loses its flag,
  // but the caller gets true anyway.
  if (pendingFlags[indexOf(signal)] == 0) return false;
  pendingFlags[indexOf(signal)] = 0;
  return true;
}

void noteSignal(Signal signal) { pendingFlags[indexOf(signal)] = 1; }

bool terminatingSignalPending() {
  return signalPending(Signal::HangUp) || signalPending(Signal::Terminate) || signalPending(Signal::Quit);
}

namespace {
// The count of looks at the stop signals, for the journal of a run (what the
// program's own flow keeps, never a handler).
unsigned long long stopLooks = 0;
unsigned long long plannedInterruptLook = 0;
unsigned long long firstInterruptLook = 0;
}  // namespace

bool stopSignalPending() {
  ++stopLooks;
  if (stopLooks == plannedInterruptLook) noteSignal(Signal::Interrupt);
  bool interrupted = signalPending(Signal::Interrupt);
  if (interrupted && firstInterruptLook == 0) firstInterruptLook = stopLooks;
  return interrupted || terminatingSignalPending();
}

void startStopLooks(unsigned long long interruptAt) {
  stopLooks = 0;
  plannedInterruptLook = interruptAt;
  firstInterruptLook = 0;
}

unsigned long long interruptSeenAtLook() { return firstInterruptLook; }

// Takes one flag per call, so others stay pending, and leaves which untouched when it returns
// false.
bool takeTerminatingSignal(Signal& which) {
  for (Signal candidate : {Signal::HangUp, Signal::Terminate, Signal::Quit}) {
    if (takeSignal(candidate)) {
      which = candidate;
      return true;
    }
  }
  return false;
}

namespace {

// Gives a signal its default action, unblocked, so that it does to the
// process what it would have done without a handler.
void unblockWithDefaultAction(int number) {
  setAction(number, SIG_DFL, true);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, number);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void raiseWithDefaultAction(int number) {
  unblockWithDefaultAction(number);
  ::raise(number);
}

}  // namespace

// The whole process group stops, as it does for the terminal's own
// suspend key, so that a shell that waits for it (through a script that
// started the editor) sees the job stopped and can continue it.
void stopUntilContinued() {
  unblockWithDefaultAction(SIGTSTP);
  ::kill(0, SIGTSTP);
  setAction(SIGTSTP, recordSignal, true);
}

int signalWakeFd() { return wakeReadFd; }

void drainSignalWake() {
  if (wakeReadFd < 0) return;
  char bytes[64];
  while (::read(wakeReadFd, bytes, sizeof bytes) > 0) {
  }
}

void endBySignal(int number) {
  // Neither this nor _exit runs static destructors, so buffered output has to be flushed before.
  raiseWithDefaultAction(number);
  ::_exit(128 + number);
}

}  // namespace toxan
