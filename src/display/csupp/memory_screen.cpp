#include "display/csupp/memory_screen.h"

#include <algorithm>

namespace toxan {

namespace {
constexpr char ESC = '\x1b';
constexpr char DEL = '\x7f';
// What a UTF-8 terminal shows for a malformed byte: U+FFFD.
const std::string kReplacement = "\xEF\xBF\xBD";

class ScreenSink : public OutputSink {
 public:
  explicit ScreenSink(MemoryScreen& screen) : screen_(screen) {}
  void write(const char* bytes, std::size_t count) override { screen_.receive(bytes, count); }

 private:
  MemoryScreen& screen_;
};

int clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }
}  // namespace

MemoryScreen::Rows MemoryScreen::blankRows(int width, int height) {
  return Rows(static_cast<std::size_t>(height), std::vector<Cell>(static_cast<std::size_t>(width)));
}

MemoryScreen::MemoryScreen(int width, int height, CharacterSet characters)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      rows_(blankRows(width_, height_)),
      characters_(characters) {}

// ---------------------------------------------------------- console --

void MemoryScreen::console_setup() { runtimeStreams().flushOutput(); }

void MemoryScreen::console_goto(int column, int row) {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<goto " + std::to_string(column) + "," + std::to_string(row) + ">";
  column_ = clamp(column, 0, width_ - 1);
  row_ = clamp(row, 0, height_ - 1);
  wrapPending_ = false;
}

void MemoryScreen::console_clear_eol() {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<clear>";
  clearToEndOfRow();
}

void MemoryScreen::console_insert_line() {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<insert>";
  insertRowAt(row_);
}

void MemoryScreen::console_delete_line() {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<delete>";
  deleteRowAt(row_);
}

void MemoryScreen::console_window_size(int& width, int& height) {
  width = width_;
  height = height_;
}

void MemoryScreen::console_take_screen() {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<take>";
  if (held_) return;
  held_ = true;
  userRows_ = rows_;
  userWidth_ = width_;
  userColumn_ = column_;
  userRow_ = row_;
  rows_ = blankRows(width_, height_);
  column_ = row_ = 0;
  wrapPending_ = false;
  reverse_ = underline_ = false;
  if (honoursMarginsOff_) autowrap_ = false;
}

void MemoryScreen::console_wrap_lines(bool wrap) {
  runtimeStreams().flushOutput();
  abandonSequence();
  if (!held_) return;
  log_ += wrap ? "<wrap>" : "<nowrap>";
  autowrap_ = wrap || !honoursMarginsOff_;
}

// The user's screen comes back as it was (cut or padded to today's size).
void MemoryScreen::console_release_screen() {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<release>";
  if (!held_) return;
  held_ = false;
  rows_ = blankRows(width_, height_);
  int userHeight = static_cast<int>(userRows_.size());
  for (int r = 0; r < std::min(height_, userHeight); ++r) {
    for (int c = 0; c < std::min(width_, userWidth_); ++c) at(c, r) = userRows_[r][c];
  }
  column_ = clamp(userColumn_, 0, width_ - 1);
  row_ = clamp(userRow_, 0, height_ - 1);
  wrapPending_ = false;
  reverse_ = underline_ = false;
  autowrap_ = true;
}

// As xterm does: the picture keeps its top left; when the cursor's row would
// fall below the new bottom, rows go off the top until it is the bottom row.
// A wide character cut in two at the new right edge leaves a blank.
void MemoryScreen::resize(int width, int height) {
  runtimeStreams().flushOutput();
  abandonSequence();
  log_ += "<resize " + std::to_string(width) + "x" + std::to_string(height) + ">";
  width = std::max(width, 1);
  height = std::max(height, 1);
  int dropped = std::max(0, row_ - (height - 1));
  Rows rows = blankRows(width, height);
  for (int r = 0; r < height && r + dropped < height_; ++r) {
    for (int c = 0; c < std::min(width, width_); ++c) rows[r][c] = at(c, r + dropped);
    if (width < width_ && at(width, r + dropped).rightHalf()) rows[r][width - 1] = Cell{};
  }
  rows_ = std::move(rows);
  width_ = width;
  height_ = height;
  row_ -= dropped;
  column_ = std::min(column_, width_ - 1);
  wrapPending_ = false;
}

