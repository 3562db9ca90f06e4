/*
 * Records a regular file's identity, size and modification time, and compares that record with a
 * later stat to tell whether a save would overwrite another program's change.
 */
#include "main/file_state.h"

namespace toxan {

FileState stateOf(const struct stat& status) {
  FileState state;
  // Other kinds of file keep known false, so changedSinceLoad answers false for them.
  if (!S_ISREG(status.st_mode)) return state;
  state.known = true;
  state.device = status.st_dev;
  state.inode = status.st_ino;
  state.size = status.st_size;
  state.modified = status.st_mtim;
  return state;
}

bool changedSinceLoad(const LoadedFile& loaded, const std::string& target, const struct stat* now) {
  const FileState& then = loaded.state;
  if (!then.known || now == nullptr) return false;
  if (now->st_dev == then.device && now->st_ino == then.inode) {
    return now->st_size != then.size || now->st_mtim.tv_sec != then.modified.tv_sec ||
           now->st_mtim.tv_nsec != then.modified.tv_nsec;
  }
  return target == loaded.name;
}

}  // namespace toxan
