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
#include "store/text_characters.h"
#include "support/editor_fixture.h"

namespace toxan::test {

struct WindowRows {
  std::vector<std::string> shown, expected;
};

// A row's text cut into its cells: with UTF-8 a character and the zero-width
// ones after it fill one cell, or two with "" in the second.
inline std::vector<std::string> cellsOfRow(const std::string& row, bool utf8) {
  std::vector<std::string> cells;
  CharacterSet characters = utf8 ? CharacterSet::utf8() : CharacterSet::bytes();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(row.data());
  auto at = [&](std::size_t i) { return characters.decode(bytes + i, row.size() - i); };
  for (std::size_t i = 0; i < row.size();) {
    Character c = at(i);
    std::size_t length = static_cast<std::size_t>(c.length);
    while (i + length < row.size() && at(i + length).kind == CharacterKind::ZeroWidth) {
      length += static_cast<std::size_t>(at(i + length).length);
    }
    cells.push_back(row.substr(i, length));
    if (c.width == 2) cells.push_back("");
    i += length;
  }
  return cells;
}

// The row with one cell replaced by "#".
inline std::string maskCell(const std::string& row, std::size_t cell, bool utf8) {
  std::vector<std::string> cells = cellsOfRow(row, utf8);
  if (cell < cells.size()) cells[cell] = "#";
  std::string masked;
  for (const std::string& c : cells) masked += c;
  return masked;
}

// The number of the cursor's line counted in the text. After a switch of
// inputs the store's line numbers may all be off by one amount (the end
// line's number is not known then, and M* takes it): the window is judged
// by where it stands relative to the cursor's line.
inline std::int32_t lineCountedInText(const TextStore& s, const std::string& text) {
  std::size_t lower = s.viewOnly() ? 0 : s.gapStart() - s.textStart();
  std::size_t at = s.cursorInLowerPart() ? s.cursor() - s.textStart() : lower + (s.cursor() - s.gapEnd());
  return 1 + static_cast<std::int32_t>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
}

inline WindowRows windowAgainstFullRedraw(EditorFixture& editor) {
  Editor& e = editor.editor();
  e.window.DISPLAY(1);
  runtimeStreams().flushOutput();
  std::string text = e.store.visibleText();
  WindowPosition at = positionOf(e.window, e.terminal, editor.screen().width(), e.store);
  at.windowTopLine -= e.store.lineNumber() - lineCountedInText(e.store, text);
  at.cursorLine -= e.store.lineNumber() - lineCountedInText(e.store, text);
  WindowRows rows{shownWindowRows(editor.screen(), e.window.firstTextRow(), at.lastTextRow),
                  expectedWindowRows(text, at)};
  // The cell under the position mark of a line that ran nothing is covered
  // by the next mark: it is not compared.
  std::size_t row = e.store.lineNumber() - e.window.topLine() + (e.window.firstTextRow() > 0 ? 1 : 0);
  std::int64_t cursorCell =
      TextCharacters(e.store, e.terminal.characters()).cursorColumn(TextCharacters::kWholeLine);
  auto column = static_cast<std::size_t>(std::min<std::int64_t>(cursorCell, e.terminal.screenWidth() - 1));
  if (e.window.shift() != 0) column = static_cast<std::size_t>(cursorCell - e.window.shift() + 1);
  if (row < rows.shown.size() && row < rows.expected.size()) {
    rows.shown[row] = maskCell(rows.shown[row], column, at.utf8);
    rows.expected[row] = maskCell(rows.expected[row], column, at.utf8);
  }
  return rows;
}

inline void expectWindowAsFullRedraw(EditorFixture& editor, const std::string& context) {
  WindowRows rows = windowAgainstFullRedraw(editor);
  ASSERT_EQ(rows.shown, rows.expected) << context << "screen:\n" << editor.screen().picture();
}

}  // namespace toxan::test
