/*
 * Keeps a stack of the active routine calls and turns a raised event into an exception.
 * RoutineScope pushes an entry and cuts the stack back when it is destroyed, also while an
 * exception unwinds. raiseEvent() records the event, searches the innermost entries for a trap
 * and, finding none, throws StopRun, with a report first unless the event is 0, 0. The stack and
 * the last event are globals used without a lock.
 */
#include "runtime/events.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/streams.h"

namespace toxan {

namespace {

struct RoutineNameRow {
  Routine routine;
  const char* name;
};
constexpr RoutineNameRow kRoutineNames[] = {
    {Routine::TOXAN, "TOXAN"},
    {Routine::EDI, "EDI"},
    {Routine::AT, "AT"},
    {Routine::CLEARLINE, "CLEARLINE"},
    {Routine::VNEWLINE, "VNEWLINE"},
    {Routine::INSERTLINE, "INSERTLINE"},
    {Routine::DELETELINE, "DELETELINE"},
    {Routine::DISPLAYLINE, "DISPLAYLINE"},
    {Routine::UPDATE, "UPDATE"},
    {Routine::DISPLAY, "DISPLAY"},
    {Routine::SCANBACK, "SCANBACK"},
    {Routine::SPLIT, "SPLIT"},
    {Routine::CONSOLIDATE, "CONSOLIDATE"},
    {Routine::JOIN, "JOIN"},
    {Routine::SWITCH, "SWITCH"},
    {Routine::PRINTCODE, "PRINTCODE"},
    {Routine::READSYM, "READSYM"},
    {Routine::IGNORE, "IGNORE"},
    {Routine::READITEM, "READITEM"},
    {Routine::MINUS, "MINUS"},
    {Routine::UNCHAIN, "UNCHAIN"},
    {Routine::MATCHED, "MATCHED"},
    {Routine::MOVE, "MOVE"},
    {Routine::CONNECTINPUT, "CONNECTINPUT"},
    {Routine::NULL_, "NULL"},
    {Routine::TERMTYPE, "TERMTYPE"},
    {Routine::PRINTSTRING, "PRINTSTRING"},
    {Routine::SPACES, "SPACES"},
    {Routine::NEWLINE, "NEWLINE"},
    {Routine::NEWLINES, "NEWLINES"},
    {Routine::TOUPPER, "TOUPPER"},
};

// routineName() indexes the table by the enum's value, so a missing or misplaced row would give
// wrong names. Checking here makes that a compile error.
constexpr bool namesMatchTheEnum() {
  if (std::size(kRoutineNames) != static_cast<std::size_t>(Routine::Count)) return false;
  for (std::size_t i = 0; i < std::size(kRoutineNames); ++i) {
    if (kRoutineNames[i].routine != static_cast<Routine>(i)) return false;
  }
  return true;
}
static_assert(namesMatchTheEnum(), "one name per routine, in the order of the enum");

constexpr int kStackCapacity = 4096;
constexpr int kReportedCalls = 21;

// The active routine calls, innermost last. Part of the runtime's own state.
// A deeper chain wraps around: only the innermost calls are ever looked at.
struct CallStack {
  struct Call {
    Routine routine;
    RoutineScope::Traps traps;
  };
  Call calls[kStackCapacity];
  int depth = 0;
  // Only the slot wraps, not the depth: call 4096 goes into slot 0, over the outermost call.
  Call& at(int i) { return calls[i % kStackCapacity]; }
};
CallStack callStack;
// Overwritten by each raise, including trapped events and the silent stop.
RaisedEvent recorded;

// A value that identifies the place of a routine's calls in the program.
unsigned callAddress(Routine routine) { return 0x00401000u + 0x100u * static_cast<unsigned>(routine); }

// The report texts of the faults; what the extra value adds to them.
enum class Detail { None, Number, ErrorText };
struct FaultText {
  int event, subEvent;
  const char* text;
  Detail detail;
};
constexpr FaultText kFaultTexts[] = {
    {kCapacityEvent, 1, "Capacity exceeded", Detail::None},
    {kCapacityEvent, 2, "Array bound fault - Index = ", Detail::Number},
    {kInputEvent, 1, "Unexpected end of input", Detail::None},
    {kInputEvent, 2, "Couldn't open file : : ", Detail::ErrorText},
};

// Event 6, 2 with extra 12 gives "Array bound fault - Index = 12". A pair that is not in the table
// falls through to the general "Signal" line with all three numbers.
std::string reportText(int event, int subEvent, int extra) {
  for (const FaultText& fault : kFaultTexts) {
    if (fault.event != event || fault.subEvent != subEvent) continue;
    std::string text = fault.text;
    if (fault.detail == Detail::Number) text += std::to_string(extra);
    if (fault.detail == Detail::ErrorText) text += std::strerror(extra);
    return text + "\n";
  }
  return "Signal " + std::to_string(event) + ", " + std::to_string(subEvent) + ", " + std::to_string(extra) +
         " called.\n";
}

std::string callList() {
  std::string list;
  int lines = 0;
  for (int i = callStack.depth - 1; i >= 0; --i) {
    // A stack of 21 calls is listed in full; with 22 or more, the note takes the place of the
    // rest.
    if (lines == kReportedCalls) {
      list += "Possible stack error?\n";
      break;
    }
    // The longest name, PRINTSTRING, makes a line of 38 characters. snprintf would cut a line that
    // did not fit, and its line end with it.
    char line[80];
    std::snprintf(line, sizeof line, "Called from 0x%08x in %s\n", callAddress(callStack.at(i).routine),
                  routineName(callStack.at(i).routine));
    list += line;
    ++lines;
  }
  return list;
}

}  // namespace

// Routine::Count has no row and must not be passed.
const char* routineName(Routine routine) { return kRoutineNames[static_cast<int>(routine)].name; }

RoutineScope::RoutineScope(Routine routine, Traps traps) : depth_(callStack.depth) {
  callStack.at(depth_) = {routine, traps};
  ++callStack.depth;
}

// Restores the depth saved before the push rather than counting down, so scopes must end in the
// reverse order of their start, as local objects do.
RoutineScope::~RoutineScope() { callStack.depth = depth_; }

int activeRoutineDepth() { return callStack.depth; }

RaisedEvent lastEvent() { return recorded; }

void raiseEvent(int event, int subEvent, int extra, bool trappable) {
  // Recorded before any throw, so lastEvent() is right however the event ends.
  recorded = {event, subEvent, extra};
  if (trappable) {
    // Only the 21 innermost calls are searched; a trapping routine further out does not stop the
    // event from ending the run.
    for (int i = callStack.depth - 1, seen = 0; i >= 0 && seen < kReportedCalls; --i, ++seen) {
      if (event == kInputEvent && callStack.at(i).traps == RoutineScope::Traps::EndOfInput)
        throw EndOfInputTrap{};
    }
  }
  // Leaves before the screen is released or anything is written, which is what keeps stopRun()
  // silent.
  if (event == 0 && subEvent == 0) throw StopRun{1};
  // The report is read after the run: not on a screen that is about to go.
  runtimeStreams().releaseScreen();
  // The call list must be built before the throw, which unwinds the scopes it reads.
  runtimeStreams().writeError("\n" + reportText(event, subEvent, extra) + callList());
  throw StopRun{1};
}

}  // namespace toxan
