// The history file: where it is, that it stays private and bounded, and
// that a later run reads what an earlier one added.
#include "runtime/line_history.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_directory.h"

namespace toxan {
namespace {

// The whole file byte for byte; a file that can't be opened gives an empty string.
std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

mode_t modeOf(const std::string& path) {
  // Zeroed first, so that a failed stat gives mode 0, which no expectation here accepts.
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 07777;
}

TEST(LineHistory, LinesOfAnEarlierRunComeBackAndTheFileStaysPrivate) {
  test::ScratchDirectory scratch;
  // Neither directory exists yet in the fresh scratch directory, so the history has to create
  // them, the inner one open to its owner alone.
  std::string path = scratch / "state/toxan/history";
  {
    // The first history is gone before the second reads, so what the second knows can only come
    // from the file.
    LineHistory first;
    first.useFile(path);
    // Five lines are added and three kept: the empty one and the repeated "F/x/" are left out.
    for (const char* line : {"M", "", "F/x/", "F/x/", "I/a\tb/"}) first.add(line);
  }
  EXPECT_EQ(contents(path), "M\nF/x/\nI/a\tb/\n");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(scratch / "state/toxan"), 0700u);
  LineHistory second;
  second.useFile(path);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second.line(0), "M");
  EXPECT_EQ(second.line(2), "I/a\tb/");
}

TEST(LineHistory, IsBoundedAndAnOvergrownFileIsWrittenAfresh) {
  test::ScratchDirectory scratch;
  std::string path = scratch / "history";
  {
    std::ofstream grown(path);
    for (int i = 1; i <= 8; ++i) grown << "line " << i << "\n";
  }
  ::chmod(path.c_str(), 0644);
  // With a bound of three, loading eight lines keeps 6 to 8 and cuts the file down to them.
  LineHistory history(3);
  history.useFile(path);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history.line(0), "line 6");
  EXPECT_EQ(contents(path), "line 6\nline 7\nline 8\n");
  history.add("new");
  EXPECT_EQ(history.size(), 3u);
  EXPECT_EQ(history.line(2), "new");
  EXPECT_EQ(contents(path), "line 6\nline 7\nline 8\nnew\n");
  // The file was made with 0644, so using it also has to tighten its mode.
  EXPECT_EQ(modeOf(path), 0600u);
}

TEST(LineHistory, ALinkInThePlaceOfTheFileIsNotFollowed) {
  test::ScratchDirectory scratch;
  std::string target = scratch / "elsewhere";
  { std::ofstream(target) << "secret\n"; }
  ::symlink(target.c_str(), (scratch / "history").c_str());
  LineHistory history;
  history.useFile(scratch / "history");
  history.add("typed");
  // Just the typed line: nothing was read through the link, and the history still works in memory
  // without its file.
  EXPECT_EQ(history.size(), 1u);
  EXPECT_EQ(contents(target), "secret\n");
}

TEST(LineHistory, LivesInTheStateDirectory) {
  struct Case {
    const char* state;
    const char* home;
    std::string path;
  };
  // The state directory comes first, but only as an absolute path; otherwise the place under the
  // home directory is used, and with neither variable the path is empty.
  const Case cases[] = {
      {"/s", "/h", "/s/toxan/history"},
      {nullptr, "/h", "/h/.local/state/toxan/history"},
      {"relative", "/h", "/h/.local/state/toxan/history"},
      {nullptr, nullptr, ""},
  };
  // Copied into strings, since the pointer from getenv may not outlast the setenv calls below.
  std::string savedState = getenv("XDG_STATE_HOME") ? getenv("XDG_STATE_HOME") : "";
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  for (const Case& c : cases) {
    c.state ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(LineHistory::defaultPath(), c.path)
        << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
  }
  // Later tests in the same process see the environment too, so it is put back; an empty saved
  // value stands for a variable that was not set.
  savedState.empty() ? unsetenv("XDG_STATE_HOME") : setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace toxan
