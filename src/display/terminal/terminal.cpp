#include "display/terminal/terminal.h"

#include <algorithm>
#include <string_view>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr char ESC = '\x1b';
constexpr std::string_view kJoiner = "\xe2\x80\x8d";  // U+200D ZERO WIDTH JOINER
// Row and column bytes carry the value plus 32 and must fit one byte.
constexpr int kAddressOffset = 32;
constexpr int kLargestAddress = 255 - kAddressOffset;

void writeBytes(std::initializer_list<char> bytes) {
  runtimeStreams().printBytes(bytes.begin(), bytes.size());
}
}  // namespace

Terminal::Terminal(Console& console) : console_(console) {}

std::int32_t Terminal::TERMTYPE() {
  RoutineScope routine(Routine::TERMTYPE);
  console_.console_setup();
  return CONSOLETERM;
}

void Terminal::setUpGeometry() {
  int width = 0, height = 0;
  console_.console_window_size(width, height);
  computeGeometry(width, height);
  forgetCursorRow();
  screenColumn_ = 0;
  commandPrompt_ = makeString(">", 15);
  getPrompt_ = makeString("", 15);
  highlightOn_ = makeString("\x1b[7m", 7);
  highlightOff_ = makeString("\x1b[0m", 7);
}

bool Terminal::readGeometryAgain() {
  int oldWidth = screenWidth_, oldHeight = screenHeight_;
  console_.read_screenbuf();
  int width = 0, height = 0;
  console_.console_window_size(width, height);
  computeGeometry(width, height);
  forgetCursorRow();
  return screenWidth_ != oldWidth || screenHeight_ != oldHeight;
}

void Terminal::lendScreen() {
  if (!console_.console_screen_held()) return;
  lent_ = true;
  runtimeStreams().flushOutput();
  console_.console_release_screen();
}

void Terminal::takeScreenAgain() {
  bool held = lent_ || console_.console_screen_held();
  lent_ = false;
  if (!held) return;
  runtimeStreams().flushOutput();
  console_.console_release_screen();
  console_.console_take_screen();
  if (terminalKind_ == NOSCREEN) console_.console_wrap_lines(true);
}

void Terminal::setTerminalKind(std::int32_t kind) {
  bool wasLineMode = terminalKind_ == NOSCREEN;
  terminalKind_ = kind;
  if ((kind == NOSCREEN) != wasLineMode) console_.console_wrap_lines(kind == NOSCREEN);
}

void Terminal::computeGeometry(int width, int height) {
  runtimeStreams().setConsoleWidth(width);
  screenWidth_ = std::max(width, kLeastWidth) - 1;
  screenHeight_ = std::max(height, kLeastHeight);
  commandRow_ = screenHeight_ - 2;
  lastTextRow_ = screenHeight_ - 3;
}

void Terminal::AT(int column, int row) {
  RoutineScope routine(Routine::AT);
  messageJoinable_ = false;
  if (terminalKind_ == NOSCREEN) return;
  screenRow_ = row;
  screenColumn_ = column;
  if (column >= screenWidth_) column = screenWidth_ - 1;
  if (terminalKind_ == CONSOLETERM) {
    console_.console_goto(column, row);
    return;
  }
  writeBytes(
      {ESC, 'X', static_cast<char>(addressByte(row)), ESC, 'Y', static_cast<char>(addressByte(column))});
}

void Terminal::CLEARLINE() {
  RoutineScope routine(Routine::CLEARLINE);
  if (terminalKind_ == NOSCREEN || screenColumn_ >= screenWidth_) return;
  if (terminalKind_ == CONSOLETERM) {
    console_.console_clear_eol();
    return;
  }
  writeBytes({ESC, 'I', '\0'});
}

void Terminal::VNEWLINE() {
  RoutineScope routine(Routine::VNEWLINE);
  messageJoinable_ = false;
  screenRow_ += 1;
  screenColumn_ = 0;
  printChar('\n');
}

void Terminal::INSERTLINE(int row) {
  RoutineScope routine(Routine::INSERTLINE);
  if (!openRow(row)) return;
  if (terminalKind_ == CONSOLETERM) {
    console_.console_insert_line();
    return;
  }
  writeBytes({ESC, 'L'});
}

void Terminal::DELETELINE(int row) {
  RoutineScope routine(Routine::DELETELINE);
  if (!openRow(row)) return;
  if (terminalKind_ == CONSOLETERM) {
    console_.console_delete_line();
    return;
  }
  writeBytes({ESC, 'M'});
}

// The common start of INSERTLINE and DELETELINE: only kinds that open rows act;
// the cursor goes to the start of the row unless it is there already (what
// is drawn next starts in column 0).
bool Terminal::openRow(int row) {
  if (!opensRows()) return false;
  if (screenRow_ != row || screenColumn_ != 0) AT(0, row);
  screenColumn_ = 0;
  return true;
}

