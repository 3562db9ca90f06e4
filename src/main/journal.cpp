#include "main/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "main/staged_file.h"
#include "runtime/signals.h"

namespace toxan {

namespace {

constexpr const char* kSuffix = ".toxan-journal";
constexpr std::size_t kLongestNamedLine = 60;

std::string besideOutput(const std::string& output) {
  std::string dir = directoryOf(output);
  std::string name = "." + baseNameOf(output) + kSuffix;
  return output.find('/') == std::string::npos ? name : dir + "/" + name;
}

std::string absolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* here = ::getcwd(nullptr, 0);
  std::string whole = here ? std::string(here) + "/" + path : path;
  std::free(here);
  return whole;
}

std::string stateDirectory(const JournalRun& run) {
  if (!run.stateDirectory.empty()) return run.stateDirectory;
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::string(state) + "/toxan";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/state/toxan";
  return {};
}

// The output's whole path as one file name: "%" and "/" written as %25, %2F.
std::string inStateDirectory(const JournalRun& run) {
  std::string dir = stateDirectory(run);
  if (dir.empty()) return {};
  std::string name;
  for (char c : absolutePath(run.outputPath)) {
    if (c == '%') {
      name += "%25";
    } else if (c == '/') {
      name += "%2F";
    } else {
      name += c;
    }
  }
  return dir + "/" + name + kSuffix;
}

// Writes all of `bytes`; false with errno set when a write failed (ENOSPC
// when one made no progress: the disk is full).
bool writeWhole(int fd, const std::string& bytes) {
  int error = writeAll(fd, bytes.data(), bytes.size(), journalCalls().write, bytes.size(), ENOSPC);
  if (error != 0) errno = error;
  return error == 0;
}

bool readWhole(int fd, std::string& bytes) {
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

// A name beside `path` that no file has, for a journal that is kept: the
// time and the process make it one that is not used again.
std::string keepAside(const std::string& path) {
  std::string stem = path + "." + std::to_string(static_cast<long long>(std::time(nullptr))) + "-" +
                     std::to_string(::getpid());
  for (int n = 0; n < 1000; ++n) {
    std::string name = n == 0 ? stem : stem + "-" + std::to_string(n);
    if (::link(path.c_str(), name.c_str()) == 0) {
      ::unlink(path.c_str());
      return name;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

std::string printableLine(std::string_view bytes) {
  std::size_t end = bytes.find('\n');
  std::string line = printableName(bytes.substr(0, end));
  if (line.size() > kLongestNamedLine) line = line.substr(0, kLongestNamedLine) + "...";
  return line;
}

std::string systemText(int error) { return std::strerror(error); }

// Opens a journal that a file under `path` may be: our own regular file.
// -1 with errno ENOENT when there is none; ELOOP for a link, EPERM for a file
// of another user or another kind.
int openExisting(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Writes a new journal under a private temporary name and links it to
// `path` once its header is on disk; the lock is taken before anyone can
// see it. -1 (errno set) when it cannot be made there; EEXIST when another
// journal appeared under `path` meanwhile. The temporary is named as the
// save's are, so that one a killed run left is removed here or by the next
// save beside it once its process is gone.
int createJournal(const std::string& path, const JournalHeader& header) {
  std::string directory = directoryOf(path);
  removeStaleTemporaries(directory);
  std::string temporary = directory + "/.toxan-" + std::to_string(::getpid()) + "-journal.tmp";
  // An earlier process with this number may have left it.
  ::unlink(temporary.c_str());
  int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
  if (fd < 0) return -1;
  std::string opening = std::string(kJournalOpening) + headerRecord(header);
  bool written = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && writeWhole(fd, opening) &&
                 journalCalls().fdatasync(fd) == 0 && ::link(temporary.c_str(), path.c_str()) == 0;
  int error = errno;
  ::unlink(temporary.c_str());
  if (!written) {
    ::close(fd);
    errno = error;
    return -1;
  }
  // The new name lasts a power loss.
  syncDirectoryOf(path, journalCalls().fdatasync);
  return fd;
}

JournalHeader headerFor(const JournalRun& run) {
  JournalHeader header;
  header.owner = static_cast<std::uint32_t>(::getpid());
  header.utf8 = run.utf8;
  header.screen = run.screen;
  header.input = run.input;
  return header;
}

// The identity part of a regular file's status: which file it is and when
// it was last written.
void takeStatus(FileIdentity& file, const struct stat& status) {
  file.known = true;
  file.device = status.st_dev;
  file.inode = status.st_ino;
  file.size = static_cast<std::uint64_t>(status.st_size);
  file.modifiedSeconds = status.st_mtim.tv_sec;
  file.modifiedNanoseconds = status.st_mtim.tv_nsec;
}

// The identity and raw-content hash of a file now (not known when it cannot
// be read).
FileIdentity currentIdentity(const std::string& name) {
  FileIdentity file;
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return file;
  struct stat status {};
  std::string bytes;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && readWhole(fd, bytes)) {
    takeStatus(file, status);
    file.contentHash = contentHash(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  ::close(fd);
  return file;
}

}  // namespace

JournalCalls& journalCalls() {
  static JournalCalls calls{::write, ::fdatasync};
  return calls;
}

Journal::Journal(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

JournalStart Journal::begin(const JournalRun& run) {
  JournalStart start;
  std::string beside = besideOutput(run.outputPath);
  std::string state = inStateDirectory(run);
  std::string output = printableName(run.outputPath);
  std::vector<std::string> places;
  for (const std::string& path : {beside, state}) {
    if (path.empty()) continue;
    int fd = openExisting(path);
    if (fd < 0) {
      if (errno == ELOOP || errno == EPERM) {
        start.errors += printableName(path) + ": not a journal of yours; left alone\n";
      } else {
        places.push_back(path);
      }
      continue;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      std::string bytes;
      JournalContents contents = readWhole(fd, bytes) ? parseJournal(bytes) : JournalContents{};
      ::close(fd);
      start.refused = true;
      start.errors +=
          output + " is being edited by " +
          (contents.opened ? "process " + std::to_string(contents.lastOwner) : "another process") + "\n";
      return start;
    }
    std::string bytes;
    JournalContents contents = readWhole(fd, bytes) ? parseJournal(bytes) : JournalContents{};
    if (!contents.opened || !(contents.header.input == run.input)) {
      ::close(fd);
      std::string kept = keepAside(path);
      std::string why = contents.opened ? output + " is not the file its journal was made from"
                                        : printableName(path) + " cannot be read as a journal";
      start.errors += why + "; nothing is replayed, and the journal is kept as " +
                      (kept.empty() ? printableName(path) : printableName(kept)) + "\n";
      start.notice = contents.opened ? " Nothing replayed: the file has changed since the crash"
                                     : " Nothing replayed: the journal is damaged";
      if (kept.empty()) return start;  // it could not be moved: no journal this run
      places.push_back(path);
      continue;
    }
    // The crashed run's journal: what is not replayed is cut off (a damaged
    // tail, lines after a secondary file that changed), and the take-over
    // is marked, which also drops the line that was running.
    auto journal = std::unique_ptr<Journal>(new Journal(fd, path));
    journal->planReplay(contents);
    std::size_t keep = contents.validLength;
    if (journal->replayUnits_ < contents.units.size())
      keep = journal->replayUnits_ == 0 ? contents.headerEnd : contents.unitEnds[journal->replayUnits_ - 1];
    if (::ftruncate(fd, static_cast<off_t>(keep)) != 0 || ::lseek(fd, 0, SEEK_END) < 0) journal->fail(errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    journal->append(resumeRecord(static_cast<std::uint32_t>(::getpid())), true);
    start.journal = std::move(journal);
    return start;
  }
  std::string reason;
  for (const std::string& path : places) {
    if (path == state) makePrivateDirectories(directoryOf(path));
    int fd = createJournal(path, headerFor(run));
    if (fd >= 0) {
      start.journal = std::unique_ptr<Journal>(new Journal(fd, path));
      start.journal->recordedScreen_ = run.screen;
      return start;
    }
    if (errno == EEXIST) {
      // Another editor made it just now.
      start.refused = true;
      start.errors += output + " is being edited by another process\n";
      return start;
    }
    if (reason.empty()) reason = systemText(errno);
  }
  start.notice = " No journal of the edits: " + (reason.empty() ? std::string("no place for it") : reason);
  return start;
}

void Journal::planReplay(const JournalContents& contents) {
  chunks_ = contents.chunks;
  units_ = contents.units;
  geometries_ = contents.geometries;
  recoveredUtf8_ = contents.header.utf8;
  replayScreen_ = contents.header.screen;
  // The sizes read before any input are the size the run started with.
  while (geometryIndex_ < geometries_.size() && geometries_[geometryIndex_].at == 0)
    replayScreen_ = geometries_[geometryIndex_++].screen;
  recordedScreen_ = replayScreen_;
  replayUnits_ = units_.size();
  // A secondary file that is no longer what it was stops the replay before
  // the line that loaded it.
  for (const SecondaryLoad& load : contents.secondaries) {
    if (load.unit >= replayUnits_) break;
    if (currentIdentity(load.name) == load.file) continue;
    replayUnits_ = load.unit;
    stoppedBefore_ = printableName(load.name) + " has changed";
    break;
  }
  std::string_view running = unfinishedInput(contents);
  if (stoppedBefore_.empty() && !running.empty()) notRun_ = printableLine(running);
  lastDone_ = replayUnits_ == 0 ? 0 : units_[replayUnits_ - 1].consumed;
  replaying_ = replayUnits_ > 0;
  startStopLooks(replaying_ ? units_[0].interruptLook : 0);
}

bool Journal::append(const std::string& bytes, bool sync) {
  if (broken_ || fd_ < 0 || bytes.empty()) return !broken_;
  if (!writeWhole(fd_, bytes) || (sync && journalCalls().fdatasync(fd_) != 0)) {
    fail(errno);
    return false;
  }
  return true;
}

void Journal::fail(int error) { failBecause(systemText(error)); }

void Journal::failBecause(const std::string& reason) {
  if (broken_) return;
  broken_ = true;
  report_ = " Journal stopped: " + reason + "; editing goes on without it";
}

std::string Journal::takeReport() { return std::exchange(report_, std::string()); }

void Journal::recordEntry(const ConsoleEntry& entry) {
  if (entry.kind == ConsoleEntry::Kind::Paste) {
    append(pasteRecord(entry.bytes, static_cast<std::uint32_t>(entry.lines)), true);
  } else {
    append(lineRecord(entry.bytes), true);
  }
}

void Journal::recordBytes(const std::uint8_t* bytes, std::size_t count) {
  append(inputRecord(std::string_view(reinterpret_cast<const char*>(bytes), count)), true);
}

void Journal::lineRun(std::uint64_t consumed, std::uint64_t interruptLook) {
  if (consumed > lastDone_) {
    append(doneRecord(DoneMark{consumed, interruptLook}), false);
    lastDone_ = consumed;
  }
  startStopLooks();
}

void Journal::secondaryLoaded(const std::string& name) {
  if (replaying_ || broken_) return;
  append(secondaryRecord(name, currentIdentity(name)), false);
}

ScreenSize Journal::screenSize(ScreenSize real) {
  if (replaying_) return replayScreen_;
  if (!(real == recordedScreen_)) {
    append(geometryRecord(real), false);
    recordedScreen_ = real;
  }
  return real;
}

ConsoleJournal::Next Journal::endReplay() {
  replaying_ = false;
  if (onReplayDone) onReplayDone();
  return Next::Live;
}

ConsoleJournal::Next Journal::beforeReplayed() {
  if (unitIndex_ >= replayUnits_) return endReplay();
  // A new screen size took effect here: the run saw a resize.
  if (geometryIndex_ < geometries_.size() && geometries_[geometryIndex_].at <= served_) {
    replayScreen_ = geometries_[geometryIndex_++].screen;
    noteSignal(Signal::WindowChange);
    return Next::Signalled;
  }
  if (served_ >= units_[unitIndex_].consumed) {
    // The line was waiting for more when an interrupt stopped it.
    noteSignal(Signal::Interrupt);
    return Next::Signalled;
  }
  return Next::Data;
}

ConsoleJournal::Next Journal::replayEntry(ConsoleEntry& entry) {
  Next next = beforeReplayed();
  if (next != Next::Data) return next;
  const InputChunk& chunk = chunks_[chunkIndex_];
  // Bytes the run read as they came (its terminal's own line editing) are a
  // line here all the same.
  std::string_view bytes = std::string_view(chunk.bytes).substr(offsetInChunk_);
  bytes = bytes.substr(0, static_cast<std::size_t>(units_[unitIndex_].consumed - served_));
  entry.kind = chunk.kind == RecordKind::Paste ? ConsoleEntry::Kind::Paste : ConsoleEntry::Kind::Line;
  entry.bytes = std::string(bytes);
  entry.lines = chunk.lines;
  advance(bytes.size());
  return Next::Data;
}

ConsoleJournal::Next Journal::replayBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) {
  Next next = beforeReplayed();
  if (next != Next::Data) return next;
  const InputChunk& chunk = chunks_[chunkIndex_];
  if (chunk.kind == RecordKind::Paste) {
    // Read as typing, a paste would run as commands: the replay stops here.
    failBecause("a paste cannot be replayed as typing");
    return endReplay();
  }
  std::uint64_t unitLeft = units_[unitIndex_].consumed - served_;
  count = std::min<std::size_t>(
      {capacity, chunk.bytes.size() - offsetInChunk_, static_cast<std::size_t>(unitLeft)});
  std::memcpy(buffer, chunk.bytes.data() + offsetInChunk_, count);
  advance(count);
  return Next::Data;
}

void Journal::advance(std::size_t count) {
  offsetInChunk_ += count;
  served_ += count;
  if (offsetInChunk_ == chunks_[chunkIndex_].bytes.size()) {
    ++chunkIndex_;
    offsetInChunk_ = 0;
  }
}

void Journal::replayLineStart(std::uint64_t consumed) {
  if (unitIndex_ < replayUnits_ && consumed == units_[unitIndex_].consumed) ++unitIndex_;
  startStopLooks(unitIndex_ < replayUnits_ ? units_[unitIndex_].interruptLook : 0);
}

std::string Journal::recoveryNotice(bool withTakeBack) const {
  std::size_t n = replayUnits_;
  std::string notice = " Recovered " + std::to_string(n) + (n == 1 ? " command line" : " command lines");
  if (withTakeBack && n > 0) notice += n == 1 ? "; %R takes it back" : "; %R takes them back";
  if (!stoppedBefore_.empty()) notice += "; stopped where " + stoppedBefore_;
  if (!notRun_.empty()) notice += "; not run again: " + notRun_;
  return notice;
}

void Journal::discard() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

void JournalConsole::console_window_size(int& width, int& height) {
  console_.console_window_size(width, height);
  ScreenSize real{static_cast<std::uint16_t>(std::clamp(width, 0, 65535)),
                  static_cast<std::uint16_t>(std::clamp(height, 0, 65535))};
  ScreenSize seen = journal_.screenSize(real);
  width = seen.width;
  height = seen.height;
}

}  // namespace toxan
