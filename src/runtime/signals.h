// Signals as flags. The handlers only record that a signal came (one flag
// per signal, plus a byte on a self-pipe so that a blocking wait for input
// wakes up); everything a signal leads to (a rescue file, a redraw, a
// report) runs in the program's normal flow, which tests and clears the
// flags. SIGPIPE is ignored: a write to a pipe whose reader has gone fails
// with EPIPE like any other failed write.
#pragma once

namespace toxan {

enum class Signal {
  Interrupt,     // SIGINT
  HangUp,        // SIGHUP
  Terminate,     // SIGTERM
  Quit,          // SIGQUIT
  WindowChange,  // SIGWINCH
  Continue,      // SIGCONT
  Suspend,       // SIGTSTP (Ctrl-Z at the terminal)
};
constexpr int kSignalKinds = 7;

// The system's number for the signal.
int signalNumber(Signal signal);

// Installs the handlers and ignores SIGPIPE. Only the program itself does
// this; unit tests that do must call uninstallSignalHandlers() afterwards.
// INT, HUP, TERM and QUIT are installed without SA_RESTART, so that a
// blocking system call they interrupt returns with EINTR. A signal that is
// ignored when this is called stays ignored (as a background job of a
// script or a run under nohup is started), and uninstalling leaves it so.
void installSignalHandlers();
// Back to the default actions; the flags are cleared.
void uninstallSignalHandlers();
// Whether the signal was ignored when the handlers were installed: its key
// at the terminal (Ctrl-C for SIGINT) then does nothing either.
bool ignoredSinceStart(Signal signal);

// Whether the signal has come since its flag was last cleared.
bool signalPending(Signal signal);
// Test and clear: true (once) when the signal has come.
bool takeSignal(Signal signal);
// Sets the flag as the handler would (for a hang-up seen by the reader, and
// for tests).
void noteSignal(Signal signal);

// Whether INT, HUP, TERM or QUIT is pending: what long work looks at.
// Every such look is counted (see startStopLooks).
bool stopSignalPending();

// Where an interrupt stops a command line, in terms a replay can repeat:
// the looks at the stop signals are counted from the last start, and the
// first look that found an interrupt pending is remembered. A replay asks
// for the interrupt to come at look `interruptAt` (0: none), so that the
// line stops where it stopped before, whatever the timing.
void startStopLooks(unsigned long long interruptAt = 0);
// The look (1, 2, ...) that first found an interrupt pending since the last
// start; 0 when none did.
unsigned long long interruptSeenAtLook();

// The first of HUP, TERM and QUIT that is pending, taken; false when none.
// These end the run (after the rescue of a changed text).
bool takeTerminatingSignal(Signal& which);

// Stops the process as Ctrl-Z would have (the default action of SIGTSTP),
// and returns once it is continued; the handler is then in place again.
void stopUntilContinued();

// The read end of the self-pipe, readable after any handled signal; -1 when
// the handlers are not installed. Wait for input together with it, and
// drain it before looking at the flags.
int signalWakeFd();
void drainSignalWake();

// Whether HUP, TERM or QUIT is pending.
bool terminatingSignalPending();

// Thrown out of a console read that an interrupt abandoned while a command
// line runs (a line typed for a command); the interrupt flag stays set, so
// the command fails and the line stops there.
struct Interrupted {};

// Thrown to unwind to the process entry, which restores the terminal and
// then ends the process by the signal.
struct EndBySignal {
  int signal;
};

// Ends the process by the signal's default action, so that the parent sees
// how it ended; falls back to exit status 128 + the number.
[[noreturn]] void endBySignal(int signal);

}  // namespace toxan
