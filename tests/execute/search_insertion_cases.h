// A table of command lines on small texts, run through a whole editor: each
// case gives the text, the typed input, and the expected text, cursor place
// (as an index into the text), line number and failure report.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/editor_fixture.h"

namespace toxan::test {

struct EditCase {
  const char* name;
  const char* text;
  const char* input;  // typed lines, each ending with LF
  const char* expectedText;
  int cursor;          // index into the expected text
  const char* report;  // what follows " Failure: ", or "" for no report
  int lineNumber = 0;  // 0: not checked
};

// Where the cursor stands, counted in the text as the user sees it.
inline std::size_t cursorIndex(const TextStore& store) {
  if (store.cursorInLowerPart()) return store.cursor() - store.textStart();
  std::size_t lower = store.viewOnly() ? 0 : store.gapStart() - store.textStart();
  return lower + (store.cursor() - store.gapEnd());
}

// The failure report written to the console, from the command to the end of
// its row, or "" when there was none.
inline std::string failureReport(const std::string& log) {
  static const std::string kFailure = " Failure: ";
  std::size_t at = log.find(kFailure);
  if (at == std::string::npos) return "";
  std::size_t from = at + kFailure.size();
  std::size_t to = log.find_first_of("<\n\x1b", from);
  return log.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

inline void runEditCase(const EditCase& c, std::int32_t terminalKind = NOSCREEN) {
  EditorFixtureOptions options;
  options.terminalKind = terminalKind;
  EditorFixture editor(c.text, options);
  editor.type(c.input);
  editor.runAll();
  SCOPED_TRACE(c.name);
  ASSERT_FALSE(editor.stopped()) << editor.errors();
  EXPECT_EQ(editor.text(), c.expectedText);
  EXPECT_EQ(cursorIndex(editor.store()), static_cast<std::size_t>(c.cursor));
  EXPECT_EQ(failureReport(editor.screen().log()), c.report);
  if (c.lineNumber != 0) {
    EXPECT_EQ(editor.store().lineNumber(), c.lineNumber);
  }
  EXPECT_EQ(editor.store().checkInvariants(), "");
}

}  // namespace toxan::test
