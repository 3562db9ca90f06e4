/*
 * Checks how the window draws the store's text, follows scrolling and changes, and shows the
 * cursor mark. Most tests display once, clear the screen's log, move or edit through the rig, draw
 * again, and compare shownWindow() with expectedWindow(), the result of a full redraw. Counts of
 * <insert>, <delete> and line texts in the log then show whether rows were moved or drawn again.
 * Edits are recorded in the store and stay pending until DISPLAY or UPDATE reads them. Tests that
 * call rig.window directly must flush before they look at the screen.
 */
#include <gtest/gtest.h>

#include "display_rig.h"

namespace toxan::test {
namespace {

// Counts matches that do not overlap, as the search goes on behind each one. The part must not be
// empty, or the search would stay in one place for ever.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string blankRow(int width = 80) { return std::string(width, ' '); }

TEST(WindowFirstDisplay, ThreeLinesFillTheTopRowsAndEndWithTheMarker) {
  DisplayRig rig("one\ntwo\nthree\n");
  // Written straight to the screen, so neither the window nor the terminal knows of this text and
  // only a real clear removes it.
  rig.screen.receive("old", 3);  // rows below the end marker are cleared
  rig.screen.console_goto(0, 10);
  rig.screen.receive("old", 3);
  rig.display();
  EXPECT_EQ(rig.screen.row(0).substr(0, 4), "one ");
  EXPECT_EQ(rig.screen.row(1).substr(0, 4), "two ");
  EXPECT_EQ(rig.screen.row(2).substr(0, 6), "three ");
  EXPECT_EQ(rig.screen.row(3), (" **END**" + blankRow()).substr(0, 80));
  for (int row = 4; row <= 22; ++row) EXPECT_EQ(rig.screen.row(row), blankRow()) << row;
  // Three lines and the end line after them. Drawing the marker is what tells the store this
  // number.
  EXPECT_EQ(rig.store().endLineNumber(), 4);
  EXPECT_EQ(rig.window.topLine(), 1);
  EXPECT_EQ(rig.window.firstTextRow(), 0);
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowFirstDisplay, WindowSizeTenDrawsTheSeparatorAndLeavesTheRowsAbove) {
  DisplayRig rig(numberedLines(30));
  for (int row = 0; row < 12; ++row) {
    rig.screen.console_goto(0, row);
    rig.screen.receive("keep", 4);
  }
  rig.setWindowSize(10);
  rig.down(15);
  rig.display();
  for (int row = 0; row < 12; ++row) EXPECT_EQ(rig.screen.row(row).substr(0, 5), "keep ") << row;
  EXPECT_EQ(rig.screen.row(12), "=" + blankRow(79));
  EXPECT_EQ(rig.window.firstTextRow(), 13);
  // The current line stands (10 - 1) / 2 rows below the first text row.
  EXPECT_EQ(rig.window.topLine(), 12);
  EXPECT_EQ(rig.screen.row(17).substr(0, 8), "line 16 ");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowFirstDisplay, AtTheEndOfTheTextTheEndMarkerTakesTheLastTextRow) {
  DisplayRig rig(numberedLines(40));
  rig.down(40);
  rig.display();
  EXPECT_EQ(rig.screen.row(22).substr(0, 9), " **END** ");
  EXPECT_EQ(rig.store().endLineNumber(), 41);
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

// Moves from the first display (lines 1..23 in rows 0..22) to `line`.
struct ScrollCase {
  int line;
  int deletes;  // rows closed at the top (0: a full redraw)
};

TEST(WindowScrolling, BelowTheWindowScrollsByTheDistanceOrRedraws) {
  for (ScrollCase c : {ScrollCase{24, 1}, ScrollCase{26, 3}, ScrollCase{46, 23}, ScrollCase{47, 0}}) {
    DisplayRig rig(numberedLines(80));
    rig.display();
    rig.screen.clearLog();
    rig.down(c.line - 1);
    rig.display();
    std::string log = rig.screen.log();
    EXPECT_EQ(count(log, "<delete>"), c.deletes) << c.line;
    // Each row closed at the top is matched by one opened below the text, which keeps the command
    // row in its place.
    EXPECT_EQ(count(log, "<insert>"), c.deletes) << c.line;
    if (c.deletes > 0) {
      EXPECT_EQ(rig.window.topLine(), 1 + c.deletes) << c.line;
    }
    if (c.deletes == 0) {
      EXPECT_EQ(rig.window.topLine(), c.line - 11) << c.line;
    }
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << c.line;
  }
}

TEST(WindowScrolling, AboveTheWindowScrollsDownOnANegativeKindAndRedrawsOnAPositiveOne) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM}) {
    DisplayRig rig(numberedLines(80), {.kind = kind});
    rig.down(39);
    rig.display();  // lines 29..51 around line 40
    ASSERT_EQ(rig.window.topLine(), 29);
    rig.screen.clearLog();
    rig.up(12);
    rig.display();
    EXPECT_EQ(rig.window.topLine(), kind == CONSOLETERM ? 28 : 17);
    EXPECT_EQ(count(rig.screen.log(), "\x1b[7m"), 0);
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << kind;
    if (kind == CONSOLETERM) {
      EXPECT_EQ(count(rig.screen.log(), "<delete>"), 1);
    }
    // A redraw puts the current line in the middle: line 28 in row 11.
    if (kind == XYTERM) {
      EXPECT_EQ(rig.window.firstTextRow(), 0);
    }
  }
}

