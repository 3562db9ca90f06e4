// Loading a whole file into one block, with room ahead of the text.
#pragma once

#include <string>

#include "store/memory.h"

namespace toxan {

// Loads the file named in the record with the room its status asks for
// (status x 512 bytes). Afterwards status is 0 and dataStart, dataEnd and
// block describe the text, or status is 1, the three are null, and a message
// is on the error stream.
void CONNECTINPUT(FileRecord& record, Memory& memory);

// True when the name denotes the null device (NUL, NUL:, NULL: in any case).
bool NULL_(const PString& name);

// What the file loader hands back besides its status.
struct LoadedText {
  Pos block = kNull;      // the block: the room, then the text
  Pos dataStart = kNull;  // first byte of the text
  Pos dataEnd = kNull;    // one past the text's last LF
  bool endedWithoutLf = false;
};

// Reads the file `name` in text mode into a new block of `region` with
// `roomUnits` x 512 bytes ahead of the text. A CR LF pair becomes LF; every
// other byte is kept. A final line without LF gets one in memory (and
// endedWithoutLf is set). The null-device names load as an empty text.
// Returns 0, or 1 after printing the reason on the error stream.
int loadFile(const std::string& name, int roomUnits, Memory& memory, Region region, LoadedText& result);

}  // namespace toxan
