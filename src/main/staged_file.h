// A file that gets its name only once it is complete: written and synced
// while it has none (or a hidden temporary one), then linked under a free
// name or renamed over a target. A run that is killed before that leaves
// nothing under the final name, and, where the file system has unnamed
// files, nothing at all.
#pragma once

#include <string>

#include "runtime/files.h"

namespace toxan {

class StagedFile {
 public:
  // A new, empty file in `directory`; valid() tells whether one could be made
  // (error() then says why not).
  explicit StagedFile(const std::string& directory);
  // Closes the file; one that was never named is gone with it.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int error() const { return error_; }

  // Gives the file the name `name`, which must not exist yet: 0, or the
  // error (EEXIST when the name is taken).
  int linkAs(const std::string& name);
  // Puts the file in the place of `target` in one step (a rename); 0 or the
  // error, the target as it was.
  int replace(const std::string& target, int (*rename)(const char*, const char*));
  // Closes the descriptor (the name, if any, stays); 0 or the error.
  int close();

 private:
  int linkUnnamed(const std::string& name);

  std::string directory_;
  std::string temporary_;  // the hidden name, when the file system has no unnamed files
  int fd_ = -1;
  int error_ = 0;
};

// Removes the hidden temporaries that a process of this machine killed in
// the moment between naming its staged file and renaming it left in
// `directory` (those of processes still running are theirs).
void removeStaleTemporaries(const std::string& directory);

// Syncs the directory that holds `path` through `sync` (fsync or
// fdatasync), so that a name made or changed there lasts a power loss: 0 or
// the error (none where the file system cannot sync a directory).
int syncDirectoryOf(const std::string& path, int (*sync)(int fd));

}  // namespace toxan
