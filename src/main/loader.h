// Loading a whole file into one block, with room ahead of the text.
#pragma once

#include "store/memory.h"

namespace toxan {

// Loads the file named in the record with the room its status asks for
// (status x 512 bytes). Afterwards status is 0 and dataStart, dataEnd and
// block describe the text, or status is 1, the three are null, and a message
// is on the error stream.
void CONNECTINPUT(FileRecord& record, Memory& memory);

// True when the name denotes the null device (NUL, NUL:, NULL: in any case).
bool NULL_(const PString& name);

}  // namespace toxan
