#include "main/start_notices.h"

#include <sys/stat.h>

#include <optional>

#include "main/save.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

// The kinds of rescue file, as their names end.
constexpr const char* kRescueKinds[] = {"emergency", "recovery"};

std::optional<struct timespec> modified(const std::string& path, bool regularOnly) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  if (regularOnly && !S_ISREG(status.st_mode)) return std::nullopt;
  return status.st_mtim;
}

bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

std::vector<std::string> rescueNotices(const std::string& outputPath) {
  std::vector<std::string> notices;
  std::optional<struct timespec> output = modified(outputPath, false);
  for (const char* kind : kRescueKinds) {
    // A kind's files are looked at in the order of their names while they exist.
    for (int attempt = 0; attempt < kRescueNameTries; ++attempt) {
      std::string name = rescueFileName(outputPath, kind, attempt);
      std::optional<struct timespec> rescue = modified(name, true);
      if (!rescue) break;
      if (!output || later(*rescue, *output))
        notices.push_back(printableName(name) + " is newer: it holds the edits of an earlier run");
    }
  }
  return notices;
}

}  // namespace toxan
