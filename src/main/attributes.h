// What a safe save must carry over from the file it replaces, and the
// permission it must not get round by replacing it.
#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

namespace toxan {

// 0 when this user may open the existing file `path` for writing; otherwise
// the error that open gives (a new file put in its place by a rename would
// get round that permission).
int writeAccess(const std::string& path);

// Gives the new file `fd` the owner, group, mode and extended attributes
// (ACLs among them) of `existing`, the file at `path` that it is to replace.
// False when any of them cannot be had exactly: the file must then be
// written in place instead.
bool carryOverAttributes(int fd, const std::string& path, const struct stat& existing);

// The extended attributes of an open file, names with their values.
using AttributeValues = std::vector<std::pair<std::string, std::string>>;
bool readAttributes(int fd, AttributeValues& values);

// After a text is written over the file `fd`: gives it back the mode bits of
// `mode` and the attributes of `before` that the write took away (the system
// drops set-ID bits and file capabilities on a write). True when the file
// has all of them again.
bool restoreAfterWrite(int fd, mode_t mode, const AttributeValues& before);

}  // namespace toxan
