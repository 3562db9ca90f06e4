// The "%" commands: their effects on the modes, macros, secondary input and
// the close, and every report.
#include <gtest/gtest.h>

#include "command/command_fixture.h"

namespace toxan::test {
namespace {

struct ReportCase {
  std::string typed;
  std::string report;
};

// A refused command must leave three traces: its exact report, nothing handed to the executor, and
// a run that goes on. "%L=*" reports a size because "*" reads as the number 0, while "%L=x" gets a
// bare "?" because x names the still empty macro X, so no number follows.
TEST(ImmediateCommands, ReportsOfFaultyCommands) {
  const ReportCase cases[] = {
      {"%", "?\n"},
      {"% U", "?\n"},
      {"%5", "?\n"},
      {"%Q", " Q?\n"},
      {"%q", " Q?\n"},
      {"%[", " [?\n"},
      {"%\xc3", " \xc3?\n"},
      {"%\x93x", " \x1b[4m?\x1b[24m?\n"},
      {"%V", "?\n"},
      {"%VK", "?\n"},
      {"%D=", "?\n"},
      {"%D=30", " Size?\n"},
      {"%L", "?\n"},
      {"%L=q", "?\n"},
      {"%L=x", "?\n"},
      {"%L=4", " Size?\n"},
      {"%L=65536", " Size?\n"},
      {"%L=*", " Size?\n"},
      {"%W/", " W /?\n"},
      {"%Za", " Z A-?\n"},
      {"%S", "?\n"},
      {"%UF/x/", " /?\n"},
  };
  for (const ReportCase& c : cases) {
    CommandFixture f;
    f.command(c.typed);
    EXPECT_EQ(f.takeOutput(), c.report) << "typed " << c.typed;
    EXPECT_TRUE(f.executor.handed.empty()) << "typed " << c.typed;
    EXPECT_FALSE(f.stopped) << "typed " << c.typed;
  }
}

TEST(ImmediateCommands, CaseMode) {
  CommandFixture f;
  f.command("%u-");
  EXPECT_EQ(f.modes.caseMask, -1);
  f.command("%U");
  // -33 has every bit set but the one worth 32, so masking turns 'a' (97) into 'A' (65). The mask
  // -1 leaves letters as typed.
  EXPECT_EQ(f.modes.caseMask, -33);
  // The search after ";" is analysed with the new mask already in force, so its text is recorded
  // as 'abc' and not 'ABC'.
  f.command("%U-;F/abc/");
  EXPECT_EQ(f.modes.caseMask, -1);
  EXPECT_EQ(f.executor.handed.back().records, "1 F link 1 scope 0 count 1 'abc'\n2 ] link 0 count 1\n");
}

// Each sign overwrites the mode set before it, so the last one counts: "%M+-" goes to 1 and ends
// at -1. With no sign the mode is 0.
TEST(ImmediateCommands, MonitorModeSignsApplyInTurn) {
  const std::pair<const char*, int> cases[] = {{"%M", 0}, {"%M+", 1}, {"%M-", -1}, {"%M+-", -1}, {"%m+", 1}};
  for (const auto& [typed, mode] : cases) {
    CommandFixture f;
    f.command(typed);
    EXPECT_EQ(f.window.monitorMode(), mode) << typed;
    EXPECT_EQ(f.takeOutput(), "") << typed;
  }
}

// 29 is 11101 in binary and 13 is 1101; dropping the bit worth 16 makes them the same kind. "*"
// reads as 0 and so selects NOSCREEN.
TEST(ImmediateCommands, TerminalKindFromTheBitsOfTheNumber) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"%V0", NOSCREEN},     {"%V1", XYTERM},
      {"%V13", CONSOLETERM}, {"%V 4", static_cast<std::int32_t>(0x40000004u)},
      {"%V29", CONSOLETERM},  // bits above 3 are ignored
      {"%V*", NOSCREEN},
  };
  for (const auto& [typed, kind] : cases) {
    CommandFixture f;
    f.command(typed);
    EXPECT_EQ(f.terminal.terminalKind(), kind) << typed;
    EXPECT_EQ(f.window.topLine(), -99) << typed;
  }
}

