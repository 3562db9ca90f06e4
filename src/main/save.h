// Writing the edited text: safely (the old file survives a failed save) in
// text mode (LF as CR LF) or binary mode, and the emergency and recovery
// files that keep the text when it cannot be saved.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "runtime/pstring.h"
#include "runtime/text_writer.h"

namespace toxan {

// Writes `text` (its pieces as they lie in memory) to the file `name` under
// the output name rule; true when the whole text is safely on disk. On failure the message is on the error
// stream and the text is kept in an emergency file beside the target. A
// target that cannot be opened or created at all ends the run with the
// open-failure report (after the emergency file is written).
bool saveText(const PString& name, const TextPieces& text);

// Writes `text` (as the output would hold it: LF as CR LF unless `binary`)
// to a new file beside `outputName` that holds nothing yet, names it on the
// error stream, and returns its name ("" when impossible).
std::string writeRescueFile(const std::string& outputName, const TextPieces& text, bool binary,
                            const char* kind);

// The system calls through which a save writes, syncs and renames; tests
// replace one to make it fail the way a full or broken disk does.
struct SaveCalls {
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
};
SaveCalls& saveCalls();

}  // namespace toxan
