// After a command line of a whole editor: brings the window up to date as
// the next turn's MARKPOSITION does, then compares its rows with what a full
// redraw at the same window position would show.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <string>
#include <vector>

#include "display/display_rig.h"
#include "support/editor_fixture.h"

namespace toxan::test {

struct WindowRows {
  std::vector<std::string> shown, expected;
};

inline WindowRows windowAgainstFullRedraw(EditorFixture& editor) {
  Editor& e = editor.editor();
  e.window.DISPLAY(1);
  runtimeStreams().flushOutput();
  WindowPosition at = positionOf(e.window, e.terminal, editor.screen().width());
  WindowRows rows{shownWindowRows(editor.screen(), e.window.firstTextRow, at.lastTextRow),
                  expectedWindowRows(e.store.visibleText(), at)};
  // The cell under the position mark of a line that ran nothing is covered
  // by the next mark: it is not compared.
  std::size_t row = e.store.lineNumber() - e.window.topLine() + (e.window.firstTextRow > 0 ? 1 : 0);
  int column = static_cast<int>(std::min<std::int64_t>(e.store.column(), e.terminal.screenWidth - 1));
  if (row < rows.shown.size() && row < rows.expected.size()) {
    rows.shown[row][column] = rows.expected[row][column] = '#';
  }
  return rows;
}

inline void expectWindowAsFullRedraw(EditorFixture& editor, const std::string& context) {
  WindowRows rows = windowAgainstFullRedraw(editor);
  ASSERT_EQ(rows.shown, rows.expected) << context << "screen:\n" << editor.screen().picture();
}

}  // namespace toxan::test
