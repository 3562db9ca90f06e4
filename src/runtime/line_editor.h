// The line being typed on the command row, edited by keys: the bytes, the
// cursor between two characters, and the earlier lines that Up and Down
// recall. Characters are those of the character set (one byte each, or
// UTF-8 clusters: a printable character with the zero-width ones after it),
// so the cursor never stands inside one. Does no input or output: the
// reader feeds it keys and draws what layout() says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/characters.h"
#include "runtime/key_sequences.h"

namespace toxan {

class LineHistory;

class LineEditor {
 public:
  explicit LineEditor(CharacterSet characters = CharacterSet::bytes()) : characters_(characters) {}

  const std::string& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }

  // Applies an editing key (moves, deletions, a typed byte); false for a
  // key that is not the editor's (Enter, the signal keys, a paste).
  bool apply(KeyPress key);
  void insert(std::string_view bytes);
  // The line is empty; a later recall starts at the newest line again.
  void clear();
  // Up and Down: the next older or newer line of the history replaces the
  // line, with the cursor at its end; past the newest comes back the line
  // that was being typed when the recall began.
  void recallOlder(const LineHistory& history);
  void recallNewer(const LineHistory& history);
  // The next recall starts from the newest line.
  void forgetRecall() { recalled_ = kNotRecalling; }

  // What the row shows of the line in `width` cells (at least 1), keeping
  // `viewStart` (a byte offset of the first character shown, the reader's
  // state) so that the view moves only when the cursor leaves it: then the
  // cursor is brought to about the middle. A mark cell stands at each edge
  // beyond which the line goes on.
  struct Layout {
    std::size_t from = 0, to = 0;  // the bytes shown
    bool moreBefore = false, moreAfter = false;
    int cursorColumn = 0;  // the cursor's cell, counted from the first cell of the width
  };
  Layout layout(int width, std::size_t& viewStart) const;

 private:
  static constexpr std::size_t kNotRecalling = static_cast<std::size_t>(-1);
  struct Piece {
    std::size_t start;
    int width;
  };
  // Where the character after (before) the byte offset p begins.
  std::size_t nextBoundary(std::size_t p) const;
  std::size_t previousBoundary(std::size_t p) const;
  // The line's characters with their cells, and one empty piece at the end.
  std::vector<Piece> pieces() const;
  Piece pieceAt(std::size_t p) const;
  void erase(std::size_t from, std::size_t to);
  void deleteWordBack();
  void replaceBy(std::string text);

  CharacterSet characters_;
  std::string text_;
  std::size_t cursor_ = 0;
  std::size_t recalled_ = kNotRecalling;  // the history line shown, while recalling
  std::string draft_;                     // the typed line, while a recalled one is shown
};

}  // namespace toxan