TEST(WindowScrolling, APositiveKindScrollsThroughTheTerminalsOwnNewlines) {
  DisplayRig rig(numberedLines(80), {.kind = XYTERM});
  rig.display();
  rig.down(24);  // line 25: two rows below the last text row
  rig.display();
  EXPECT_EQ(rig.window.topLine(), 3);
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowScrolling, TheWindowGrowsIntoFreeRowsAbove) {
  DisplayRig rig(numberedLines(80));
  rig.setWindowSize(10);
  rig.down(39);
  rig.display();  // lines 36..45 in rows 13..22
  ASSERT_EQ(rig.window.topLine(), 36);
  rig.up(6);
  rig.display();
  EXPECT_EQ(rig.window.topLine(), 34);
  EXPECT_EQ(rig.window.firstTextRow(), 11);
  EXPECT_EQ(rig.screen.row(10), "=" + blankRow(79));
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowLines, ALongLineShowsTheScreenWidthAndClearsNothing) {
  std::string longLine(100, 'a');
  for (std::int32_t kind : {CONSOLETERM, XYTERM}) {
    DisplayRig rig(longLine + "\nshort\n", {.kind = kind});
    rig.display();
    // The leading blank takes one of the 79 usable columns, which leaves 78 for the text. The 80th
    // column stays blank on both kinds.
    std::string shown = kind == XYTERM ? " " + std::string(78, 'a') : std::string(79, 'a');
    EXPECT_EQ(rig.screen.row(0), shown + " ") << kind;
    std::string log = rig.screen.log();
    // The first row's CLEARLINE found the row full and wrote nothing.
    std::size_t firstClear = kind == XYTERM ? log.find(std::string("\x1bI\0", 3)) : log.find("<clear>");
    EXPECT_GT(firstClear, log.find("short")) << kind;
  }
}

