// Command lines analysed into the records and texts handed to execution, and
// the report of every syntax error.
#include <gtest/gtest.h>

#include "command/command_fixture.h"

namespace toxan::test {
namespace {

// A line to type and the dump expected of its records: record number, code, link, scope and count,
// then the stored text in quotes. The closing ] of the whole line has link 0 and no scope.
struct LineCase {
  std::string typed;
  std::string records;
};

// For a command with a text, link is the text's position in the pool; for brackets and ^ it is a
// record number. In (F/a/,F/b/)3 the opening bracket and the ^ link to record 5, which links back
// to 1, while 'B' is at position 3 because 'A' takes 1 and its zero byte 2. A count typed as * is
// recorded as 0.
TEST(Analysis, TypedLinesGiveTheirRecordsAndTexts) {
  const LineCase cases[] = {
      {"F/ab/", "1 F link 1 scope 0 count 1 'AB'\n2 ] link 0 count 1\n"},
      {"F-3/ab/2", "1 f link 1 scope 3 count 2 'AB'\n2 ] link 0 count 1\n"},
      {"D/x/", "1 D link 1 scope 1 count 1 'X'\n2 ] link 0 count 1\n"},
      {"(F/a/,F/b/)3",
       "1 [ link 5 scope 1 count 3\n2 F link 1 scope 0 count 1 'A'\n3 ^ link 5 scope 1 count 1\n"
       "4 F link 3 scope 0 count 1 'B'\n5 ] link 1 scope 1 count 3\n6 ] link 0 count 1\n"},
      {"F/a/,F/b/",
       "1 F link 1 scope 0 count 1 'A'\n2 ^ link 4 scope 1 count 1\n3 F link 3 scope 0 count 1 'B'\n"
       "4 ] link 0 count 1\n"},
      {"((M),K)*",
       "1 [ link 7 scope 1 count 0\n2 [ link 4 scope 1 count 1\n3 M link 0 scope 1 count 1\n"
       "4 ] link 2 scope 1 count 1\n5 ^ link 7 scope 1 count 1\n6 K link 0 scope 1 count 1\n"
       "7 ] link 1 scope 1 count 0\n8 ] link 0 count 1\n"},
      {"M3F/ab/2K",
       "1 M link 0 scope 1 count 3\n2 F link 1 scope 0 count 2 'AB'\n3 K link 0 scope 1 count 1\n"
       "4 ] link 0 count 1\n"},
      {"  m-2 e- K3 l",
       "1 m link 0 scope 1 count 2\n2 e link 0 scope 1 count 1\n3 K link 0 scope 1 count 3\n"
       "4 L link 0 scope 1 count 1\n5 ] link 0 count 1\n"},
      // Strict texts fold letters and must close; loose texts are kept as typed.
      {"T/aB1/I/aB1",
       "1 T link 1 scope 1 count 1 'AB1'\n2 I link 5 scope 1 count 1 'aB1'\n3 ] link 0 count 1\n"},
      {"I//S..", "1 I link 1 scope 1 count 1 ''\n2 S link 2 scope 1 count 1 ''\n3 ] link 0 count 1\n"},
      {"I/ W;X /4", "1 I link 1 scope 1 count 4 ' W;X '\n2 ] link 0 count 1\n"},
      {"V12'x'*?", "1 V link 1 scope 12 count 0 'X'\n2 ? link 0 scope 1 count 1\n3 ] link 0 count 1\n"},
      {"{K}|$@5",
       "1 [ link 3 scope 1 count 1\n2 K link 0 scope 1 count 1\n3 ] link 1 scope 1 count 1\n"
       "4 \\ link 0 scope 1 count 1\n5 $ link 0 scope 1 count 1\n6 @ link 0 scope 1 count 5\n"
       "7 ] link 0 count 1\n"},
  };
  // ASSERT leaves the whole test at the first line that hands over nothing, because handed[0]
  // would not exist.
  for (const LineCase& c : cases) {
    CommandFixture f;
    f.command(c.typed);
    ASSERT_EQ(f.executor.handed.size(), 1u) << c.typed << f.takeOutput();
    EXPECT_EQ(f.executor.handed[0].cmdIndex, 0) << c.typed;
    EXPECT_EQ(f.executor.handed[0].records, c.records) << c.typed;
    EXPECT_EQ(f.takeOutput(), "") << c.typed;
  }
}

// A NUL typed in a text is a byte of the text like any other: it neither
// ends the text nor makes an empty one.
TEST(Analysis, ANulIsAnOrdinaryTextByte) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes after a NUL; a plain literal would be cut there on becoming a
  // std::string. Link 5 for S shows the NUL was counted: A, NUL and B fill 1 to 3, the zero byte
  // 4.
  const LineCase cases[] = {
      {"F/a\0b/S/Q/"s,
       "1 F link 1 scope 0 count 1 'A\0B'\n2 S link 5 scope 1 count 1 'Q'\n3 ] link 0 count 1\n"s},
      {"V9/\0/"s, "1 V link 1 scope 9 count 1 '\0'\n2 ] link 0 count 1\n"s},
      {"I/\0\0/"s, "1 I link 1 scope 1 count 1 '\0\0'\n2 ] link 0 count 1\n"s},
  };
  for (const LineCase& c : cases) {
    CommandFixture f;
    f.command(c.typed);
    ASSERT_EQ(f.executor.handed.size(), 1u) << c.typed << f.takeOutput();
    EXPECT_EQ(f.executor.handed[0].records, c.records) << c.typed;
  }
  // NULs count towards the size limit too: 117 letters and a NUL make 118 and fit, 119 NULs do
  // not.
  CommandFixture f;
  f.command("I/"s + repeated("a", 117) + "\0/"s);
  ASSERT_EQ(f.executor.handed.size(), 1u);
  EXPECT_EQ(f.list.textLength(1), 118);
  f.command("I/"s + std::string(119, '\0') + "/"s);
  EXPECT_EQ(f.takeOutput(), " Size?\n");
}

// The mode change acts on the rest of the same line and leaves no record of its own, so F is still
// record 1.
TEST(Analysis, ExactCaseStoresSearchTextsAsTyped) {
  CommandFixture f;
  f.command("%U-;F/aBc/");
  ASSERT_EQ(f.executor.handed.size(), 1u);
  EXPECT_EQ(f.executor.handed[0].records, "1 F link 1 scope 0 count 1 'aBc'\n2 ] link 0 count 1\n");
  EXPECT_EQ(f.modes.caseMask, -1);
}

// An empty report means that the line must be accepted.
struct FaultCase {
  std::string typed;
  std::string report;
};

// A command typed with a minus is named in lower case (M-/ gives m) except in the missing-text
// reports, which write F-. A number where a command should stand is passed over and what follows
// it is named: 12X reports X, and a lone 3 reports the line end.
TEST(Analysis, FaultyLinesAreReportedExactly) {
  const FaultCase cases[] = {
      {"M/", " M /?\n"},
      {"M-/", " m /?\n"},
      {"K/", " K /?\n"},
      {"E-'", " e '?\n"},
      {"F/abc", " Text for F?\n"},
      {"F//", " Text for F?\n"},
      {"F-", " Text for F-?\n"},
      {"F-3K", " Text for F-?\n"},
      {"D3", " Text for D?\n"},
      {"I", " Text for I?\n"},
      {"SK", " Text for S?\n"},
      {")", " Brackets?\n"},
      {"(F/a/", " Brackets?\n"},
      {"((K)", " Brackets?\n"},
      {"K)", " Brackets?\n"},
      {"H", " H?\n"},
      {"KQ", " Q?\n"},
      {"/x/", " /?\n"},
      {"K<", " <?\n"},
      {"M%C", " %?\n"},
      // A line end or a C1 byte in a report would move or drive the terminal.
      {"3", " \x1b[4m?\x1b[24m?\n"},
      {"K3;", "" /* valid */},
      {"12X", " X?\n"},
      {"K 4 5", " \x1b[4m?\x1b[24m?\n"},
      {"\x85K", " \x1b[4m?\x1b[24m?\n"},
      {"K\xa0", " \xa0?\n"},
  };
  for (const FaultCase& c : cases) {
    CommandFixture f;
    f.command(c.typed);
    EXPECT_EQ(f.takeOutput(), c.report) << "typed " << c.typed;
    // A line is either reported or handed over, never both or neither.
    EXPECT_EQ(f.executor.handed.empty(), !c.report.empty()) << "typed " << c.typed;
  }
}

// The first refused command is named, without its minus. One refusal holds back the whole line: in
// MD/x/ the permitted M is not handed over either.
TEST(Analysis, ViewOnlyRefusesChangingCommandsButNotViewingOnes) {
  const FaultCase cases[] = {
      {"I/x/", " I when Showing?\n"}, {"$", " $ when Showing?\n"},     {"KM", " K when Showing?\n"},
      {"E-", " E when Showing?\n"},   {"MD/x/", " D when Showing?\n"}, {"F/x/MT/y/LPR(V/z/)", ""},
  };
  for (const FaultCase& c : cases) {
    CommandFixture f("one\n", {.viewOnly = true});
    f.command(c.typed);
    EXPECT_EQ(f.takeOutput(), c.report) << "typed " << c.typed;
    EXPECT_EQ(f.executor.handed.size(), c.report.empty() ? 1u : 0u) << "typed " << c.typed;
  }
}

// The closing ] takes a record as well, so 46 commands give a listEnd of 47.
TEST(Analysis, FortySixItemsFitAndTheFortySeventhIsTooMany) {
  CommandFixture f;
  f.command(repeated("K", 46));
  ASSERT_EQ(f.executor.handed.size(), 1u);
  EXPECT_EQ(f.executor.handed[0].listEnd, 47);
  f.command(repeated("K", 47));
  EXPECT_EQ(f.takeOutput(), " Size?\n");
  // A refused line leaves the list empty, not partly filled.
  EXPECT_EQ(f.list.listEnd, 0);
}

// Positions count from 1, so 118 characters put their zero byte at 119. With two texts, 100
// letters and a zero byte fill 1 to 101, and 17 more from 102 end exactly at 118.
TEST(Analysis, TextPoolTakesCharactersUpToPosition118) {
  CommandFixture f;
  f.command("I/" + repeated("a", 118) + "/");
  ASSERT_EQ(f.executor.handed.size(), 1u);
  EXPECT_EQ(f.list.textLength(1), 118);
  EXPECT_EQ(f.list.text(119), 0);
  f.command("I/" + repeated("a", 119) + "/");
  EXPECT_EQ(f.takeOutput(), " Size?\n");
  // A second text starts after the first one's zero byte and ends by 118 too.
  f.command("F/" + repeated("b", 100) + "/I/" + repeated("c", 17) + "/");
  EXPECT_EQ(f.executor.handed.size(), 2u);
  EXPECT_EQ(f.list.textLength(102), 17);
  f.command("F/" + repeated("b", 100) + "/I/" + repeated("c", 18) + "/");
  EXPECT_EQ(f.takeOutput(), " Size?\n");
}

// The zero byte of an empty text may not go past position 119 either:
// otherwise more empty texts would walk off the end of the pool.
TEST(Analysis, EmptyTextsCannotRunPastThePool) {
  // The 117 letters have their zero byte at 118, which leaves 119 for that of one empty text; a
  // second would need 120.
  CommandFixture f;
  f.command("I/" + repeated("a", 117) + "/I//");
  EXPECT_EQ(f.executor.handed.size(), 1u);
  f.command("I/" + repeated("a", 117) + "/I//I//I//");
  EXPECT_EQ(f.takeOutput(), " Size?\n");
  // Running out of room is an ordinary report and must not stop the run.
  EXPECT_FALSE(f.stopped);
}

// With a pool of 12 the last character may stand at 10 and its zero byte at 11, so ten digits fit
// and eleven do not.
TEST(Analysis, ShrunkenCapacitiesMoveTheLimits) {
  CommandFixture f("one\n", {.capacity = {.records = 10, .textPool = 12, .lineItems = 6}});
  // These values stand in the last two records before any line is typed, and their place follows
  // the records capacity.
  EXPECT_EQ(f.list.record(9).code, 'M');
  EXPECT_EQ(f.list.record(10).count, -9999);
  f.command("KKKKKK");
  EXPECT_EQ(f.executor.handed.size(), 1u);
  f.command("KKKKKKK");
  f.command("I/0123456789/");
  EXPECT_EQ(f.executor.handed.size(), 2u);
  f.command("I/0123456789a/");
  // The output was not taken after the seven K's, so both refusals are found here together.
  EXPECT_EQ(f.takeOutput(), " Size?\n Size?\n");
}

// Records are numbered from 1, so 0 is as much out of bounds as -1. The event's extra value
// carries the offending index, for records and texts alike.
TEST(Analysis, RecordAndTextAccessOutsideTheBoundsIsAFault) {
  CommandFixture f;
  for (int index : {0, 51, -1}) {
    EXPECT_THROW(f.list.record(index), StopRun);
    EXPECT_EQ(lastEvent().event, 6);
    EXPECT_EQ(lastEvent().subEvent, 2);
    EXPECT_EQ(lastEvent().extra, index);
  }
  EXPECT_THROW(f.list.text(121), StopRun);
  EXPECT_EQ(lastEvent().extra, 121);
  // The error text is searched, not compared whole, because the other faults have written to it as
  // well.
  EXPECT_NE(f.errors().find("Array bound fault - Index = 51\n"), std::string::npos);
}

}  // namespace
}  // namespace toxan::test
