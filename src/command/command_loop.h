// The command loop, the editor's only loop: show where the editor stands,
// read a command line and analyse it into the command list (or act on a "%"
// command at once), then hand the list to the execution engine.
#pragma once

#include "command/context.h"
#include "command/immediate.h"

namespace toxan {

class CommandLoop {
 public:
  CommandLoop(EditorContext& context, Executor& executor);
  // Runs turns until the close command.
  void run();
  // One turn of the loop; false once the close command has been given.
  bool turn();

  int emptyLineMinus = 0;

 private:
  EditorContext& context_;
  Executor& executor_;
  ImmediateCommands immediate_;
};

}  // namespace toxan
