// What a file was when its text was loaded, so that a save can see that
// another program has changed or replaced it since.
#pragma once

#include <sys/stat.h>

#include <string>

namespace toxan {

// The identity and state of a regular file at one moment.
struct FileState {
  bool known = false;  // false for anything but a regular file
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  // The change time, which no program can set back: a rewrite of the same
  // size whose modification time was put back still moves it.
  struct timespec statusChanged {};
};

FileState stateOf(const struct stat& status);

// The input as the loader found it, under the name it was loaded by.
struct LoadedFile {
  std::string name;
  FileState state;
};

// Whether writing the file `target` (as `now` describes it, null when it does
// not exist) would overwrite a change made since `loaded` was read: it is the
// loaded file with another size, modification or change time (a change of
// its mode or links by another program counts too: it cannot be told from
// a rewrite whose times were put back), or another file now
// stands under the loaded file's name. A file that is gone has nothing to lose.
bool changedSinceLoad(const LoadedFile& loaded, const std::string& target, const struct stat* now);

}  // namespace toxan