TEST(ImmediateCommands, DisplaySize) {
  CommandFixture f;
  f.command("%D");
  EXPECT_EQ(f.window.topLine(), -99);
  f.command("%D=10");
  EXPECT_EQ(f.window.windowSize(), 10);
  // On the 25-row screen 23 is the largest size accepted. The refused 24 must leave the earlier 10
  // in place.
  f.command("%D=24");
  EXPECT_EQ(f.takeOutput(), " Size?\n");
  EXPECT_EQ(f.window.windowSize(), 10);
  f.command("%D=23");
  EXPECT_EQ(f.window.windowSize(), 23);

  // The default kind is already NOSCREEN, so this part starts from XYTERM to make the change by
  // "%D=0" visible.
  CommandFixture screen("one\n", {.terminalKind = XYTERM});
  screen.command("%D=0");
  EXPECT_EQ(screen.terminal.terminalKind(), NOSCREEN);
  EXPECT_EQ(screen.window.windowSize(), 0);
}

TEST(ImmediateCommands, LineWidth) {
  CommandFixture f;
  f.command("%L=256");
  EXPECT_EQ(f.modes.lineWidth, 256);
  f.command("%L= 5");
  EXPECT_EQ(f.modes.lineWidth, 5);
  // 5 is the smallest width taken; a refused 4 keeps the old one. Its report is the only output
  // that the whole test expects at the end.
  f.command("%L=4");
  EXPECT_EQ(f.modes.lineWidth, 5);
  // The number is an item, so a macro may supply it.
  f.command("%X=60");
  f.command("%L=x");
  EXPECT_EQ(f.modes.lineWidth, 60);
  EXPECT_EQ(f.takeOutput(), " Size?\n");
}

TEST(ImmediateCommands, MacrosAreDefinedAndShown) {
  CommandFixture f;
  f.command("%Z");
  EXPECT_EQ(f.takeOutput(), "Z=\n");
  f.command("%W= M2; K ");
  f.command("%W");
  EXPECT_EQ(f.takeOutput(), "W= M2; K \n");
  // A definition runs to the line end, spaces and ";" included, so the K after ";" became macro
  // text and was never run.
  EXPECT_TRUE(f.executor.handed.empty());
}

// The four areas are not fenced: a long text runs into the next macro's
// area, and a later definition there cuts it short.
TEST(ImmediateCommands, MacroAreasOverlap) {
  CommandFixture f;
  // W starts at position 1 and X at 65. The 64 A's fill 1 to 64, so "KR" lands at 65 and 66, where
  // X begins. "%X=M" then puts M at 65 and a line end at 66, which is where W now stops too.
  f.command("%W=" + repeated("A", 64) + "KR");
  f.command("%X");
  EXPECT_EQ(f.takeOutput(), "X=KR\n");
  f.command("%X=M");
  f.command("%W");
  EXPECT_EQ(f.takeOutput(), "W=" + repeated("A", 64) + "M\n");
}

TEST(ImmediateCommands, OverlongMacroKeepsItsLastPositionForTheLineEnd) {
  CommandFixture f;
  // The spaces fill 1 to 253 and K takes 254. Position 255 is kept for the line end, so R is
  // dropped.
  f.command("%W=" + repeated(" ", 253) + "KR");
  f.command("%W");
  EXPECT_EQ(f.takeOutput(), "W=" + repeated(" ", 253) + "K\n");
  // Z starts at 193, which leaves 62 positions up to 254 for the 70 characters typed.
  f.command("%Z=" + repeated("z", 70));
  f.command("%Z");
  EXPECT_EQ(f.takeOutput(), "Z=" + repeated("z", 62) + "\n");
  EXPECT_EQ(f.reader.macros.at(255), '\n');
}

// A macro that defines the macro after it, into the part of its own text
// not yet read, reads back what it writes and never meets a line end: its
// reading ends at the end of the store, not beyond it.
TEST(ImmediateCommands, AMacroRedefiningItsOwnTextEndsAtTheEndOfTheStore) {
  CommandFixture f;
  // The A's start at position 4 and are copied to 65 onwards, always 61 ahead of the reading. The
  // line end at 74 is overwritten when position 13 is copied, long before the reading gets there.
  f.command("%W=%X=" + repeated("A", 70));
  f.command("W");
  EXPECT_FALSE(f.stopped) << f.errors();
  EXPECT_EQ(f.errors().find("fault"), std::string::npos) << f.errors();
  EXPECT_EQ(f.reader.macros.at(255), '\n');
  // The store must still work after the runaway definition, so W is defined and run once more.
  f.command("%W=K");
  f.command("W");
  EXPECT_EQ(f.executor.handed.back().records, "1 K link 0 scope 1 count 1\n2 ] link 0 count 1\n");
}

