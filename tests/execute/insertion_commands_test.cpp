// I, S, B, A, @ and G typed as command lines on small texts.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "search_insertion_cases.h"

namespace toxan::test {
namespace {

// Runs the commands that insert, replace, break, fill and read typed lines on small texts, and
// compares the resulting text, cursor and failure report with fixed expectations. Most cases sit
// in one table, which goes through runEditCase once with its default terminal and once for each of
// two screen kinds. The tests outside the table need a setup of their own: tight room, a text
// limit, a prompt, rows read back from the screen, or a secondary input file. They build their own
// EditorFixture, feed it lines and then inspect text, store or screen.
const std::string kSixtySixBreaks = "a" + std::string(66, '\n') + "b\n";
// Must stay above the two strings built from it: objects at this level are initialised in the
// order they are defined.
const std::string kForty(40, 'x');
// Expected by the "@50" row: 40 spaces and 40 x's make 80 columns, so the cursor ends at column
// 40, short of the 50 asked for.
const std::string kSpacedForty = std::string(40, ' ') + kForty + "\n";
const std::string kFortyLine = kForty + "\n";

const EditCase kInsertionCases[] = {
    // I
    {"I// changes nothing", "ab\n", "I//\n", "ab\n", 0, ""},
    {"I3 repeats", "x\n", "I/ab/3\n", "abababx\n", 6, ""},
    {"I at column lineWidth", "abcdef\n", "%L=5\nR5\nI/x/\n", "abcdexf\n", 6, ""},
    {"I beyond lineWidth", "abcdef\n", "%L=5\nR6\nI/x/\n", "abcdef\n", 6, "I'x' past the line width 5 (%L)"},
    {"I* stops beyond lineWidth", "x\n", "%L=5\nI/ab/*\n", "abababx\n", 6, ""},
    {"I on the end-of-text line", "a\n", "M\nI/x/\n", "a\n", 2, "I'x'"},
    // S
    {"S after F", "1abc2\n", "F/abc/S/xy/\n", "1xy2\n", 3, ""},
    {"S after F and a move", "1abc2\n", "F/abc/R\nS/xy/\n", "1abc2\n", 2, "S'xy'"},
    {"S after V", "abc\n", "V/ab/S/Q/\n", "Qc\n", 1, ""},
    {"S after L", "abc\n", "V/a/R\nL\nS/x/\n", "abc\n", 0, "S'x'"},
    {"S2 fails on its second pass", "abc\n", "V/a/S/x/2\n", "xbc\n", 1, "S'x'"},
    {"S* replaces once", "abc\n", "V/a/S/x/*\n", "xbc\n", 1, ""},
    {"S// deletes", "abc\n", "V/ab/S//\n", "c\n", 0, ""},
    {"S beyond lineWidth changes nothing", "abcdefgh\n", "%L=5\nF/g/S/x/\n", "abcdefgh\n", 6,
     "S'x' past the line width 5 (%L)"},
    {"S beyond lineWidth keeps the match it cannot replace", "x1234567x\n", "%L=5\n(F/x/S/y/)*\n",
     "y1234567x\n", 8, ""},
    {"S without a match", "abc\n", "S/x/\n", "abc\n", 0, "S'x'"},
    // The gap carries "abc" down and back up while other lines change: the
    // match stays on the "a", so the "b" is no match.
    {"S after the gap moved the matched bytes", "abc\nzzzz\n", "V/a/\nM\nI/X/\nF-/Q/?\nI/Y/\nR\nS/W/\n",
     "Yabc\nXzzzz\n", 2, "S'W'"},
    {"S after the gap moved the matched bytes, at the match", "abc\nzzzz\n",
     "V/a/\nM\nI/X/\nF-/Q/?\nI/Y/\nS/W/\n", "YWbc\nXzzzz\n", 2, ""},
    // B
    {"B in the middle", "abcdef\n", "R3\nB\n", "abc\ndef\n", 4, "", 2},
    {"B3", "abcdef\n", "R3\nB3\n", "abc\n\n\ndef\n", 6, "", 4},
    {"B100 makes 66", "ab\n", "R\nB100\n", kSixtySixBreaks.c_str(), 67, "", 67},
    {"B* makes 66", "ab\n", "R\nB*\n", kSixtySixBreaks.c_str(), 67, "", 67},
    {"B on the end-of-text line", "a\n", "M\nB\n", "a\n\n", 3, "", 3},
    // @
    {"@10 at column 4", "abcdefg\n", "R4\n@10\n", "abcd      efg\n", 10, ""},
    {"@2 after four spaces", "ab    cd\n", "R6\n@2\n", "abcd\n", 2, ""},
    {"@0 fails at a non-space", "ab cd\n", "R3\n@0\n", "abcd\n", 2, "@"},
    {"@* failure is reported", "ab cd\n", "R3\n@*\n", "abcd\n", 2, "@"},
    {"@ fails at column 0", " abcdefgh\n", "%L=5\nR\n@0\n", "abcdefgh\n", 0, "@"},
    {"@50 keeps the rest within lineWidth", kFortyLine.c_str(), "@50\n", kSpacedForty.c_str(), 40, ""},
    {"@ on the end-of-text line", "a\n", "M\n@5\n", "a\n", 2, "@"},
    {"@ already there", "abc\n", "R\n@1\nR\n", "abc\n", 2, ""},
    // A
    {"A* fills a paragraph", "aaa bbb\nccc ddd eee\nfff\n\nnext\n", "%L=10\nA*\n",
     "aaa bbb\nccc ddd\neee fff\n\nnext\n", 24, "", 4},
    {"A fails at a short paragraph end", "ab\ncd\n\nx\n", "A\n", "ab cd\n\nx\n", 6, "A", 2},
    {"A keeps spaces at a line end", "ab \ncd\n\n", "%L=20\nA\n", "ab  cd\n\n", 7, "A", 2},
    {"A on a long line without a space", "abcdefgh\nij\n", "%L=5\nA\n", "abcdefgh\nij\n", 0,
     "A past the line width 5 (%L)", 1},
    {"A stops at a line beginning with a space", "ab\n cd\n", "%L=20\nA\n", "ab\n cd\n", 3, "A", 2},
    {"A on an empty line moves on", "\nab cd\n", "%L=20\nA2\n", "\nab cd\n", 7, "A", 3},
    {"A on the empty last line", "a\n", "M\nA\n", "a\n", 2, "A", 2},
    {"A joins a last line without LF", "ab\ncd", "A\n", "ab cd", 5, "A", 1},
    {"A breaks a last line without LF", "abc\nde fg hi", "%L=5\nM\nR\nI/x/\nA\n", "abc\ndxe\nfg hi", 8, "",
     3},
    // A break on the last character leaves no empty rest: the line end
    // that follows serves as the break.
    {"A breaking at a space at the very end", "aaaa \nbbbb \ncccc \ndddd\n", "%L=10\nA*\n",
     "aaaa  bbbb\ncccc  dddd\n", 22, "", 3},
    {"A breaking at a space at the very end of a paragraph", "aaaa  bbbb \n\nx\n", "%L=10\nA*\n",
     "aaaa  bbbb\n\nx\n", 11, "", 2},
    {"A breaks a joined line at the last space", "aa bb\ncc dd ee\n\n", "%L=8\nA\n", "aa bb cc\ndd ee\n\n", 9,
     "", 2},
    // G in line mode
    {"G inserts a typed line", "a\n", "G\nhello\n", "hello\na\n", 6, "", 2},
    {"G ends at a colon", "a\n", "G\n:x\n", "a\n", 0, "G", 1},
    {"G* reads to the colon", "a\n", "G*\none\ntwo\n:\n", "one\ntwo\na\n", 8, "", 3},
    {"G2 reads two lines", "a\n", "G2\none\ntwo\n", "one\ntwo\na\n", 8, "", 3},
    {"G reads the rest of the input line", "a\n", "G;hello\n", "hello\na\n", 6, "", 2},
    {"G empty typed line", "a\n", "G\n\n", "\na\n", 1, "", 2},
    {"G goes before the current line", "abc\n", "R2\nG\nxy\n", "xy\nabc\n", 3, "", 2},
    {"G on the end-of-text line", "a\n", "M\nG\nz\n", "a\nz\n", 4, "", 3},
    // A last line without LF whose head lies below the gap (after the
    // insertion) is a line like any other.
    {"M- from a last line without LF", "abc\ndef", "M\nR\nI/x/\nM-\n", "abc\ndxef", 0, "", 1},
    {"L on a last line without LF", "abc\ndef", "M\nR\nI/x/\nL\n", "abc\ndxef", 5, "", 2},
    {"F- on a last line without LF", "abc\ndef", "M\nR2\nI/x/\nF-/d/\n", "abc\ndexf", 4, "", 2},
    {"G on a last line without LF", "abc\ndef", "M\nR\nI/x/\nG\nnew\n", "abc\nnew\ndxef", 8, "", 3},
};

TEST(InsertionCommands, Table) {
  for (const EditCase& c : kInsertionCases) runEditCase(c);
}

// The rows are shared, so a new row must give the same text, cursor and report on both screen
// kinds as in the default run.
TEST(InsertionCommands, TheSameOnScreens) {
  for (const EditCase& c : kInsertionCases) runEditCase(c, CONSOLETERM);
  for (const EditCase& c : kInsertionCases) runEditCase(c, XYTERM);
}

TEST(InsertionCommands, GStoresALongTypedLineWhole) {
  EditorFixtureOptions options;
  // One unit of room, against the 100 that the line-mode rig asks for by default, so that the long
  // line has little space to begin with.
  options.roomUnits = 1;
  EditorFixture editor("a\n", options);
  std::string line(5000, 'q');
  // The G and the line it reads are typed together before runAll, so the line is already waiting
  // when G asks for it.
  editor.type("G\n" + line + "\n");
  editor.runAll();
  ASSERT_FALSE(editor.stopped());
  // The typed line goes in before the current line "a" and gets its own line end; a line cut short
  // or split on the way in would show here.
  EXPECT_EQ(editor.text(), line + "\na\n");
  EXPECT_EQ(editor.store().checkInvariants(), "");
}

TEST(InsertionCommands, GStopsWhenTheTextCannotGrow) {
  EditorFixtureOptions options;
  options.roomUnits = 1;
  // The line typed below has 5000 bytes, well over this limit, so storing it has to fail.
  options.limits.maximumText = 2000;
  EditorFixture editor("a\n", options);
  editor.type("G\n" + std::string(5000, 'q') + "\n");
  editor.runAll();
  // A text that cannot grow ends the whole editor, unlike a failing command, which leaves it
  // running for the next line.
  EXPECT_TRUE(editor.stopped());
  EXPECT_NE(editor.screen().log().find(" ** File too big "), std::string::npos);
}

// The room kept free after a split only spares growth: with almost none
// kept, long insertions after one split still fit, growing the room.
TEST(InsertionCommands, InsertionsFitWithLittleRoomKept) {
  const std::string word(118, 'x');
  // "@250" typed after the "a" moves the "b" from column 1 to column 250, which takes 249 spaces.
  const std::string spaced = "a" + std::string(249, ' ') + "b\n";
  struct Case {
    const char* name;
    std::string text, input, expected;
  };
  // The first row's empty input marks it as one to be completed in the loop. The second needs
  // %L=256, because @ keeps the rest of the line within the line width and would otherwise stop
  // short of column 250.
  const Case cases[] = {
      {"I of 118 bytes and B, five times", "a\n", "", "a\n"},
      {"@250 on three lines", "ab\nab\nab\n", "%L=256\nR\n@250\nM\nR\n@250\nM\nR\n@250\n",
       spaced + spaced + spaced},
  };
  // Taken by value, since the array is const and the first row's input and expected text are
  // filled in here.
  for (Case c : cases) {
    if (c.input.empty()) {
      for (int k = 0; k < 5; ++k) c.input += "I/" + word + "/B\n";
      for (int k = 0; k < 5; ++k) c.expected = word + "\n" + c.expected;
    }
    SCOPED_TRACE(c.name);
    EditorFixtureOptions options;
    options.roomUnits = 1;
    options.limits.minimumRoom = 8;
    EditorFixture editor(c.text, options);
    editor.type(c.input);
    editor.runAll();
    ASSERT_FALSE(editor.stopped()) << editor.errors();
    EXPECT_EQ(editor.text(), c.expected);
    EXPECT_EQ(editor.store().checkInvariants(), "");
  }
}

TEST(InsertionCommands, GPromptsWithItsOwnPrompt) {
  EditorFixtureOptions options;
  options.terminalKind = NOSCREEN;
  EditorFixture editor("a\n", options);
  editor.editor().terminal.setGetPrompt(PString::truncated("text: "));
  editor.type("G\nhello\n");
  editor.runAll();
  // In line mode the prompt is looked for in errors(), not in the screen's log.
  EXPECT_NE(editor.errors().find("text: "), std::string::npos) << editor.errors();
}

// On a screen the typed line shows in a row opened before the current line
// and stays there once stored.
TEST(InsertionCommands, GOnAConsoleOpensARow) {
  EditorFixture editor("one\ntwo\nthree\n");
  // Makes "two" the current line, so the new line has to go between "one" and "two".
  editor.command("M");
  editor.type("G\nnew\n");
  editor.runAll();
  EXPECT_EQ(editor.text(), "one\nnew\ntwo\nthree\n");
  EXPECT_EQ(editor.screen().row(0).substr(0, 3), "one");
  // "two" stood in row 1 before the G; finding it in row 2, and "three" in row 3, shows that the
  // lines below moved down by one.
  EXPECT_EQ(editor.screen().row(2).substr(0, 3), "two");
  EXPECT_EQ(editor.screen().row(3).substr(0, 5), "three");
}

TEST(InsertionCommands, GOnAByteAddressedTerminalOpensARowInTheText) {
  EditorFixtureOptions options;
  options.terminalKind = XYTERM;
  EditorFixture editor("one\ntwo\n", options);
  editor.command("M");
  editor.type("G\nnew\n");
  editor.runAll();
  EXPECT_EQ(editor.text(), "one\nnew\ntwo\n");
  EXPECT_EQ(editor.store().checkInvariants(), "");
  // The row opened before "two" shows the typed line as the window draws it.
  EXPECT_EQ(editor.screen().row(0).substr(0, 4), " one");
  // On this terminal the text starts one column further right than on the console, hence the
  // leading space in each expected row.
  EXPECT_EQ(editor.screen().row(1).substr(0, 4), " new");
  EXPECT_EQ(editor.screen().row(2).substr(0, 4), " two");
}

// Gives each test a small file to take up as secondary input. The process id in its name keeps
// test processes running at the same time from overwriting each other's file.
class WithSecondaryInput : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ =
        std::filesystem::temp_directory_path() / ("toxan_insertion_" + std::to_string(::getpid()) + ".txt");
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before an editor reads it.
    std::ofstream(path_) << "xy\nzw\n";
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string take() const { return "%S=" + path_.string(); }
  std::filesystem::path path_;
};

TEST_F(WithSecondaryInput, GNeedsColumnZero) {
  EditorFixtureOptions options;
  options.terminalKind = NOSCREEN;
  EditorFixture editor("abc\ndef\n", options);
  // Leaves the cursor at column 1 of "def". Taking up the file there shows its text after the "d",
  // giving "dxy" and "zw", while the "ef" of the main text is out of view.
  editor.command("MR");
  editor.command(take());
  ASSERT_EQ(editor.store().secondaryActive(), 1);
  editor.type("G\nnew\n");
  editor.runAll();
  // In the main text G works from any column, as the table's "R2" row shows; inside a secondary
  // line it fails and changes nothing.
  EXPECT_EQ(failureReport(editor.screen().log()), "G");
  EXPECT_EQ(editor.text(), "abc\ndxy\nzw\n");
  // M reaches column 0 of "zw", where the same G succeeds and puts its line before it.
  editor.type("M\nG\nnew\n");
  editor.runAll();
  EXPECT_EQ(editor.text(), "abc\ndxy\nnew\nzw\n");
  EXPECT_EQ(editor.store().checkInvariants(), "");
}

// A secondary input left in its middle at the end of the main text leaves a
// last line without a line end: no command may read or write past it, and
// the commands that move back or insert lines work on it (G puts "z" first).
TEST_F(WithSecondaryInput, ALastLineWithoutLineEndIsRespected) {
  EditorFixtureOptions options;
  options.terminalKind = NOSCREEN;
  EditorFixture editor("abc\nd e\n", options);
  editor.command("M*");
  editor.command(take());
  // R passes the "x" of "xy" and $ goes back to the main text, which is at its end, so the text
  // now ends in "x" with no line end.
  editor.command("R$");
  ASSERT_EQ(editor.store().secondaryActive(), 0);
  ASSERT_EQ(editor.text(), "abc\nd e\nx");
  // The commands run in turn on one editor, so each starts where the one before left the cursor.
  // No "q" occurs in the text, so those searches fail. The failing "F-/q/" takes the cursor back
  // to the start, which is why G then puts its "z" on the first line.
  for (const char* line : {"F/q/", "T/q/", "D/q/", "U3/q/", "V/q/", "S/z/", "I/z/", "@5", "A", "F-/q/",
                           "G\nz", "M-A", "F-/x/U/q/"}) {
    SCOPED_TRACE(line);
    editor.command(line);
    EXPECT_FALSE(editor.stopped());
    // Checked after each command, since a line end or any byte added behind the "x" would mean
    // that it wrote past the last line.
    EXPECT_EQ(editor.text().back(), 'x');
    EXPECT_EQ(editor.store().checkInvariants(), "");
  }
  // The one "z" is G's: S/z/ and I/z/ added nothing. "M-A" then went up to the "z" line and filled
  // the four lines into one.
  EXPECT_EQ(editor.text(), "z abc d e x");
}

}  // namespace
}  // namespace toxan::test
