/*
 * Exercises a text store that keeps its text in a block with a gap, edited where the gap meets the
 * cursor. The random tests send long operation sequences through a StoreDriver and compare store
 * and model after each step, so the first divergence names its own operation. The other tests set
 * up small texts with counted positions and check what a comparison of texts alone would miss:
 * when the block grows, how many bytes move, in which part the cursor lies, and what counts as a
 * change. Cases with a second input rely on the order of calls, since a switch parks the rest of
 * the current input from the cursor on.
 */
#include "store/text_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>

#include "runtime/events.h"
#include "store_driver.h"

namespace toxan::test {
namespace {

// Runs a long random sequence of store operations against the model.
void randomRun(unsigned seed, std::size_t room, StoreLimits limits, int steps) {
  // The standard fixes the sequence mt19937 gives for a seed, and the code takes plain remainders
  // instead of a library distribution, so a seed repeats the same operations elsewhere too.
  std::mt19937 random(seed);
  StoreDriver driver("alpha\nbeta gamma\n\ndelta\n", room, limits);
  const char* secondaries[] = {"one\ntwo\nthree\n", "", "x\n"};
  for (int step = 0; step < steps; ++step) {
    // The bounds below are cumulative, so an operation's share is the distance to the bound before
    // it: right has 12 in 100, left 20 - 12 = 8, and single insertions 56 - 38 = 18.
    int op = static_cast<int>(random() % 100);
    std::string name;
    if (op < 12) {
      name = "right";
      driver.right();
    } else if (op < 20) {
      name = "left";
      driver.left();
    } else if (op < 26) {
      name = "next line";
      driver.nextLine();
    } else if (op < 30) {
      // One to six lines: the starting text has only four, so a move can ask for more lines than
      // there are.
      auto n = static_cast<std::int64_t>(1 + random() % 6);
      name = "lines below " + std::to_string(n);
      driver.linesBelow(n);
    } else if (op < 34) {
      name = "previous line";
      driver.previousLine();
    } else if (op < 36) {
      name = "previous line in any input";
      driver.previousLine(true);
    } else if (op < 38) {
      auto n = static_cast<std::int64_t>(1 + random() % 6);
      name = "lines above " + std::to_string(n);
      driver.linesAbove(n);
    } else if (op < 56) {
      // The literal has 12 characters, so the remainder 0 to 11 never picks its terminating NUL.
      char c = "abcdefgh xyz"[random() % 12];
      name = std::string("insert ") + c;
      driver.insert(c);
    } else if (op < 60) {
      std::string run;
      // The length, 1 to 40 bytes, is drawn once and each byte separately. LF is one of the four
      // choices, so one run can add several lines, and a long one exceeds the 16 bytes of room
      // that the tiny runs start with.
      for (std::size_t n = 1 + random() % 40; n > 0; --n) run += "ab \n"[random() % 4];
      name = "insert run " + ::testing::PrintToString(run);
      driver.insertRun(run);
    } else if (op < 68) {
      name = "delete at cursor";
      driver.deleteAt();
    } else if (op < 75) {
      name = "delete before cursor";
      driver.deleteBefore();
    } else if (op < 82) {
      name = "break line";
      driver.breakLine();
    } else if (op < 87) {
      name = "join";
      driver.join();
    } else if (op < 91) {
      name = "consolidate";
      driver.consolidate();
    } else if (op < 96) {
      name = "switch";
      driver.switchInputs();
    } else {
      name = "take up secondary";
      driver.takeUpSecondary(secondaries[random() % 3]);
    }
    // The trace comes before the check, so the last line printed shows the state of the step that
    // failed.
    if (std::getenv("TOXAN_TRACE"))
      std::cerr << step << " " << name << " cur=" << driver.cursor
                << " model=" << ::testing::PrintToString(driver.model)
                << " store=" << ::testing::PrintToString(driver.store.visibleText())
                << " gs-ts=" << (driver.store.gapStart() - driver.store.textStart())
                << " c-ge=" << (long)(driver.store.cursor() - driver.store.gapEnd())
                << " col=" << driver.store.column() << "\n";
    driver.check("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + name);
    // A fatal failure leaves only the function it occurs in. Going on would apply operations to a
    // store and a model that already differ, so the run ends here, and the calling tests ask again
    // before they start another seed.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(TextStoreRandom, MatchesPlainModelWithTinyRoom) {
  StoreLimits tiny{8, 0xFFFFFFFFull};
  for (unsigned seed = 1; seed <= 40; ++seed) {
    randomRun(seed, 16, tiny, 1500);
    if (HasFatalFailure()) return;
  }
}

TEST(TextStoreRandom, MatchesPlainModelWithRealRoom) {
  for (unsigned seed = 100; seed <= 105; ++seed) {
    randomRun(seed, 600, {}, 4000);
    if (HasFatalFailure()) return;
  }
}

// TOXAN_STORE_SEED=n runs one more run with that seed (random by default).
TEST(TextStoreRandom, OnDemandSeed) {
  const char* wanted = std::getenv("TOXAN_STORE_SEED");
  if (!wanted) GTEST_SKIP() << "set TOXAN_STORE_SEED to run with another seed";
  // A variable that is set but empty draws a fresh seed. Otherwise the value is read as decimal,
  // and strtoul turns text without leading digits into seed 0.
  unsigned seed = *wanted ? static_cast<unsigned>(std::strtoul(wanted, nullptr, 10)) : std::random_device{}();
  // Printed before the run, so that a drawn seed is known even if the run fails, and can be put
  // into the variable to repeat it.
  std::cout << "seed " << seed << "\n";
  randomRun(seed, 16, {8, 0xFFFFFFFFull}, 5000);
}

// The room that must stay free after a SPLIT is 256 bytes: with the gap at
// the cursor and 257 bytes free nothing grows; with 256 the block grows and
// the edit goes on.
TEST(TextStoreRoom, GrowsOnlyWhenFewerThan257BytesWouldRemain) {
  StoreDriver fits("abc\n", 257);
  std::size_t before = fits.memory.size(Region::Main);
  fits.store.SPLIT();
  EXPECT_EQ(fits.memory.size(Region::Main), before);

  StoreDriver grows("abc\n", 256);
  before = grows.memory.size(Region::Main);
  ASSERT_TRUE(grows.insert('x'));
  EXPECT_GE(grows.memory.size(Region::Main), 2 * before);
  grows.check("after growth");
  EXPECT_EQ(grows.store.checkInvariants(), "");
}

TEST(TextStoreRoom, LongRunOfInsertionsKeepsEveryByte) {
  StoreDriver driver("head\ntail\n", 300);
  driver.nextLine();
  // The insertions go in front of "tail", so there is text on both sides of the cursor whenever
  // the block grows.
  for (int i = 0; i < 20000; ++i) driver.insert(static_cast<char>('a' + i % 26));
  driver.check("after 20000 insertions");
  // The bound allows ten moved bytes per insertion on average. Moving all the inserted text again
  // at every insertion would come to about 200 million.
  EXPECT_LT(driver.store.bytesMovedForTest(), 200000u) << "growth must be amortised";
}

TEST(TextStoreRoom, TextThatCannotGrowStopsAfterTheRecoveryHook) {
  StoreDriver driver("abc\n", 300, {256, 40});
  bool recovered = false;
  driver.store.onTextTooBig([&] { recovered = true; });
  // With 256 bytes to be kept free, about 44 insertions fit into the room of 300 (300 - 44 = 256).
  // The loop's 100 therefore must reach the point where the block has to grow.
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) driver.insert('x');
      },
      StopRun);
  EXPECT_TRUE(recovered);
  // The text typed before the stop must still be there to be saved after the exception.
  EXPECT_NE(driver.store.savedText().find("xxxx"), std::string::npos);
}

// Near the memory's limit the block grows by an eighth where it cannot
// double, and the text stops being able to grow (recovery first) only when
// even that cannot be had. The text after the cursor, several times longer
// than the step, moves up in pieces over itself; every byte is kept.
TEST(TextStoreRoom, WhereDoublingFailsGrowthTakesAnEighthThenStops) {
  constexpr std::size_t kRoom = 1 << 20;
  std::string text;
  for (int n = 0; text.size() < 9 * kRoom; ++n) text += "line " + std::to_string(n) + "\n";
  StoreDriver driver(text, kRoom);
  std::size_t size = driver.memory.size(Region::Main);
  // The limit is 5/4 of the block's size. Doubling would need 2 and is refused, while an eighth
  // more makes 9/8 and fits. A further eighth of the grown block would make 81/64, just above the
  // 80/64 allowed.
  driver.memory.limitTotal(size + size / 4);
  ASSERT_TRUE(driver.insert('x'));
  // The insertion has used one byte of the room, so kRoom bytes are no longer free and this call
  // has to grow the block.
  driver.store.reserve(kRoom);
  EXPECT_EQ(driver.memory.size(Region::Main), size + size / 8);
  // (Compared without a diff of megabytes when they differ.)
  EXPECT_EQ(driver.mismatch(), "");
  // The free room is now kRoom - 1 + size / 8 bytes, so the reserve below asks for one byte more
  // than there is.
  bool recovered = false;
  driver.store.onTextTooBig([&] { recovered = true; });
  // Another eighth of the grown block is more than the limit allows.
  EXPECT_THROW(driver.store.reserve(kRoom + size / 8), StopRun);
  EXPECT_TRUE(recovered);
  EXPECT_TRUE(driver.store.savedText() == "x" + text);
}

TEST(TextStoreRoom, ViewOnlyHasNoRoomAtAll) {
  StoreDriver driver("abc\n", 0);
  // The driver was set up with an output record. Setting both its ends to kNull and running setUp
  // again is what makes the store view-only.
  driver.outputFile.dataStart = driver.outputFile.dataEnd = kNull;
  driver.store.setUp(driver.outputFile, driver.secondaryFile, driver.inputFile);
  ASSERT_TRUE(driver.store.viewOnly());
  bool recovered = false;
  driver.store.onTextTooBig([&] { recovered = true; });
  EXPECT_THROW(driver.store.SPLIT(), StopRun);
  EXPECT_FALSE(recovered) << "nothing is ever written while only viewing";
}

TEST(TextStoreShapes, EmptyTextIsOnlyTheEndLine) {
  StoreDriver driver("", 600);
  TextStore& s = driver.store;
  // With no text, the gap's end, the cursor, the line's end and the text's end are one position,
  // and a move in either direction has to report false.
  EXPECT_EQ(s.cursor(), s.gapEnd());
  EXPECT_EQ(s.lineEnd(), s.textEnd());
  EXPECT_EQ(s.cursor(), s.textEnd());
  EXPECT_FALSE(driver.nextLine());
  EXPECT_FALSE(driver.previousLine());
  driver.breakLine();
  driver.check("break on the empty text");
  EXPECT_EQ(driver.store.visibleText(), "\n");
}

TEST(TextStoreShapes, MovingBackAfterMidLineInsertionConsolidatesTheLine) {
  StoreDriver driver("abcdef\n", 600);
  for (int i = 0; i < 3; ++i) driver.right();
  driver.insert('X');  // the head "abcX" is now in the lower part
  ASSERT_FALSE(driver.store.cursorInLowerPart());
  ASSERT_TRUE(driver.left());
  driver.check("after left");
  EXPECT_TRUE(driver.store.cursorInLowerPart()) << "the line now lies whole in the lower part";
  // Columns count from 0: a, b and c lie before the cursor, which stands on the X.
  EXPECT_EQ(driver.store.column(), 3);
  EXPECT_EQ(driver.store.byteAt(driver.store.cursor()), 'X');
}

TEST(TextStoreShapes, SwitchMidLineContinuesTheLineAndParksTheRest) {
  StoreDriver driver("main one\nmain two\n", 600);
  // Five steps pass "main " and leave the cursor on the "o" of "one". The taken-up text continues
  // the line there, and "one\nmain two\n" is parked.
  for (int i = 0; i < 5; ++i) driver.right();
  driver.takeUpSecondary("s1\ns2\ns3\n");
  driver.check("after taking up");
  EXPECT_EQ(driver.store.column(), 5);
  EXPECT_EQ(driver.store.visibleText(), "main s1\ns2\ns3\n");
  driver.nextLine();
  driver.nextLine();
  // The cursor has passed "s1" and "s2", which now belong to the text. The switch parks "s3\n" and
  // brings the main input's rest back behind them.
  driver.switchInputs();
  driver.check("after switching back");
  EXPECT_EQ(driver.store.visibleText(), "main s1\ns2\none\nmain two\n");
}

TEST(TextStoreChanges, InsertThenDeleteStillCountsAsChange) {
  StoreDriver driver("abc\n", 600);
  driver.right();
  driver.insert('x');
  driver.deleteBefore();
  // The text equals the loaded one again, yet the status is 1: undoing an edit by hand does not
  // take back the change. Moves alone, as in the next test, give 0.
  driver.store.handBack(driver.outputFile, driver.inputFile);
  EXPECT_EQ(driver.outputFile.status, 1);
}

TEST(TextStoreChanges, MovingAloneIsNoChangeAndMovesNoText) {
  StoreDriver driver("one\ntwo\nthree\n", 600);
  driver.nextLine();
  driver.right();
  driver.nextLine();
  driver.previousLine();
  EXPECT_FALSE(driver.store.changed());
  // Cursor moves leave the gap where it is; bytes are carried across only when an edit needs the
  // gap at the cursor.
  EXPECT_EQ(driver.store.bytesMovedForTest(), 0u);
  driver.store.handBack(driver.outputFile, driver.inputFile);
  EXPECT_EQ(driver.outputFile.status, 0);
}

TEST(TextStoreChanges, TakingUpAndSwitchingStraightBackCountsAsChange) {
  StoreDriver driver("abc\n", 600);
  driver.takeUpSecondary("zz\n");
  // The cursor passes nothing of the secondary between the two switches, yet this still has to
  // count as a change.
  driver.switchInputs();
  driver.store.handBack(driver.outputFile, driver.inputFile);
  EXPECT_EQ(driver.outputFile.status, 1);
}

TEST(TextStoreChanges, SplitMovesOnlyTheBytesBetweenGapAndCursor) {
  StoreDriver driver("0123456789\nabcdefghij\n", 600);
  for (int i = 0; i < 4; ++i) driver.right();
  driver.insert('x');
  // The four bytes are "0123", between the gap at the top and the cursor. The inserted byte itself
  // is not counted.
  EXPECT_EQ(driver.store.bytesMovedForTest(), 4u);
  driver.nextLine();
  // The counter runs on from the first insertion, so only the difference belongs to the second:
  // "456789" and the LF make 7 bytes.
  std::uint64_t before = driver.store.bytesMovedForTest();
  driver.insert('y');  // the gap moves over the rest of line 1 and its LF
  EXPECT_EQ(driver.store.bytesMovedForTest() - before, 7u);
}

// Changed means the text differs from the one set up: a SPLIT alone moves
// nothing and changes nothing.
TEST(TextStoreChanges, SplitWithCursorAtGapMovesNothing) {
  StoreDriver driver("abc\n", 600);
  driver.store.SPLIT();
  EXPECT_EQ(driver.store.bytesMovedForTest(), 0u);
  EXPECT_FALSE(driver.store.changed());
  driver.insert('x');
  EXPECT_TRUE(driver.store.changed());
}

TEST(TextStoreSecondary, EmptyParkedInputHasARealPosition) {
  StoreDriver driver("abc\n", 600);
  driver.right();
  driver.switchInputs();  // nothing loaded: an empty input at a real position
  driver.check("after switching to the empty input");
  EXPECT_EQ(driver.store.cursor(), driver.store.textEnd());
  // No LF follows the head: the head goes up to the (empty) rest.
  driver.consolidate();
  driver.check("after consolidate");
  // The head "a" has left the lower part and now begins at the gap's end, so the line starts there
  // although no rest follows it.
  EXPECT_FALSE(driver.store.cursorInLowerPart());
  EXPECT_EQ(driver.store.lineStart(), driver.store.gapEnd());
  driver.switchInputs();
  driver.check("after switching back");
  EXPECT_EQ(driver.store.visibleText(), "abc\n");
}

TEST(TextStoreSecondary, BackwardMoveIntoLowerPartCopiesSecondaryRestIntoMainBlock) {
  StoreDriver driver("m1\nm2\n", 600);
  driver.nextLine();
  driver.takeUpSecondary("s1\ns2\n");
  // The cursor goes back into the lower part as the backward search does.
  ASSERT_TRUE(driver.previousLine(true));
  ASSERT_EQ(driver.store.cursor(), driver.store.textStart());
  // The gap has to come to the top, so "m1\n" moves to its other side and must lie directly before
  // the secondary's rest. That works only once the rest is in the main block too, which the check
  // of the gap's end confirms.
  driver.insert('q');
  driver.check("after the insertion at the top");
  EXPECT_FALSE(Memory::inSecondary(driver.store.gapEnd()));
  driver.switchInputs();
  driver.check("after switching back");
  EXPECT_EQ(driver.store.visibleText(), "qm1\nm2\n") << "the main text carried back is never parked";
}

TEST(TextStoreChanges, RecordCountsLinesAndFollowsTheWatchedLine) {
  StoreDriver driver("1\n2\n3\n4\n5\n6\n", 600);
  ChangeReader reader = driver.store.addChangeReader();
  driver.store.watchLine(reader, 4);
  driver.nextLine();
  driver.join();  // line 2 goes above the watched line: it now has number 3
  EXPECT_EQ(driver.store.changes(reader).watchedLine, 3);
  // A line end lost above the watched line only lowers that line's number. The later join at the
  // watched line itself does count as a removed line.
  EXPECT_EQ(driver.store.changes(reader).linesRemoved, 0);
  driver.nextLine();
  driver.join();  // line 3, the watched one, loses its line end
  driver.breakLine();
  driver.check("after the changes");
  // Offsets in the loaded text: "1", LF and "2" are 0 to 2, so the line end taken first was at 3.
  // The later join and break lie higher and leave that minimum alone.
  const ChangeRecord& record = driver.store.changes(reader);
  EXPECT_EQ(record.watchedLine, 3);
  EXPECT_EQ(record.linesRemoved, 1);
  EXPECT_EQ(record.linesInserted, 1);
  EXPECT_EQ(record.lowestChange, 3u) << "the first join took the line end after \"2\"";
  driver.store.clearChanges(reader);
  EXPECT_FALSE(driver.store.changes(reader).any());
  EXPECT_EQ(driver.store.changes(reader).linesRemoved + driver.store.changes(reader).linesInserted, 0);
  EXPECT_TRUE(driver.store.changed()) << "clearing the record does not forget that the text changed";
}

TEST(TextStoreChanges, EachReaderKeepsItsOwnRecordInTextTerms) {
  StoreDriver driver("alpha\nbeta\ngamma\n", 8);
  ChangeReader first = driver.store.addChangeReader();
  driver.nextLine();
  driver.right();
  driver.insertRun("XY");
  // This reader is added after "XY" went in, so its record starts with the line break in the third
  // line.
  ChangeReader second = driver.store.addChangeReader();
  driver.nextLine();
  driver.breakLine();
  // Growing the block and carrying bytes across the gap leave the records alone.
  driver.insertRun(std::string(40, 'z'));
  driver.check("after the changes");
  EXPECT_EQ(driver.store.changes(first).lowestChange, 7u) << "one byte into \"beta\"";
  EXPECT_EQ(driver.store.changes(first).lowestColumn, 1u);
  // Only breakLine added a line; neither inserted run contains an LF.
  EXPECT_EQ(driver.store.changes(first).linesInserted, 1);
  // Offsets count the text as it stands at the change: "alpha\n" has 6 bytes and "bXYeta\n" has 7,
  // which makes 13 with the earlier insertion included.
  EXPECT_EQ(driver.store.changes(second).lowestChange, 13u) << "the start of \"gamma\"";
  EXPECT_EQ(driver.store.changes(second).lowestColumn, 0u);
  driver.store.clearChanges(first);
  EXPECT_FALSE(driver.store.changes(first).any());
  EXPECT_EQ(driver.store.changes(second).lowestChange, 13u) << "one reader clears only its own record";
}

}  // namespace
}  // namespace toxan::test
