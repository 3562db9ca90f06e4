/*
 * Records a regular file's status at load and compares it with the status at save time.
 */
#include "main/file_state.h"

namespace toxan {

FileState stateOf(const struct stat& status) {
  FileState state;
  // The state returned here still has known false, which changedSinceLoad takes as nothing to
  // compare.
  if (!S_ISREG(status.st_mode)) return state;
  state.known = true;
  state.device = status.st_dev;
  state.inode = status.st_ino;
  state.size = status.st_size;
  state.modified = status.st_mtim;
  state.statusChanged = status.st_ctim;
  return state;
}

bool changedSinceLoad(const LoadedFile& loaded, const std::string& target, const struct stat* now) {
  const FileState& then = loaded.state;
  if (!then.known || now == nullptr) return false;
  if (now->st_dev == then.device && now->st_ino == then.inode) {
    auto same = [](const struct timespec& a, const struct timespec& b) {
      return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return now->st_size != then.size || !same(now->st_mtim, then.modified) ||
           !same(now->st_ctim, then.statusChanged);
  }
  // Reached for a different file: old.txt saved as new.txt is no conflict, old.txt replaced under
  // its own name is.
  return target == loaded.name;
}

}  // namespace toxan
