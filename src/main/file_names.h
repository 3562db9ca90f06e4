// The file names of the command line: which names the program takes at all,
// and which file the one-name form reads and writes.
#pragma once

#include <span>
#include <string_view>

#include "runtime/pstring.h"
#include "store/memory.h"

namespace toxan {

// The longest file name the program takes, in bytes: a name is never cut to
// fit, since the rest of it could name another file.
constexpr std::size_t kLongestName = PString::kCapacity;
// The banner that announces a run is one string of the same capacity: the
// input's name follows "= Editing  " or "= Showing  ", the created file's
// name follows "= Creating  ".
constexpr std::size_t kLongestInputName = kLongestName - 11;
constexpr std::size_t kLongestCreatedName = kLongestName - 12;

// Whether an output name stands for the null device: a null name, or one
// with the binary suffix (nul:b), which names no file either.
bool nullOutputName(const PString& name);

// `arguments` as the process received them, the program's name first. In the
// forms that name files (one name or two), true when every name fits (its
// own limit, and the banner's); otherwise the first that does not is
// reported on the error stream.
bool fileNamesFit(std::span<const std::string_view> arguments);

// Names the input and output of the one-name form after `name`. The output
// is always the file that is read: a file of exactly that name is read and
// written back under it in text mode; failing that, a name longer than three
// characters ending in ":b" or ":B" whose file without the suffix exists
// stands for that file, written back in binary mode.
void nameSingleFile(const PString& name, FileRecord& inputFile, FileRecord& outputFile);

}  // namespace toxan