// ------------------------------------------------------------ bytes --

void MemoryScreen::receive(const char* bytes, std::size_t count) {
  log_.append(bytes, count);
  bytes_ += count;
  for (std::size_t i = 0; i < count; ++i) interpret(bytes[i]);
}

std::unique_ptr<OutputSink> MemoryScreen::sink() { return std::make_unique<ScreenSink>(*this); }

void MemoryScreen::interpret(char c) {
  if (!escape_.empty()) {
    interpretEscape(c);
  } else if (characters_.isUtf8() && (static_cast<unsigned char>(c) >= 0x80 || !sequence_.empty())) {
    receiveUtf8(c);
  } else if (c == ESC) {
    escape_ = c;
  } else if (c == '\n') {
    newline();
  } else if (c == '\r') {
    column_ = 0;
    wrapPending_ = false;
  } else if (static_cast<unsigned char>(c) >= 32 && c != DEL) {
    put(std::string(1, c), 1);
  }
  // Other control bytes change nothing on the grid; the log keeps them.
}

// Collects the bytes of one UTF-8 sequence and shows it when it is whole; a
// byte that cannot continue it ends it as malformed and is read afresh.
void MemoryScreen::receiveUtf8(char c) {
  auto b = static_cast<std::uint8_t>(c);
  if (!sequence_.empty() && !isContinuationByte(b)) {
    abandonSequence();
    interpret(c);
    return;
  }
  sequence_ += c;
  auto length = static_cast<std::size_t>(utf8SequenceLength(static_cast<std::uint8_t>(sequence_[0])));
  if (sequence_.size() < length) return;
  std::string bytes;
  bytes.swap(sequence_);
  showCharacter(bytes);
}

void MemoryScreen::showCharacter(const std::string& bytes) {
  Character character = characters_.decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (character.length != static_cast<int>(bytes.size()) || character.kind == CharacterKind::Placeholder) {
    for (std::size_t i = 0; i < bytes.size(); ++i) put(kReplacement, 1);
  } else if (character.kind == CharacterKind::ZeroWidth) {
    attachToPreviousCell(bytes);
  } else {
    put(bytes, character.width);
  }
}

// An unfinished sequence shows as one malformed character.
void MemoryScreen::abandonSequence() {
  if (sequence_.empty()) return;
  sequence_.clear();
  put(kReplacement, 1);
}

// Sequences: ESC [ ... final (only 7m, 4m, 24m and 0m/m act), ESC X r, ESC Y c,
// ESC I NUL, ESC L, ESC M, ESC DEL (the XYTERM position mark).
void MemoryScreen::interpretEscape(char c) {
  escape_ += c;
  char kind = escape_[1];
  if (kind == '[') {
    if (escape_.size() > 2 && c >= 0x40 && c <= 0x7e) finishControlSequence();
    return;
  }
  if ((kind == 'X' || kind == 'Y' || kind == 'I') && escape_.size() < 3) return;
  int value = static_cast<unsigned char>(escape_.back()) - 32;
  if (kind == 'X') row_ = clamp(value, 0, height_ - 1);
  if (kind == 'Y') column_ = clamp(value, 0, width_ - 1);
  if (kind == 'X' || kind == 'Y') wrapPending_ = false;
  if (kind == 'I') clearToEndOfRow();
  if (kind == 'L') insertRowAt(row_);
  if (kind == 'M') deleteRowAt(row_);
  if (kind == 'L' || kind == 'M') column_ = 0;
  escape_.clear();
  if (kind == DEL) put(std::string(1, DEL), 1);
}

