#include "main/save.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "main/attributes.h"
#include "main/staged_file.h"
#include "runtime/events.h"
#include "runtime/streams.h"
#include "runtime/text_writer.h"

namespace toxan {

namespace {

constexpr int kSymlinkHops = 40;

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
  std::string kept;              // a file that already holds the whole new text
  bool privilegesLost = false;   // saved, without set-ID bits or capabilities it had
};

Outcome savedOutcome() {
  Outcome outcome;
  outcome.saved = true;
  return outcome;
}
Outcome openFailure(int error) {
  Outcome outcome;
  outcome.openFailed = true;
  outcome.error = error;
  return outcome;
}
Outcome writeFailure(int error, Target target) {
  Outcome outcome;
  outcome.error = error;
  outcome.target = target;
  return outcome;
}
Outcome refusal(const char* reason) {
  Outcome outcome;
  outcome.reason = reason;
  return outcome;
}
constexpr const char* kChangedMeanwhile = "it has changed since it was read";

int writeAll(int fd, const DiskText& bytes) {
  if (!bytes.buffer.empty()) return writeText(fd, bytes.text, bytes.binary, saveCalls().write, bytes.buffer);
  return writeText(fd, bytes.text, bytes.binary, saveCalls().write);
}

// Writes and syncs `fd`; 0 or the error number. A file that cannot be
// synced (a pipe, a terminal) fails only where `mustSync`.
int writeAndSync(int fd, const DiskText& bytes, bool mustSync) {
  int error = writeAll(fd, bytes);
  if (error == 0 && saveCalls().fsync(fd) != 0 && (mustSync || errno != EINVAL)) error = errno;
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

// Names a complete staged file `base`.`kind`, or the first free of
// `base`.`kind`-1, -2, ...: 0 and the name, or the error (and no name: the
// names tried belong to others).
int nameFreely(StagedFile& file, const std::string& base, const char* kind, std::string& created) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kRescueNameTries && error == EEXIST; ++attempt) {
    created = rescueFileName(base, kind, attempt);
    error = file.linkAs(created);
  }
  if (error != 0) created.clear();
  return error;
}

// Where a text that cannot go to its output is kept, in this order: beside
// the output (not beside a device, whose directory is the system's), then in
// the current directory, $HOME and $TMPDIR (or /tmp), under the output's
// last name.
std::vector<std::string> rescueBases(const std::string& outputName) {
  std::string base = baseNameOf(outputName);
  if (base.empty()) base = "toxan";
  std::vector<std::string> bases;
  struct stat status {};
  bool device =
      ::lstat(outputName.c_str(), &status) == 0 && (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode));
  if (!device && !baseNameOf(outputName).empty()) bases.push_back(outputName);
  bases.push_back(base);
  for (const char* variable : {"HOME", "TMPDIR"}) {
    const char* directory = std::getenv(variable);
    if (!directory && std::strcmp(variable, "TMPDIR") == 0) directory = "/tmp";
    if (directory && *directory) bases.push_back(std::string(directory) + "/" + base);
  }
  std::vector<std::string> distinct;
  for (const std::string& candidate : bases) {
    if (std::find(distinct.begin(), distinct.end(), candidate) == distinct.end())
      distinct.push_back(candidate);
  }
  return distinct;
}

// Keeps the text in a new file named after the output and `kind`, at the
// first place that takes it whole: 0 and its name, or the error of the
// first place (the one the user looks at first).
int keepText(const std::string& outputName, const DiskText& text, const char* kind, std::string& created) {
  int firstError = 0;
  for (const std::string& base : rescueBases(outputName)) {
    StagedFile file(directoryOf(base));
    int error = file.valid() ? writeAndSync(file.fd(), text, true) : file.error();
    if (error == 0) error = nameFreely(file, base, kind, created);
    if (error == 0) error = file.close();
    if (error == 0) return 0;
    if (!created.empty()) ::unlink(created.c_str());
    created.clear();
    if (firstError == 0) firstError = error;
  }
  return firstError;
}

// Whether the target's file has changed since it was loaded, looked at again
// just before it is replaced or written over.
bool changedMeanwhile(const LoadedFile* loaded, const std::string& name, const std::string& path) {
  if (!loaded) return false;
  struct stat now {};
  bool exists = ::stat(path.c_str(), &now) == 0;
  return changedSinceLoad(*loaded, name, exists ? &now : nullptr);
}

