// What the command loop, the special commands and the execution engine share
// for one editing run. The editor (EDI) owns the parts and wires them here.
#pragma once

#include <functional>

#include "command/list/command_list.h"
#include "command/list/executor.h"
#include "command/list/modes.h"
#include "command/reader.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "store/memory.h"
#include "store/text_store.h"

namespace toxan {

struct EditorContext {
  TextStore& store;
  Terminal& terminal;
  Window& window;
  Reader& reader;
  CommandList& list;
  Modes& modes;
  FileRecord& outputFile;
  FileRecord& secondaryFile;
  FileRecord& inputFile;
  // Loads the file named in the record (releasing its previous block); the
  // record's status is 0 after a load, 1 after a failure already reported.
  std::function<void(FileRecord&)> connectInput;
};

}  // namespace toxan
