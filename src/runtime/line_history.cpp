#include "runtime/line_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "runtime/files.h"

namespace toxan {

namespace {
constexpr mode_t kPrivateFile = 0600;

// A history far larger than its bound is read from its last part only.
constexpr off_t kLongestRead = 1 << 20;

bool readNewest(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && status.st_size > kLongestRead) ::lseek(fd, status.st_size - kLongestRead, SEEK_SET);
  char block[8192];
  ssize_t n = 0;
  while (regular && (n = ::read(fd, block, sizeof block)) > 0)
    bytes.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  // A part read from the middle begins inside a line.
  if (regular && status.st_size > kLongestRead) bytes.erase(0, bytes.find('\n') + 1);
  return regular;
}

bool writeWhole(int fd, const std::string& bytes) {
  return writeAll(fd, bytes.data(), bytes.size(), ::write, bytes.size()) == 0;
}

// Opens the file for writing without following a link put in its place,
// and keeps it private whatever mode it had.
int openPrivate(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd >= 0) ::fchmod(fd, kPrivateFile);
  return fd;
}
}  // namespace

std::string LineHistory::defaultPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/toxan/history";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/toxan/history";
  return {};
}

void LineHistory::useFile(std::string path) {
  path_ = std::move(path);
  if (path_.empty()) return;
  std::string bytes;
  if (readNewest(path_, bytes)) {
    std::vector<std::string> earlier;
    for (std::size_t at = 0, end; at < bytes.size(); at = end + 1) {
      end = bytes.find('\n', at);
      if (end == std::string::npos) end = bytes.size();
      if (end > at) earlier.push_back(bytes.substr(at, end - at));
    }
    bool overgrown = earlier.size() >= 2 * capacity_;
    earlier.insert(earlier.end(), lines_.begin(), lines_.end());
    lines_ = std::move(earlier);
    keepNewest();
    if (overgrown) rewriteFile();
  }
}

void LineHistory::add(std::string_view line) {
  if (line.empty() || (!lines_.empty() && lines_.back() == line)) return;
  lines_.emplace_back(line);
  keepNewest();
  append(line);
}

void LineHistory::keepNewest() {
  if (lines_.size() > capacity_) lines_.erase(lines_.begin(), lines_.end() - static_cast<long>(capacity_));
}

void LineHistory::append(std::string_view line) const {
  if (path_.empty()) return;
  makePrivateDirectories(directoryOf(path_));
  int fd = openPrivate(path_, O_APPEND);
  if (fd < 0) return;
  std::string record(line);
  record += '\n';
  writeWhole(fd, record);
  ::close(fd);
}

// The newest lines go to a new file that then takes the old one's place,
// so that a run ending half-way leaves the old file whole.
void LineHistory::rewriteFile() const {
  std::string fresh = path_ + ".new";
  ::unlink(fresh.c_str());
  int fd = openPrivate(fresh, O_TRUNC | O_EXCL);
  if (fd < 0) return;
  std::string bytes;
  for (const std::string& line : lines_) bytes += line + '\n';
  bool written = writeWhole(fd, bytes);
  ::close(fd);
  if (!written || ::rename(fresh.c_str(), path_.c_str()) != 0) ::unlink(fresh.c_str());
}

}  // namespace toxan
