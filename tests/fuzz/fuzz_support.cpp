/*
 * Makes the scratch directory on the first request and removes it at normal exit, and tells a
 * fault from an orderly stop by the last raised event.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "runtime/events.h"

namespace toxan::fuzz {

namespace {
struct ScratchDirectory {
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "toxan-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a scratch directory");
    path = pattern;
  }
  ~ScratchDirectory() {
    // With an error code remove_all reports failure without a filesystem exception, which would
    // end the process if it left the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};
}  // namespace

std::string scratchDirectory() {
  static const ScratchDirectory directory;
  return directory.path;
}

bool stoppedByFault() {
  constexpr int kOrderlyStop = 0, kEndOfInput = 9;
  RaisedEvent last = lastEvent();
  return !(last.event == kOrderlyStop || (last.event == kEndOfInput && last.subEvent == 1));
}

}  // namespace toxan::fuzz