TEST(ImmediateCommands, SecondaryInputIsLoadedAndSelected) {
  CommandFixture f;
  f.files["sec.txt"] = "alpha\nbeta\n";
  f.command("%S=sec.txt;K");
  ASSERT_EQ(f.loadRequests, std::vector<std::string>{"sec.txt"});
  EXPECT_EQ(f.store.secondaryActive(), 1);
  EXPECT_EQ(f.store.visibleText(), "alpha\nbeta\n");
  EXPECT_EQ(f.executor.handed.size(), 1u);  // the K after ";"
  // %S again starts the secondary text from its beginning.
  f.store.moveInLine(f.store.cursor() + 3);
  // Without a name the text already loaded is reused: the cursor returns to its start and no
  // second load is requested.
  f.command("%S");
  EXPECT_EQ(f.store.secondaryActive(), 1);
  EXPECT_EQ(f.store.byteAt(f.store.cursor()), 'a');
  EXPECT_EQ(f.loadRequests.size(), 1u);
  EXPECT_EQ(f.takeOutput(), "");
}

TEST(ImmediateCommands, FailedLoadLeavesTheMainInputCurrent) {
  CommandFixture f;
  f.files["sec.txt"] = "alpha\n";
  f.command("%S=sec.txt");
  // The name may contain a space. The secondary text loaded before is current at this point, and
  // the failure must drop back to the main text rather than stay there.
  f.command("%S=missing file");
  EXPECT_EQ(f.loadRequests.back(), "missing file");
  EXPECT_EQ(f.takeOutput(), "?\n");
  EXPECT_EQ(f.store.secondaryActive(), 0);
  EXPECT_EQ(f.store.visibleText(), "one\ntwo\nthree\n");
  f.files["empty"] = "";
  // load() succeeds here with status 0, yet a text without any bytes is refused like a missing
  // file.
  f.command("%S=empty");
  EXPECT_EQ(f.takeOutput(), "?\n");
}

TEST(ImmediateCommands, SecondaryNameIsBoundedAt254Characters) {
  CommandFixture f;
  std::string longest = repeated("n", 254);
  f.files[longest] = "x\n";
  f.command("%S=" + longest);
  EXPECT_EQ(f.store.secondaryActive(), 1);
  // At 255 characters the name is refused before any load, so the request count stays at 1. The K
  // after ";" is discarded with the rest of the line.
  f.command("%S=" + longest + "n;K");
  EXPECT_EQ(f.takeOutput(), " Size?\n");
  EXPECT_EQ(f.loadRequests.size(), 1u);
  EXPECT_EQ(f.store.secondaryActive(), 0);
  EXPECT_TRUE(f.executor.handed.empty());
}

TEST(ImmediateCommands, SecondaryInputIsRefusedWhenOnlyViewing) {
  CommandFixture f("one\n", {.viewOnly = true});
  f.files["sec.txt"] = "alpha\n";
  f.command("%S=sec.txt");
  EXPECT_EQ(f.takeOutput(), " S when Showing?\n");
  // The refusal comes before the load, so the file is not even asked for.
  EXPECT_TRUE(f.loadRequests.empty());
  EXPECT_FALSE(f.stopped);
}

TEST(ImmediateCommands, CloseHandsTheTextBackAndEndsTheLoop) {
  CommandFixture f;
  f.type("%c;K\n");
  // Taking a single turn directly shows the loop's own result: false means closed, and the K
  // behind ";" is left unrun.
  EXPECT_FALSE(f.loop.turn());
  EXPECT_EQ(f.outputFile.status, 0);
  // The text is handed back in two parts around the gap: what lies before it ends the output
  // record, what lies after it becomes the input record.
  EXPECT_EQ(f.outputFile.dataEnd, f.store.gapStart());
  EXPECT_EQ(f.inputFile.dataStart, f.store.gapEnd());
  EXPECT_EQ(f.inputFile.dataEnd, f.store.textEnd());
  EXPECT_TRUE(f.executor.handed.empty());
}

TEST(ImmediateCommands, CloseSwitchesBackFromTheSecondaryInputAndMarksAChange) {
  CommandFixture f;
  f.files["sec.txt"] = "alpha\n";
  f.command("%S=sec.txt");
  // The close then reports status 1, where the unchanged text in the test above gives 0.
  f.store.SPLIT();  // as a change would
  f.command("%C");
  EXPECT_TRUE(f.closed);
  EXPECT_EQ(f.store.secondaryActive(), 0);
  EXPECT_EQ(f.outputFile.status, 1);
}

TEST(ImmediateCommands, CloseInViewOnlyModeEndsTheRunToo) {
  CommandFixture f("one\n", {.viewOnly = true});
  f.command("%C");
  EXPECT_TRUE(f.closed);
}

}  // namespace
}  // namespace toxan::test
