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

// `arguments` as the process received them, the program's name first. In the
// forms that name files (one name or two), true when every name fits;
// otherwise the first that does not is reported on the error stream.
bool fileNamesFit(std::span<const std::string_view> arguments);

// Names the input and output of the one-name form after `name`. The output
// is always the file that is read: a file of exactly that name is read and
// written back under it in text mode; failing that, a name longer than three
// characters ending in ":b" or ":B" whose file without the suffix exists
// stands for that file, written back in binary mode.
void nameSingleFile(const PString& name, FileRecord& inputFile, FileRecord& outputFile);

}  // namespace toxan
