/*
 * Checks what a Terminal sends for its operations by running it over a MemoryScreen and comparing
 * the screen's log and cells, and the row and column the terminal believes it is at. A test builds
 * a TerminalRig of some kind, calls operations on rig.terminal and reads rig.log(), which first
 * pushes waiting output to the screen. The kind decides the form of the output: console calls
 * logged as <goto x,y> and the like, escape bytes, or plain text and newlines in line mode. Output
 * travels through runtimeStreams(), so each rig attaches its own screen there and detaches it at
 * the end.
 */
#include "display/terminal/terminal.h"

#include <gtest/gtest.h>

#include "display/csupp/memory_screen.h"
#include "support/character_locale.h"
#include "support/stream_capture.h"

namespace toxan::test {
namespace {

// The sign bit alone: negative as a signed value, so rows can be opened and closed, with the
// lowest bit clear and no leading blank.
constexpr std::int32_t kNegativeXy = static_cast<std::int32_t>(0x80000000u);

// A terminal of a given kind over an in-memory screen fed by stream 0.
struct TerminalRig {
  // Members are built in the order they are declared, so the screen exists before the terminal
  // that is set on it.
  explicit TerminalRig(std::int32_t kind, int width = 80, int height = 25,
                       CharacterSet characters = CharacterSet::bytes())
      : screen(width, height, characters), terminal(screen) {
    runtimeStreams().attachConsoleOutput(screen.sink());
    terminal.setCharacters(characters);
    terminal.setTerminalKind(kind);
    terminal.setUpGeometry();
  }
  // Runs before the members are destroyed, so the streams let go of the sink while its screen
  // still exists.
  ~TerminalRig() { runtimeStreams().attachConsoleOutput(nullptr); }
  // Flushes first, because output may still wait in the streams. Some tests call this for the
  // flush alone and drop the result.
  std::string log() {
    runtimeStreams().flushOutput();
    return screen.log();
  }
  StreamCapture capture;
  MemoryScreen screen;
  Terminal terminal;
};

// Appends value by value, so a 0 stays in the text where a C string would end.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text += static_cast<char>(v);
  return text;
}

TEST(TerminalSetUp, GeometryAndStringsFollowTheWindowSize) {
  TerminalRig rig(CONSOLETERM, 100, 30);
  EXPECT_EQ(rig.terminal.TERMTYPE(), CONSOLETERM);
  Terminal& t = rig.terminal;
  // One less than the window's 100 columns. The command row is 30 - 2 = 28 and the text ends in
  // the row above it.
  EXPECT_EQ(t.screenWidth(), 99);
  EXPECT_EQ(t.screenHeight(), 30);
  EXPECT_EQ(t.commandRow(), 28);
  EXPECT_EQ(t.lastTextRow(), 27);
  // 999 means that the cursor's row is not known yet, so the next row operation has to address it.
  EXPECT_EQ(t.screenRow(), 999);
  EXPECT_EQ(t.commandPrompt().str(), ">");
  EXPECT_EQ(t.getPrompt().str(), "");
  EXPECT_EQ(t.highlightOn().str(), "\x1b[7m");
  EXPECT_EQ(t.highlightOff().str(), "\x1b[0m");
}

TEST(TerminalKinds, TheThreeTestsOnTheRawValue) {
  struct Case {
    std::uint32_t kind;
    bool negative, positive, leadingBlank;
  };
  // The sign of the value decides the first two answers, and 0 is neither. The lowest bit alone
  // does not give the leading blank: 0xC0000005 has it set and still expects none.
  for (Case c :
       {Case{0, false, false, false}, Case{1, false, true, true}, Case{0xC0000005u, true, false, false},
        Case{0x80000000u, true, false, false}, Case{0x80000001u, true, false, true},
        Case{0x40000004u, false, true, false}, Case{3, false, true, true}}) {
    TerminalRig rig(static_cast<std::int32_t>(c.kind));
    EXPECT_EQ(rig.terminal.opensRows(), c.negative) << std::hex << c.kind;
    EXPECT_EQ(rig.terminal.addressesByBytes(), c.positive) << std::hex << c.kind;
    EXPECT_EQ(rig.terminal.leadingBlank(), c.leadingBlank) << std::hex << c.kind;
  }
}

TEST(TerminalAt, ClampsTheColumnSentAndTracksTheOneAsked) {
  TerminalRig console(CONSOLETERM);
  console.terminal.AT(90, 3);
  console.terminal.CLEARLINE();
  // Column 90 is sent as 78, the last one within the screen width of 79. CLEARLINE adds nothing,
  // since the tracked column 90 is already past that width.
  EXPECT_EQ(console.log(), "<goto 78,3>");
  EXPECT_EQ(console.terminal.screenColumn(), 90);
  EXPECT_EQ(console.terminal.screenRow(), 3);

  TerminalRig xy(XYTERM);
  xy.terminal.AT(5, 2);
  xy.terminal.AT(90, 3);
  // The row goes out first, then the column, each with 32 added: row 2 is 34 and column 5 is 37.
  EXPECT_EQ(xy.log(), bytes({27, 'X', 34, 27, 'Y', 37, 27, 'X', 35, 27, 'Y', 78 + 32}));
}

TEST(TerminalAt, ByteAddressesNeverWrapPastOneByte) {
  TerminalRig rig(XYTERM, 400, 300);
  // 223 + 32 = 255 is the largest address one byte can hold, so larger rows and columns are sent
  // as 255 while the tracked position keeps the values asked for.
  rig.terminal.AT(223, 223);
  rig.terminal.AT(224, 250);
  rig.terminal.AT(398, 299);
  EXPECT_EQ(rig.log(),
            bytes({27, 'X', 255, 27, 'Y', 255, 27, 'X', 255, 27, 'Y', 255, 27, 'X', 255, 27, 'Y', 255}));
  EXPECT_EQ(rig.terminal.screenColumn(), 398);
  EXPECT_EQ(rig.terminal.screenRow(), 299);
}

TEST(TerminalOperations, ByteKindsWriteTheirSequences) {
  TerminalRig rig(kNegativeXy);
  rig.terminal.CLEARLINE();
  rig.terminal.INSERTLINE(3);  // from an unknown row: the cursor goes there first
  rig.terminal.DELETELINE(3);  // already there: no addressing
  rig.terminal.VNEWLINE();
  // The final newline moves the tracked row from 3 to 4.
  EXPECT_EQ(rig.log(), bytes({27, 'I', 0, 27, 'X', 35, 27, 'Y', 32, 27, 'L', 27, 'M', '\n'}));
  EXPECT_EQ(rig.terminal.screenRow(), 4);
}

TEST(TerminalOperations, ConsoleKindUsesTheConsoleCalls) {
  TerminalRig rig(CONSOLETERM);
  rig.terminal.AT(7, 4);
  // The cursor is already in row 4 but at column 7, so it is still sent to column 0 before the row
  // opens.
  rig.terminal.INSERTLINE(4);
  EXPECT_EQ(rig.terminal.screenColumn(), 0);
  rig.terminal.DELETELINE(6);
  rig.terminal.CLEARLINE();
  // A row opens with the cursor at its start, where the next line is drawn.
  EXPECT_EQ(rig.log(), "<goto 7,4><goto 0,4><insert><goto 0,6><delete><clear>");
}

TEST(TerminalOperations, KindsThatCannotOpenRowsDoNothing) {
  for (std::int32_t kind : {NOSCREEN, XYTERM}) {
    TerminalRig rig(kind);
    // A column other than 0 shows that the calls return before they touch the tracked position.
    rig.terminal.setScreenColumn(5);
    rig.terminal.INSERTLINE(2);
    rig.terminal.DELETELINE(2);
    EXPECT_EQ(rig.log(), "") << kind;
    EXPECT_EQ(rig.terminal.screenColumn(), 5) << kind;
  }
}

TEST(TerminalOperations, LineModeOnlyCountsNewlines) {
  TerminalRig rig(NOSCREEN);
  rig.terminal.AT(3, 3);
  rig.terminal.CLEARLINE();
  rig.terminal.VNEWLINE();
  EXPECT_EQ(rig.log(), "\n");
  // AT(3, 3) left the row at 999, and the newline added one.
  EXPECT_EQ(rig.terminal.screenRow(), 1000);
  EXPECT_EQ(rig.terminal.screenColumn(), 0);
}

TEST(TerminalOperations, ClearingAFullRowWritesNothing) {
  TerminalRig rig(XYTERM);
  rig.terminal.AT(0, 1);
  rig.terminal.setScreenColumn(rig.terminal.screenWidth());
  // Flushes the addressing bytes of AT, so that clearLog drops them and the log holds CLEARLINE's
  // output alone.
  rig.log();
  rig.screen.clearLog();
  rig.terminal.CLEARLINE();
  EXPECT_EQ(rig.log(), "");
}

TEST(TerminalText, BytesThatCouldControlTheTerminalBecomeThePlaceholder) {
  std::string placeholder = "\x1b[4m?\x1b[24m";
  {
    TerminalRig rig(CONSOLETERM);
    for (int b : {int{'a'}, 0, 9, 27, 31, 32, 126, 127, 128, 155, 159, 160, 255})
      rig.terminal.writeTextByte(static_cast<std::uint8_t>(b));
    // The values stand on both sides of each limit: 0 to 31 and 127 to 159 are replaced, while 32,
    // 126, 160 and 255 pass.
    EXPECT_EQ(rig.log(), "a" + placeholder + placeholder + placeholder + placeholder + " ~" + placeholder +
                             placeholder + placeholder + placeholder + bytes({160, 255}));
  }
  {
    // UTF-8 text: C2 9B is a C1 control; the 82 of E2 82 AC is not.
    TerminalRig rig(CONSOLETERM);
    rig.terminal.setCharacters(CharacterSet::utf8());
    // The terminal must remember the bytes before: 85 follows a finished character, so it is
    // replaced, while A9 completes C3 and passes.
    for (int b : {0xC2, 0x9B, 0xE2, 0x82, 0xAC, 0x85, 0xC3, 0xA9})
      rig.terminal.writeTextByte(static_cast<std::uint8_t>(b));
    EXPECT_EQ(rig.log(), "\xc2" + placeholder + "\xe2\x82\xac" + placeholder + "\xc3\xa9");
  }
}

TEST(TerminalText, MessagesStopShortOfTheLastColumn) {
  TerminalRig rig(CONSOLETERM, 10, 5);
  rig.terminal.AT(6, 4);
  rig.terminal.writeMessage("abc\ndef");
  rig.log();
  // The width is 9, so columns 6 to 8 take "abc" and the rest is dropped. Cell 9 of row 4 is the
  // bottom right one.
  EXPECT_EQ(rig.screen.row(4), "      abc ");
  EXPECT_EQ(rig.screen.cell(9, 4).glyph, " ");
  EXPECT_EQ(rig.terminal.screenColumn(), 9);
}

// UTF-8 text: a message counts cells, leaves out a character that would not
// fit whole, and shows malformed bytes and controls as the placeholder.
TEST(TerminalText, Utf8MessagesCountCellsAndNeverCutACharacter) {
  Utf8Locale locale;
  struct Case {
    const char* message;
    const char* row;
    int column;
  };
  // Seven columns leave six for text. Two letters and two wide characters fill them, so the x is
  // dropped; after five letters a wide character would need cells 5 and 6, so the column stays 5.
  // Each malformed byte takes one placeholder, but C2 9B together takes one.
  const Case cases[] = {
      {"ab\u65e5\u672cx", "ab\u65e5\u672c ", 6},
      {"abcde\u65e5", "abcde  ", 5},
      {"\u00e9e\u0301\U0001F600!", "\u00e9e\u0301\U0001F600!  ", 5},
      {"a\xE6\x97"
       "b",
       "a??b   ", 4},
      {"\xC2\x9B[2J", "?[2J   ", 4},
  };
  for (const Case& c : cases) {
    TerminalRig rig(CONSOLETERM, 7, 3, CharacterSet::utf8());
    rig.terminal.AT(0, 0);
    rig.terminal.writeMessage(c.message);
    rig.log();
    EXPECT_EQ(rig.screen.row(0), c.row) << c.message;
    EXPECT_EQ(rig.terminal.screenColumn(), c.column) << c.message;
  }
  // Line mode counts no columns; a mark still joins its letter.
  TerminalRig lineMode(NOSCREEN, 7, 3, CharacterSet::utf8());
  lineMode.terminal.writeMessage("e\u0301\u0301");
  EXPECT_EQ(lineMode.log(), "e\u0301\u0301");
}

// A long line printed in line mode wraps on the held screen instead of
// overwriting the last column; back on the window the margins are off again.
TEST(TerminalLineMode, HeldScreenWrapsLongLinesOnlyInLineMode) {
  TerminalRig rig(CONSOLETERM, 20, 5);
  rig.screen.console_take_screen();
  const std::string longLine(30, 'x');
  rig.terminal.setTerminalKind(NOSCREEN);
  rig.terminal.writeMessage(longLine);
  rig.log();
  // Thirty characters on 20 columns wrap once and leave ten in the next row.
  EXPECT_EQ(rig.screen.wraps(), 1);
  EXPECT_EQ(rig.screen.row(1).substr(0, 10), std::string(10, 'x'));
  rig.terminal.setTerminalKind(CONSOLETERM);
  rig.terminal.AT(0, 3);
  // Printed straight to the streams, past the shortening in writeMessage, so only the margins
  // being off keeps the count of wraps at 1.
  runtimeStreams().printBytes(longLine.data(), longLine.size());
  rig.log();
  EXPECT_EQ(rig.screen.wraps(), 1);
  EXPECT_NE(rig.log().find("<wrap>"), std::string::npos);
  EXPECT_NE(rig.log().find("<nowrap>"), std::string::npos);
}

}  // namespace
}  // namespace toxan::test
