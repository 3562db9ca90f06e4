#include "main/save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "main/attributes.h"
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
  std::span<std::uint8_t> buffer = {};  // for the encoding; empty: the writer finds its own
  std::uint64_t size() const { return encodedSize(text, binary); }
};

// How a failed save left the target.
enum class Target { Untouched, MayBeIncomplete, NotARegularFile };

struct Outcome {
  bool saved = false;
  bool openFailed = false;  // the target could not be opened or created at all
  int error = 0;
  Target target = Target::Untouched;
  const char* reason = nullptr;  // said instead of the error's text
};

Outcome savedOutcome() { return {true, false, 0, Target::Untouched}; }
Outcome openFailure(int error) { return {false, true, error, Target::Untouched}; }
Outcome writeFailure(int error, Target target) { return {false, false, error, target}; }
Outcome refusal(const char* reason) { return {false, false, 0, Target::Untouched, reason}; }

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
  if (!bytes.buffer.empty()) return writeText(fd, bytes.text, bytes.binary, saveCalls().write, bytes.buffer);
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

Outcome overwriteInPlace(const std::string& path, const struct stat& existing, const DiskText& bytes);

// A new file beside the target takes its place in one step: the target is
// either the old text or the whole new one. `existing` is null for a new file.
// When the new file cannot have everything the old one has (owner, group,
// mode, extended attributes), the old one is written in place instead.
Outcome replaceByRename(const std::string& path, int fd, const std::string& temporary,
                        const struct stat* existing, const DiskText& bytes) {
  if (existing && !carryOverAttributes(fd, path, *existing)) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return overwriteInPlace(path, *existing, bytes);
  }
  if (!existing) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
      // A file system without modes: keep what it gives.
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

// Opens an existing file for writing over it. A FIFO is opened without
// waiting for a reader (with none, the open fails at once), then written to
// as any other file.
int openInPlace(const std::string& path, bool regular) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? 0 : O_NONBLOCK));
  if (fd < 0 || regular) return fd;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Writes over the file itself, for targets that a rename would change into
// something else (other hard links, a device, a FIFO, an unwritable
// directory). Room for a longer text is claimed before the first byte is
// written, so that a full disk leaves the old text as it was.
Outcome overwriteInPlace(const std::string& path, const struct stat& existing, const DiskText& bytes) {
  bool regular = S_ISREG(existing.st_mode);
  int fd = openInPlace(path, regular);
  if (fd < 0) return openFailure(errno);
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

Outcome saveBytes(const std::string& name, const DiskText& bytes, const LoadedFile* loaded) {
  std::string path;
  int error = 0;
  if (!resolveLinks(name, path, error)) return openFailure(error);
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return openFailure(errno);
  if (loaded && changedSinceLoad(*loaded, name, exists ? &existing : nullptr)) {
    return refusal("it has changed since it was read");
  }
  // Refused as an open for writing would be: a rename must not get round it.
  if (exists && S_ISREG(existing.st_mode) && (error = writeAccess(path)) != 0) {
    return writeFailure(error, Target::Untouched);
  }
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
  std::string reason = outcome.reason ? outcome.reason : std::strerror(outcome.error);
  std::string shown = printableName(name);
  std::string report = "\nCouldn't save file " + shown + " : " + reason + "\n";
  if (outcome.target == Target::Untouched) report += shown + " is as it was\n";
  if (outcome.target == Target::MayBeIncomplete) report += shown + " may be incomplete\n";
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
  static SaveCalls calls{::write, ::fsync, ::rename, ::fsetxattr};
  return calls;
}

std::string writeRescueFile(const std::string& outputName, const TextPieces& pieces, bool binary,
                            const char* kind, std::span<std::uint8_t> buffer) {
  DiskText text{pieces, binary, buffer};
  // The run ends after a rescue: its note is read on the user's screen.
  runtimeStreams().releaseScreen();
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
      runtimeStreams().writeError("The edited text is kept in " + printableName(created) + "\n");
      return created;
    }
  }
  runtimeStreams().writeError(std::string("The edited text could not be kept: ") + std::strerror(error) +
                              "\n");
  return {};
}

OutputName outputTarget(const FileRecord& record) {
  if (record.nameAsGiven) return {record.name.str(), false};
  return splitOutputName(record.name.view());
}

bool saveText(const PString& name, const TextPieces& text) {
  return saveText(splitOutputName(name.view()), text);
}

bool saveText(const OutputName& target, const TextPieces& text, const LoadedFile* loaded) {
  Outcome outcome = saveBytes(target.path, DiskText{text, target.binary}, loaded);
  if (outcome.saved) return true;
  if (outcome.openFailed) {
    writeRescueFile(target.path, text, target.binary, "emergency");
    fileFault(outcome.error);
  }
  reportFailedSave(target.path, outcome);
  writeRescueFile(target.path, text, target.binary, "emergency");
  return false;
}

}  // namespace toxan
