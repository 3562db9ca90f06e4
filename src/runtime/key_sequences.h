// Typed input at a terminal: the escape sequences that keys send (arrow,
// function and page keys, and a lone Esc) are no text. This filter tells them
// apart byte by byte and does no input of its own.
#pragma once

#include <cstdint>
#include <string>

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

// What a key pressed at the terminal asks of the line editor. Character
// is a byte of typed text (TAB included); None is a byte that belongs to a
// sequence not yet complete, or a key that does nothing.
enum class Key : std::uint8_t {
  None,
  Character,
  Enter,
  Left,
  Right,
  Home,
  End,
  Up,
  Down,
  Backspace,
  Delete,
  DeleteToStart,
  DeleteToEnd,
  DeleteWordBack,
  Interrupt,
  Suspend,
  Quit,
  PasteStart,
  PasteEnd,
};

struct KeyPress {
  Key key = Key::None;
  std::uint8_t byte = 0;  // the byte, for Key::Character
  bool operator==(const KeyPress&) const = default;
};

// Turns the bytes a terminal sends in non-canonical mode into keys, byte by
// byte, with no input of its own. The control keys are read as the line
// editor's (Ctrl-A, -B, -E, -F, -K, -U, -W) and as the terminal's signal
// keys (Ctrl-C, Ctrl-Z, Ctrl-\); Ctrl-D and the other control bytes do
// nothing. Sequences are read as KeySequenceFilter reads them, so that no
// byte of one is ever text and a control byte cuts one short and counts.
class KeyDecoder {
 public:
  KeyPress feed(std::uint8_t b);
  void reset();

 private:
  KeyPress byteKey(std::uint8_t b) const;
  KeyPress sequenceKey(std::uint8_t final) const;
  enum class State { Text, Escape, ControlSequence, SingleShift };
  State state_ = State::Text;
  std::string parameters_;
};

// The bytes that end a bracketed paste.
inline constexpr char kPasteEndMarker[] = "\x1b[201~";

// How many columns the terminal's echo of a typed byte moves the cursor on,
// from column `column`: a TAB to the next multiple of 8, another control
// byte shown as ^X, a byte that continues a UTF-8 character none.
int echoColumns(std::uint8_t b, int column);

}  // namespace toxan
