// Typed input at a terminal: the escape sequences that keys send (arrow,
// function and page keys, and a lone Esc) are no text. This filter tells them
// apart byte by byte and does no input of its own.
#pragma once

#include <cstdint>

namespace toxan {

// ESC [ with parameter and intermediate bytes and a final byte; ESC O and
// one final byte; ESC and any other byte (that byte is kept). A byte that
// cannot go on a sequence ends it and is read as text, so a line end is
// never lost.
class KeySequenceFilter {
 public:
  // True when the byte is typed text; false when it belongs to a sequence.
  bool keep(std::uint8_t b);
  // Nothing is part of a sequence any more (a new input line).
  void reset() { state_ = State::Text; }

 private:
  enum class State { Text, Escape, ControlSequence, SingleShift };
  State state_ = State::Text;
};

// How many columns the terminal's echo of a typed byte moves the cursor on,
// from column `column`: a TAB to the next multiple of 8, another control
// byte shown as ^X, a byte that continues a UTF-8 character none.
int echoColumns(std::uint8_t b, int column);

}  // namespace toxan
