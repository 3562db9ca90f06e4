// The parts of an editing run that the command side works with, each group
// holding only what one component uses. The editor (EDI) owns the parts and
// hands each component its group.
#pragma once

#include <functional>

#include "command/list/command_list.h"
#include "command/list/modes.h"
#include "command/reader.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "store/memory.h"
#include "store/text_store.h"

namespace toxan {

// The files of the run, and how a secondary file is loaded.
struct RunFiles {
  FileRecord& output;
  FileRecord& secondary;
  FileRecord& input;
  // Loads the file named in the record (releasing its previous block); the
  // record's status is 0 after a load, 1 after a failure already reported.
  std::function<void(FileRecord&)> connectInput;
};

// The analyser: the items it reads, the list it fills, where its reports
// go, the case mode of search texts, and the text (is it only viewed?).
struct AnalysisParts {
  Reader& reader;
  CommandList& list;
  Terminal& terminal;
  const Modes& modes;
  const TextStore& store;
};

// The "%" commands: what they read and report through, and what they set.
struct SpecialParts {
  Reader& reader;
  Terminal& terminal;
  Window& window;
  Modes& modes;
  TextStore& store;
  RunFiles files;
};

// The command loop itself: where lines come from and go, and what it shows.
struct LoopParts {
  Reader& reader;
  CommandList& list;
  Terminal& terminal;
  Window& window;
  // Read for what to show; the loop also opens and closes the history's
  // units (one a typed line), and puts a paste into the text itself.
  TextStore& store;
};

}  // namespace toxan
