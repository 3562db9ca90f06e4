#include "main/attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "main/save.h"

namespace toxan {

namespace {

// A list of attribute names or a value, read with the size asked first; the
// size may change in between, so a short buffer is asked again.
template <typename Read>
bool readSized(Read read, std::string& into) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    into.resize(static_cast<std::size_t>(size));
    ssize_t n = read(into.data(), into.size());
    if (n >= 0) {
      into.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The names of a list as the system gives it: each ends in a zero byte.
std::vector<std::string> splitNames(const std::string& list) {
  std::vector<std::string> names;
  for (std::size_t from = 0; from < list.size();) {
    std::size_t end = list.find('\0', from);
    if (end == std::string::npos) end = list.size();
    if (end > from) names.push_back(list.substr(from, end - from));
    from = end + 1;
  }
  return names;
}

// The attribute names of the file at `path`; a file system without extended
// attributes has none.
bool attributeNames(const std::string& path, std::vector<std::string>& names) {
  std::string list;
  bool read =
      readSized([&](char* into, std::size_t size) { return ::listxattr(path.c_str(), into, size); }, list);
  if (!read && errno != ENOTSUP) return false;
  names = splitNames(list);
  return true;
}

bool fileAttributeNames(int fd, std::vector<std::string>& names) {
  std::string list;
  bool read = readSized([&](char* into, std::size_t size) { return ::flistxattr(fd, into, size); }, list);
  if (!read && errno != ENOTSUP) return false;
  names = splitNames(list);
  return true;
}

// The new file gets exactly the old one's attributes: each of them copied,
// and any it got of its own (a default ACL of the directory) removed.
bool copyAttributes(int fd, const std::string& path) {
  std::vector<std::string> wanted, present;
  if (!attributeNames(path, wanted) || !fileAttributeNames(fd, present)) return false;
  for (const std::string& name : wanted) {
    std::string value;
    auto read = [&](char* into, std::size_t size) {
      return ::getxattr(path.c_str(), name.c_str(), into, size);
    };
    if (!readSized(read, value)) return false;
    if (saveCalls().fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (::fremovexattr(fd, name.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace

bool readAttributes(int fd, AttributeValues& values) {
  std::vector<std::string> names;
  if (!fileAttributeNames(fd, names)) return false;
  values.clear();
  for (const std::string& name : names) {
    std::string value;
    auto read = [&](char* into, std::size_t size) { return ::fgetxattr(fd, name.c_str(), into, size); };
    if (!readSized(read, value)) return false;
    values.emplace_back(name, std::move(value));
  }
  return true;
}

bool restoreAfterWrite(int fd, mode_t mode, const AttributeValues& before) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  bool whole = true;
  if ((now.st_mode & 07777) != (mode & 07777)) {
    // A mode the owner may not set (a set-group-ID bit of a group he is not
    // in) is dropped by the system without an error: looked at below.
    if (::fchmod(fd, mode & 07777) != 0) whole = false;
  }
  AttributeValues after;
  if (!readAttributes(fd, after)) return false;
  for (const auto& [name, value] : before) {
    bool kept = std::find(after.begin(), after.end(), std::make_pair(name, value)) != after.end();
    if (kept) continue;
    if (saveCalls().fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) whole = false;
  }
  if (::fstat(fd, &now) != 0) return false;
  return whole && (now.st_mode & 07777) == (mode & 07777);
}

int writeAccess(const std::string& path) {
  // The open itself is the test: it knows ACLs, read-only mounts and
  // immutable files. Without O_TRUNC it changes nothing.
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // A program being run cannot be opened for writing, but is meant to be
  // replaced by a rename: that is no matter of permission.
  if (fd < 0) return errno == ETXTBSY ? 0 : errno;
  ::close(fd);
  return 0;
}

bool carryOverAttributes(int fd, const std::string& path, const struct stat& existing) {
  // Owner first: changing it clears the set-id bits that the mode then sets.
  if (::fchown(fd, existing.st_uid, existing.st_gid) != 0) return false;
  if (::fchmod(fd, existing.st_mode & 07777) != 0) return false;
  if (!copyAttributes(fd, path)) return false;
  // The system may drop a set-id bit quietly: look at what the file got.
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  return made.st_uid == existing.st_uid && made.st_gid == existing.st_gid &&
         (made.st_mode & 07777) == (existing.st_mode & 07777);
}

}  // namespace toxan
