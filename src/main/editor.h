// The editor EDI: owns all editing state for one run, sets it up in order
// (text store, command list and modes, screen geometry, terminal strings),
// runs the command loop, and hands the text back at the close command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command/command_loop.h"
#include "command/failure_report.h"
#include "command/list/command_list.h"
#include "command/list/modes.h"
#include "command/reader.h"
#include "display/csupp/console.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "execute/engine.h"
#include "main/save.h"
#include "main/signal_response.h"
#include "runtime/characters.h"
#include "store/memory.h"
#include "store/text_store.h"

namespace toxan {

class Journal;

struct EditorEnvironment {
  Memory& memory;
  Console& console;
  StoreLimits limits = {};
  ListCapacity capacity = {};
  CharacterSet characters = CharacterSet::bytes();
  // Set when the run ends: some command line failed, was interrupted or was
  // refused with a syntax report.
  bool troubleReported = false;
  // What the close command does before the run may end (the save): "" to
  // end, or a report for the report row, and editing goes on.
  std::function<std::string()> close = nullptr;
  // The run's journal, when it keeps one (the console input and the
  // console's size already go through it).
  Journal* journal = nullptr;
};

class Editor {
 public:
  Editor(std::int32_t terminalKind, FileRecord& outputFile, FileRecord& secondaryFile, FileRecord& inputFile,
         EditorEnvironment& environment);
  // Runs the command loop until the close command.
  void run() {
    while (turn()) {
    }
  }
  // Some command line so far failed, was interrupted or was refused.
  bool troubleReported() const { return failures.anyFailed() || loop.anySyntaxError(); }
  // One turn of the command loop; false after a close command that may end
  // the run.
  bool turn();

  TextStore store;
  Terminal terminal;
  Window window;
  Reader reader;
  CommandList list;
  Modes modes;
  LineAnalyser analyser;
  ImmediateCommands special;
  FailureReporter failures;
  Engine engine;
  CommandLoop loop;
  // Taken before anything can run out: the rescue files are written through it.
  RescueBuffer rescueBuffer;
  SignalResponse signals;

 private:
  void journalAtFreshLine();
  void replayDone();

  std::function<std::string()> close_;
  Journal* journal_;
};

// The editor: sets up an Editor for the records and runs it to the close.
void EDI(int screenWidth, int screenHeight, std::int32_t terminalKind, FileRecord& outputFile,
         FileRecord& secondaryFile, FileRecord& inputFile, EditorEnvironment& environment);

}  // namespace toxan
