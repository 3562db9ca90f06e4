// V, F, T, D, U and F- typed as command lines on small texts.
#include "search_insertion_cases.h"

namespace toxan::test {
namespace {

// Without a number F searches on to the text end, while T and D stay on the current line; 0 lifts
// that limit. Reports show the item as stored, so x typed with case ignored comes back as 'X'. A
// failed scope leaves the cursor on the last line examined: F3 on "a", "b", "c" ends at index 4,
// the start of "c". U removes what it passes even when it fails, so U2 on "ab", "cd", "ef" leaves
// "cd" and "ef".
const EditCase kSearchCases[] = {
    // F: case-blind by default, exact after %U-; the cursor on the match.
    {"F finds", "xx abc\n", "F/abc/\n", "xx abc\n", 3, ""},
    {"F ignores case", "x AbC\n", "F/abc/\n", "x AbC\n", 2, ""},
    {"F exact after %U-", "ABC abc\n", "%U-\nF/abc/\n", "ABC abc\n", 4, ""},
    {"F exact refuses other case", "abc\n", "%U-\nF/ABC/\n", "abc\n", 4, "F'ABC'"},
    {"F steps over the last match", "abc abc\n", "F/abc/\nF/abc/\n", "abc abc\n", 4, ""},
    {"F not found ends at the text end", "ab\ncd\n", "F/x/\n", "ab\ncd\n", 6, "F'X'", 3},
    {"F scope 3 fails on the third line", "a\nb\nc\nd\nx\n", "F3/x/\n", "a\nb\nc\nd\nx\n", 4, "F'X'", 3},
    {"F scope 3 finds on the third line", "a\nb\ncx\n", "F3/x/\n", "a\nb\ncx\n", 5, "", 3},
    {"F* ends at the text end", "x\nx\n", "F/x/*\n", "x\nx\n", 4, ""},
    {"F count finds the second", "x x x\n", "F/x/2\n", "x x x\n", 2, ""},
    // T
    {"T at the cursor moves past", "xab\n", "T/x/\n", "xab\n", 1, ""},
    {"T moves past the text", "abcd\n", "T/bc/\n", "abcd\n", 3, ""},
    {"T scope 1 stays on the line", "ab\nx\n", "T/x/\n", "ab\nx\n", 0, "T'X'", 1},
    {"T does not step over", "xx\n", "F/x/\nT/x/\n", "xx\n", 1, ""},
    // D
    {"D at the cursor", "xab\n", "D/x/\n", "ab\n", 0, ""},
    {"D* deletes to the line end", "axbxc\nx\n", "D/x/*\n", "abc\nx\n", 2, ""},
    {"D0* deletes to the text end", "axb\nxc\n", "D0/x/*\n", "ab\nc\n", 5, ""},
    {"D then S fails", "abc\n", "D/b/\nS/y/\n", "ac\n", 1, "S'y'"},
    // U
    {"U up to the text", "abcxdef\n", "U/x/\n", "xdef\n", 0, ""},
    {"U2 across a line end", "ab\ncxd\n", "U2/x/\n", "xd\n", 0, ""},
    {"U2 not found joins first", "ab\ncd\nef\n", "U2/x/\n", "cd\nef\n", 0, "U'X'", 1},
    {"U then S replaces the match", "abxc\n", "U/x/\nS/yy/\n", "yyc\n", 2, ""},
    {"U from mid line keeps the column", "12ab\ncx\n", "R2\nU2/x/\n", "12x\n", 2, ""},
    {"U keeps the last line end", "abc\ndef\n", "M\nR\nU2/x/\n", "abc\ndef\n", 5, "U'X'", 2},
    {"U* keeps the last line end", "abc\ndef\n", "U0/x/\n", "def\n", 0, "U'X'", 1},
    // V
    {"V then S", "abc\n", "V/ab/\nS/xy/\n", "xyc\n", 2, ""},
    {"V at the line end fails", "a\n", "R\nV/a/\n", "a\n", 1, "V'A'"},
    {"V mismatch", "ab\n", "V/b/\n", "ab\n", 0, "V'B'"},
    {"V exact after %U-", "Ab\n", "%U-\nV/ab/\n", "Ab\n", 0, "V'ab'"},
    // F-
    {"F- just before the cursor", "axb\n", "R2\nF-/x/\n", "axb\n", 1, ""},
    {"F- never finds at the cursor", "xab\n", "F-/x/\n", "xab\n", 0, "F-'X'", 1},
    {"F- on earlier lines", "x1\nx2\nab\n", "M2\nR\nF-/x/\n", "x1\nx2\nab\n", 3, "", 2},
    {"F- scope", "x\na\nb\n", "M2\nF-2/x/\n", "x\na\nb\n", 2, "F-'X'", 2},
    {"F- repeated", "x x x\n", "R5\nF-/x/2\n", "x x x\n", 2, ""},
    {"F- match reaching past the cursor", "abcd\n", "R2\nF-/bcd/\n", "abcd\n", 1, ""},
    {"F- after an insertion in the line", "ab x\ncd\n", "M\nR\nI/z/\nF-/x/\n", "ab x\nczd\n", 3, "", 1},
};

TEST(SearchCommands, Table) {
  for (const EditCase& c : kSearchCases) runEditCase(c);
}

// Text, cursor, line number and report must not depend on the terminal kind, so the table's
// expectations hold here unchanged.
TEST(SearchCommands, TheSameOnAScreen) {
  for (const EditCase& c : kSearchCases) runEditCase(c, CONSOLETERM);
}

// A search over many lines calls UPDATE for each line it leaves, so the
// changes made before it are drawn before the window moves on.
TEST(SearchCommands, ChangesBeforeASearchAreDrawn) {
  EditorFixture editor("abc\nd\ne\nxyz\n");
  editor.command("I/12/F/x/");
  EXPECT_EQ(editor.text(), "12abc\nd\ne\nxyz\n");
  EXPECT_EQ(editor.screen().row(0).substr(0, 5), "12abc");
  EXPECT_EQ(editor.screen().row(3).substr(0, 3), "xyz");
}

// Searches and deletions through a long text touch each byte a bounded
// number of times.
TEST(SearchCommands, DeletingThroughALongTextMovesEachByteOnce) {
  // The text is 2000 lines of 26 bytes, 52000 in all, with one # in each line.
  std::string text;
  for (int k = 0; k < 2000; ++k) text += "abcdefghij # klmnopqrstuv\n";
  EditorFixture editor(text);
  editor.command("D0/#/*");
  EXPECT_EQ(editor.text().size(), text.size() - 2000);
  // The limit is 104000 bytes. Closing up the rest of the text after each of the 2000 deletions
  // would move about 26000 bytes a time, some 52 million in all.
  EXPECT_LT(editor.store().bytesMovedForTest(), 2 * text.size());
}

TEST(SearchCommands, UpToThroughALongTextMovesEachByteOnce) {
  // The long first line gives U a head of 50 bytes to keep while it joins 2000 lines to it.
  std::string text(100, 'a');
  text += "\n";
  for (int k = 0; k < 2000; ++k) text += "abcdefghij klmnopqrstuv\n";
  text += "#\n";
  EditorFixture editor(text);
  editor.command("R50");
  editor.command("U0/#/");
  // The first 50 bytes stay, and everything from the cursor up to the # goes, line ends included.
  EXPECT_TRUE(editor.text() == std::string(50, 'a') + "#\n");
  // The text has 48103 bytes, so the limit is 96206. Moving the 50-byte head again for each of the
  // 2000 joined lines would already cost 100000 and fail.
  EXPECT_LT(editor.store().bytesMovedForTest(), 2 * text.size());
}

}  // namespace
}  // namespace toxan::test