void MemoryScreen::finishControlSequence() {
  if (escape_ == "\x1b[7m") reverse_ = true;
  if (escape_ == "\x1b[4m") underline_ = true;
  if (escape_ == "\x1b[24m") underline_ = false;
  if (escape_ == "\x1b[0m" || escape_ == "\x1b[m") reverse_ = underline_ = false;
  escape_.clear();
}

// ------------------------------------------------------------- grid --

// A character that does not fit in the rest of the row wraps whole; with
// automatic margins off it is written at the last cells instead.
void MemoryScreen::put(const std::string& glyph, int width) {
  if (width > width_) width = 1;
  if (wrapPending_ || column_ + width > width_) {
    if (autowrap_) {
      ++wraps_;
      newline();
    } else {
      column_ = width_ - width;
    }
  }
  for (int i = 0; i < width; ++i) blankPartnerOf(column_ + i);
  at(column_, row_) = Cell{glyph, reverse_, underline_};
  if (width == 2) at(column_ + 1, row_) = Cell{"", reverse_, underline_};
  column_ += width - 1;
  if (column_ == width_ - 1 && row_ == height_ - 1) ++bottomRightWrites_;
  if (column_ < width_ - 1) {
    ++column_;
  } else if (autowrap_) {
    wrapPending_ = true;
  }
}

// The cell at `column` is about to be written over: the other half of a
// wide character it belongs to becomes a blank.
void MemoryScreen::blankPartnerOf(int column) {
  if (at(column, row_).rightHalf()) {
    if (column > 0) at(column - 1, row_) = Cell{};
  } else if (column + 1 < width_ && at(column + 1, row_).rightHalf()) {
    at(column + 1, row_) = Cell{};
  }
}

// A zero-width character joins the character before the cursor; with none
// before it on the row it shows as malformed.
void MemoryScreen::attachToPreviousCell(const std::string& glyph) {
  int column = wrapPending_ ? column_ : column_ - 1;
  if (column < 0) {
    put(kReplacement, 1);
    return;
  }
  if (at(column, row_).rightHalf() && column > 0) --column;
  at(column, row_).glyph += glyph;
}

// A line feed moves down and to column 0 (the terminal's output processing
// adds the carriage return); on the bottom row the screen scrolls.
void MemoryScreen::newline() {
  wrapPending_ = false;
  column_ = 0;
  if (row_ == height_ - 1) {
    scrollUp();
  } else {
    ++row_;
  }
}

void MemoryScreen::scrollUp() {
  ++scrolls_;
  deleteRowAt(0);
}

void MemoryScreen::clearToEndOfRow() {
  blankPartnerOf(column_);
  for (int c = column_; c < width_; ++c) at(c, row_) = Cell{" ", reverse_, underline_};
}

// Rows from r down move one lower; the bottom row is pushed out.
void MemoryScreen::insertRowAt(int r) {
  std::rotate(rows_.begin() + r, rows_.end() - 1, rows_.end());
  std::fill(rows_[r].begin(), rows_[r].end(), Cell{});
}

// Rows below r move one higher over it; the bottom row becomes blank.
void MemoryScreen::deleteRowAt(int r) {
  std::rotate(rows_.begin() + r, rows_.begin() + r + 1, rows_.end());
  std::fill(rows_.back().begin(), rows_.back().end(), Cell{});
}

std::vector<std::string> MemoryScreen::rows() const {
  std::vector<std::string> result;
  for (int r = 0; r < height_; ++r) result.push_back(row(r));
  return result;
}

std::string MemoryScreen::row(int r) const {
  std::string text;
  if (r < 0 || r >= height_) return text;
  for (int c = 0; c < width_; ++c) text += cell(c, r).glyph;
  return text;
}

std::string MemoryScreen::picture() const {
  std::string text;
  for (int r = 0; r < height_; ++r) text += row(r) + "\n";
  return text;
}

}  // namespace toxan
