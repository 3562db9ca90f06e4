// What the editor says at the start besides the banner: the files that an
// earlier run left beside the output when it could not save (a hang-up, a
// full disk), so that their edits are not forgotten.
#pragma once

#include <string>
#include <vector>

namespace toxan {

// One line for each emergency or recovery file of `outputPath` that is newer
// than the output file, or that is there while the output file is not:
// "notes.txt.emergency is newer: it holds the edits of an earlier run".
std::vector<std::string> rescueNotices(const std::string& outputPath);

}  // namespace toxan
