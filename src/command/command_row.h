// Where the console reader draws the line being typed: the command row, or
// for a line typed for G the row G opened. Only the console kind draws it;
// the other kinds leave the line to the terminal's own line editing.
#pragma once

#include <cstddef>

#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "runtime/console_reader.h"

namespace toxan {

class CommandRow final : public LineView {
 public:
  CommandRow(Terminal& terminal, const Window& window) : terminal_(terminal), window_(window) {}

  bool editsLines() const override { return terminal_.terminalKind() == CONSOLETERM; }
  void showLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) override;
  void endLine(const LineEditor& line, std::string_view prompt, LinePurpose purpose) override;

  // The marks at the row's edges beyond which the line goes on.
  static constexpr char kMoreBefore = '<';
  static constexpr char kMoreAfter = '>';

 private:
  int rowFor(LinePurpose purpose) const;
  // Draws the prompt and the part of the line the layout shows; returns
  // the column of the cursor.
  int draw(const LineEditor& line, std::string_view prompt, LinePurpose purpose);

  Terminal& terminal_;
  const Window& window_;
  // The first byte of the line shown (the row scrolls within the line).
  std::size_t viewStart_ = 0;
};

}  // namespace toxan
