#include "runtime/events.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/streams.h"

namespace toxan {

namespace {

constexpr const char* kRoutineNames[] = {
    "TOXAN",       "EDI",       "AT",           "CLEARLINE", "VNEWLINE", "INSERTLINE",  "DELETELINE",
    "DISPLAYLINE", "UPDATE",    "DISPLAY",      "SCANBACK",  "SPLIT",    "CONSOLIDATE", "JOIN",
    "SWITCH",      "PRINTCODE", "READSYM",      "IGNORE",    "READITEM", "MINUS",       "UNCHAIN",
    "MATCHED",     "MOVE",      "CONNECTINPUT", "NULL",      "TERMTYPE", "PRINTSTRING", "SPACES",
    "NEWLINE",     "NEWLINES",  "TOUPPER",
};

constexpr int kStackCapacity = 4096;
constexpr int kReportedCalls = 21;

// The active routine calls, innermost last. Part of the runtime's own state.
// A deeper chain wraps around: only the innermost calls are ever looked at.
struct CallStack {
  Routine calls[kStackCapacity];
  int depth = 0;
  Routine& at(int i) { return calls[i % kStackCapacity]; }
};
CallStack callStack;
RaisedEvent recorded;

bool trapsEvent(Routine routine, int event) { return routine == Routine::READSYM && event == 9; }

// A value that identifies the place of a routine's calls in the program.
unsigned callAddress(Routine routine) { return 0x00401000u + 0x100u * static_cast<unsigned>(routine); }

std::string reportText(int event, int subEvent, int extra) {
  if (event == 6 && subEvent == 1) return "Capacity exceeded\n";
  if (event == 6 && subEvent == 2) return "Array bound fault - Index = " + std::to_string(extra) + "\n";
  if (event == 9 && subEvent == 1) return "Unexpected end of input\n";
  if (event == 9 && subEvent == 2) {
    return std::string("Couldn't open file : : ") + std::strerror(extra) + "\n";
  }
  return "Signal " + std::to_string(event) + ", " + std::to_string(subEvent) + ", " + std::to_string(extra) +
         " called.\n";
}

std::string callList() {
  std::string list;
  int lines = 0;
  for (int i = callStack.depth - 1; i >= 0; --i) {
    if (lines == kReportedCalls) {
      list += "Possible stack error?\n";
      break;
    }
    char line[80];
    std::snprintf(line, sizeof line, "Called from 0x%08x in %s\n", callAddress(callStack.at(i)),
                  routineName(callStack.at(i)));
    list += line;
    ++lines;
  }
  return list;
}

}  // namespace

const char* routineName(Routine routine) { return kRoutineNames[static_cast<int>(routine)]; }

RoutineScope::RoutineScope(Routine routine) : depth_(callStack.depth) {
  callStack.at(depth_) = routine;
  ++callStack.depth;
}

RoutineScope::~RoutineScope() { callStack.depth = depth_; }

int activeRoutineDepth() { return callStack.depth; }

RaisedEvent lastEvent() { return recorded; }

void raiseEvent(int event, int subEvent, int extra, bool trappable) {
  recorded = {event, subEvent, extra};
  if (trappable) {
    for (int i = callStack.depth - 1, seen = 0; i >= 0 && seen < kReportedCalls; --i, ++seen) {
      if (trapsEvent(callStack.at(i), event)) throw EndOfInputTrap{};
    }
  }
  if (event == 0 && subEvent == 0) throw StopRun{1};
  // The report is read after the run: not on a screen that is about to go.
  runtimeStreams().releaseScreen();
  runtimeStreams().writeError("\n" + reportText(event, subEvent, extra) + callList());
  throw StopRun{1};
}

}  // namespace toxan
