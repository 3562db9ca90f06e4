// What the commands ask of the screen window: bring it up to date with the
// text, show the current line, and give the line G reads a row of its own.
#pragma once

#include <cstdint>

namespace toxan {

class TextWindow {
 public:
  virtual ~TextWindow() = default;
  // Redraws what changed since the last update.
  virtual void UPDATE() = 0;
  // Brings the current line into the window (in line mode prints it; the
  // position mark only when `workCount` is 1).
  virtual void DISPLAY(std::int64_t workCount) = 0;
  // Opens a row for the line G reads, before the current line, and prompts
  // for it; the cursor is then in that row.
  virtual void openTypedLineRow(std::int64_t workCount) = 0;
  // The typed line was refused: the opened row closes again.
  virtual void closeTypedLineRow() = 0;
  // The typed line is in the text: it is drawn in its row, and a line typed
  // on the last row of the window moves the window up one row.
  virtual void scrollAfterTypedLine() = 0;
};

}  // namespace toxan