TEST(WindowLines, ControlBytesShowAsOneUnderlinedPlaceholderEach) {
  std::string text = "a\tb\x1b[2Jc\x7f\xe9\x01z\x9b\n";
  DisplayRig rig(text);
  rig.display();
  // With its ESC replaced, "[2J" is plain text and cannot clear the screen. Each control byte
  // takes exactly one cell, so the columns still match the bytes: the placeholders stand at 1, 3,
  // 8, 10 and 12.
  EXPECT_EQ(rig.screen.row(0).substr(0, 13), "a?b?[2Jc?\xe9?z?");
  for (int column : {1, 3, 8, 10, 12}) EXPECT_TRUE(rig.screen.cell(column, 0).underline) << column;
  for (int column : {0, 2, 4, 9, 11}) EXPECT_FALSE(rig.screen.cell(column, 0).underline) << column;
  // Reverse video is kept for the mark, so placeholders are told apart by the underline alone.
  for (int column = 0; column < 13; ++column) EXPECT_FALSE(rig.screen.cell(column, 0).reverse) << column;
  EXPECT_EQ(rig.screen.log().find('\t'), std::string::npos);
  EXPECT_EQ(rig.screen.log().find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(rig.screen.log().find('\x9b'), std::string::npos);
  // The replacement happens only in drawing; the stored bytes are unchanged.
  EXPECT_EQ(rig.store().visibleText(), text);
}

// The mark on a TAB is the placeholder in reverse video: it still shows.
TEST(WindowMark, TheMarkOnAControlByteShowsBothLooks) {
  DisplayRig rig("a\tb\n");
  rig.driver.right();
  rig.mark();
  const MemoryScreen::Cell& marked = rig.screen.cell(1, 0);
  EXPECT_EQ(marked.glyph, "?");
  EXPECT_TRUE(marked.reverse);
  EXPECT_TRUE(marked.underline);
  rig.window.UNMARKPOSITION(false);
  rig.flush();
  EXPECT_FALSE(rig.screen.cell(1, 0).reverse);
  EXPECT_TRUE(rig.screen.cell(1, 0).underline);
}

TEST(WindowMark, NegativeKindsHighlightTheCharacterAtTheCursor) {
  struct Case {
    int column;
    char shown;
    char covered;
  };
  // Over a letter the mark is that letter in reverse. Column 5 is the blank between the words and
  // column 11 the cell after the text, and both show a bar.
  for (Case c :
       {Case{2, 'l', 'l'}, Case{5, '|', ' '}, Case{6, 'w', 'w'}, Case{11, '|', ' '}, Case{0, 'h', 'h'}}) {
    DisplayRig rig("top\nhello world\n");
    rig.down();
    for (int i = 0; i < c.column; ++i) rig.driver.right();
    rig.mark();
    EXPECT_EQ(rig.window.currentLineRow(), 1);
    EXPECT_EQ(rig.screen.cell(c.column, 1).glyph, std::string(1, c.shown)) << c.column;
    EXPECT_TRUE(rig.screen.cell(c.column, 1).reverse) << c.column;
    // The character under the mark is kept, because UNMARKPOSITION writes it back: a blank for the
    // bar, the letter otherwise.
    EXPECT_EQ(rig.window.markedChar(), c.covered) << c.column;
    rig.window.UNMARKPOSITION(false);
    rig.flush();
    EXPECT_EQ(rig.screen.row(1).substr(0, 12), "hello world ");
    EXPECT_FALSE(rig.screen.cell(c.column, 1).reverse) << c.column;
  }
}

TEST(WindowMark, AtTheLineEndTheBarMarksTheEmptyCell) {
  DisplayRig rig("abc\n");
  for (int i = 0; i < 3; ++i) rig.driver.right();
  rig.mark();
  EXPECT_EQ(rig.screen.cell(3, 0).glyph, "|");
  // The cell after the text has no byte behind it, so a blank has to be written over the bar.
  rig.window.UNMARKPOSITION(false);
  rig.flush();
  EXPECT_EQ(rig.screen.row(0).substr(0, 5), "abc  ");
}

TEST(WindowMark, XytermPutsEscDelBeforeTheCurrentCharacterByteForByte) {
  DisplayRig rig("hello\n", {.kind = XYTERM});
  rig.driver.right();
  rig.driver.right();
  rig.window.MARKPOSITION();
  rig.flush();
  std::string log = rig.screen.log();
  // AT(2, 0): ESC X (0 + 32) ESC Y (2 + 32), then the mark ESC DEL and a newline.
  EXPECT_EQ(log.substr(log.size() - 9), std::string("\x1bX\x20\x1bY\x22\x1b\x7f\n", 9));
  // The leading blank shifts the text by one cell, so byte 2 stands in cell 3. The mark goes into
  // cell 2 before it and covers the 'e' there, which is why 'e' is the character to give back.
  EXPECT_EQ(rig.screen.row(0).substr(0, 7), " h\x7fllo ");
  EXPECT_EQ(rig.window.markedChar(), 'e');
  rig.window.UNMARKPOSITION(false);
  rig.flush();
  EXPECT_EQ(rig.screen.row(0).substr(0, 7), " hello ");
}

TEST(WindowMark, OtherPositiveKindsUseACaret) {
  DisplayRig rig("hello\n", {.kind = 3});
  rig.mark();
  EXPECT_EQ(rig.screen.row(0).substr(0, 7), "^hello ");
  // At byte 0 the caret falls on the leading blank, so a blank is what gets restored.
  EXPECT_EQ(rig.window.markedChar(), ' ');
  rig.window.UNMARKPOSITION(false);
  rig.flush();
  EXPECT_EQ(rig.screen.row(0).substr(0, 7), " hello ");
}

TEST(WindowMark, AMarkPastTheScreenEdgeGivesBackTheCellItCovered) {
  std::string line;
  // Neighbouring letters differ, so a character given back to the wrong cell would show.
  for (int i = 0; i < 120; ++i) line += static_cast<char>('a' + i % 26);
  for (std::int32_t kind : {CONSOLETERM, XYTERM}) {
    DisplayRig rig(line + "\n", {.kind = kind});
    for (int i = 0; i < 100; ++i) rig.driver.right();
    // The comma makes the display run before the row is read. The cursor is already at byte 100,
    // so the comparison covers the mark and unmark alone.
    std::string before = (rig.display(), rig.screen.row(0));
    rig.markAndUnmark();
    EXPECT_EQ(rig.screen.row(0), before) << kind;
  }
}

TEST(WindowMark, ANewListPushesTheCommandRowDown) {
  DisplayRig rig("one\n");
  rig.mark();
  rig.screen.console_goto(0, 23);
  // Stands in for a typed command in the command row, 23, so that its move can be followed.
  rig.screen.receive(">cmd", 4);
  // With true a row is opened at the command row: the command moves to row 24 and leaves row 23
  // blank.
  rig.window.UNMARKPOSITION(true);
  rig.flush();
  EXPECT_EQ(rig.screen.row(24).substr(0, 5), ">cmd ");
  EXPECT_EQ(rig.screen.row(23), blankRow());
}

TEST(WindowMark, NoMarkDrawnMeansNothingWrittenBack) {
  DisplayRig rig("one\n");
  rig.display();
  rig.screen.clearLog();
  // With no mark on record there is no cell to restore, so not even a cursor move may appear in
  // the log.
  rig.window.forgetMark();
  rig.window.UNMARKPOSITION(false);
  rig.flush();
  EXPECT_EQ(rig.screen.log(), "");
}

// ---- UPDATE ----

TEST(WindowUpdate, NothingRecordedWritesNothing) {
  DisplayRig rig(numberedLines(5));
  rig.display();
  // Moving the cursor records no change in the store, so UPDATE has nothing to draw.
  rig.down(2);
  rig.driver.right();
  rig.screen.clearLog();
  rig.window.UPDATE();
  rig.flush();
  EXPECT_EQ(rig.screen.log(), "");
}

TEST(WindowUpdate, AChangeInALineRedrawsFromTheFirstChangedByte) {
  DisplayRig rig(numberedLines(5));
  rig.display();
  rig.down(2);
  rig.driver.right();
  rig.driver.right();
  rig.insertText("XY");
  rig.screen.clearLog();
  rig.window.UPDATE();
  rig.flush();
  EXPECT_EQ(rig.screen.log(), "<goto 2,2>XYne 3<clear>\n");
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
  // UPDATE has taken up the changes for the window's reader, so a second call would not draw them
  // again.
  EXPECT_FALSE(rig.store().changes(rig.window.changeReader()).any());
}

TEST(WindowUpdate, LineBreaksOpenRowsOnANegativeKindAndRedrawBelowOnAPositiveOne) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM, static_cast<std::int32_t>(0x80000000u)}) {
    DisplayRig rig(numberedLines(30), {.kind = kind});
    rig.display();
    rig.down(3);
    rig.driver.right();
    rig.insertText("A\nB\nC");
    rig.screen.clearLog();
    rig.display();
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << kind;
    std::string log = rig.screen.log();
    if (kind == CONSOLETERM) {
      EXPECT_EQ(count(log, "<insert>"), 2);
    }
    if (kind == CONSOLETERM) {  // rows below moved, not redrawn
      EXPECT_EQ(count(log, "line 20"), 0);
    }
    if (kind == XYTERM) {
      // This kind cannot open rows, so the lines below the change are written again, each in its
      // new row.
      EXPECT_EQ(count(log, "line 20"), 1);
    }
  }
}

