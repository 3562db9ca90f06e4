/*
 * Creates a file that stays unnamed, or hidden under a temporary name, until linkAs or replace
 * publishes it. The constructor prefers an unnamed file and falls back to a hidden one; temporary_
 * is empty in the first case, and both publishing calls branch on that. An unnamed file is reached
 * through its descriptor, so it must be published before close(). Two helpers clear hidden files
 * left by dead processes and sync a directory after a name in it changed.
 */
#include "main/staged_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace toxan {

namespace {

constexpr int kNameTries = 1000;

int openUnnamed(const std::string& directory) {
#ifdef O_TMPFILE
  return ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
#else
  (void)directory;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// The errors by which a file system says it has no unnamed files.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The process that made a hidden temporary of this name, or 0 when the name
// is not one: ".toxan-PID-..." ending in ".tmp".
pid_t ownerOfTemporary(std::string_view name) {
  constexpr std::string_view kPrefix = ".toxan-", kSuffix = ".tmp";
  // For example ".toxan-412-7.tmp" and ".toxan-412-r7.tmp" both give 412.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) ||
      !name.ends_with(kSuffix))
    return 0;
  std::string digits(name.substr(kPrefix.size()));
  char* end = nullptr;
  long pid = std::strtol(digits.c_str(), &end, 10);
  return end != digits.c_str() && *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

void removeStaleTemporaries(const std::string& directory) {
  DIR* entries = ::opendir(directory.c_str());
  if (!entries) return;
  while (const dirent* entry = ::readdir(entries)) {
    pid_t owner = ownerOfTemporary(entry->d_name);
    if (owner == 0 || owner == ::getpid()) continue;
    // Signal 0 only tests for the process. Any error but ESRCH, such as EPERM for another user's
    // process, means it may be running, so its file stays.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(entries), entry->d_name, 0);
  }
  ::closedir(entries);
}

int syncDirectoryOf(const std::string& path, int (*sync)(int fd)) {
  int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (sync(fd) != 0 && errno != EINVAL) error = errno;
  ::close(fd);
  return error;
}

StagedFile::StagedFile(const std::string& directory) : directory_(directory) {
  fd_ = openUnnamed(directory);
  if (fd_ >= 0) return;
  if (!noUnnamedFiles(errno)) {
    error_ = errno;
    return;
  }
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    temporary_ =
        directory + "/.toxan-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) return;
    if (errno != EEXIST) break;
  }
  error_ = fd_ < 0 ? errno : 0;
  // Forgetting the name keeps the destructor from unlinking a file that this object did not
  // create.
  temporary_.clear();
}

StagedFile::~StagedFile() {
  close();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

int StagedFile::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  return result;
}

int StagedFile::linkUnnamed(const std::string& name) {
  std::string self = "/proc/self/fd/" + std::to_string(fd_);
  // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be linked,
  // not the open file.
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return errno;
  // Without /proc, a privileged process can still name the file.
  return ::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int StagedFile::linkAs(const std::string& name) {
  if (temporary_.empty()) return linkUnnamed(name);
  // Unlike a rename, link fails with EEXIST rather than replacing a file that has the name.
  if (::link(temporary_.c_str(), name.c_str()) != 0) return errno;
  ::unlink(temporary_.c_str());
  temporary_.clear();
  return 0;
}

int StagedFile::replace(const std::string& target, int (*rename)(const char*, const char*)) {
  if (temporary_.empty()) {
    // An unnamed file cannot be renamed: it gets a hidden name for the
    // moment of the rename.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kNameTries; ++attempt) {
      // The "-r" keeps these names apart from the constructor's, whose separate counter also
      // starts at 1.
      std::string hidden =
          directory_ + "/.toxan-" + std::to_string(::getpid()) + "-r" + std::to_string(++counter) + ".tmp";
      int error = linkUnnamed(hidden);
      if (error == EEXIST) continue;
      if (error != 0) return error;
      // Recorded before the rename, so that if it fails the destructor removes the hidden name.
      temporary_ = hidden;
      break;
    }
    if (temporary_.empty()) return EEXIST;
  }
  if (rename(temporary_.c_str(), target.c_str()) != 0) return errno;
  temporary_.clear();
  return 0;
}

}  // namespace toxan
