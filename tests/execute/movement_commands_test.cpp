// The movement and deletion commands on small texts, through the whole
// editor in line mode: where the cursor ends, what the text becomes, and
// which of them fail where.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "execute/engine_rig.h"

namespace toxan::test {
namespace {

constexpr const char* kThree = "abc\ndef\nghi\n";

const LineCase kMoveCases[] = {
    // M and M-
    {"M moves to the next line", kThree, "M", nullptr, 2, 0, ""},
    {"M* steps and jumps to the end-of-text line", kThree, "M*", nullptr, 4, 0, ""},
    {"M* on the end-of-text line succeeds without moving", kThree, "M*\nM*", nullptr, 4, 0, ""},
    {"M on the end-of-text line fails", kThree, "M*\nM", nullptr, 4, 0, " Failure: M\n"},
    {"M leaves a changed line", kThree, "RI/x/M", "axbc\ndef\nghi\n", 2, 0, ""},
    {"M- moves to the previous line", kThree, "M2RM-", nullptr, 2, 0, ""},
    {"M- on the first line fails", kThree, "RM-", nullptr, 1, 1, " Failure: M-\n"},
    {"M- fails on a first line whose head is in the lower part", kThree, "RI/x/M-", "axbc\ndef\nghi\n", 1, 2,
     " Failure: M-\n"},
    {"M- from a line whose head is in the lower part", kThree, "M2RI/x/M-", "abc\ndef\ngxhi\n", 2, 0, ""},
    {"M-* from a changed line goes to the top", kThree, "M2RI/x/M-*", "abc\ndef\ngxhi\n", 1, 0, ""},
    // M-* on the first line goes to its start and succeeds, wherever its
    // bytes lie: untouched, its head changed, or brought back below the gap.
    {"M-* on an untouched first line", kThree, "RRM-*", nullptr, 1, 0, ""},
    {"M-* on a first line whose head is in the lower part", kThree, "RI/x/M-*", "axbc\ndef\nghi\n", 1, 0, ""},
    {"M-* on a first line that lies below the gap", kThree, "MRI/x/M-RM-*", "abc\ndxef\nghi\n", 1, 0, ""},
    {"M- from the end-of-text line", kThree, "M*M-", nullptr, 3, 0, ""},
    // A count goes up in one scan, and fails at the first line as the steps would.
    {"M-3 from the end-of-text line", kThree, "M*M-3", nullptr, 1, 0, ""},
    {"M-5 from the third line stops at the first and fails", kThree, "M2RM-5", nullptr, 1, 0, " Failure: M-\n"},
    {"M-2 from a line whose head is in the lower part", kThree, "M2RI/x/M-2", "abc\ndef\ngxhi\n", 1, 0, ""},
    {"M-2 across the gap", kThree, "MRI/x/M*M-2", "abc\ndxef\nghi\n", 2, 0, ""},
    // P
    {"P shows the current line", kThree, "P", nullptr, 1, 0, "abc\n"},
    {"P3 shows and moves between the showings", kThree, "P3", nullptr, 3, 0, "abc\ndef\nghi\n"},
    {"P* shows every line to the end", kThree, "MP*", nullptr, 4, 0, "def\nghi\n **END**\n"},
    {"P beyond the end fails", kThree, "P5", nullptr, 4, 0, "abc\ndef\nghi\n **END**\n Failure: P\n"},
    {"P shows a change", kThree, "RI/x/P", "axbc\ndef\nghi\n", 1, 2, "ax^bc\n"},
    // R and L
    {"R* ends at the line end", kThree, "R*", nullptr, 1, 3, ""},
    {"R at the line end fails", kThree, "R*R", nullptr, 1, 3, " Failure: R\n"},
    {"R on the end-of-text line fails", kThree, "M*R", nullptr, 4, 0, " Failure: R\n"},
    {"L moves left", kThree, "RRL", nullptr, 1, 1, ""},
    {"L at the line start fails", kThree, "ML", nullptr, 2, 0, " Failure: L\n"},
    {"L* ends at the line start", kThree, "R*L*", nullptr, 1, 0, ""},
    {"L onto an inserted character", kThree, "RRI/x/L", "abxc\ndef\nghi\n", 1, 2, ""},
    // C
    {"C inverts letters, skips others, and bytes 193..218 and 225..250", "aB1\xE1\xC1z\xFA\xDA\xC0\xFB\n",
     "C*", "Ab1\xC1\xE1Z\xDA\xFA\xC0\xFB\n", 1, 10, ""},
    {"C at the line end fails", kThree, "R*C", nullptr, 1, 3, " Failure: C\n"},
    {"C on a line whose head is in the lower part", kThree, "RI/x/C", "axBc\ndef\nghi\n", 1, 3, ""},
    // E and E-
    {"E deletes at the cursor", kThree, "E", "bc\ndef\nghi\n", 1, 0, ""},
    {"E* empties the line", kThree, "E*", "\ndef\nghi\n", 1, 0, ""},
    {"E at the line end fails", kThree, "R*E", nullptr, 1, 3, " Failure: E\n"},
    {"E after an insertion", kThree, "RRI/x/E", "abx\ndef\nghi\n", 1, 3, ""},
    {"E- at column 0 fails", kThree, "E-", nullptr, 1, 0, " Failure: E-\n"},
    {"E- at column 1 deletes the first character", kThree, "RE-", "bc\ndef\nghi\n", 1, 0, ""},
    {"E- after an insertion", kThree, "RRI/xy/E-", "abxc\ndef\nghi\n", 1, 3, ""},
    {"E-* deletes the head of the line", kThree, "MR*E-*", "abc\n\nghi\n", 2, 0, ""},
    // K
    {"K deletes the current line", kThree, "K", "def\nghi\n", 1, 0, ""},
    {"K from the middle of a line", kThree, "MRRK", "abc\nghi\n", 2, 0, ""},
    {"K3 deletes three lines", kThree, "K3", "", 1, 0, ""},
    {"K* deletes to the end and succeeds", kThree, "MK*", "abc\n", 2, 0, ""},
    {"K on the last line leaves the end-of-text line", kThree, "M2K", "abc\ndef\n", 3, 0, ""},
    {"K on the end-of-text line fails", kThree, "M*K", nullptr, 4, 0, " Failure: K\n"},
    {"K removes a line whose head is in the lower part", kThree, "RRI/xy/K", "def\nghi\n", 1, 0, ""},
    {"K after moving back into a changed line", kThree, "MRI/xy/LK", "abc\nghi\n", 2, 0, ""},
    {"K after a change below the line", kThree, "M2RI/x/M-*RK", "def\ngxhi\n", 1, 0, ""},
    // J
    {"J joins the next line", kThree, "J", "abcdef\nghi\n", 1, 3, ""},
    {"J* joins up to the last line", kThree, "J*", "abcdefghi\n", 1, 9, ""},
    {"J on the last line fails at its end", kThree, "M2J", nullptr, 3, 3, " Failure: J\n"},
    {"J on the end-of-text line fails", kThree, "M*J", nullptr, 4, 0, " Failure: J\n"},
    {"J with the head in the lower part", kThree, "RI/x/J", "axbcdef\nghi\n", 1, 4, ""},
    {"J longer than the width fails at the line end", "abcdef\nx\n", "%L=5\nJ", nullptr, 1, 6,
     " Failure: J past the line width 5 (%L)\n"},
    {"J of a line exactly as wide as the width", "abcde\nx\n", "%L=5\nJ", "abcdex\n", 1, 5, ""},
    // $ with no secondary input loaded: there is nothing to take up, and the
    // main text stays where it is
    // M- at the top line fails and forgets the match, wherever the gap is
    {"M- at the top with the gap below it", "beta\ngamma\n", "M\nI/x/\nM-\nF/beta/\nM-\nS/BETA/",
     "beta\nxgamma\n", 1, 0, " Failure: M-\n Failure: S'BETA'\n"},
    {"M- at the top with the gap at it", "beta\ngamma\n", "F/beta/\nM-\nS/BETA/", nullptr, 1, 0,
     " Failure: M-\n Failure: S'BETA'\n"},
    {"$ fails", kThree, "R$", nullptr, 1, 1, " Failure: $\n"},
    {"a failed $ ends the line", kThree, "R$E", nullptr, 1, 1, " Failure: $\n"},
    {"what follows an optional $ edits the main text", kThree, "R$?E", "ac\ndef\nghi\n", 1, 1, ""},
    {"$ twice after B fails and breaks nothing more", kThree, "RB$B$", "a\nbc\ndef\nghi\n", 2, 0,
     " Failure: $\n"},
};

TEST(MovementCommands, Table) { runLineCases(kMoveCases); }

TEST(MovementCommands, LeftOntoAnInsertionBringsTheLineIntoTheLowerPart) {
  EngineRig rig(kThree);
  // Three R reach column 3, the line end. The insertion makes the line "abcx" with the cursor at
  // column 4, and L steps back to column 3, onto the x.
  rig.run("RRRI/x/L");
  TextStore& s = rig.store();
  EXPECT_EQ(s.byteAt(s.cursor()), 'x');
  EXPECT_EQ(s.column(), 3);
  EXPECT_TRUE(s.cursorInLowerPart());
  EXPECT_TRUE(s.inLowerPart(s.lineStart()));
  EXPECT_TRUE(s.inLowerPart(s.lineEnd()));
}

TEST(MovementCommands, LineNumbersFollowTheMoves) {
  EngineRig rig(kThree);
  rig.run("M2");
  EXPECT_EQ(rig.store().lineNumber(), 3);
  rig.run("M-*");
  EXPECT_EQ(rig.store().lineNumber(), 1);
  rig.run("MK");
  EXPECT_EQ(rig.store().lineNumber(), 2);
}

// A jump to an end whose number was not known numbers the lines from there;
// back at the top they are numbered from the top again. A second jump to the
// end takes the end's number from the first numbering (the window redraws
// when the numbers jump); the lines are then counted from neither end, and
// the next jump to the top counts them again.
TEST(MovementCommands, LineNumbersAfterJumpsBetweenTheEnds) {
  EngineRig rig(kThree);
  rig.run("M*M-*M");
  EXPECT_EQ(rig.store().lineNumber(), 2);
  rig.run("M*M-M-");
  EXPECT_EQ(rig.store().checkInvariants(), "");
  rig.run("M-*M");
  EXPECT_EQ(rig.store().lineNumber(), 2);
  EXPECT_EQ(rig.store().checkInvariants(), "");
}

// With one unit of room the gap is narrower than the head a change leaves
// in the lower part; K must still take the whole line.
TEST(MovementCommands, KillRemovesAHeadWiderThanTheGap) {
  // The short lines around the long one show whether K takes too much or too little: exactly
  // "first" and "last" must remain.
  std::string text = "first\n" + std::string(2000, 'a') + "\nlast\n";
  // The inputs leave the cursor at columns 999, 1500, 1499, 996 and 1998, reached by deleting
  // before or at the cursor and then partly by moving on or back.
  for (const char* lines : {"MR1000E-", "MR1500E", "MR1000E-R500", "MR1000E-L3", "MR1999E-"}) {
    SCOPED_TRACE(lines);
    EngineRig rig(text, 1);
    ASSERT_EQ(rig.run(lines), "");
    TextStore& s = rig.store();
    // This is the precondition of the test: if the gap were at least as wide as the head, K would
    // pass without meeting the case at all.
    ASSERT_LT(s.gapEnd() - s.gapStart(), static_cast<Pos>(s.column()));
    EXPECT_EQ(rig.run("K"), "");
    // Comparing inside EXPECT_TRUE keeps a failure short: it prints the number of bytes left
    // instead of two long texts.
    EXPECT_TRUE(rig.text() == "first\nlast\n") << rig.text().size() << " bytes left";
    EXPECT_EQ(rig.cursorLine(), 2);
    EXPECT_EQ(rig.cursorColumn(), 0);
    EXPECT_EQ(s.checkInvariants(), "");
  }
}

// Gives each test a two-line file to load as secondary input and removes it afterwards.
class SecondaryInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // or removing each other's file.
    path_ =
        std::filesystem::temp_directory_path() / ("toxan_movement_" + std::to_string(::getpid()) + ".txt");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before an editor reads it.
    std::ofstream(path_) << "xy\nzw\n";
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // Builds the command line that loads the file; after it has run, the secondary input is the
  // current one, as the tests assert.
  std::string take() { return "%S=" + path_.string() + "\n"; }
  std::filesystem::path path_;
};

TEST_F(SecondaryInput, MovingUpAndLeftRefuseWhileItIsCurrent) {
  EngineRig rig(kThree);
  rig.run("MR");
  rig.run(take());
  ASSERT_EQ(rig.store().secondaryActive(), 1);
  EXPECT_EQ(rig.run("L"), " Failure: L\n");
  EXPECT_EQ(rig.run("M-"), " Failure: M-\n");
  // C turns x into X and passes it, E- deletes that X, and R passes the y. E- works here because
  // the deleted byte came from the secondary input and already lies before the cursor.
  EXPECT_EQ(rig.run("CE-R"), "");
  EXPECT_EQ(rig.text(), "abc\ndy\nzw\n");
  // The cursor now stands behind "dy", at the line end, where there is no character to delete.
  EXPECT_EQ(rig.run("E"), " Failure: E\n");
  // M takes "dy" with its line end into the text, then $ returns to the main input, whose rest is
  // "ef" and "ghi". The line "zw" stays behind in the parked secondary input and drops out of the
  // text.
  EXPECT_EQ(rig.run("M$"), "");
  EXPECT_EQ(rig.text(), "abc\ndy\nef\nghi\n");
  EXPECT_EQ(rig.store().checkInvariants(), "");
}

// The text read from a secondary input up to its middle, then the main input
// at its end: the last line ends without a line end. Nothing steps past it,
// and moving back works as on any other line.
TEST_F(SecondaryInput, ALastLineWithoutLineEndIsALineLikeAnyOther) {
  EngineRig rig(kThree);
  rig.run("M*");
  rig.run(take());
  rig.run("R$");
  ASSERT_EQ(rig.store().secondaryActive(), 0);
  ASSERT_EQ(rig.text(), "abc\ndef\nghi\nx");
  // All six commands run on the same rig. Each must fail without changing the text, or the next
  // one would start from a different state.
  for (const char* line : {"M", "J", "K", "R", "E", "C"}) {
    SCOPED_TRACE(line);
    EXPECT_NE(rig.run(line).find(" Failure: "), std::string::npos);
    EXPECT_EQ(rig.text(), "abc\ndef\nghi\nx");
    EXPECT_EQ(rig.store().checkInvariants(), "");
  }
  EXPECT_EQ(rig.run("L"), "");
  EXPECT_EQ(rig.cursorColumn(), 0);
  EXPECT_EQ(rig.run("RM-"), "");
  EXPECT_EQ(rig.cursorLine(), 3);
  // M* has to end behind the x, at the end of the text. If it stopped at column 0 of that line, E-
  // would fail and the x would remain.
  EXPECT_EQ(rig.run("M*E-"), "");
  EXPECT_EQ(rig.text(), "abc\ndef\nghi\n");
  EXPECT_EQ(rig.store().checkInvariants(), "");
}

// A pass that changes only the parked input (a line of it killed while it
// was current) changed something: the group goes on, wherever the gap is.
TEST_F(SecondaryInput, PassesThatChangeTheParkedInputGoOn) {
  for (const char* before : {"M*", "M", "M I/q/ M-"}) {
    SCOPED_TRACE(before);
    EngineRig rig(kThree);
    rig.run(before);
    std::ofstream(path_) << "one\ntwo\nthree\n";
    rig.run(take());
    rig.run("$");
    ASSERT_EQ(rig.store().secondaryActive(), 0);
    EXPECT_EQ(rig.run("($K$)3"), "");
    EXPECT_EQ(rig.store().parkedText(), "");
    EXPECT_EQ(rig.store().checkInvariants(), "");
  }
}

}  // namespace
}  // namespace toxan::test
