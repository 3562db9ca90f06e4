// The actions through their parts alone: what each asks of the screen
// window, in order, when it changes a line and then leaves it.
#include <ostream>

#include "action_rig.h"

namespace toxan::test {
namespace {

struct LeavingCase {
  const char* name;
  const char* text;
  std::vector<Step> steps;
  const char* typed;
  // The window's log: the line's changes are shown (UPDATE on the changed
  // line) before the cursor is on another.
  const char* requests;
  std::int64_t lineAfter;
  const char* report = "";  // the failure reported, if any
};

void PrintTo(const LeavingCase& c, std::ostream* os) { *os << c.name; }

const LeavingCase kLeavingCases[] = {
    {"M", "ab\ncd\n", {{'I', "x"}, {'M'}}, "", "UPDATE@1", 2},
    {"MinusM", "ab\ncd\n", {{'M'}, {'I', "x"}, {'m'}}, "", "UPDATE@1 UPDATE@2", 1},
    {"AAtTheParagraphEnd", "ab\ncd\n\nx\n", {{'A'}}, "", "UPDATE@1", 2, "failure A"},
    {"F", "ab\ncd\n", {{'I', "x"}, {'F', "C"}}, "", "UPDATE@1", 2},
    {"MinusF", "ab\ncd\n", {{'M'}, {'I', "x"}, {'f', "A"}}, "", "UPDATE@1 UPDATE@2", 1},
    {"G", "ab\n", {{'I', "x"}, {'G'}}, "new\n", "UPDATE@1 openTypedLineRow@1 scrollAfterTypedLine@2", 2},
};

class LeavingALine : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(LeavingALine, ShowsItsChangesFirst) {
  const LeavingCase& c = GetParam();
  ActionRig rig(c.text, c.typed);
  rig.run(c.steps);
  EXPECT_EQ(rig.window.log, c.requests);
  EXPECT_EQ(rig.store.lineNumber(), c.lineAfter);
  std::string reports;
  for (const std::string& r : rig.failures.reports) reports += r;
  EXPECT_EQ(reports, c.report);
  EXPECT_EQ(rig.store.checkInvariants(), "");
}

INSTANTIATE_TEST_SUITE_P(Actions, LeavingALine, ::testing::ValuesIn(kLeavingCases),
                         [](const ::testing::TestParamInfo<LeavingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace toxan::test
