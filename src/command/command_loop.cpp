#include "command/command_loop.h"

namespace toxan {
CommandLoop::CommandLoop(EditorContext& context, Executor& executor)
    : context_(context), executor_(executor), immediate_(context) {}
void CommandLoop::run() {
  while (turn()) {
  }
}
bool CommandLoop::turn() { return false; }
}  // namespace toxan
