// Writing the edited text: safely (the old file survives a failed save) in
// text mode (LF as CR LF) or binary mode, and the emergency and recovery
// files that keep the text when it cannot be saved.
#pragma once

#include <string>
#include <string_view>

#include "runtime/pstring.h"

namespace toxan {

// Writes `text` to the file `name` under the output name rule; true when the
// whole text is safely on disk. On failure the message is on the error
// stream and the text is kept in an emergency file beside the target.
bool saveText(const PString& name, std::string_view text);

// Writes `text` to a new file beside `outputName` that holds nothing yet,
// names it on the error stream, and returns its name ("" when impossible).
std::string writeRescueFile(const std::string& outputName, std::string_view text, const char* kind);

}  // namespace toxan
