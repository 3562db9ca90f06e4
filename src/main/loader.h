// Loading a whole file into one block, with room ahead of the text.
#pragma once

#include <cstddef>
#include <string>

#include "main/file_state.h"
#include "main/read_to_end.h"
#include "store/memory.h"

namespace toxan {

// Loads the file named in the record with the room its status asks for
// (status x 512 bytes). Afterwards status is 0 and dataStart, dataEnd and
// block describe the text, or status is 1, the three are null, and a message
// is on the error stream. `state`, when given, receives what the file was
// when it was read.
void CONNECTINPUT(FileRecord& record, Memory& memory, FileState* state = nullptr);

// True when the name denotes the null device (NUL, NUL:, NULL: in any case).
bool NULL_(const PString& name);

// What the file loader hands back besides its status.
struct LoadedText {
  Pos block = kNull;      // the block: the room, then the text
  Pos dataStart = kNull;  // first byte of the text
  Pos dataEnd = kNull;    // one past the text's last LF
  bool endedWithoutLf = false;
  bool lfLineEndsOnly = false;  // the file had line ends, none of them CR LF
  FileState state;              // the file when it was read (known for a regular file)
};

// Reads the file `name` in text mode into a new block of `region` with
// `roomUnits` x 512 bytes ahead of the text. A CR LF pair becomes LF; every
// other byte is kept. A final line without LF gets one in memory (and
// endedWithoutLf is set). The null-device names load as an empty text.
// A file that does not give its size (a FIFO, a device, a file of /proc) is
// read to its end, but to no more than `unsizedLimit` bytes beyond what it
// gave; a FIFO with no writer and a directory are refused. Opening never
// waits, and a wait for a writer's data ends on a signal.
// Returns 0, or 1 after printing the reason on the error stream.
int loadFile(const std::string& name, int roomUnits, Memory& memory, Region region, LoadedText& result,
             std::size_t unsizedLimit = kUnsizedLimit);

}  // namespace toxan
