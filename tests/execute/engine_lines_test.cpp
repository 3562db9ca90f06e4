// Command lines run through the whole editor in line mode: counts, "*",
// groups and their pass counters, alternatives, qualifiers, the empty and
// the repeated line, and the failure report.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "execute/engine_rig.h"

namespace toxan::test {
namespace {

constexpr const char* kThree = "abc\ndef\nghi\n";

const LineCase kLineCases[] = {
    {"a count repeats the action", "abcdef\n", "R2", nullptr, 1, 2, ""},
    {"a count beyond the line fails after the moves it could make", "abc\n", "R5", nullptr, 1, 3,
     " Failure: R\n"},
    // Counted moves down are taken in one scan, across the gap of an edit,
    // to the end line at most; a count past 32 bits is a count.
    {"a count moves down that many lines", "a\nb\nc\nd\ne\n", "M3", nullptr, 4, 0, ""},
    {"a count past the last line fails on the end line", kThree, "M9223372036854775807", nullptr, 4, 0,
     " Failure: M\n"},
    {"a count crosses the gap an edit left", "a\nb\nc\nd\ne\n", "M2I/x/\nM-2M3I/y/", "a\nb\nxc\nyd\ne\n", 4,
     1, ""},
    {"a count from below the gap to the end line", "a\nb\nc\nd\ne\n", "M3I/x/\nM-3M9", "a\nb\nc\nxd\ne\n", 6,
     0, " Failure: M\n"},
    {"counted groups of counted moves", "1\n2\n3\n4\n5\n6\n7\n", "(M2)3", nullptr, 7, 0, ""},
    {"* repeats until the action fails, and succeeds", "abc\n", "R*", nullptr, 1, 3, ""},
    {"0 repeats like *", "abc\n", "R0", nullptr, 1, 3, ""},
    {"a group repeated indefinitely ends when a pass fails", "abcdef\n", "(R)*", nullptr, 1, 6, ""},
    {"a group with count 0 as with *", "abcdef\n", "(R)0", nullptr, 1, 6, ""},
    {"a group count gives the passes", "abcdef\n", "(R2)2", nullptr, 1, 4, ""},
    {"a group failing in a later pass fails the line", "abcde\n", "(R2)3", nullptr, 1, 5, " Failure: R\n"},
    {"? absorbs the failure of the group before it", "abcde\n", "(R2)3?L", nullptr, 1, 4, ""},
    {"? absorbs the failure of the command before it", "ab\n", "R3?L", nullptr, 1, 1, ""},
    {"\\ turns a success into a failure", "abcdef\n", "(R)3\\", nullptr, 1, 3, " Failure: \\\n"},
    {"\\ turns a failure into a success", "ab\n", "R3\\L", nullptr, 1, 1, ""},
    {"a qualifier further on is passed over", "ab\n", "R3L?", nullptr, 1, 2, " Failure: R\n"},
    {"the scan skips a group and the qualifier after it", "ab\n", "R9(L)?", nullptr, 1, 2, " Failure: R\n"},
    {"the scan does not take an alternative inside a skipped group", "ab\n", "R9(L,R),L", nullptr, 1, 1, ""},
    {"a top-level alternative is tried after a failure", "abc\n", "L,R", nullptr, 1, 1, ""},
    {"a succeeding first alternative completes the line", "abc\n", "R,RR", nullptr, 1, 1, ""},
    {"alternatives in a group, one per pass", "abc\n", "(L,R)2", nullptr, 1, 0, ""},
    {"a group whose alternatives all fail reports the last", "abc\n", "(L,E-)", nullptr, 1, 0,
     " Failure: E-\n"},
    {"an inner group is re-armed on each outer pass", kThree, "((R)2M)2", nullptr, 3, 0, ""},
    {"a failure carried out of nested groups names the innermost command", "ab\ncd\n", "((R)3M)2", nullptr, 1,
     2, " Failure: R\n"},
    {"an indefinite inner group ends its own pass", kThree, "((R)*M)2", nullptr, 3, 0, ""},
    {"the report shows a search text as stored", kThree, "V/q/", nullptr, 1, 0, " Failure: V'Q'\n"},
    {"the report shows an insertion text as typed", kThree, "M*I/aB/", nullptr, 4, 0, " Failure: I'aB'\n"},
    {"the report of a minus form with a text", kThree, "F-/ab/", nullptr, 1, 0, " Failure: F-'AB'\n"},
    {"V with a count runs once", "aaa\n", "V/a/5R", nullptr, 1, 1, ""},
    {"after a failure the rest of the input line is not run", kThree, "M9;K", nullptr, 4, 0, " Failure: M\n"},
    {"after a success the rest of the input line runs", kThree, "M;K", "abc\nghi\n", 2, 0, ""},
    {"the empty line moves one line", kThree, "\n", nullptr, 2, 0, ""},
    {"the empty line at the end fails silently", kThree, "M*\n\n", nullptr, 4, 0, ""},
    {"a minus line makes the empty line move back", kThree, "M2\n-\n\n", nullptr, 1, 0, ""},
    {"a number repeats the last line", "abcdef\n", "R\n3", nullptr, 1, 4, ""},
    {"a failure in a repeated line is reported", "abcd\n", "R2\n3", nullptr, 1, 4, " Failure: R\n"},
    {"* repeats the last line until it fails, silently", "abcdef\n", "R\n*", nullptr, 1, 6, ""},
    {"M-* goes to the top in one step", kThree, "M2RM-*", nullptr, 1, 0, ""},
    {"an indefinite action that changes nothing ends", kThree, "I//*R", nullptr, 1, 1, ""},
    {"an indefinite group ends after a pass that changed nothing", kThree, "(I//)*R", nullptr, 1, 1, ""},
    // Passes that change nothing would repeat themselves exactly: these end
    // at once with the result all the passes would have reached.
    {"nested indefinite groups", "abc\n", "((((R)*)*)*)*", nullptr, 1, 3, ""},
    {"a counted group that reaches the top", kThree, "M2(M-?)2147483647", nullptr, 1, 0, ""},
    {"a repeated line that changes nothing more", "abc\n", "C*\n2147483647", "ABC\n", 1, 3, ""},
    {"a counted action that changes nothing", kThree, "I//2147483647R", nullptr, 1, 1, ""},
    {"a change that keeps the size counts", "ab\n", "(CL)3", "Ab\n", 1, 0, ""},
    {"reading a typed line counts", "a\n", "(G?)3\n:\n:\nnew\n", "new\na\n", 2, 0, ""},
};

// The rows with 2147483647 passes finish only because a pass that changes nothing ends the
// repetition. Text, and not just cursor and size, counts as change: in (CL)3 each pass returns to
// offset 0 with the same length, but the first letter turns from a to A, back to a, and to A
// again.
TEST(EngineLines, Table) { runLineCases(kLineCases); }

// A NUL in a command's text is compared and inserted like any other byte
// of it, and the report shows the whole text (the NUL as a placeholder).
TEST(EngineLines, ANulInATextIsAByteOfIt) {
  using namespace std::string_literals;
  // The texts are std::string because a NUL would end a plain C string early. The report is given
  // as start and end only, leaving the placeholder between them open.
  struct NulCase {
    std::string text, lines, expectedText;
    const char* reportStart;  // nullptr: no report
    const char* reportEnd;
  };
  // The first text holds "ab" without the NUL, so a search that dropped the byte or stopped at it
  // would wrongly succeed. When adding rows, keep a digit from 0 to 7 from following \0 directly:
  // the compiler would read it as part of the escape.
  const NulCase cases[] = {
      {"xab yxa\n", "F/a\0b/S/Q/"s, "xab yxa\n", " Failure: F'A", "B'\n"},
      {"xa\0b yxa\n"s, "F/a\0b/S/Q/"s, "xQ yxa\n", nullptr, nullptr},
      {"abc\n", "V/\0/S/Q/"s, "abc\n", " Failure: V'", "'\n"},
      {"abc\n", "I/\0/"s, "\0abc\n"s, nullptr, nullptr},
  };
  for (const NulCase& c : cases) {
    SCOPED_TRACE(c.lines);
    EngineRig rig(c.text);
    std::string printed = rig.run(c.lines);
    EXPECT_EQ(rig.text(), c.expectedText);
    if (c.reportStart == nullptr) {
      EXPECT_EQ(printed, "");
    } else {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test.
      EXPECT_EQ(printed.rfind(c.reportStart, 0), 0u) << printed;
      // The report must be longer than both ends together, so something has to stand where the NUL
      // was.
      EXPECT_GT(printed.size(), std::strlen(c.reportStart) + std::strlen(c.reportEnd)) << printed;
      EXPECT_EQ(printed.substr(printed.size() - std::strlen(c.reportEnd)), c.reportEnd) << printed;
    }
  }
}

// B always succeeds and moves on, so the pass counter alone ends these, and
// the line says it stopped there. A repetition that ends because a command
// failed, or because a pass changed nothing, ends without a word.
TEST(EngineLines, AGroupOrRepeatedLineRunsAtMostTenThousandPassesAndSaysSo) {
  const std::string stopped = " Stopped after 10000 passes; * runs the line again\n";
  for (const char* lines : {"(B)*", "(B)0", "((B)*M-*)2"}) {
    EngineRig rig("x\n");
    EXPECT_EQ(rig.run(lines), stopped) << lines;
  }
  EngineRig rig("x\n");
  EXPECT_EQ(rig.run("(B)*"), stopped);
  EXPECT_EQ(rig.text(), std::string(10000, '\n') + "x\n");
  EXPECT_EQ(rig.run("B\n*"), stopped);
  EXPECT_EQ(rig.text(), std::string(20001, '\n') + "x\n");
  // The limit, then a failure: the failure is what the line reports.
  EXPECT_EQ(rig.run("(B)*F/nowhere/").rfind(" Failure: F'NOWHERE'", 0), 0u);
  for (const char* quiet : {"(F/x/L)*", "(R?)*", "M-*(K)*"})
    EXPECT_EQ(EngineRig("x\nx\n").run(quiet), "") << quiet;
}

// The empty line's closing record ends after one pass whatever the line
// before it left in the closing record of the analysed line.
TEST(EngineLines, TheEmptyLineRunsOnePass) {
  EngineRig rig(kThree);
  rig.run("R\n*\n");
  EXPECT_EQ(rig.run("\n"), "");
  EXPECT_EQ(rig.cursorLine(), 2);
  // The line number kept by the store must agree with the line the cursor is really on.
  EXPECT_EQ(rig.store().lineNumber(), 2);
}

TEST(EngineLines, TheReportGoesToColumn40OfTheLastRowOnAScreen) {
  EditorFixture editor("abc\n");
  // Drops the output of the start, so the search below sees only what this command wrote.
  editor.screen().clearLog();
  editor.command("T/c/T/c/");
  EXPECT_NE(editor.screen().log().find("<goto 40,24> Failure: T'C'<clear>"), std::string::npos)
      << editor.screen().log();
  // The report has 14 characters, and 26 blanks fill the 40 columns from 40 to 79, so nothing
  // older may remain behind it.
  EXPECT_EQ(editor.screen().row(24).substr(40), " Failure: T'C'" + std::string(26, ' '));
}

}  // namespace
}  // namespace toxan::test
