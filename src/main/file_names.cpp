/*
 * Holds the checks made on command-line names and the naming of the one-name form. A name that is
 * too long is refused with a message, and checking stops there, so one run reports at most one
 * name. Both the null test and the one-name form rely on splitOutputName to part a binary suffix
 * from the path.
 */
#include "main/file_names.h"

#include <sys/stat.h>

#include <string>

#include "main/loader.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

// A symbolic link counts even when its target is missing, since lstat does not follow it.
bool exists(std::string_view name) {
  struct stat status {};
  return ::lstat(std::string(name).c_str(), &status) == 0;
}

bool nameFits(std::string_view name, std::size_t limit) {
  if (name.size() <= limit) return true;
  runtimeStreams().writeError(printableName(name) + ": File name too long (the limit is " +
                              std::to_string(limit) + " bytes)\n");
  return false;
}

}  // namespace

bool nullOutputName(const PString& name) {
  if (NULL_(name)) return true;
  OutputName split = splitOutputName(name.view());
  return split.binary && NULL_(PString::truncated(split.path));
}

bool fileNamesFit(std::span<const std::string_view> arguments) {
  // Other counts get the usage text, whatever their names.
  if (arguments.size() != 2 && arguments.size() != 3) return true;
  std::string_view input = arguments[1];
  if (!nameFits(input, kLongestName)) return false;
  bool creating = arguments.size() == 3 && input.size() <= kLongestName && NULL_(PString::truncated(input));
  if (!creating && !nameFits(input, kLongestInputName)) return false;
  if (arguments.size() == 2) return true;
  std::string_view output = arguments[2];
  if (!nameFits(output, kLongestName)) return false;
  // The shorter limit is only for a file to be created: a null output passes without it.
  return !creating || nullOutputName(PString::truncated(output)) || nameFits(output, kLongestCreatedName);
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
  // The output keeps its suffix: when only notes.txt exists, notes.txt:b reads notes.txt and still
  // asks for binary writing.
  inputFile.name = plain;
}

}  // namespace toxan
