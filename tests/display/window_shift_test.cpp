// The current line's row shifted sideways on a long line, and TABs drawn as
// blanks to the next tab stop with UTF-8 text.
#include <gtest/gtest.h>

#include "display_rig.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

// "0123456789" ten times: each cell shows the last digit of its column.
const std::string kDigits = [] {
  std::string line;
  for (int i = 0; i < 10; ++i) line += "0123456789";
  return line;
}();

RigOptions narrow(std::int32_t kind = CONSOLETERM, CharacterSet characters = CharacterSet::bytes()) {
  // 21 columns: the text may use 20 of them; the shift goes in steps of 10.
  return {.width = 21, .height = 6, .kind = kind, .characters = characters};
}

int reverseColumn(const MemoryScreen& screen, int row) {
  for (int column = 0; column < screen.width(); ++column) {
    if (screen.cell(column, row).reverse) return column;
  }
  return -1;
}

TEST(WindowShift, TheRowShiftsInHalfWidthStepsOnlyWhenTheMarkWouldReachTheEdge) {
  struct Case {
    int cursor;
    std::int64_t shift;
    const char* row;  // the row while the mark is drawn (its cell as "#")
  };
  const Case cases[] = {
      {0, 0, "#1234567890123456789 "},   {19, 0, "0123456789012345678# "},
      {20, 10, "<0123456789#12345678 "}, {28, 10, "<012345678901234567# "},
      {29, 20, "<012345678#012345678 "}, {100, 90, "<0123456789#         "},
  };
  for (const Case& c : cases) {
    DisplayRig rig(kDigits + "\nnext\n", narrow());
    for (int i = 0; i < c.cursor; ++i) rig.driver.right();
    rig.mark();
    EXPECT_EQ(rig.window.shift(), c.shift) << "cursor " << c.cursor;
    std::string row = rig.screen.row(0);
    int mark = reverseColumn(rig.screen, 0);
    ASSERT_GE(mark, 0) << "cursor " << c.cursor;
    // The mark shows the character at the cursor (a bar at the line end).
    EXPECT_EQ(row[mark], c.cursor < 100 ? kDigits[c.cursor] : '|') << "cursor " << c.cursor;
    row[mark] = '#';
    EXPECT_EQ(row, c.row) << "cursor " << c.cursor;
    rig.window.UNMARKPOSITION(false);
    rig.flush();
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << "cursor " << c.cursor;
  }
}

TEST(WindowShift, LeavingTheLineDrawsItFromItsFirstCellAgain) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM, static_cast<std::int32_t>(0x80000001u)}) {
    DisplayRig rig(kDigits + "\n" + kDigits + "\n", narrow(kind));
    for (int i = 0; i < 55; ++i) rig.driver.right();
    rig.markAndUnmark();
    ASSERT_EQ(rig.window.shift(), 40) << std::hex << kind;
    rig.down();
    rig.markAndUnmark();
    EXPECT_EQ(rig.window.shift(), 0) << std::hex << kind;
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << std::hex << kind;
    rig.up();
    rig.markAndUnmark();
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << std::hex << kind;
  }
}

// Typing along a shifted line redraws it whole only when the shift steps.
TEST(WindowShift, TypingAlongRedrawsTheRowOnlyAtEachStep) {
  DisplayRig rig(kDigits + "\n", narrow());
  for (int i = 0; i < 30; ++i) rig.driver.right();
  rig.markAndUnmark();
  int redraws = 0;
  for (int typed = 0; typed < 20; ++typed) {
    std::int64_t before = rig.window.shift();
    rig.insertText("x");
    rig.markAndUnmark();
    redraws += rig.window.shift() != before;
    ASSERT_EQ(rig.shownWindow(), rig.expectedWindow()) << "after " << typed + 1;
  }
  EXPECT_EQ(redraws, 2);
}

TEST(WindowShift, AWideCharacterCutByTheLeftEdgeIsBlanked) {
  Utf8Locale locale;
  std::string line = "a";
  for (int i = 0; i < 30; ++i) line += "\u65e5";  // wide characters from cell 1 on
  DisplayRig rig(line + "\n", narrow(CONSOLETERM, CharacterSet::utf8()));
  for (int i = 0; i < 1 + 9 * 3; ++i) rig.driver.right();  // to cell 19
  rig.markAndUnmark();
  ASSERT_EQ(rig.window.shift(), 10);
  // Cell 10 is the right half of the character in cells 9 and 10.
  EXPECT_EQ(rig.screen.row(0), "< \u65e5\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5 ");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowTabs, UTF8TabsAreBlanksToTheNextStopAndTheMarkTakesTheFirstCell) {
  Utf8Locale locale;
  DisplayRig rig("a\tb\u65e5\tc\t\n", narrow(CONSOLETERM, CharacterSet::utf8()));
  rig.display();
  EXPECT_EQ(rig.screen.row(0), "a       b\u65e5     c    ");
  struct Case {
    int bytes;
    int column;
  };
  // On a TAB the mark is a bar in its first cell; the TAB's other cells stay blank.
  for (Case c : {Case{1, 1}, Case{6, 11}, Case{8, 17}, Case{9, 24}}) {
    DisplayRig marked("a\tb\u65e5\tc\t\n", narrow(CONSOLETERM, CharacterSet::utf8()));
    for (int i = 0; i < c.bytes; ++i) marked.driver.right();
    marked.mark();
    int column = reverseColumn(marked.screen, 0);
    EXPECT_EQ(column, c.column - static_cast<int>(marked.window.shift() == 0 ? 0 : marked.window.shift() - 1))
        << "byte " << c.bytes;
    marked.window.UNMARKPOSITION(false);
    marked.flush();
    EXPECT_EQ(reverseColumn(marked.screen, 0), -1) << "byte " << c.bytes;
    EXPECT_EQ(marked.shownWindow(), marked.expectedWindow()) << "byte " << c.bytes;
  }
}

TEST(WindowTabs, InTheCLocaleATabIsOnePlaceholderCell) {
  DisplayRig rig("a\tb\n", narrow());
  rig.display();
  EXPECT_EQ(rig.screen.row(0).substr(0, 4), "a?b ");
  EXPECT_TRUE(rig.screen.cell(1, 0).underline);
}

}  // namespace
}  // namespace toxan::test
