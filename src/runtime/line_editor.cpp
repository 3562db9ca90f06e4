#include "runtime/line_editor.h"

#include <algorithm>

#include "runtime/line_history.h"

namespace toxan {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool LineEditor::apply(KeyPress key) {
  switch (key.key) {
    case Key::Character:
      insert(std::string_view(reinterpret_cast<const char*>(&key.byte), 1));
      return true;
    case Key::Left:
      cursor_ = previousBoundary(cursor_);
      return true;
    case Key::Right:
      cursor_ = nextBoundary(cursor_);
      return true;
    case Key::Home:
      cursor_ = 0;
      return true;
    case Key::End:
      cursor_ = text_.size();
      return true;
    case Key::Backspace:
      erase(previousBoundary(cursor_), cursor_);
      return true;
    case Key::Delete:
      erase(cursor_, nextBoundary(cursor_));
      return true;
    case Key::DeleteToStart:
      erase(0, cursor_);
      return true;
    case Key::DeleteToEnd:
      erase(cursor_, text_.size());
      return true;
    case Key::DeleteWordBack:
      deleteWordBack();
      return true;
    default:
      return false;
  }
}

void LineEditor::insert(std::string_view bytes) {
  text_.insert(cursor_, bytes);
  cursor_ += bytes.size();
}

void LineEditor::clear() {
  text_.clear();
  cursor_ = 0;
  forgetRecall();
}

void LineEditor::erase(std::size_t from, std::size_t to) {
  text_.erase(from, to - from);
  cursor_ = from;
}

// Ctrl-W: the blanks before the cursor, then the word before them.
void LineEditor::deleteWordBack() {
  std::size_t from = cursor_;
  while (from > 0 && isBlank(text_[from - 1])) --from;
  while (from > 0 && !isBlank(text_[from - 1])) from = previousBoundary(from);
  erase(from, cursor_);
}

void LineEditor::replaceBy(std::string text) {
  text_ = std::move(text);
  cursor_ = text_.size();
}

void LineEditor::recallOlder(const LineHistory& history) {
  std::size_t newest = history.size();
  std::size_t at = recalled_ == kNotRecalling ? newest : recalled_;
  if (at == 0) return;
  if (recalled_ == kNotRecalling) draft_ = text_;
  recalled_ = at - 1;
  replaceBy(history.line(recalled_));
}

void LineEditor::recallNewer(const LineHistory& history) {
  if (recalled_ == kNotRecalling) return;
  if (recalled_ + 1 < history.size()) {
    replaceBy(history.line(++recalled_));
    return;
  }
  recalled_ = kNotRecalling;
  replaceBy(std::move(draft_));
  draft_.clear();
}

// ---------------------------------------------------------------- characters --

LineEditor::Piece LineEditor::pieceAt(std::size_t p) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text_.data());
  Character first = characters_.decode(bytes + p, text_.size() - p);
  std::size_t end = p + static_cast<std::size_t>(first.length);
  if (first.kind != CharacterKind::Printable) return {end, 1};
  while (end < text_.size()) {
    Character mark = characters_.decode(bytes + end, text_.size() - end);
    if (mark.kind != CharacterKind::ZeroWidth) break;
    end += static_cast<std::size_t>(mark.length);
  }
  return {end, first.width};
}

std::size_t LineEditor::nextBoundary(std::size_t p) const {
  if (p >= text_.size()) return text_.size();
  return pieceAt(p).start;
}

std::size_t LineEditor::previousBoundary(std::size_t p) const {
  std::size_t before = 0;
  for (std::size_t at = 0; at < p; at = pieceAt(at).start) before = at;
  return before;
}

std::vector<LineEditor::Piece> LineEditor::pieces() const {
  std::vector<Piece> found;
  for (std::size_t at = 0; at < text_.size();) {
    Piece piece = pieceAt(at);
    found.push_back({at, piece.width});
    at = piece.start;
  }
  found.push_back({text_.size(), 1});
  return found;
}

// ------------------------------------------------------------------- layout --

LineEditor::Layout LineEditor::layout(int width, std::size_t& viewStart) const {
  width = std::max(width, 1);
  std::vector<Piece> all = pieces();
  std::size_t last = all.size() - 1;  // the empty piece at the line end
  auto indexOf = [&all](std::size_t offset) {
    std::size_t i = 0;
    while (i + 1 < all.size() && all[i].start < offset) ++i;
    return i;
  };
  std::size_t cursor = indexOf(cursor_);
  // The cells from piece `first` to the cursor's end, with the left mark,
  // and a cell kept for the right mark while the line goes on after it.
  auto cellsTo = [&](std::size_t first) {
    int cells = first > 0 ? 1 : 0;
    for (std::size_t i = first; i <= cursor; ++i) cells += all[i].width;
    return cells + (cursor < last ? 1 : 0);
  };
  std::size_t first = indexOf(std::min(viewStart, text_.size()));
  if (first > cursor || cellsTo(first) > width) {
    first = cursor;
    while (first > 0 && cellsTo(first - 1) <= std::max(width / 2, 1) + 1) --first;
  }
  while (first > 0 && first < cursor && cellsTo(first) > width) ++first;  // a width too small for the mark
  viewStart = all[first].start;

  Layout shown;
  shown.from = all[first].start;
  shown.moreBefore = first > 0;
  int column = shown.moreBefore ? 1 : 0;
  std::size_t i = first;
  for (; i < last; ++i) {
    bool lastShown = i + 1 == last;
    int room = width - (lastShown ? 0 : 1);
    if (i == cursor) shown.cursorColumn = column;
    if (column + all[i].width > room) break;
    column += all[i].width;
  }
  if (cursor >= i) shown.cursorColumn = column;
  shown.to = all[i].start;
  shown.moreAfter = i < last;
  return shown;
}

}  // namespace toxan
