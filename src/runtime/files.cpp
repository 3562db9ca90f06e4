#include "runtime/files.h"

#include <sys/stat.h>

#include <algorithm>

namespace toxan {

int writeAll(int fd, const void* bytes, std::size_t count, WriteCall write, std::size_t chunk, int stalled) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t n = write(fd, next, std::min(count, chunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return stalled;
    next += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void makePrivateDirectories(const std::string& dir) {
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') ::mkdir(dir.substr(0, at).c_str(), 0700);
  }
}

}  // namespace toxan
