// %R and %R+ as typed: what one unit of the history is, and that after
// taking back or putting back the editor stands exactly where a fresh run of
// the surviving command lines stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/editor_window_check.h"
#include "support/history_oracle.h"

namespace toxan::test {
namespace {

const std::string kLong(1200, 'w');
const std::string kLongLines = kLong + "\n" + kLong + "\n" + kLong + "\n" + kLong + "\n";

struct UnitCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;      // typed in turn (a G's lines follow it after LFs)
  std::vector<std::string> surviving;  // what a fresh run needs to stand where the editor stands
  const char* report = "";             // on the report row after the last line
  bool changed = true;                 // the text counts as changed at the end
  std::uint64_t historyBytes = 0;
};

// Names "@1" and "@2" in a line stand for two secondary files.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() / ("toxan_history_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / "one", std::ios::binary) << "sec one\nsec two\nsec three\n";
    std::ofstream(directory_ / "two", std::ios::binary) << "other a\nother b\n";
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::vector<std::string> named(std::vector<std::string> lines) const {
    for (std::string& line : lines) {
      for (auto [mark, file] : {std::pair{"@1", "one"}, std::pair{"@2", "two"}}) {
        std::size_t at = line.find(mark);
        if (at != std::string::npos) line.replace(at, 2, (directory_ / file).string());
      }
    }
    return lines;
  }

  // In line mode the whole state must agree; on a screen, what the window
  // showed decides when the end line's number became known, and the
  // report row and the window are checked too.
  void check(const UnitCase& c) {
    for (std::int32_t kind : {NOSCREEN, CONSOLETERM}) check(c, kind);
  }
  void check(const UnitCase& c, std::int32_t kind) {
    SCOPED_TRACE(std::string(c.name) + (kind == NOSCREEN ? " (line mode)" : " (screen)"));
    EditorFixtureOptions options;
    options.terminalKind = kind;
    options.limits.historyBytes = c.historyBytes;
    EditorState after;
    {
      EditorFixture editor(c.text, options);
      for (const std::string& line : named(c.lines)) editor.command(line);
      ASSERT_FALSE(editor.stopped()) << editor.errors();
      EXPECT_EQ(editor.store().checkInvariants(), "");
      EXPECT_EQ(editor.store().changed(), c.changed);
      after = stateOf(editor.store());
      if (kind != NOSCREEN) {
        std::string reportRow = editor.screen().rows().back();
        EXPECT_EQ(reportRow.find(c.report) != std::string::npos, true) << "|" << reportRow << "|";
        expectWindowAsFullRedraw(editor, c.name);
      }
    }
    EditorState fresh = freshRun(c.text, named(c.surviving), options);
    if (kind != NOSCREEN) {
      after = after.withoutLineNumbers();
      fresh = fresh.withoutLineNumbers();
    }
    EXPECT_EQ(after, fresh) << "after:\n" << after.describe() << "\na fresh run:\n" << fresh.describe();
  }

  std::filesystem::path directory_;
};

