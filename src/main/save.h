// Writing the edited text: safely (the old file survives a failed save) in
// text mode (LF as CR LF) or binary mode, and the emergency and recovery
// files that keep the text when it cannot be saved.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "main/file_state.h"
#include "runtime/pstring.h"
#include "runtime/streams.h"
#include "runtime/text_writer.h"
#include "store/memory.h"

namespace toxan {

// Writes `text` (its pieces as they lie in memory) to the file `name` under
// the output name rule; true when the whole text is safely on disk. On failure the message is on the error
// stream and the text is kept in an emergency file beside the target. A
// target that cannot be opened or created at all ends the run with the
// open-failure report (after the emergency file is written).
bool saveText(const PString& name, const TextPieces& text);

// The same for a target already named and moded. When `loaded` is given and
// the target is that file, changed or replaced by another program since it
// was loaded, the save is refused the same way (the target kept as it is).
bool saveText(const OutputName& target, const TextPieces& text, const LoadedFile* loaded = nullptr);

// The file that a record's name writes, and whether in binary mode: the
// output name rule, unless the record's name is to be used as it is.
OutputName outputTarget(const FileRecord& record);

// Writes `text` (as the output would hold it: LF as CR LF unless `binary`)
// to a new file beside `outputName` that holds nothing yet, names it on the
// error stream, and returns its name ("" when impossible). The text is
// encoded through `buffer` when one is given.
std::string writeRescueFile(const std::string& outputName, const TextPieces& text, bool binary,
                            const char* kind, std::span<std::uint8_t> buffer = {});

// Room for encoding a rescued text, taken when editing starts, so that the
// rescue needs no memory of its own when memory has run out.
class RescueBuffer {
 public:
  RescueBuffer() : bytes_(std::make_unique<std::uint8_t[]>(kSize)) {}
  std::span<std::uint8_t> bytes() { return {bytes_.get(), kSize}; }

 private:
  static constexpr std::size_t kSize = std::size_t{64} << 10;
  std::unique_ptr<std::uint8_t[]> bytes_;
};

// The system calls through which a save writes, syncs, renames and carries
// extended attributes over; tests replace one to make it fail the way a full
// or broken disk, or a file system that refuses an attribute, does.
struct SaveCalls {
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
};
SaveCalls& saveCalls();

}  // namespace toxan
