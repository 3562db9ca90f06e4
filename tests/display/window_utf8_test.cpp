// The window on UTF-8 text: characters in the cells the terminal gives them,
// the position mark over the whole character, a wide character never split
// at the right edge, and partial redraws that start at a cell column.
#include <gtest/gtest.h>

#include <vector>

#include "display_rig.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

RigOptions utf8Options(int width = 20, int height = 6, std::int32_t kind = CONSOLETERM) {
  return {.width = width, .height = height, .kind = kind, .characters = CharacterSet::utf8()};
}

std::vector<bool> reverseCells(const MemoryScreen& screen, int row) {
  std::vector<bool> cells;
  for (int column = 0; column < screen.width(); ++column) cells.push_back(screen.cell(column, row).reverse);
  return cells;
}

TEST(WindowUtf8, TheMarkCoversEveryCellOfTheCharacterAndGoesWithoutATrace) {
  Utf8Locale locale;
  const std::string line = "a\u00e9\u65e5\U0001F600e\u0301\x80 z";
  struct Case {
    int bytes;  // the cursor's place in the line
    int cell, cells;
    std::string shown;
  };
  const Case cases[] = {
      {0, 0, 1, "a"},          {1, 1, 1, "\u00e9"},   {3, 2, 2, "\u65e5"},
      {6, 4, 2, "\U0001F600"}, {10, 6, 1, "e\u0301"}, {13, 7, 1, "?"},
      {14, 8, 1, "|"},         {15, 9, 1, "z"},       {16, 10, 1, "|"},
  };
  for (const Case& c : cases) {
    DisplayRig rig(line + "\n", utf8Options());
    rig.display();
    std::vector<bool> before = reverseCells(rig.screen, 0);
    for (int i = 0; i < c.bytes; ++i) rig.driver.right();
    rig.mark();
    std::vector<bool> marked = before;
    for (int i = c.cell; i < c.cell + c.cells; ++i) marked[i] = true;
    EXPECT_EQ(reverseCells(rig.screen, 0), marked) << "cursor at byte " << c.bytes;
    EXPECT_EQ(rig.screen.cell(c.cell, 0).glyph, c.shown) << "cursor at byte " << c.bytes;
    rig.window.UNMARKPOSITION(false);
    rig.flush();
    EXPECT_EQ(reverseCells(rig.screen, 0), before) << "cursor at byte " << c.bytes;
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << "cursor at byte " << c.bytes;
  }
}

TEST(WindowUtf8, AWideCharacterThatWouldCrossTheRightEdgeIsNotShown) {
  Utf8Locale locale;
  // 11 columns: the text may use 10 of them.
  for (int letters : {8, 9}) {
    std::string line = std::string(letters, 'a') + "\u65e5b";
    DisplayRig rig(line + "\n", utf8Options(11));
    rig.screen.receive("0123456789", 10);  // an old picture the window must not leave behind
    rig.display();
    std::string expected = letters == 8 ? "aaaaaaaa\u65e5 " : "aaaaaaaaa  ";
    EXPECT_EQ(rig.screen.row(0), expected) << letters;
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << letters;
  }
}

TEST(WindowUtf8, APartialRedrawStartsAtACellColumn) {
  Utf8Locale locale;
  DisplayRig rig("\u65e5\u672c\u8a9e text\n", utf8Options());
  rig.display();
  for (int i = 0; i < 10; ++i) rig.driver.right();  // onto the "t"
  rig.driver.deleteAt();
  rig.screen.clearLog();
  rig.window.UPDATE();
  rig.flush();
  // The change is in cell 7; the character before it is drawn again too.
  EXPECT_EQ(rig.screen.log().substr(0, 10), "<goto 6,0>");
  EXPECT_EQ(rig.screen.row(0).substr(0, 15), "\u65e5\u672c\u8a9e ext  ");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

// The mark of the last character that fits goes: the character it belonged
// to, at the edge, is drawn again without it.
TEST(WindowUtf8, ACombiningMarkDeletedAtTheEdgeLeavesNoTrace) {
  Utf8Locale locale;
  DisplayRig rig("abcde\u0301\n", utf8Options(6));
  rig.display();
  EXPECT_EQ(rig.screen.row(0), "abcde\u0301 ");
  for (int i = 0; i < 5; ++i) rig.driver.right();  // onto the mark
  rig.driver.deleteAt();
  rig.driver.deleteAt();
  rig.window.UPDATE();
  rig.flush();
  EXPECT_EQ(rig.screen.row(0), "abcde ");
  // The cursor at the line end now stands at the edge: the row shifts.
  rig.display();
  EXPECT_EQ(rig.screen.row(0), "<cde  ");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

// However long a run of zero-width characters, a cell shows 16 of them.
TEST(WindowUtf8, ACellShowsAtMostSixteenMarks) {
  Utf8Locale locale;
  std::string marks;
  for (int i = 0; i < 40; ++i) marks += "\u0301";
  DisplayRig rig("e" + marks + "x\n", utf8Options());
  rig.display();
  EXPECT_EQ(rig.screen.cell(0, 0).glyph, "e" + marks.substr(0, 32));
  EXPECT_EQ(rig.screen.cell(1, 0).glyph, "x");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

}  // namespace
}  // namespace toxan::test
