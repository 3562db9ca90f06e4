#include "runtime/key_sequences.h"

#include "runtime/characters.h"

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

void KeyDecoder::reset() {
  state_ = State::Text;
  parameters_.clear();
}

KeyPress KeyDecoder::feed(std::uint8_t b) {
  switch (state_) {
    case State::Text:
      break;
    case State::Escape:
      state_ = State::Text;
      if (b == '[' || b == 'O') {
        state_ = b == '[' ? State::ControlSequence : State::SingleShift;
        parameters_.clear();
        return {};
      }
      break;
    case State::ControlSequence:
      if (isParameterOrIntermediate(b)) {
        parameters_ += static_cast<char>(b);
        return {};
      }
      state_ = State::Text;
      if (isFinal(b)) return sequenceKey(b);
      break;
    case State::SingleShift:
      state_ = State::Text;
      if (isFinal(b)) return sequenceKey(b);
      break;
  }
  if (b == ESC) {
    state_ = State::Escape;
    return {};
  }
  return byteKey(b);
}

namespace {
constexpr std::uint8_t control(char letter) { return static_cast<std::uint8_t>(letter & 0x1f); }

struct ControlKey {
  std::uint8_t byte;
  Key key;
};
constexpr ControlKey kControlKeys[] = {
    {'\r', Key::Enter},
    {'\n', Key::Enter},
    {0x7f, Key::Backspace},
    {0x08, Key::Backspace},
    {control('A'), Key::Home},
    {control('E'), Key::End},
    {control('B'), Key::Left},
    {control('F'), Key::Right},
    {control('U'), Key::DeleteToStart},
    {control('K'), Key::DeleteToEnd},
    {control('W'), Key::DeleteWordBack},
    {control('C'), Key::Interrupt},
    {control('Z'), Key::Suspend},
    {control('\\'), Key::Quit},
};

struct SequenceKey {
  const char* parameters;
  char final;
  Key key;
};
// The final byte decides, whatever modifiers the parameters add ("1;5D" is
// Ctrl-Left: a move left all the same); "~" keys are told by their number.
constexpr SequenceKey kSequenceKeys[] = {
    {nullptr, 'A', Key::Up},     {nullptr, 'B', Key::Down}, {nullptr, 'C', Key::Right},
    {nullptr, 'D', Key::Left},   {nullptr, 'H', Key::Home}, {nullptr, 'F', Key::End},
    {"1", '~', Key::Home},       {"7", '~', Key::Home},     {"4", '~', Key::End},
    {"8", '~', Key::End},        {"3", '~', Key::Delete},   {"200", '~', Key::PasteStart},
    {"201", '~', Key::PasteEnd},
};
}  // namespace

KeyPress KeyDecoder::byteKey(std::uint8_t b) const {
  for (const ControlKey& k : kControlKeys)
    if (k.byte == b) return {k.key, 0};
  if (b < 32 && b != TAB) return {};
  return {Key::Character, b};
}

KeyPress KeyDecoder::sequenceKey(std::uint8_t final) const {
  std::string number = parameters_.substr(0, parameters_.find(';'));
  for (const SequenceKey& k : kSequenceKeys) {
    if (k.final != final) continue;
    if (k.parameters == nullptr || number == k.parameters) return {k.key, 0};
  }
  return {};
}

int echoColumns(std::uint8_t b, int column) {
  if (b == TAB) return kTabStop - column % kTabStop;
  if (b < 32 || b == 127) return 2;
  if (isContinuationByte(b)) return 0;
  return 1;
}

}  // namespace toxan
