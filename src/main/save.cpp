#include "main/save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/events.h"
#include "runtime/streams.h"
#include "runtime/text_writer.h"

namespace toxan {

namespace {

constexpr int kSymlinkHops = 40;
constexpr int kNameTries = 1000;

// The text as the file receives it: its pieces as they lie in memory, and
// whether each LF goes out as CR LF.
struct DiskText {
  const TextPieces& text;
  bool binary;
  std::uint64_t size() const { return encodedSize(text, binary); }
};

// How a failed save left the target.
enum class Target { Untouched, MayBeIncomplete, NotARegularFile };

struct Outcome {
  bool saved = false;
  bool openFailed = false;  // the target could not be opened or created at all
  int error = 0;
  Target target = Target::Untouched;
};

Outcome savedOutcome() { return {true, false, 0, Target::Untouched}; }
Outcome openFailure(int error) { return {false, true, error, Target::Untouched}; }
Outcome writeFailure(int error, Target target) { return {false, false, error, target}; }

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int writeAll(int fd, const DiskText& bytes) {
  return writeText(fd, bytes.text, bytes.binary, saveCalls().write);
}

// Writes, syncs and closes `fd` (closed in every case); 0 or the error number.
int finishFile(int fd, const DiskText& bytes, bool mustSync) {
  int error = writeAll(fd, bytes);
  if (error == 0 && saveCalls().fsync(fd) != 0 && (mustSync || errno != EINVAL)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

// Follows a chain of symbolic links to the file it names (which need not
// exist yet). False, with the error number, when the chain cannot be read.
bool resolveLinks(const std::string& path, std::string& resolved, int& error) {
  std::string current = path;
  for (int hop = 0; hop < kSymlinkHops; ++hop) {
    struct stat status {};
    if (::lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        error = errno;
        return false;
      }
      resolved = current;
      return true;
    }
    if (!S_ISLNK(status.st_mode)) {
      resolved = current;
      return true;
    }
    char link[PATH_MAX];
    ssize_t n = ::readlink(current.c_str(), link, sizeof link);
    if (n < 0 || n == static_cast<ssize_t>(sizeof link)) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    std::string next(link, static_cast<std::size_t>(n));
    current = next[0] == '/' ? next : directoryOf(current) + "/" + next;
  }
  error = ELOOP;
  return false;
}

// Creates a new, empty file beside `path` that no one else has opened.
int createTemporary(const std::string& path, std::string& temporary) {
  static unsigned counter = 0;
  std::string directory = directoryOf(path);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    temporary =
        directory + "/.toxan-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".tmp";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int syncDirectory(const std::string& path) {
  int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (saveCalls().fsync(fd) != 0 && errno != EINVAL) error = errno;
  ::close(fd);
  return error;
}

// A new file beside the target takes its place in one step: the target is
// either the old text or the whole new one. `existing` is null for a new file.
Outcome replaceByRename(const std::string& path, int fd, const std::string& temporary,
                        const struct stat* existing, const DiskText& bytes) {
  if (existing) {
    // Owner first: changing it may clear the set-id bits that the mode sets.
    if (::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Not allowed for this user: the file keeps ours.
    }
    if (::fchmod(fd, existing->st_mode & 07777) != 0) {
      // A file system without modes: keep what it gives.
    }
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
      // As above.
    }
  }
  int error = finishFile(fd, bytes, true);
  if (error == 0 && saveCalls().rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return writeFailure(error, Target::Untouched);
  }
  error = syncDirectory(path);
  return error == 0 ? savedOutcome() : writeFailure(error, Target::MayBeIncomplete);
}

// Writes over the file itself, for targets that a rename would change into
// something else (other hard links, a device, a FIFO, an unwritable
// directory). Room for a longer text is claimed before the first byte is
// written, so that a full disk leaves the old text as it was.
Outcome overwriteInPlace(const std::string& path, const struct stat& existing, const DiskText& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return openFailure(errno);
  bool regular = S_ISREG(existing.st_mode);
  if (!regular) {
    int error = finishFile(fd, bytes, false);
    return error == 0 ? savedOutcome() : writeFailure(error, Target::NotARegularFile);
  }
  off_t oldSize = existing.st_size;
  off_t newSize = static_cast<off_t>(bytes.size());
  if (newSize > oldSize && ::fallocate(fd, 0, 0, newSize) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
    int error = errno;
    if (::ftruncate(fd, oldSize) != 0) {
      // The old text is still in place; only its length is in doubt.
    }
    ::close(fd);
    return writeFailure(error, Target::Untouched);
  }
  int error = writeAll(fd, bytes);
  if (error == 0 && ::ftruncate(fd, newSize) != 0) error = errno;
  if (error == 0 && saveCalls().fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? savedOutcome() : writeFailure(error, Target::MayBeIncomplete);
}

bool renameKeepsEverything(const std::string& path, const struct stat& existing) {
  return S_ISREG(existing.st_mode) && existing.st_nlink == 1 &&
         ::access(directoryOf(path).c_str(), W_OK) == 0;
}

Outcome saveBytes(const std::string& name, const DiskText& bytes) {
  std::string path;
  int error = 0;
  if (!resolveLinks(name, path, error)) return openFailure(error);
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return openFailure(errno);
  if (exists && !renameKeepsEverything(path, existing)) return overwriteInPlace(path, existing, bytes);
  std::string temporary;
  int fd = createTemporary(path, temporary);
  if (fd < 0) {
    // No new file can be made beside it: an existing file is overwritten.
    return exists ? overwriteInPlace(path, existing, bytes) : openFailure(errno);
  }
  return replaceByRename(path, fd, temporary, exists ? &existing : nullptr, bytes);
}

void reportFailedSave(const std::string& name, const Outcome& outcome) {
  std::string report = "\nCouldn't save file " + name + " : " + std::strerror(outcome.error) + "\n";
  if (outcome.target == Target::Untouched) report += name + " is as it was\n";
  if (outcome.target == Target::MayBeIncomplete) report += name + " may be incomplete\n";
  runtimeStreams().writeError(report);
}

// A new file for the rescued text: 0 and its name, or the error number.
int createRescueFile(const std::string& base, const char* kind, const DiskText& text, std::string& created) {
  int error = 0;
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    created = base;
    created.append(".").append(kind);
    if (attempt > 0) created.append("-").append(std::to_string(attempt));
    int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    error = finishFile(fd, text, true);
    if (error == 0) return 0;
    ::unlink(created.c_str());
    return error;
  }
  return EEXIST;
}

}  // namespace

SaveCalls& saveCalls() {
  static SaveCalls calls{::write, ::fsync, ::rename};
  return calls;
}

std::string writeRescueFile(const std::string& outputName, const TextPieces& pieces, bool binary,
                            const char* kind) {
  DiskText text{pieces, binary};
  // Beside the output first; where that fails (its disk is full, its
  // directory is gone), in the current directory.
  const std::string bases[] = {outputName, baseNameOf(outputName), "toxan"};
  int error = 0;
  for (std::size_t i = 0; i < std::size(bases); ++i) {
    const std::string& base = bases[i];
    if (base.empty() || (i > 0 && base == bases[i - 1])) continue;
    std::string created;
    error = createRescueFile(base, kind, text, created);
    if (error == 0) {
      runtimeStreams().writeError("The edited text is kept in " + created + "\n");
      return created;
    }
  }
  runtimeStreams().writeError(std::string("The edited text could not be kept: ") + std::strerror(error) +
                              "\n");
  return {};
}

bool saveText(const PString& name, const TextPieces& text) {
  OutputName target = splitOutputName(name.view());
  Outcome outcome = saveBytes(target.path, DiskText{text, target.binary});
  if (outcome.saved) return true;
  if (outcome.openFailed) {
    writeRescueFile(target.path, text, target.binary, "emergency");
    raiseEvent(9, 2, outcome.error);
  }
  reportFailedSave(target.path, outcome);
  writeRescueFile(target.path, text, target.binary, "emergency");
  return false;
}

}  // namespace toxan
