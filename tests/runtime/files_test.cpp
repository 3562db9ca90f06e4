/*
 * Checks how a path is split into directory and base name, and how writing a whole buffer copes
 * with a write function that is interrupted, takes too little or stalls. That function keeps its
 * state in two globals, which the test must reset before its first call.
 */
#include "runtime/files.h"

#include <gtest/gtest.h>

#include <string>

namespace toxan {
namespace {

TEST(Files, PathParts) {
  struct Case {
    const char* path;
    const char* directory;
    const char* base;
  };
  const Case cases[] = {
      {"notes.txt", ".", "notes.txt"},
      {"/notes.txt", "/", "notes.txt"},
      {"a/b/notes.txt", "a/b", "notes.txt"},
      {"/home/me/.local/state/toxan/history", "/home/me/.local/state/toxan", "history"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(baseNameOf(c.path), c.base) << c.path;
  }
}

// A write that takes two bytes a call, once fails with EINTR, and makes no
// progress once the file holds six bytes or more.
std::string written;
bool interrupted = false;
ssize_t twoAtATime(int, const void* bytes, std::size_t count) {
  if (!interrupted) {
    interrupted = true;
    errno = EINTR;
    return -1;
  }
  if (written.size() >= 6) return 0;
  std::size_t n = std::min<std::size_t>(count, 2);
  written.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

TEST(Files, WriteAllGoesOnAfterSignalsAndShortWritesAndNamesAStall) {
  written.clear();
  interrupted = false;
  // The descriptor can be -1 because the replacement never uses it. The calls give EINTR, then 2,
  // 2 and 1 bytes.
  EXPECT_EQ(writeAll(-1, "abcde", 5, twoAtATime, 64), 0);
  EXPECT_EQ(written, "abcde");
  // Five bytes are there already; "xy" makes seven, and the next call returns 0.
  EXPECT_EQ(writeAll(-1, "xyz", 3, twoAtATime, 64), EIO) << "two more went, then no progress";
  // The last argument replaces EIO as the error for a stall.
  EXPECT_EQ(writeAll(-1, "xyz", 3, twoAtATime, 64, ENOSPC), ENOSPC);
  EXPECT_EQ(written, "abcdexy");
}

}  // namespace
}  // namespace toxan
