// Random command lines never fault: each ends in a handed list, a report or
// a "%" command, with the list's links inside the list.
#include <gtest/gtest.h>

#include <random>

#include "command/command_fixture.h"

namespace toxan::test {
namespace {

std::string randomLine(std::mt19937& random) {
  static const std::string alphabet =
      "FfDUTVISEMmKLPR$@ABCGJ()[],?\\-%=;/!.'\"*0123456789WXYZ \t\x85\xc6\xff";
  std::uniform_int_distribution<int> length(0, 60), pick(0, static_cast<int>(alphabet.size()) - 1);
  std::string line;
  for (int n = length(random); n > 0; --n) line += alphabet[pick(random)];
  return line;
}

// Every handed line is closed, and its brackets and alternatives link
// forward inside it.
void expectWellFormed(CommandList& list) {
  if (list.cmdIndex != 0) return;
  ASSERT_GT(list.listEnd, 1);
  EXPECT_EQ(list.record(list.listEnd).code, ']');
  EXPECT_EQ(list.record(list.listEnd).link, 0);
  for (int i = 1; i < list.listEnd; ++i) {
    CommandRecord& r = list.record(i);
    if (r.code == '[' || r.code == '^') {
      EXPECT_GT(r.link, i) << list.dump();
      EXPECT_LE(r.link, list.listEnd) << list.dump();
    }
    if (r.code == ']') {
      EXPECT_EQ(list.record(r.link).code, '[') << list.dump();
    }
  }
}

TEST(RandomLines, AnalysisNeverFaults) {
  std::mt19937 random(20240611);
  std::size_t linesHanded = 0;
  for (int round = 0; round < 300; ++round) {
    CommandFixture f;
    f.executor.check = expectWellFormed;
    for (int i = 0; i < 20; ++i) {
      f.type(randomLine(random) + "\n");
      f.runAll();
      if (f.closed || f.stopped) break;
    }
    EXPECT_EQ(f.errors().find("fault"), std::string::npos) << f.errors();
    EXPECT_EQ(activeRoutineDepth(), 0);
    linesHanded += f.executor.handed.size();
  }
  EXPECT_GT(linesHanded, 300u);  // the lines are not all refused
}

}  // namespace
}  // namespace toxan::test
