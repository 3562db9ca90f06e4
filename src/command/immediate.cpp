#include "command/immediate.h"

namespace toxan {
ImmediateCommands::ImmediateCommands(EditorContext& context) : context_(context) {}
bool ImmediateCommands::perform() { return true; }
}  // namespace toxan
