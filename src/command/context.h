// What the command loop, the special commands and the execution engine share
// for one editing run. The editor (EDI) owns the parts and wires them here.
#pragma once

#include <functional>

#include "command/command_list.h"
#include "command/modes.h"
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

// Runs the command list from the record after list.cmdIndex.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void execute() = 0;
  // The code of the record executed last (normally the closing "]"); the
  // report of a faulty repeat number names it.
  virtual int lastCode() const { return ']'; }
};

}  // namespace toxan
