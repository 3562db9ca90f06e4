// Run-time events: the trap for the end of input, fault reports with the list
// of active routines, and the orderly stop.
#pragma once

#include <cstdint>

namespace toxan {

// The program's routines in the order of their code; each one that can be on
// the path to a fault declares itself with a RoutineScope.
// A name in capitals is one of the design's routines (SPLIT, UPDATE,
// READITEM...), declared with a one-line meaning where it is declared; the
// ones listed here carry a RoutineScope while they run, so that a fault
// report can name them. MARKPOSITION and UNMARKPOSITION are capitalised steps
// of the command loop that a fault report never names.
enum class Routine : std::uint8_t {
  TOXAN,
  EDI,
  AT,
  CLEARLINE,
  VNEWLINE,
  INSERTLINE,
  DELETELINE,
  DISPLAYLINE,
  UPDATE,
  DISPLAY,
  SCANBACK,
  SPLIT,
  CONSOLIDATE,
  JOIN,
  SWITCH,
  PRINTCODE,
  READSYM,
  IGNORE,
  READITEM,
  MINUS,
  UNCHAIN,
  MATCHED,
  MOVE,
  CONNECTINPUT,
  NULL_,
  TERMTYPE,
  PRINTSTRING,
  SPACES,
  NEWLINE,
  NEWLINES,
  TOUPPER,
  Count,  // not a routine: the number of them
};
const char* routineName(Routine routine);

// Marks a routine as active for the length of a call (cheap: one array slot).
// A routine that traps the end of input (the command reader) says so: an
// end of input raised while it is among the innermost calls unwinds to it
// as EndOfInputTrap instead of ending the run.
class RoutineScope {
 public:
  enum class Traps : std::uint8_t { Nothing, EndOfInput };
  explicit RoutineScope(Routine routine, Traps traps = Traps::Nothing);
  ~RoutineScope();
  RoutineScope(const RoutineScope&) = delete;
  RoutineScope& operator=(const RoutineScope&) = delete;

 private:
  int depth_;
};

// Thrown to unwind to the routine that traps the end of input (the command
// reader), which then starts its read again.
struct EndOfInputTrap {};

// Thrown once a run has to end: the report (if any) is already written.
struct StopRun {
  int status;
};

// Raises an event; never returns. Event 9 (end of input) is trapped when a
// trapping routine is active and `trappable` is set; every other event is
// reported on the error stream (or is the silent stop 0,0) and ends the run.
[[noreturn]] void raiseEvent(int event, int subEvent, int extra, bool trappable = true);

// The orderly stop: exit status 1, no message.
[[noreturn]] inline void stopRun() { raiseEvent(0, 0, 0); }

// The run-time faults by name (their report texts are in one table).
enum FaultEvent : int { kCapacityEvent = 6, kInputEvent = 9 };
// A string or a capacity is too small for what must go in (event 6, 1).
[[noreturn]] inline void capacityExceeded() { raiseEvent(kCapacityEvent, 1, 0); }
// An index outside an array's declared bounds (event 6, 2).
[[noreturn]] inline void arrayBoundFault(int index) { raiseEvent(kCapacityEvent, 2, index); }
// The input has ended (event 9, 1): trapped by the reader while it may
// deliver more later.
[[noreturn]] inline void endOfInput(bool trappable = true) { raiseEvent(kInputEvent, 1, 0, trappable); }
// A file could not be opened or written (event 9, 2), with its error number.
[[noreturn]] inline void fileFault(int error) { raiseEvent(kInputEvent, 2, error); }

// The last event raised, for tests.
struct RaisedEvent {
  int event = 0, subEvent = 0, extra = 0;
};
RaisedEvent lastEvent();

// How many routines are active (tests check that scopes unwind).
int activeRoutineDepth();

}  // namespace toxan