// The file this save has written over is what a later save compares with.
void takeAsLoaded(LoadedFile* loaded, const std::string& name, int fd) {
  struct stat now {};
  if (loaded && name == loaded->name && ::fstat(fd, &now) == 0) loaded->state = stateOf(now);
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

struct SaveJob {
  const std::string& name;  // as given
  const std::string& path;  // with its links followed
  const DiskText& bytes;
  LoadedFile* loaded;
};

Outcome writeOverDevice(const SaveJob& job) {
  int fd = openInPlace(job.path, false);
  if (fd < 0) return openFailure(errno);
  int error = writeAndSync(fd, job.bytes, false);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0 ? savedOutcome() : writeFailure(error, Target::NotARegularFile);
}

// The new text written over the old in the file itself. Room for a longer
// text is claimed before the first byte is written, so that a full disk
// leaves the old text as it was; set-ID bits and capabilities that the
// write takes away are given back after it.
Outcome writeOver(const SaveJob& job, int fd, const struct stat& existing) {
  AttributeValues attributes;
  bool attributesRead = readAttributes(fd, attributes);
  off_t newSize = static_cast<off_t>(job.bytes.size());
  if (newSize > existing.st_size && ::fallocate(fd, 0, 0, newSize) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    int error = errno;
    if (::ftruncate(fd, existing.st_size) != 0) {
      // The old text is still in place; only its length is in doubt.
    }
    return writeFailure(error, Target::Untouched);
  }
  int error = writeAll(fd, job.bytes);
  if (error == 0 && ::ftruncate(fd, newSize) != 0) error = errno;
  if (error == 0 && saveCalls().fsync(fd) != 0) error = errno;
  if (error != 0) return writeFailure(error, Target::MayBeIncomplete);
  Outcome outcome = savedOutcome();
  outcome.privilegesLost = !attributesRead || !restoreAfterWrite(fd, existing.st_mode, attributes);
  if (saveCalls().fsync(fd) != 0) return writeFailure(errno, Target::MayBeIncomplete);
  return outcome;
}

// The complete synced copy of the new text that a write in place needs
// first: the staged file the caller has (it only gets a name), or a new one.
// 0 and its name, or the error.
int keepCopy(const SaveJob& job, StagedFile* ready, std::string& copy) {
  if (ready) {
    // A copy, not the file: without the target's mode bits.
    int error = ::fchmod(ready->fd(), 0600) == 0 ? 0 : errno;
    if (error == 0) error = nameFreely(*ready, job.name, "emergency", copy);
    if (error == 0) error = ready->close();
    if (error == 0) return 0;
    if (!copy.empty()) ::unlink(copy.c_str());
    copy.clear();
  }
  return keepText(job.name, job.bytes, "emergency", copy);
}

// Writes over the file itself, for targets that a rename would change into
// something else (other hard links, an unwritable directory, an owner or
// attributes a new file cannot have). A complete synced copy of the new text
// is made first (`ready`, when the caller has one, is named as that copy),
// and removed only once the target is synced: a kill at any moment leaves
// one whole text, the old in the target or the new in the copy.
Outcome overwriteInPlace(const SaveJob& job, const struct stat& existing, StagedFile* ready) {
  if (!S_ISREG(existing.st_mode)) return writeOverDevice(job);
  std::string copy;
  int error = keepCopy(job, ready, copy);
  if (error != 0) return writeFailure(error, Target::Untouched);
  int fd = openInPlace(job.path, true);
  Outcome outcome;
  if (fd < 0) {
    outcome = openFailure(errno);
  } else if (changedMeanwhile(job.loaded, job.name, job.path)) {
    outcome = refusal(kChangedMeanwhile);
  } else {
    outcome = writeOver(job, fd, existing);
    takeAsLoaded(job.loaded, job.name, fd);
  }
  if (fd >= 0 && ::close(fd) != 0 && outcome.saved) outcome = writeFailure(errno, Target::MayBeIncomplete);
  if (outcome.saved) {
    ::unlink(copy.c_str());
  } else {
    outcome.kept = copy;
  }
  return outcome;
}

// A new file beside the target takes its place in one step: the target is
// either the old text or the whole new one. `existing` is null for a new
// file. The owner, mode and attributes are given after the text is written
// and synced (a write would take set-ID bits and capabilities away again);
// when the new file cannot have all of them, the old one is written in
// place instead.
Outcome replaceByRename(const SaveJob& job, StagedFile& staged, const struct stat* existing) {
  int error = writeAndSync(staged.fd(), job.bytes, true);
  if (error != 0) return writeFailure(error, Target::Untouched);
  if (existing && !carryOverAttributes(staged.fd(), job.path, *existing)) {
    return overwriteInPlace(job, *existing, &staged);
  }
  if (!existing) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(staged.fd(), 0666 & ~mask) != 0) {
      // A file system without modes: keep what it gives.
    }
  }
  if (saveCalls().fsync(staged.fd()) != 0) return writeFailure(errno, Target::Untouched);
  if (changedMeanwhile(job.loaded, job.name, job.path)) return refusal(kChangedMeanwhile);
  error = staged.replace(job.path, saveCalls().rename);
  if (error != 0) return writeFailure(error, Target::Untouched);
  if ((error = staged.close()) != 0) return writeFailure(error, Target::MayBeIncomplete);
  error = syncDirectoryOf(job.path, saveCalls().fsync);
  return error == 0 ? savedOutcome() : writeFailure(error, Target::MayBeIncomplete);
}

