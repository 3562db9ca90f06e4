/*
 * Tests two console implementations behind the same set of operations. The terminal one is judged
 * by the bytes it sends, caught with a StreamCapture, or by the size it reports for a
 * pseudo-terminal; the in-memory one by its cells, counters and operation log. For the latter,
 * ScreenRig attaches the screen's sink to the runtime's console output, so text goes through the
 * buffered stream first and is flushed before the cells are compared. Coordinates are zero-based,
 * column before row.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "display/csupp/csupp.h"
#include "display/csupp/memory_screen.h"
#include "display/terminal/terminal.h"
#include "runtime/events.h"
#include "support/character_locale.h"
#include "support/stream_capture.h"

namespace toxan::test {
namespace {

// A pseudo-terminal pair whose window size the test sets.
struct PseudoTerminal {
  // Any failure in opening the pair returns early and leaves `slave` at -1, so a test has to look
  // at `slave` before using it.
  PseudoTerminal(int columns, int rows) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (slave >= 0) ::ioctl(slave, TIOCSWINSZ, &size);
  }
  ~PseudoTerminal() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
  }
  // These initialisers run before the constructor body, so -1 marks an end that was never opened
  // and the destructor skips it.
  int master = -1, slave = -1;
};

TEST(TerminalConsole, ReadsTheWindowSizeOnceAtSetUp) {
  PseudoTerminal pty(100, 30);
  if (pty.slave < 0) GTEST_SKIP() << "no pseudo-terminal here";
  TerminalConsole console(pty.slave);
  console.console_setup();
  // The kernel now says 50 by 10, but the console must still answer with the 100 by 30 it read
  // during set-up.
  winsize resized{};
  resized.ws_col = 50;
  resized.ws_row = 10;
  ::ioctl(pty.slave, TIOCSWINSZ, &resized);
  int width = 0, height = 0;
  console.console_window_size(width, height);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(height, 30);
}

TEST(TerminalConsole, OperationsAreVtSequencesInTheOutputStream) {
  StreamCapture capture;
  TerminalConsole console;
  printText("ab");
  console.console_goto(4, 2);
  console.console_clear_eol();
  console.console_insert_line();
  console.console_delete_line();
  runtimeStreams().flushOutput();
  // Column 4, row 2 becomes `3;5`, as VT positions are one-based with the row first. Inserting and
  // deleting a line are bracketed by ESC 7 and ESC 8, which save and restore the cursor. The
  // literals are split after `\x1b` because a hex escape swallows every hex digit that follows,
  // and the 7 or 8 would become part of it.
  EXPECT_EQ(capture.output(),
            "ab\x1b[3;5H\x1b[K\x1b"
            "7\x1b[L\x1b"
            "8\x1b"
            "7\x1b[M\x1b"
            "8");
}

TEST(TerminalConsole, AnOutputThatIsNoTerminalFailsTheSetUpCheck) {
  // A pipe has no window size, so the TIOCGWINSZ request fails on it.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  StreamCapture capture;
  TerminalConsole console(pipeEnds[1]);
  try {
    console.console_setup();
    ADD_FAILURE() << "set-up passed on a pipe";
  } catch (const StopRun& stop) {
    EXPECT_NE(stop.status, 0);
  }
  std::string report = capture.errors();
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the line number after it is free to change.
  EXPECT_EQ(report.rfind("Assertion failed: ioctl(con, TIOCGWINSZ, &size) == 0, file csupp, line ", 0), 0u)
      << report;
  EXPECT_EQ(report.back(), '\n');
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

struct ScreenRig {
  ScreenRig(int width, int height, CharacterSet characters = CharacterSet::bytes())
      : screen(width, height, characters) {
    runtimeStreams().attachConsoleOutput(screen.sink());
  }
  // The destructor body runs before the members are destroyed, so the stream lets go of the sink
  // while the screen still exists.
  ~ScreenRig() { runtimeStreams().attachConsoleOutput(nullptr); }
  void write(std::string_view text) {
    printText(text);
    runtimeStreams().flushOutput();
  }
  StreamCapture capture;
  MemoryScreen screen;
};

TEST(MemoryScreen, OperationsApplyAfterTheBytesWrittenBeforeThem) {
  ScreenRig rig(6, 3);
  printText("ab");  // still in the stream's buffer
  // The pending "ab" has to land before the cursor moves, or it would appear at column 1 of row 1;
  // the log confirms the order.
  rig.screen.console_goto(1, 1);
  rig.write("c");
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"ab    ", " c    ", "      "}));
  EXPECT_EQ(rig.screen.log(), "ab<goto 1,1>c");
}

TEST(MemoryScreen, NewlinesScrollAtTheBottomAndLongRowsWrapLate) {
  ScreenRig rig(4, 3);
  // Three newlines on three rows: two move down, and the third, at the bottom, scrolls "1" away.
  rig.write("1\n2\n3\n4");
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"2   ", "3   ", "4   "}));
  EXPECT_EQ(rig.screen.scrolls(), 1);
  rig.screen.console_goto(0, 0);
  rig.write("abcd");
  // The cursor waits in the last column: a clear there takes the "d" back.
  EXPECT_EQ(rig.screen.cursorColumn(), 3);
  EXPECT_EQ(rig.screen.wraps(), 0);
  rig.write("E");
  EXPECT_EQ(rig.screen.row(0), "abcd");
  EXPECT_EQ(rig.screen.row(1), "E   ");
  EXPECT_EQ(rig.screen.wraps(), 1);
  rig.screen.console_goto(0, 2);
  // The "z" fills the bottom right cell, and the "!" then wraps from the last row, which causes
  // the second scroll.
  rig.write("wxyz!");
  EXPECT_EQ(rig.screen.bottomRightWrites(), 1);
  EXPECT_EQ(rig.screen.scrolls(), 2);
}

TEST(MemoryScreen, TakenScreenHasMarginsOffAndGivesTheUsersScreenBack) {
  ScreenRig rig(4, 2);
  rig.write("sh$ ");
  rig.screen.console_take_screen();
  EXPECT_TRUE(rig.screen.console_screen_held());
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"    ", "    "}));
  // Without wrapping, "E" and then "F" overwrite the "d" in the last column.
  rig.write("abcdEF");
  EXPECT_EQ(rig.screen.row(0), "abcF");
  EXPECT_EQ(rig.screen.wraps(), 0);
  rig.screen.console_release_screen();
  EXPECT_FALSE(rig.screen.console_screen_held());
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"sh$ ", "    "}));
  // A terminal that ignores "margins off" still wraps.
  rig.screen.ignoreMarginsOff();
  rig.screen.console_take_screen();
  rig.write("abcdE");
  EXPECT_EQ(rig.screen.wraps(), 1);
}

TEST(MemoryScreen, AResizeKeepsTheTopLeftAndTheCursorsRow) {
  ScreenRig rig(4, 4);
  // The newline after a full "wxyz" only moves down one row, so "q" is on row 3 and not lower.
  rig.write("abcd1234wxyz\nq");
  EXPECT_EQ(rig.screen.cursorRow(), 3);
  // Two rows must go, and they go from the top because the cursor's row has to stay. Growing again
  // adds blanks at the right and the bottom; the cut "yz" does not return.
  rig.screen.resize(2, 2);
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"wx", "q "}));
  EXPECT_EQ(rig.screen.cursorRow(), 1);
  rig.screen.resize(3, 3);
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"wx ", "q  ", "   "}));
  int width = 0, height = 0;
  rig.screen.console_window_size(width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 3);
}

// A fault while the editor holds the screen: the report is written after
// the user's screen is back, and every way out gives the screen back.
TEST(HeldScreen, FaultReportComesAfterTheScreenIsGivenBack) {
  ScreenRig rig(10, 3);
  // Starts as true so that the test also fails when no report is written at all.
  bool heldWhenReported = true;
  class WatchingSink : public OutputSink {
   public:
    WatchingSink(MemoryScreen& screen, bool& held) : screen_(screen), held_(held) {}
    void write(const char*, std::size_t) override { held_ = screen_.console_screen_held(); }

   private:
    MemoryScreen& screen_;
    bool& held_;
  };
  runtimeStreams().attachErrorOutput(std::make_unique<WatchingSink>(rig.screen, heldWhenReported));
  try {
    HeldScreen screen(rig.screen, true);
    EXPECT_TRUE(rig.screen.console_screen_held());
    raiseEvent(6, 1, 0);
  } catch (const StopRun&) {
  }
  EXPECT_FALSE(heldWhenReported);
  EXPECT_FALSE(rig.screen.console_screen_held());
  { HeldScreen screen(rig.screen, true); }
  EXPECT_FALSE(rig.screen.console_screen_held());
  // One release for each take: the fault and the unwinding of HeldScreen together give the screen
  // back once, as does the plain scope after it.
  EXPECT_EQ(rig.screen.log(), "<take><release><take><release>");
}

TEST(TerminalConsole, TheScreenIsTakenAndGivenBackOnce) {
  StreamCapture capture;
  TerminalConsole console;
  console.console_take_screen();
  console.console_take_screen();
  console.console_release_screen();
  console.console_release_screen();
  // The second take and the second release add no bytes. Releasing turns bracketed paste off,
  // resets attributes, and restores wrapping and the cursor before it leaves the alternate screen.
  EXPECT_EQ(
      capture.output(),
      "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[0m\x1b[H\x1b[2J\x1b[?2004l\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l");
}

TEST(MemoryScreen, RowsOpenAndCloseAtTheCursorWhichStays) {
  ScreenRig rig(3, 4);
  rig.write("a\nb\nc\nd");
  rig.screen.console_goto(1, 1);
  // Opening a row pushes "d" off the bottom. The first delete then removes the blank row and the
  // second removes "b".
  rig.screen.console_insert_line();
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"a  ", "   ", "b  ", "c  "}));
  rig.screen.console_delete_line();
  rig.screen.console_delete_line();
  EXPECT_EQ(rig.screen.rows(), (std::vector<std::string>{"a  ", "c  ", "   ", "   "}));
  EXPECT_EQ(rig.screen.cursorColumn(), 1);
  EXPECT_EQ(rig.screen.cursorRow(), 1);
}

// ESC Y moves to a column and ESC I NUL clears the rest of the row, as for
// the byte-addressed kinds; the rest is UTF-8 text on a six-cell row.
TEST(MemoryScreen, Utf8CellsAsATerminalShowsThem) {
  Utf8Locale locale;
  // The explicit length keeps the NUL, at which a plain C string would end.
  const std::string clear("\x1bI\0", 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> rows;
    int column;
  };
  // The byte after ESC Y is the column plus 0x20, so `\x21` is column 1, the right half of the
  // first wide character, and `\x22` is column 2, the left half of the second. `column` is where
  // the cursor ends, counted in cells and not in characters.
  const std::vector<Case> cases = {
      {"a wide character fills two cells", "a日b", {"a日b  ", "      "}, 4},
      {"a combining mark joins the cell before", "e\u0301x", {"e\u0301x    ", "      "}, 2},
      {"a mark after a wide character joins it", "日\uFE0Fx", {"日\uFE0Fx   ", "      "}, 3},
      {"a wide character that does not fit wraps whole", "abcde日", {"abcde ", "日    "}, 2},
      {"over the right half blanks the left", "日本\x1bY\x21x", {" x本  ", "      "}, 2},
      {"over the left half blanks the right", "日本\x1bY\x22x", {"日x   ", "      "}, 3},
      {"clearing from a right half clears the whole character",
       "日ab\x1bY\x21" + clear,
       {"      ", "      "},
       1},
      {"malformed bytes show as U+FFFD", "\xE6\x97x\x80", {"\uFFFDx\uFFFD   ", "      "}, 3},
      {"a mark with nothing before it is malformed", "\u0301", {"\uFFFD     ", "      "}, 1},
  };

  for (const Case& c : cases) {
    ScreenRig rig(6, 2, CharacterSet::utf8());
    rig.write(c.bytes);
    EXPECT_EQ(rig.screen.rows(), c.rows) << c.name;
    EXPECT_EQ(rig.screen.cursorColumn(), c.column) << c.name;
  }
  ScreenRig rig(6, 2, CharacterSet::utf8());
  rig.write("\x1b[7m日\x1b[0mx");
  EXPECT_TRUE(rig.screen.cell(0, 0).reverse && rig.screen.cell(1, 0).reverse);
  EXPECT_FALSE(rig.screen.cell(2, 0).reverse);
}

TEST(MemoryScreen, InterpretsHighlightAndTheByteKindsSequences) {
  ScreenRig rig(8, 4);
  rig.write("\x1b[7mR\x1b[0mn");
  EXPECT_TRUE(rig.screen.cell(0, 0).reverse);
  EXPECT_FALSE(rig.screen.cell(1, 0).reverse);
  // The length of 15 includes the final NUL. Row 2 gets "xyz" from column 3, then the clear from
  // column 4 leaves only the "x".
  rig.write(std::string("\x1bX\x22\x1bY\x23xyz\x1bY\x24\x1bI\0", 15));
  EXPECT_EQ(rig.screen.row(2), "   x    ");
  rig.write("\x1b\x7f");
  EXPECT_EQ(rig.screen.cell(4, 2).glyph, "\x7f");
  // The row opened at the top moves "Rn" to row 1 and the "x" row to row 3; the two deletes below
  // bring the latter up to row 1.
  rig.write("\x1bX\x20\x1bL");
  EXPECT_EQ(rig.screen.row(1), "Rn      ");
  EXPECT_EQ(rig.screen.cursorColumn(), 0);
  rig.write("\x1bM\x1bM");
  EXPECT_EQ(rig.screen.row(1), "   x\x7f   ");
}

}  // namespace
}  // namespace toxan::test
