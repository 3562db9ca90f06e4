// The editor EDI: owns all editing state for one run, sets it up in order
// (text store, command list and modes, screen geometry, terminal strings),
// runs the command loop, and hands the text back at the close command.
#pragma once

#include <cstdint>

#include "display/csupp/console.h"
#include "store/memory.h"

namespace toxan {

struct EditorEnvironment {
  Memory& memory;
  Console& console;
};

void EDI(int screenWidth, int screenHeight, std::int32_t terminalKind, FileRecord& outputFile,
         FileRecord& secondaryFile, FileRecord& inputFile, EditorEnvironment& environment);

}  // namespace toxan