bool renameKeepsEverything(const std::string& path, const struct stat& existing) {
  return S_ISREG(existing.st_mode) && existing.st_nlink == 1 &&
         ::access(directoryOf(path).c_str(), W_OK) == 0;
}

Outcome saveBytes(const std::string& name, const DiskText& bytes, LoadedFile* loaded) {
  std::string path;
  int error = 0;
  if (!resolveLinks(name, path, error)) return openFailure(error);
  struct stat existing {};
  bool exists = ::stat(path.c_str(), &existing) == 0;
  if (!exists && errno != ENOENT) return openFailure(errno);
  if (loaded && changedSinceLoad(*loaded, name, exists ? &existing : nullptr)) {
    return refusal(kChangedMeanwhile);
  }
  // Refused as an open for writing would be: a rename must not get round it.
  if (exists && S_ISREG(existing.st_mode) && (error = writeAccess(path)) != 0) {
    return writeFailure(error, Target::Untouched);
  }
  SaveJob job{name, path, bytes, loaded};
  removeStaleTemporaries(directoryOf(path));
  if (exists && !renameKeepsEverything(path, existing)) return overwriteInPlace(job, existing, nullptr);
  StagedFile staged(directoryOf(path));
  if (!staged.valid()) {
    // No new file can be made beside it: an existing file is overwritten.
    return exists ? overwriteInPlace(job, existing, nullptr) : openFailure(staged.error());
  }
  return replaceByRename(job, staged, exists ? &existing : nullptr);
}

// Why a save failed, in a few words.
std::string reasonOf(const Outcome& outcome) {
  return outcome.reason ? outcome.reason : std::strerror(outcome.error);
}

std::string failureLines(const std::string& name, const Outcome& outcome) {
  std::string reason = reasonOf(outcome);
  std::string shown = printableName(name);
  std::string report = "\nCouldn't save file " + shown + " : " + reason + "\n";
  if (outcome.target == Target::Untouched) report += shown + " is as it was\n";
  if (outcome.target == Target::MayBeIncomplete) report += shown + " may be incomplete\n";
  return report;
}

std::string keptLine(const std::string& kept) {
  return "The edited text is kept in " + printableName(kept) + "\n";
}

std::string notKeptLine(int error) {
  return std::string("The edited text could not be kept: ") + std::strerror(error) + "\n";
}

}  // namespace

SaveCalls& saveCalls() {
  static SaveCalls calls{::write, ::fsync, ::rename, ::fsetxattr};
  return calls;
}

std::string rescueFileName(const std::string& base, const char* kind, int attempt) {
  std::string name = base + "." + kind;
  if (attempt > 0) name += "-" + std::to_string(attempt);
  return name;
}

std::string writeRescueFile(const std::string& outputName, const TextPieces& pieces, bool binary,
                            const char* kind, std::span<std::uint8_t> buffer) {
  DiskText text{pieces, binary, buffer};
  // The run ends after a rescue: its note is read on the user's screen.
  runtimeStreams().releaseScreen();
  std::string created;
  int error = keepText(outputName, text, kind, created);
  runtimeStreams().writeError(error == 0 ? keptLine(created) : notKeptLine(error));
  return error == 0 ? created : std::string();
}

OutputName outputTarget(const FileRecord& record) {
  if (record.nameAsGiven) return {record.name.str(), false};
  return splitOutputName(record.name.view());
}

SaveReport trySave(const OutputName& target, const TextPieces& text, LoadedFile* loaded) {
  DiskText bytes{text, target.binary};
  Outcome outcome = saveBytes(target.path, bytes, loaded);
  SaveReport report;
  if (outcome.saved) {
    if (outcome.privilegesLost) {
      report.messages = "\n" + printableName(target.path) +
                        " is saved, but without the set-ID bits or file capabilities it had\n";
    }
    return report;
  }
  report.openFailed = outcome.openFailed;
  report.error = outcome.error;
  // A target that cannot be opened at all is reported by the fault that follows.
  if (!outcome.openFailed) report.messages = failureLines(target.path, outcome);
  std::string kept = outcome.kept;
  int error = kept.empty() ? keepText(target.path, bytes, "emergency", kept) : 0;
  if (error == 0) {
    report.end = SaveEnd::Kept;
    report.messages += keptLine(kept);
    return report;
  }
  report.end = SaveEnd::Lost;
  report.messages += notKeptLine(error);
  report.reason = reasonOf(outcome);
  return report;
}

void sayAndEnd(const SaveReport& report) {
  if (!report.messages.empty()) runtimeStreams().writeError(report.messages);
  if (report.end == SaveEnd::Kept && report.openFailed) fileFault(report.error);
}

bool saveText(const PString& name, const TextPieces& text) {
  return saveText(splitOutputName(name.view()), text);
}

bool saveText(const OutputName& target, const TextPieces& text, LoadedFile* loaded) {
  SaveReport report = trySave(target, text, loaded);
  sayAndEnd(report);
  return report.end == SaveEnd::Saved;
}

}  // namespace toxan
