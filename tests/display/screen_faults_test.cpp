// Whole-editor runs on the in-memory screen for what a real terminal does
// with the editor's output: after each case the window shows what a full
// redraw shows, nothing wrapped past the right edge, the screen never
// scrolled by itself and the bottom right cell was never written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "display/editor_window_check.h"
#include "support/editor_fixture.h"
#include "support/scratch_directory.h"

namespace toxan::test {
namespace {

struct ScreenCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // typed, each followed by a line end
  int width = 80, height = 25;
};

void expectTidyScreen(EditorFixture& editor, const std::string& name) {
  MemoryScreen& screen = editor.screen();
  EXPECT_EQ(screen.wraps(), 0) << name << "\n" << screen.picture();
  EXPECT_EQ(screen.scrolls(), 0) << name << "\n" << screen.picture();
  EXPECT_EQ(screen.bottomRightWrites(), 0) << name << "\n" << screen.picture();
  expectWindowAsFullRedraw(editor, name + "\n");
}

TEST(ScreenFaults, OutputNeverWrapsScrollsOrLeavesTheWindowOutOfStep) {
  const std::string abc = "alpha\nbeta\ngamma\n";
  const std::string longLine(150, 'x');
  const ScreenCase cases[] = {
      {"long failure report", abc, {"F/this text is certainly not anywhere in the file at all/"}},
      {"failure on a narrow screen", abc, {"F/zz/"}, 40, 10},
      {"report after a semicolon", abc, {"M;", "M;)", "M;Q"}},
      {"macro wider than the screen", abc, {"%W=" + std::string(200, 'k'), "%W"}},
      {"end marker up to the last column", std::string(72, 'e'), {"M-"}},
      {"join then get", abc, {"JG", "first"}},
      {"long line typed for get", abc, {"G", longLine}},
      {"20 x 5", abc, {"M", "F/zzzzzzzzzzzzzzzzzzzzzzzzz/", "%W=abcdefghijklmnopqrstuvwxyz", "%W"}, 20, 5},
      {"least screen", abc, {"M", "F/zz/", "M-"}, 2, 3},
      {"300 x 100", abc + longLine + longLine + longLine + "\n", {"M3", "F/zz/"}, 300, 100},
      {"change carried up by a split at the line start", "abc def\n", {"%L=5", "R3EL3@0"}},
  };
  for (const ScreenCase& c : cases) {
    EditorFixture editor(c.text, {.width = c.width, .height = c.height});
    for (const std::string& line : c.lines) editor.type(line + "\n");
    editor.runAll();
    ASSERT_FALSE(editor.stopped()) << c.name;
    expectTidyScreen(editor, c.name);
  }
}

// Taking up a secondary input leaves the end line's number unknown and can
// leave the text ending without a line end; the window must follow both.
// "%S=@" takes up the secondary text below.
// A byte-addressed terminal draws a line that scrolls in below the window
// and lets its own scroll bring it up: the end-of-text line drawn so is
// numbered by the row it ends in, which the next jump to the end takes.
TEST(ScreenFaults, AnEndLineScrolledInIsNumberedByItsRow) {
  std::string text;
  for (int n = 1; n <= 23; ++n) text += "line " + std::to_string(n) + "\n";
  for (const char* size : {"", "%D=15"}) {
    SCOPED_TRACE(size);
    EditorFixture editor(text, {.terminalKind = XYTERM});
    if (*size) editor.command(size);
    editor.command("M22");
    editor.command("M");
    editor.command("M-*");
    editor.command("M*");
    EXPECT_EQ(editor.store().lineNumber(), 24);
    EXPECT_EQ(editor.store().checkInvariants(), "");
  }
}

TEST(ScreenFaults, TheWindowStaysInStepAcrossSwitchesOfInput) {
  const std::string text = "abc def\nxyz\n\n  indented line\nlast\n";
  const ScreenCase cases[] = {
      {"end line reached again after a second switch", text, {"M*", "%S=@", "M*M*", "%S", "M*M*"}, 80, 8},
      {"last line without a line end deleted", text, {"R$F-/%/", "K"}},
      {"last line without a line end filled after a change at its start",
       "",
       {"%S=@", "M2I/ab c/$", "G?C1A", ":"}},
      {"mark in the last column left by taking up a secondary input",
       std::string(90, 'a') + " c\ndef\n",
       {"M$", "F-/ /", "%S=@"}},
  };
  for (const ScreenCase& c : cases) {
    ScratchDirectory scratch;
    std::string secondary = scratch / "secondary.txt";
    std::ofstream(secondary, std::ios::binary) << "xy\nzw q\nsecond x\n";
    EditorFixture editor(c.text, {.width = c.width, .height = c.height});
    for (std::string line : c.lines) {
      if (line.starts_with("%S=@")) line = "%S=" + secondary;
      editor.type(line + "\n");
    }
    editor.runAll();
    ASSERT_FALSE(editor.stopped()) << c.name;
    expectTidyScreen(editor, c.name);
  }
}

}  // namespace
}  // namespace toxan::test
