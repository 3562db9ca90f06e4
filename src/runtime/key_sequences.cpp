/*
 * Sorts typed bytes into text and key sequences, and tells how far an echoed byte moves the
 * cursor. keep() carries its state between calls, so it must see the bytes in order.
 */
#include "runtime/key_sequences.h"

namespace toxan {

namespace {
constexpr std::uint8_t ESC = 0x1b;
constexpr std::uint8_t TAB = '\t';
constexpr int kTabStop = 8;

bool isParameterOrIntermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x3f; }
bool isFinal(std::uint8_t b) { return b >= 0x40 && b <= 0x7e; }
}  // namespace

bool KeySequenceFilter::keep(std::uint8_t b) {
  switch (state_) {
    case State::Text:
      break;
    case State::Escape:
      state_ = State::Text;
      if (b == '[') state_ = State::ControlSequence;
      if (b == 'O') state_ = State::SingleShift;
      if (b == '[' || b == 'O') return false;
      break;
    case State::ControlSequence:
      // For ESC [ 1 5 ~ the digits stay in this state and the ~ ends it; all five bytes are
      // dropped.
      if (isParameterOrIntermediate(b)) return false;
      state_ = State::Text;
      if (isFinal(b)) return false;
      break;
    case State::SingleShift:
      state_ = State::Text;
      if (isFinal(b)) return false;
      break;
  }
  if (b != ESC) return true;
  state_ = State::Escape;
  return false;
}

int echoColumns(std::uint8_t b, int column) {
  // From column 10 this gives 8 - 2 = 6, to column 16; from column 16 a full 8.
  if (b == TAB) return kTabStop - column % kTabStop;
  if (b < 32 || b == 127) return 2;
  if ((b & 0xC0) == 0x80) return 0;
  return 1;
}

}  // namespace toxan