TEST_F(HistoryTest, WhatOneUnitIsAndWhatATakeBackRestores) {
  const std::string kText = "abc\nxyz\nlast line\n";
  const UnitCase cases[] = {
      {"a failed line is one unit with its changes so far", kText, {"I/1/", "E F/q/ I/2/", "%R"}, {"I/1/"}},
      {"a repeated line is one unit", kText, {"I/ab/", "3", "%R"}, {"I/ab/"}},
      {"G with its typed line", kText, {"M G\nnew line", "%R"}, {}, "", false},
      {"G* with its typed lines", kText, {"G*\none\ntwo\n:", "%R"}, {}, "", false},
      {"a macro runs inside its line", kText, {"%W=I/m/;M;I/n/", "W", "%R"}, {"%W=I/m/;M;I/n/"}, "", false},
      {"lines after ';' belong to the typed line", kText, {"I/a/;M;I/b/", "K;%R"}, {"I/a/;M;I/b/"}},
      {"%R=2 and %R+", kText, {"K", "M I/x/", "E", "%R=2", "%R+"}, {"K", "M I/x/"}},
      {"%R+=2 puts back two", kText, {"K", "K", "%R=*", "%R+=2"}, {"K", "K"}},
      {"moves and modes are not units", kText, {"K", "M", "%L=20", "%U-", "F/z/", "%R"}, {}, "", false},
      {"a line whose changes cancel out is no unit",
       kText,
       {"I/x/E-", "%R"},
       {"I/x/E-"},
       " Nothing to take back",
       false},
      {"nothing to take back", kText, {"M", "%R"}, {"M"}, " Nothing to take back", false},
      {"a new change drops the put-backs",
       kText,
       {"K", "%R", "I/n/", "%R+"},
       {"I/n/"},
       " Nothing to put back"},
      {"%R=3 with two to take back", kText, {"K", "K", "%R=3"}, {}, " Nothing to take back", false},
      {"everything taken back leaves the text unchanged", kText, {"K", "I/z/", "J", "%R=*"}, {}, "", false},
      {"the last match comes back with the text",
       kText,
       {"F/xyz/", "I/q/", "%R", "S/Z/"},
       {"F/xyz/", "S/Z/"}},
      {"a last line without a line end", "abc\nlast", {"M K", "%R", "M", "K"}, {"M", "K"}},
      {"a take-back of a line joined with the next", kText, {"J2", "M E", "%R=2"}, {}, "", false},
      // The secondary input: its text, its rest and the file it came from.
      {"taking up the secondary and switching back",
       kText,
       {"%S=@1", "M", "I/q/", "$", "%R"},
       {"%S=@1", "M", "I/q/"}},
      {"the secondary input taken back entirely", kText, {"%S=@1", "M", "I/q/", "$", "%R=3"}, {}, "", false},
      {"another file taken back: %S takes up the first again",
       kText,
       {"%S=@1", "$", "%S=@2", "M K", "%R=2", "%S"},
       {"%S=@1", "$", "%S"}},
      {"lines of the secondary read and deleted", kText, {"%S=@1", "M K $", "%R", "%R+"}, {"%S=@1", "M K $"}},
      // A take-back whose last edit lies before the read head of a
      // secondary line puts that head below the gap again, as the run that
      // typed it left it: the fill then reads the rest of the line, as it
      // does in a fresh run, and the text saved is the same.
      {"a break before a secondary line's typed head taken back",
       kText,
       {"%L=14", "%S=@1", "I/alphaalphatoalpha/", "A*B", "%R", "A"},
       {"%L=14", "%S=@1", "I/alphaalphatoalpha/", "A"}},
      // The cap: the oldest units go first, and a unit larger than the
      // whole cap is not kept at all.
      {"the cap drops the oldest",
       kLongLines,
       {"K", "K", "K", "%R=3"},
       {"K"},
       " Older changes are no longer kept",
       true,
       3600},
      {"a unit larger than the cap",
       kLongLines,
       {"K", "K2", "%R"},
       {"K", "K2"},
       " Older changes are no longer kept",
       true,
       2000},
  };
  for (const UnitCase& c : cases) check(c);
}

TEST_F(HistoryTest, EverythingTakenBackIsSavedAsUnchanged) {
  EditorFixture editor("abc\ndef\n");
  editor.command("K");
  editor.command("I/x/");
  editor.command("%R=2");
  editor.command("%C");
  ASSERT_TRUE(editor.closed());
  EXPECT_EQ(editor.outputFile.status, 0);
}

TEST_F(HistoryTest, RefusedWhenViewingAndReportedWhenMistyped) {
  struct Case {
    const char* line;
    const char* report;
    bool viewOnly;
  };
  for (const Case& c : {Case{"%R", " R when Showing?", true}, Case{"%R5", " R 5?", false},
                        Case{"%R+/", " R /?", false}, Case{"%R=", "?", false}}) {
    SCOPED_TRACE(c.line);
    EditorFixtureOptions options;
    options.viewOnly = c.viewOnly;
    EditorFixture editor("abc\n", options);
    editor.command(std::string(c.line) + ";K");  // the rest of the line goes
    EXPECT_EQ(editor.screen().rows().back().rfind(c.report, 0), 0u) << editor.screen().rows().back();
    EXPECT_EQ(editor.text(), "abc\n");
  }
}

}  // namespace
}  // namespace toxan::test
