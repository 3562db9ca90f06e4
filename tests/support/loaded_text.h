// Puts a text into the main block as the loader does (room ahead of it) and
// fills the input and output records as the main program hands them over.
#pragma once

#include <cstring>
#include <string_view>

#include "store/memory.h"

namespace toxan::test {

inline void loadText(Memory& memory, std::string_view text, std::size_t room, FileRecord& inputFile,
                     FileRecord& outputFile, bool viewOnly = false) {
  Pos block = kNull;
  memory.allocate(Region::Main, room + text.size(), block);
  std::memcpy(memory.at(block + room), text.data(), text.size());
  inputFile.block = block;
  inputFile.dataStart = block + room;
  inputFile.dataEnd = block + room + text.size();
  if (!viewOnly) {
    outputFile.dataStart = block;
    outputFile.dataEnd = inputFile.dataEnd;
  }
}

}  // namespace toxan::test
