// Writing the edited text: safely (the old file survives a failed save) in
// text mode (LF as CR LF) or binary mode, and the emergency and recovery
// files that keep the text when it cannot be saved.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "runtime/pstring.h"

namespace toxan {

// Writes `text` to the file `name` under the output name rule; true when the
// whole text is safely on disk. On failure the message is on the error
// stream and the text is kept in an emergency file beside the target. A
// target that cannot be opened or created at all ends the run with the
// open-failure report (after the emergency file is written).
bool saveText(const PString& name, std::string_view text);

// Writes `text` to a new file beside `outputName` that holds nothing yet,
// names it on the error stream, and returns its name ("" when impossible).
std::string writeRescueFile(const std::string& outputName, std::string_view text, const char* kind);

// The bytes as they go to disk: in text mode every LF becomes CR LF.
std::string encodeText(std::string_view text, bool binary);

// The system calls through which a save writes, syncs and renames; tests
// replace one to make it fail the way a full or broken disk does.
struct SaveCalls {
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
SaveCalls& saveCalls();

}  // namespace toxan
