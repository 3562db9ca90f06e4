#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/journal.h"
#include "support/editor_fixture.h"

namespace toxan {
namespace {

// The journal's system calls, watched: what the text was at each sync, and
// a write that fails on demand.
struct WatchedCalls {
  static inline TextStore* store = nullptr;
  static inline std::vector<std::string> textAtSync;
  static inline bool diskFull = false;
  static int fdatasync(int fd) {
    if (store) textAtSync.push_back(store->visibleText());
    return ::fdatasync(fd);
  }
  static ssize_t write(int fd, const void* bytes, size_t count) {
    if (diskFull) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, bytes, count);
  }
  WatchedCalls() : saved(journalCalls()) {
    journalCalls() = {&WatchedCalls::write, &WatchedCalls::fdatasync};
    store = nullptr;
    textAtSync.clear();
    diskFull = false;
  }
  ~WatchedCalls() { journalCalls() = saved; }
  JournalCalls saved;
};

struct JournalRig {
  test::ScratchDirectory directory;
  WatchedCalls calls;
  JournalStart start;
  JournalRig() {
    JournalRun run;
    run.outputPath = directory / "out";
    run.stateDirectory = directory / "state";
    start = Journal::begin(run);
  }
};

// A run killed while it made its journal leaves the journal's temporary:
// the next journal made beside it removes it (unless its process still
// runs), and a journal made leaves none of its own.
TEST(JournalInEditor, ATemporaryOfAProcessThatIsGoneIsRemoved) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  test::ScratchDirectory directory;
  std::string stale = directory / (".toxan-" + std::to_string(gone) + "-journal.tmp");
  std::ofstream(stale) << "#";
  JournalRun run;
  run.outputPath = directory / "out";
  run.stateDirectory = directory / "state";
  JournalStart start = Journal::begin(run);
  ASSERT_TRUE(start.journal);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory / ".")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names.size(), 1u) << ::testing::PrintToString(names);
  EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST(JournalInEditor, ALineIsOnDiskBeforeItsFirstChange) {
  JournalRig rig;
  ASSERT_TRUE(rig.start.journal);
  test::EditorFixture editor("one\ntwo\n", {.journal = rig.start.journal.get()});
  WatchedCalls::store = &editor.store();
  editor.command("I/x/");
  editor.command("G\ntyped");
  editor.command("K");
  // One sync per line read (G's typed line too), each while the text is
  // still as the line found it.
  EXPECT_EQ(WatchedCalls::textAtSync,
            (std::vector<std::string>{"one\ntwo\n", "xone\ntwo\n", "xone\ntwo\n", "typed\nxone\ntwo\n"}));
  EXPECT_EQ(editor.text(), "typed\ntwo\n");
}

TEST(JournalInEditor, AFullDiskIsReportedOnceAndEditingGoesOn) {
  JournalRig rig;
  test::EditorFixture editor("one\ntwo\n", {.journal = rig.start.journal.get()});
  WatchedCalls::diskFull = true;
  editor.command("I/x/");
  editor.type("\n");
  editor.turn();
  EXPECT_EQ(editor.screen().row(24).rfind(
                " Journal stopped: No space left on device; editing goes on without it", 0),
            0u);
  editor.command("I/y/");
  editor.type("\n");
  editor.turn();
  EXPECT_EQ(editor.screen().row(24).find("Journal"), std::string::npos);
  EXPECT_EQ(editor.text(), "xone\nytwo\n");
}

}  // namespace
}  // namespace toxan
