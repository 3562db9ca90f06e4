#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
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
