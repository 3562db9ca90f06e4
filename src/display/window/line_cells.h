// How a text line fills the cells of its screen row when a character may be
// more than one byte and one cell: each cluster of the line (a character with
// the zero-width ones drawn with it) takes its cells from the line start on,
// a cluster that would not fit whole before the screen width is not shown,
// and the cells from it to the width stay blank. A TAB is blanks to the next
// tab stop of the line. Used by the screen window for UTF-8 text; the byte
// character set keeps its own one-byte paths.
#pragma once

#include <string>
#include <vector>

#include "display/terminal/terminal.h"
#include "store/text_characters.h"
#include "store/text_store.h"

namespace toxan {

// Cells of a row as they were before the position mark was drawn over them:
// written back from `column` on, piece by piece.
struct CoveredCells {
  struct Piece {
    std::string bytes;  // empty for a blank cell
    bool placeholder = false;
  };
  int column = 0;
  int cells = 0;  // the cells the pieces fill
  std::vector<Piece> pieces;
};

class LineCells {
 public:
  LineCells(const TextStore& store, Terminal& terminal)
      : store_(store), terminal_(terminal), characters_(store, terminal.characters()) {}

  const TextCharacters& characters() const { return characters_; }

  // Writes the cluster's bytes, or the placeholder (a TAB: one blank); the
  // column is the caller's.
  void draw(const Cluster& cluster);
  // Draws the cluster at the row's screenColumn, where cell `cell` of its
  // line is shown, when it fits before the screen width; otherwise blanks
  // the cells left up to the width. Counts the cells passed.
  void drawInRow(const Cluster& cluster, std::int64_t cell);

  // Where the row's walks start: the cluster at `at` shown in screen column
  // `column`, cell `cell` of the line. By default the line's first byte in
  // its first column.
  struct Origin {
    Pos at = kNull;
    int column = 0;
    std::int64_t cell = 0;
    char shiftMark = 0;  // what a shifted row shows in its first column
  };
  void startAt(Origin origin) { origin_ = origin; }

  // What the current line's row shows in `count` cells from `cell` on (the
  // cells the position mark is drawn over), widened to whole clusters.
  CoveredCells covered(int cell, int count) const;
  void writeBack(const CoveredCells& cells);

 private:
  // The cluster of the current line shown in a cell, with the cell it
  // begins in; `shown` is false for a blank cell.
  struct Shown {
    bool shown = false;
    Cluster cluster;
    int cell = 0;
  };
  Shown shownAt(int cell) const;
  CoveredCells::Piece pieceOf(const Cluster& cluster) const;

  Origin start() const;

  const TextStore& store_;
  Terminal& terminal_;
  TextCharacters characters_;
  Origin origin_;
};

}  // namespace toxan
