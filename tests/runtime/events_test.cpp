/*
 * These tests check what a raised event writes to the error stream and which exception it ends in.
 * RoutineScope objects build the chain of active routines that the report lists from the innermost
 * outwards, and leaving the scopes shortens it again. An event normally ends in StopRun, but an
 * end of input becomes EndOfInputTrap when an active routine asked for it. A StreamCapture
 * collects the report in each test.
 */
#include "runtime/events.h"

#include <gtest/gtest.h>

#include <string>

#include "support/stream_capture.h"

namespace toxan {
namespace {

void raiseAndStop(int event, int subEvent, int extra) {
  try {
    raiseEvent(event, subEvent, extra);
  } catch (const StopRun& stop) {
    // Only StopRun is caught here; any other exception escapes and fails the calling test.
    EXPECT_EQ(stop.status, 1);
  }
}

// The call list with the addresses blanked, so that tests compare names.
std::string withoutAddresses(std::string text) {
  // The searched text is 14 characters long, so at + 14 is the first of the eight address digits.
  // Replacing eight by eight keeps the later positions valid.
  for (std::size_t at = 0; (at = text.find("Called from 0x", at)) != std::string::npos; at += 14) {
    text.replace(at + 14, 8, "________");
  }
  return text;
}

TEST(FaultReport, NamesEveryActiveRoutineInnermostFirst) {
  test::StreamCapture capture;
  {
    RoutineScope main(Routine::TOXAN);
    RoutineScope editor(Routine::EDI);
    RoutineScope reader(Routine::READITEM);
    raiseAndStop(6, 2, 51);
  }
  EXPECT_EQ(withoutAddresses(capture.errors()),
            "\nArray bound fault - Index = 51\n"
            "Called from 0x________ in READITEM\n"
            "Called from 0x________ in EDI\n"
            "Called from 0x________ in TOXAN\n");
  // The scopes closed with the block above, so the chain must be empty again.
  EXPECT_EQ(activeRoutineDepth(), 0);
}

TEST(FaultReport, TextsOfTheTable) {
  struct Case {
    int event, subEvent, extra;
    const char* report;
  };
  // The third number is used according to the event: as a signed index for 6, 2 and as a system
  // error number for 9, 2, where 2 gives the text for a missing file. Pairs without a text of
  // their own print all three numbers.
  const Case cases[] = {
      {6, 1, 0, "\nCapacity exceeded\n"},
      {6, 2, -4, "\nArray bound fault - Index = -4\n"},
      {9, 1, 0, "\nUnexpected end of input\n"},
      {9, 2, 2, "\nCouldn't open file : : No such file or directory\n"},
      {3, 4, 5, "\nSignal 3, 4, 5 called.\n"},
      {0, 1, 0, "\nSignal 0, 1, 0 called.\n"},
  };
  for (const Case& c : cases) {
    test::StreamCapture capture;
    raiseAndStop(c.event, c.subEvent, c.extra);
    EXPECT_EQ(capture.errors(), c.report) << c.event << "," << c.subEvent;
  }
}

TEST(FaultReport, TheStopIsSilent) {
  test::StreamCapture capture;
  RoutineScope main(Routine::TOXAN);
  EXPECT_THROW(stopRun(), StopRun);
  EXPECT_EQ(capture.errors(), "");
  EXPECT_EQ(lastEvent().event, 0);
}

// Nested routines, alternately UPDATE and DISPLAY; the innermost raises.
void nest(int levels, int event) {
  // The body runs at most once, since it returns after recursing; each scope stays open while the
  // deeper levels run. Levels 3, 2, 1 enter UPDATE, DISPLAY, UPDATE, so the raising routine is
  // UPDATE for any positive depth.
  for (int level = levels; level > 0; --level) {
    RoutineScope routine(level % 2 ? Routine::UPDATE : Routine::DISPLAY);
    if (level == 1) raiseEvent(event, 1, 0);
    nest(level - 1, event);
    return;
  }
}

TEST(FaultReport, ListEndsAfter21LinesWithPossibleStackError) {
  test::StreamCapture capture;
  EXPECT_THROW(nest(30, 6), StopRun);
  std::string errors = capture.errors();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = errors.find("Called from", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 21u);
  EXPECT_NE(errors.find("in UPDATE\nPossible stack error?\n"), std::string::npos);
  EXPECT_EQ(errors.substr(errors.size() - 22), "Possible stack error?\n");
}

TEST(FaultReport, ShortChainEndsAtTheMainProgramWithoutTheWarning) {
  test::StreamCapture capture;
  RoutineScope main(Routine::TOXAN);
  // Twenty nested routines and the main program make exactly 21 lines, so the chain is complete at
  // the limit and needs no warning.
  EXPECT_THROW(nest(20, 6), StopRun);
  EXPECT_EQ(capture.errors().find("Possible stack error?"), std::string::npos);
  EXPECT_NE(capture.errors().find("in TOXAN\n"), std::string::npos);
}

TEST(FaultReport, ChainsDeeperThanTheRecordStillReportTheInnermostCalls) {
  test::StreamCapture capture;
  EXPECT_THROW(nest(5000, 6), StopRun);
  EXPECT_NE(capture.errors().find("Called from 0x00401800 in UPDATE\n"), std::string::npos);
  // Unwinding 5000 scopes must bring the count back to zero, even though the chain outgrew the
  // record.
  EXPECT_EQ(activeRoutineDepth(), 0);
}

TEST(EndOfInputTrap, OnlyARoutineThatTrapsItAndOnlyEvent9) {
  test::StreamCapture capture;
  RoutineScope reader(Routine::READSYM, RoutineScope::Traps::EndOfInput);
  {
    RoutineScope item(Routine::READITEM);
    // The innermost routine sets no trap; the one set by the enclosing READSYM scope still
    // applies.
    EXPECT_THROW(raiseEvent(9, 1, 0), EndOfInputTrap);
  }
  EXPECT_THROW(raiseEvent(6, 1, 0), StopRun);
  // The same event that was trapped above stops the run once the caller declares it not trappable.
  EXPECT_THROW(raiseEvent(9, 1, 0, /*trappable=*/false), StopRun);
}

TEST(EndOfInputTrap, UntrappedOutsideTheReader) {
  test::StreamCapture capture;
  RoutineScope editor(Routine::EDI);
  RoutineScope plainRead(Routine::READSYM);  // a routine's name alone traps nothing
  EXPECT_THROW(raiseEvent(9, 1, 0), StopRun);
  EXPECT_EQ(withoutAddresses(capture.errors()),
            "\nUnexpected end of input\nCalled from 0x________ in READSYM\nCalled from 0x________ in EDI\n");
}

}  // namespace
}  // namespace toxan
