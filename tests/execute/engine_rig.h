// A whole editor in line mode (no screen control, the current line never
// shown on its own) for running command lines and reading back the text,
// where the cursor stands and what the lines printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/editor_fixture.h"

namespace toxan::test {

inline EditorFixtureOptions lineModeOptions(int roomUnits = 100,
                                            CharacterSet characters = CharacterSet::bytes()) {
  EditorFixtureOptions options;
  options.terminalKind = NOSCREEN;
  options.roomUnits = roomUnits;
  options.characters = characters;
  return options;
}

class EngineRig {
 public:
  explicit EngineRig(std::string_view text, int roomUnits = 100,
                     CharacterSet characters = CharacterSet::bytes())
      : fixture(text, lineModeOptions(roomUnits, characters)) {
    fixture.editor().window.setMonitorMode(-1);
  }

  // Runs the typed lines (each given its LF) and returns what they printed.
  std::string run(std::string_view lines) {
    fixture.screen().clearLog();
    std::string input(lines);
    if (input.empty() || input.back() != '\n') input += '\n';
    fixture.type(input);
    fixture.runAll();
    return fixture.screen().log();
  }

  TextStore& store() { return fixture.store(); }
  std::string text() const { return fixture.text(); }

  // The text before the cursor as the user sees it.
  std::string beforeCursor() {
    TextStore& s = store();
    std::string lower = s.textStart() == kNull ? "" : span(s.textStart(), s.gapStart());
    if (s.cursorInLowerPart()) return span(s.textStart(), s.cursor());
    return lower + span(s.gapEnd(), s.cursor());
  }
  // The cursor's line (counting from 1) and column, counted in the text.
  int cursorLine() {
    std::string before = beforeCursor();
    return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
  }
  int cursorColumn() {
    std::string before = beforeCursor();
    std::size_t lf = before.rfind('\n');
    return static_cast<int>(lf == std::string::npos ? before.size() : before.size() - lf - 1);
  }

  EditorFixture fixture;

 private:
  std::string span(Pos from, Pos to) {
    if (to <= from) return "";
    return std::string(reinterpret_cast<const char*>(store().bytes(from)), to - from);
  }
};

// One command-line case: a text, the typed lines, and what must follow
// (the column counted in bytes, so that it says exactly where the cursor is).
struct LineCase {
  const char* name;
  const char* text;
  const char* lines;         // typed, one command line after another
  const char* expectedText;  // nullptr: unchanged
  int line;                  // where the cursor stands afterwards
  int column;
  const char* printed;  // what the lines printed (the failure report)
};

template <std::size_t N>
void runLineCases(const LineCase (&cases)[N], CharacterSet characters = CharacterSet::bytes()) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig(c.text, 100, characters);
    EXPECT_EQ(rig.run(c.lines), c.printed);
    EXPECT_EQ(rig.text(), c.expectedText ? c.expectedText : c.text);
    EXPECT_EQ(rig.cursorLine(), c.line);
    EXPECT_EQ(rig.cursorColumn(), c.column);
    EXPECT_EQ(rig.store().checkInvariants(), "");
  }
}

}  // namespace toxan::test
