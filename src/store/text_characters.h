// The characters of the text as a character set reads them, and the screen
// cells they take. A character's bytes are read as the text has them: a
// sequence that begins just before the gap continues after it, and none is
// ever completed from beyond the end of the text or across a line end.
//
// What the cursor steps over, the editing commands delete and the screen
// draws in its cells is a cluster: a printable character together with the
// zero-width characters after it (combining marks, variation selectors,
// joiners), or any other character alone (a control, a malformed byte, a
// zero-width character with no printable one before it), which the screen
// shows as a one-cell placeholder. With the byte character set every byte is
// a cluster of one cell.
//
// With UTF-8 a TAB is blanks up to the next tab stop (every kTabStop cells),
// so its width depends on the cell it begins in: every walk that counts
// cells asks the cluster for its cells at the column it has reached. With
// the byte character set a TAB stays a one-cell placeholder.
#pragma once

#include <cstdint>

#include "runtime/characters.h"
#include "store/text_store.h"

namespace toxan {

constexpr int kTabStop = 8;

struct Cluster {
  Pos start = kNull;  // its first byte
  Pos end = kNull;    // where the next cluster begins (past the gap when the text continues there)
  int width = 1;      // cells: 1 or 2 (a TAB: 1, see cellsAt)
  bool placeholder = false;
  bool tab = false;  // a UTF-8 TAB: blanks to the next tab stop
  // The cells it takes when it begins at `column` of its line.
  int cellsAt(std::int64_t column) const {
    return tab ? kTabStop - static_cast<int>(column % kTabStop) : width;
  }
};

class TextCharacters {
 public:
  TextCharacters(const TextStore& store, CharacterSet characters) : store_(store), characters_(characters) {}

  bool bytewise() const { return !characters_.isUtf8(); }

  // The character at p, which lies before the end of the text.
  Character characterAt(Pos p) const;
  // The cluster that begins at p, which lies before the end of the text and
  // is not a line end.
  Cluster clusterAt(Pos p) const;
  // Where the cluster that ends at p begins; `head` (at or before p, on the
  // same line) is where the line begins.
  Pos clusterStartBefore(Pos p, Pos head) const;

  // The first byte of the current line.
  Pos lineHead() const { return store_.lineStart(); }
  // Cells from `head` (a line's first byte) to p on that line, counting no
  // further than `limit`: any result above `limit` means "more than limit".
  std::int64_t cellsTo(Pos head, Pos p, std::int64_t limit) const;
  // Cells from p, on the current line at or after the cursor and at cell
  // `column` of it, to the line end, counting no further than `limit`.
  std::int64_t cellsToLineEnd(Pos p, std::int64_t column, std::int64_t limit) const;
  // The cursor's column in cells, counting no further than `limit`.
  std::int64_t cursorColumn(std::int64_t limit) const;
  // The cursor's column in cells is at most `limit`. A character takes no
  // more cells than it has bytes, a TAB no more than kTabStop, so a byte
  // column within the limit so counted needs no walk over the line.
  bool cursorWithin(std::int64_t limit) const {
    std::int64_t bytesWithin = bytewise() ? limit : limit / kTabStop;
    return store_.column() <= bytesWithin || cursorColumn(limit) <= limit;
  }
  // The cells of the current line, counting no further than `limit`.
  std::int64_t lineCells(std::int64_t limit) const;
  // A limit that is never reached.
  static constexpr std::int64_t kWholeLine = INT64_MAX / 2;

  // The cluster that covers the byte at p, with its column, found by a walk
  // from `head` (the line's first byte, at or before p); the walk stops at
  // the line end (an empty cluster there) and at the first cluster whose
  // column is `limit` or more.
  struct Placed {
    Cluster cluster;
    std::int64_t column = 0;
  };
  Placed clusterCovering(Pos head, Pos p, std::int64_t limit) const;

  // Bytes of text from `from` to `to` (to at or after from), not counting the gap.
  Pos distance(Pos from, Pos to) const;

 private:
  Pos normal(Pos p) const { return store_.settled(p); }
  Pos next(Pos p) const { return store_.following(p); }
  Pos previous(Pos p) const { return store_.preceding(p); }
  Pos advance(Pos p, int bytes) const;
  // At most four bytes of the text from p, and how many there are.
  int gather(Pos p, std::uint8_t (&bytes)[CharacterSet::kLongestCharacter]) const;
  Pos characterStartBefore(Pos p, Pos head) const;
  bool atLineEnd(Pos p) const;
  std::int64_t plainRun(Pos at, Pos p, std::int64_t most) const;

  const TextStore& store_;
  CharacterSet characters_;
};

}  // namespace toxan
