// The turns of the command loop: empty lines, repeat numbers, ";" and other
// separators, what an error leaves repeatable, the prompt and the screen
// calls around a line.
#include <gtest/gtest.h>

#include "command/command_fixture.h"

namespace toxan::test {
namespace {

const char* const kEmptyLineM = "49 M link 0 scope 0 count 1\n50 ] link 0 count -9999\n";
const char* const kEmptyLineMinusM = "49 m link 0 scope 0 count 1\n50 ] link 0 count -9999\n";

TEST(CommandLoop, EmptyLineRunsMAndALoneMinusTogglesItsDirection) {
  CommandFixture f;
  f.command("");
  f.command("-");
  f.command("");
  f.command(" - ");
  f.command("");
  f.command("-");
  f.command("K");
  f.command("");
  std::vector<std::string> expected = {kEmptyLineM,
                                       kEmptyLineMinusM,
                                       kEmptyLineMinusM,
                                       kEmptyLineM,
                                       kEmptyLineM,
                                       kEmptyLineMinusM,
                                       "1 K link 0 scope 1 count 1\n2 ] link 0 count 1\n",
                                       kEmptyLineM};
  ASSERT_EQ(f.executor.handed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    HandedList& handed = f.executor.handed[i];
    EXPECT_EQ(handed.cmdIndex, handed.records[0] == '4' ? 48 : 0) << i;
    EXPECT_EQ(handed.records, expected[i]) << i;
  }
  EXPECT_EQ(f.takeOutput(), "");
}

TEST(CommandLoop, NumberAloneRepeatsTheLastLine) {
  CommandFixture f;
  f.command("F/x/K");
  f.command("3");
  f.command("*");
  ASSERT_EQ(f.executor.handed.size(), 3u);
  EXPECT_EQ(f.executor.handed[1].cmdIndex, 0);
  EXPECT_EQ(f.executor.handed[1].records,
            "1 F link 1 scope 0 count 1 'X'\n2 K link 0 scope 1 count 1\n3 ] link 0 count 3\n");
  EXPECT_EQ(f.list.record(3).count, 0);
  // The repeat leaves the empty-line direction alone.
  f.command("-");
  f.command("2");
  f.command("");
  EXPECT_EQ(f.executor.handed.back().records, kEmptyLineMinusM);
}

TEST(CommandLoop, RepeatNumberFollowedByMoreNamesTheLastCode) {
  CommandFixture f;
  f.command("K");
  f.command("3K");
  EXPECT_EQ(f.takeOutput(), " ] K?\n");
  f.executor.lastCodeToReport = 'F';
  f.command("K");
  f.command("2/");
  EXPECT_EQ(f.takeOutput(), " F /?\n");
  // The line stays repeatable.
  f.command("2");
  EXPECT_EQ(f.executor.handed.back().records, "1 K link 0 scope 1 count 1\n2 ] link 0 count 2\n");
}

TEST(CommandLoop, SemicolonAndControlCharactersSeparateCommandLines) {
  CommandFixture f("one\ntwo\n", {.monitorMode = 1});
  f.type("M;K\tR;\nL\n");
  f.runAll();
  ASSERT_EQ(f.executor.handed.size(), 4u);
  EXPECT_EQ(f.executor.handed[0].records, "1 M link 0 scope 1 count 1\n2 ] link 0 count 1\n");
  EXPECT_EQ(f.executor.handed[1].records, "1 K link 0 scope 1 count 1\n2 ] link 0 count 1\n");
  EXPECT_EQ(f.executor.handed[2].records, "1 R link 0 scope 1 count 1\n2 ] link 0 count 1\n");
  // The line end right after ";" started no empty line.
  EXPECT_EQ(f.executor.handed[3].records, "1 L link 0 scope 1 count 1\n2 ] link 0 count 1\n");
  // The position is shown only when a new input line begins: at the start,
  // and (the stub executor moving nothing) not again.
  EXPECT_EQ(f.takeOutput(), "one\n");
}

TEST(CommandLoop, ErrorDiscardsTheRestOfTheInputLine) {
  CommandFixture f;
  f.command("H;K");
  f.command("%W=R;K");
  f.command("W/");
  EXPECT_EQ(f.takeOutput(), " H?\n K /?\n");
  EXPECT_EQ(f.executor.handed.size(), 1u);  // the R from W, nothing after
  EXPECT_EQ(f.reader.macroDepth(), 0);
  f.command("P");
  EXPECT_EQ(f.executor.handed.back().records, "1 P link 0 scope 1 count 1\n2 ] link 0 count 1\n");
}

// An error keeps the last line repeatable only while it has overwritten
// neither its first record nor its texts.
TEST(CommandLoop, ErrorLeavesTheLastLineRepeatableOnlyWhenUndamaged) {
  struct Case {
    const char* faulty;
    bool repeatable;
  } cases[] = {
      {"H", true},   {"M/", true},    {"I", true},    {"F-", true},  {")", true},
      {"MH", false}, {"F/xy", false}, {"KK/", false}, {"(K", false}, {"I/ab/Q", false},
  };
  for (const Case& c : cases) {
    CommandFixture f;
    f.command("F/ab/3");
    f.command(c.faulty);
    EXPECT_EQ(f.list.listEnd != 0, c.repeatable) << c.faulty;
    f.command("2");
    if (c.repeatable) {
      ASSERT_EQ(f.executor.handed.size(), 2u) << c.faulty;
      EXPECT_EQ(f.executor.handed[1].records, "1 F link 1 scope 0 count 3 'AB'\n2 ] link 0 count 2\n");
    } else {
      EXPECT_EQ(f.executor.handed.size(), 1u) << c.faulty;
    }
  }
}

TEST(CommandLoop, PromptGainsAMarkWhileTheSecondaryInputIsCurrent) {
  CommandFixture f;
  f.files["sec.txt"] = "alpha\n";
  f.command("K");
  EXPECT_EQ(runtimeStreams().prompt(), ">");
  f.command("%S=sec.txt");
  f.command("K");
  EXPECT_EQ(runtimeStreams().prompt(), ">>");
  EXPECT_EQ(f.errors(), ">>>>");
}

TEST(CommandLoop, MacroLinesRunAsIfTyped) {
  CommandFixture f;
  f.command("%W=M2;K");
  f.command("W");
  ASSERT_EQ(f.executor.handed.size(), 2u);
  EXPECT_EQ(f.executor.handed[0].records, "1 M link 0 scope 1 count 2\n2 ] link 0 count 1\n");
  EXPECT_EQ(f.executor.handed[1].records, "1 K link 0 scope 1 count 1\n2 ] link 0 count 1\n");
  f.command("%W");
  EXPECT_EQ(f.takeOutput(), "W=M2;K\n");
  // Nesting W -> X -> W: the fifth level ends all macro reading and the
  // line end typed after W makes an empty line.
  f.command("%W=X");
  f.command("%X=W");
  f.command("W");
  EXPECT_EQ(f.executor.handed.back().records, kEmptyLineM);
  EXPECT_EQ(f.executor.handed.size(), 3u);
  // A macro letter inside a text is text.
  f.command("I/W/");
  EXPECT_EQ(f.executor.handed.back().records, "1 I link 1 scope 1 count 1 'W'\n2 ] link 0 count 1\n");
}

TEST(CommandLoop, OrdinaryLineIsEchoedOnPositiveKinds) {
  CommandFixture f("one\n", {.terminalKind = XYTERM});
  f.command("k3 t/a/");
  std::string output = f.takeOutput();
  EXPECT_NE(output.find("=K3 t/a/"), std::string::npos) << output;
}

TEST(CommandLoop, ConsoleKindClearsTheCommandRowBeforeReading) {
  CommandFixture f("one\n", {.terminalKind = CONSOLETERM, .screenOutput = true});
  f.screen.clearLog();
  f.command("K");
  const std::string& log = f.screen.log();
  EXPECT_NE(log.find("<goto 0,23><clear>"), std::string::npos) << log;
  f.screen.clearLog();
  f.command("Q");
  EXPECT_NE(f.screen.log().find(" Q?<clear>"), std::string::npos) << f.screen.log();
}

TEST(CommandLoop, ExhaustedInputEndsTheRunWithItsReport) {
  CommandFixture f;
  f.command("K;");
  EXPECT_TRUE(f.stopped);
  EXPECT_NE(f.errors().find("Unexpected end of input\n"), std::string::npos);
  EXPECT_EQ(activeRoutineDepth(), 0);
}

}  // namespace
}  // namespace toxan::test
