// A paste at the command prompt through the whole editor: the lines go in
// before the current line as they are, the window then shows what a full
// redraw would, and the report row says how many came.
#include <gtest/gtest.h>

#include <string>

#include "display/editor_window_check.h"
#include "support/editor_fixture.h"

namespace toxan::test {
namespace {

std::string numbered(int count) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += "line " + std::to_string(i) + "\n";
  return lines;
}

std::string reportRow(EditorFixture& editor) {
  std::string row = editor.screen().row(24);
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

TEST(Paste, LinesGoInBeforeTheCurrentLineAndTheWindowFollows) {
  struct Case {
    const char* name;
    std::string move;  // the command line run first
    std::string pasted;
    std::size_t lines;
    std::string textAfter;
  };
  const std::string text = numbered(30);
  const Case cases[] = {
      {"one line at the top", "", "new\n", 1, "new\n" + text},
      {"in the middle of a line, before it", "M4R3", "a\tb\x1b[2J\nc\n", 2,
       numbered(4) + "a\tb\x1b[2J\nc\n" + numbered(30).substr(numbered(4).size())},
      {"at the end of the text", "M*", "p\nq\n", 2, text + "p\nq\n"},
      {"more lines than the screen has rows", "M10", numbered(100), 100,
       numbered(10) + numbered(100) + text.substr(numbered(10).size())},
      {"ten thousand", "M29", numbered(10000), 10000,
       numbered(29) + numbered(10000) + text.substr(numbered(29).size())},
  };
  for (const Case& c : cases) {
    EditorFixture editor(text);
    if (!c.move.empty()) editor.command(c.move);
    editor.editor().loop.pasteLines(c.pasted, c.lines);
    EXPECT_EQ(editor.text(), c.textAfter) << c.name;
    std::string report = " Pasted " + std::to_string(c.lines) + (c.lines == 1 ? " line" : " lines");
    EXPECT_EQ(reportRow(editor), report) << c.name;
    expectWindowAsFullRedraw(editor, c.name);
    EXPECT_EQ(reportRow(editor), report) << c.name << " after the next update";
  }
}

TEST(Paste, IsRefusedWhereGWouldBe) {
  EditorFixture viewing("a\nb\n", {.viewOnly = true});
  viewing.editor().loop.pasteLines("x\n", 1);
  EXPECT_EQ(viewing.text(), "a\nb\n");
  EXPECT_EQ(reportRow(viewing), " Nothing pasted when Showing");
}

}  // namespace
}  // namespace toxan::test
