#include "main/file_names.h"

#include <sys/stat.h>

#include <string>

#include "main/loader.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

bool exists(std::string_view name) {
  struct stat status {};
  return ::lstat(std::string(name).c_str(), &status) == 0;
}

}  // namespace

bool fileNamesFit(std::span<const std::string_view> arguments) {
  // Other counts get the usage text, whatever their names.
  if (arguments.size() != 2 && arguments.size() != 3) return true;
  for (std::string_view name : arguments.subspan(1)) {
    if (name.size() <= kLongestName) continue;
    runtimeStreams().writeError(printableName(name) + ": File name too long (the limit is " +
                                std::to_string(kLongestName) + " bytes)\n");
    return false;
  }
  return true;
}

void nameSingleFile(const PString& name, FileRecord& inputFile, FileRecord& outputFile) {
  inputFile.name = outputFile.name = name;
  OutputName split = splitOutputName(name.view());
  PString plain = PString::truncated(split.path);
  if (exists(name.view()) || !split.binary || NULL_(plain) || !exists(split.path)) {
    // Read and written back under the name as given, ":b" and all.
    outputFile.nameAsGiven = true;
    return;
  }
  inputFile.name = plain;
}

}  // namespace toxan