TEST(WindowUpdate, RemovedLinesCloseRowsAndDrawTheLinesThatMoveIn) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM}) {
    DisplayRig rig(numberedLines(40), {.kind = kind});
    rig.display();
    rig.down(5);
    rig.driver.join();
    rig.driver.join();
    rig.screen.clearLog();
    rig.display();
    EXPECT_EQ(rig.shownWindow(), rig.expectedWindow()) << kind;
    std::string log = rig.screen.log();
    if (kind == CONSOLETERM) {
      EXPECT_EQ(count(log, "<delete>"), 2);
    }
    if (kind == CONSOLETERM) {
      EXPECT_EQ(count(log, "line 15"), 0);
    }
    EXPECT_EQ(count(log, "line 25"), 1);
  }
}

TEST(WindowUpdate, RemovingLinesNearTheBottomRedrawsToTheCommandRow) {
  DisplayRig rig(numberedLines(40));
  rig.display();
  rig.down(20);
  // The cursor is in row 20, with only rows 21 and 22 below it in the window. Four lines go, more
  // than those rows hold, so they are redrawn and none is closed.
  for (int i = 0; i < 4; ++i) rig.driver.join();
  rig.screen.clearLog();
  rig.display();
  EXPECT_EQ(count(rig.screen.log(), "<delete>"), 0);
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

TEST(WindowUpdate, AChangeOutsideTheWindowDrawsNothing) {
  DisplayRig rig(numberedLines(80));
  rig.display();
  rig.down(40);
  rig.insertText("Z");
  rig.screen.clearLog();
  rig.window.UPDATE();
  rig.flush();
  EXPECT_EQ(rig.screen.log(), "");
  rig.display();
  EXPECT_EQ(rig.shownWindow(), rig.expectedWindow());
}

// ---- line mode ----

TEST(WindowLineMode, ASingleCountMarksThePositionInsideTheLine) {
  struct Case {
    int workCount;
    const char* printed;
  };
  // With a count of 1 the caret is printed before the byte at the cursor, here after four letters.
  // A count of 2 prints the line without it.
  for (Case c : {Case{1, "abcd^efgh\n"}, Case{2, "abcdefgh\n"}}) {
    DisplayRig rig("abcdefgh\n", {.kind = NOSCREEN});
    for (int i = 0; i < 4; ++i) rig.driver.right();
    rig.window.DISPLAY(c.workCount);
    rig.flush();
    EXPECT_EQ(rig.screen.log(), c.printed);
    EXPECT_EQ(rig.window.shownLineNumber(), 1);
    EXPECT_EQ(rig.window.shownPosition(), rig.store().gapStart() + rig.store().cursor());
  }
}

TEST(WindowLineMode, TheEndLineShowsTheMarkerAndKnowsItsNumber) {
  DisplayRig rig("a\nb\n", {.kind = NOSCREEN});
  rig.down(2);
  rig.window.DISPLAY(1);
  rig.flush();
  // No caret is added on the end line, even with a count of 1.
  EXPECT_EQ(rig.screen.log(), " **END**\n");
  EXPECT_EQ(rig.store().endLineNumber(), 3);
}

TEST(WindowLineMode, ControlBytesAndTheMarkAcrossTheGap) {
  DisplayRig rig("ab\tcd\n", {.kind = NOSCREEN});
  rig.driver.right();
  rig.insertText("X");  // the line's head now lies below the gap
  // Two steps right pass the b and the TAB, so the caret belongs between the TAB and the c. The
  // line is printed from both sides of the gap and must come out as one piece, with the TAB as a
  // single placeholder.
  rig.driver.right();
  rig.driver.right();
  rig.window.DISPLAY(1);
  rig.flush();
  EXPECT_EQ(rig.screen.log(), "aXb\x1b[4m?\x1b[24m^cd\n");
}

}  // namespace
}  // namespace toxan::test
