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

// How a save ended: the text is on disk; or it is not, but a copy is kept
// in a rescue file; or it is not and could not be kept anywhere.
enum class SaveEnd { Saved, Kept, Lost };

struct SaveReport {
  SaveEnd end = SaveEnd::Saved;
  // The target could not be opened or created at all: after the rescue, the
  // run ends with the open-failure report of that error.
  bool openFailed = false;
  int error = 0;
  // The lines for the error stream, said once the screen is given back.
  std::string messages;
  // Lost: why, in a few words, for the report row.
  std::string reason;
};

// Writes `text` (its pieces as they lie in memory) to `target` under the
// output name rule, or keeps it in an emergency file when that fails;
// writes nothing on any stream. When `loaded` is given and the target is
// that file, changed or replaced by another program since it was loaded, the
// save is refused (the target kept as it is); a target that this save writes
// over is `loaded` again afterwards.
SaveReport trySave(const OutputName& target, const TextPieces& text, LoadedFile* loaded = nullptr);

// The whole save as the end of a run does it: trySave, its messages on the
// error stream, and a target that could not be opened ends the run with the
// open-failure report. True when the text is on disk.
bool saveText(const PString& name, const TextPieces& text);
bool saveText(const OutputName& target, const TextPieces& text, LoadedFile* loaded = nullptr);
void sayAndEnd(const SaveReport& report);

// The file that a record's name writes, and whether in binary mode: the
// output name rule, unless the record's name is to be used as it is.
OutputName outputTarget(const FileRecord& record);

// Writes `text` (as the output would hold it: LF as CR LF unless `binary`)
// to a new file that holds nothing yet, named after `outputName` and `kind`:
// beside the output, or (where that cannot be) in the current directory,
// $HOME or $TMPDIR. The file gets its name only once it is complete and
// synced. Names it on the error stream, and returns its name ("" when
// impossible). The text is encoded through `buffer` when one is given.
std::string writeRescueFile(const std::string& outputName, const TextPieces& text, bool binary,
                            const char* kind, std::span<std::uint8_t> buffer = {});

// The names a rescue file of `kind` takes after `base`: `base`.`kind` for
// attempt 0, then `base`.`kind`-1, -2, ..., up to kRescueNameTries of them.
constexpr int kRescueNameTries = 1000;
std::string rescueFileName(const std::string& base, const char* kind, int attempt);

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