// C0 controls and DEL always; the C1 controls 128..159 as single bytes, or
// in UTF-8 text as the second byte after C2 and as bytes that continue no
// character (the lead byte alone controls nothing). A byte 128..159 inside
// any other character is part of it and goes out.
bool Terminal::controlsTerminal(std::uint8_t b) {
  if (b < 32 || b == 127) {
    continuationsDue_ = 0;
    return true;
  }
  if (b < 128) {
    continuationsDue_ = 0;
    return false;
  }
  if (!characters_.isUtf8()) return b <= 159;
  if (b >= 0xC0) {
    lead_ = b;
    continuationsDue_ = b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    return false;
  }
  bool inCharacter = continuationsDue_ > 0;
  if (inCharacter) --continuationsDue_;
  return b <= 159 && (!inCharacter || lead_ == 0xC2);
}

void Terminal::writePlaceholder() {
  const char placeholder[] = "\x1b[4m?\x1b[24m";
  runtimeStreams().printBytes(placeholder, sizeof placeholder - 1);
}

void Terminal::writeTextByte(std::uint8_t b) {
  if (controlsTerminal(b)) {
    writePlaceholder();
    return;
  }
  printChar(b);
}

void Terminal::writeMessage(std::string_view text) {
  for (char c : text) writeMessageByte(static_cast<std::uint8_t>(c));
  endMessageCharacter();
}

void Terminal::writeMessageByte(std::uint8_t b) {
  if (characters_.isUtf8()) {
    writeMessageUtf8(b);
    return;
  }
  if (terminalKind_ != NOSCREEN) {
    if (screenColumn_ >= screenWidth_) return;
    screenColumn_ += 1;
  }
  writeTextByte(b);
}

// UTF-8 text: bytes are gathered into characters_, which take their cells;
// a character that would not fit whole before the width is left out, and
// a malformed byte shows as the placeholder.
void Terminal::writeMessageUtf8(std::uint8_t b) {
  if (!messageCharacter_.empty() && !isContinuationByte(b)) endMessageCharacter();
  messageCharacter_ += static_cast<char>(b);
  std::size_t length =
      static_cast<std::size_t>(utf8SequenceLength(static_cast<std::uint8_t>(messageCharacter_[0])));
  if (messageCharacter_.size() >= length) endMessageCharacter();
}

// The character gathered so far goes out: whole, or byte by byte as malformed.
void Terminal::endMessageCharacter() {
  if (messageCharacter_.empty()) return;
  std::string bytes;
  bytes.swap(messageCharacter_);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (characters_.decode(data, bytes.size()).length == static_cast<int>(bytes.size())) {
    writeMessageCharacter(bytes);
    return;
  }
  for (char c : bytes) writeMessageCharacter(std::string_view(&c, 1));
}

void Terminal::writeMessageCharacter(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  Character character = characters_.decode(data, bytes.size());
  bool placeholder =
      character.kind == CharacterKind::Placeholder || character.length != static_cast<int>(bytes.size());
  if (character.kind == CharacterKind::ZeroWidth && !messageJoinable_) placeholder = true;
  int width = placeholder ? 1 : character.width;
  if (terminalKind_ != NOSCREEN) {
    if (screenColumn_ + width > screenWidth_) {
      messageJoinable_ = false;
      return;
    }
    screenColumn_ += width;
  }
  messageJoinable_ = !placeholder;
  if (placeholder) {
    writePlaceholder();
  } else {
    writeCharacterBytes(data, bytes.size());
  }
}

void Terminal::startReport(int column) {
  if (terminalKind_ == CONSOLETERM) AT(column, reportRow());
}

// A zero-width joiner is never sent. Terminals disagree about it: some draw
// the characters_ it joins as one cluster of two cells, others apart in the
// cells of each, and the screen's layout counts the cells of each. Without
// it every terminal draws them apart, where the layout has them.
void Terminal::writeCharacterBytes(const std::uint8_t* bytes, std::size_t count) {
  std::string_view text(reinterpret_cast<const char*>(bytes), count);
  if (!characters_.isUtf8()) {
    runtimeStreams().printBytes(text.data(), text.size());
    return;
  }
  // UTF-8 synchronises itself: the joiner's bytes are found only where it is.
  for (std::size_t joiner = text.find(kJoiner); joiner != std::string_view::npos;
       joiner = text.find(kJoiner)) {
    runtimeStreams().printBytes(text.data(), joiner);
    text.remove_prefix(joiner + kJoiner.size());
  }
  runtimeStreams().printBytes(text.data(), text.size());
}

void Terminal::endMessageLine() {
  if (terminalKind_ != NOSCREEN) {
    CLEARLINE();
  } else {
    NEWLINE();
  }
}

void Terminal::write(const PString& text) {
  runtimeStreams().printBytes(text.view().data(), text.view().size());
}

// Rows and columns past the largest that a byte can carry are sent as the
// largest one, never as a wrapped byte; negative ones as 0.
int Terminal::addressByte(int value) { return std::clamp(value, 0, kLargestAddress) + kAddressOffset; }

HeldScreen::HeldScreen(Console& console, bool take) : console_(console) {
  if (!take) return;
  console_.console_take_screen();
  held_ = true;
  runtimeStreams().setScreenRelease([this] { release(); });
}

void HeldScreen::release() {
  if (!held_) return;
  held_ = false;
  runtimeStreams().setScreenRelease(nullptr);
  runtimeStreams().flushOutput();
  console_.console_release_screen();
}

}  // namespace toxan
