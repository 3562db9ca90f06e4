// The special commands introduced by "%": acted on while they are read.
#pragma once

#include "command/context.h"

namespace toxan {

class ImmediateCommands {
 public:
  explicit ImmediateCommands(EditorContext& context);
  // Called with reader.sym holding the "%". Returns true for the close
  // command (the text's extent has then been handed back to the records).
  bool perform();

 private:
  EditorContext& context_;
};

}  // namespace toxan
