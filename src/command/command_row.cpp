/*
 * Draws the typed line on one row as prompt, visible part and edge marks, with viewStart_ keeping
 * the scroll position between redraws until endLine resets it.
 */
#include "command/command_row.h"

#include <algorithm>

namespace toxan {

int CommandRow::rowFor(LinePurpose purpose) const {
  return purpose == LinePurpose::CommandLine ? terminal_.commandRow() : window_.currentLineRow();
}

void CommandRow::showLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) {
  int column = draw(line, prompt, purpose);
  terminal_.AT(column, rowFor(purpose));
}

// What stays on the row is the line from its start, as far as it fits.
void CommandRow::endLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) {
  // Home is applied to a copy, so the caller's line keeps its cursor.
  LineEditor start = line;
  start.apply({Key::Home, 0});
  viewStart_ = 0;
  draw(start, prompt, purpose);
  viewStart_ = 0;
}

int CommandRow::draw(const LineEditor& line, std::string_view prompt, LinePurpose purpose) {
  Terminal& t = terminal_;
  t.AT(0, rowFor(purpose));
  t.writeMessage(prompt);
  int promptEnd = t.screenColumn();
  // A prompt that fills the row still leaves the layout one column: width 80 with promptEnd 80
  // gives 1, not 0.
  LineEditor::Layout shown = line.layout(std::max(t.screenWidth() - promptEnd, 1), viewStart_);
  if (shown.moreBefore) t.writeMessageByte(kMoreBefore);
  t.writeMessage(std::string_view(line.text()).substr(shown.from, shown.to - shown.from));
  if (shown.moreAfter) t.writeMessageByte(kMoreAfter);
  t.CLEARLINE();
  return promptEnd + shown.cursorColumn;
}

}  // namespace toxan
