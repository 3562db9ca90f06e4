/*
 * Draws clusters into a screen row, and works out what a run of its cells shows so that a mark
 * drawn over them can be undone. drawInRow moves the terminal's tracked column itself, while draw
 * and writeBack leave it to the caller. covered relies on shownAt, which walks the line again from
 * start() by the fitting rules of drawInRow; the two must agree, or writeBack would put back
 * something other than what was drawn. For a shifted row startAt must come before covered, since
 * the default origin is that of an unshifted line.
 */
#include "display/window/line_cells.h"

#include "runtime/streams.h"

namespace toxan {

namespace {
// A cell shows a character with at most this many zero-width ones; the rest
// of a longer run is not sent (terminals keep no more in a cell either).
constexpr int kMostMarksShown = 16;
}  // namespace

CoveredCells::Piece LineCells::pieceOf(const Cluster& cluster) const {
  CoveredCells::Piece piece;
  piece.placeholder = cluster.placeholder;
  if (piece.placeholder) return piece;
  int shown = 0;
  // The count takes in the base character, so at most 17 characters are copied: that one and 16
  // marks.
  for (Pos p = cluster.start; p != cluster.end && shown <= kMostMarksShown; ++shown) {
    for (int length = characters_.characterAt(p).length; length > 0; --length) {
      piece.bytes += static_cast<char>(store_.byteAt(p));
      p = store_.following(p);
    }
  }
  return piece;
}

void LineCells::draw(const Cluster& cluster) {
  if (cluster.tab) {
    printChar(' ');
    return;
  }
  if (cluster.placeholder) {
    terminal_.writePlaceholder();
    return;
  }
  std::string bytes = pieceOf(cluster).bytes;
  terminal_.writeCharacterBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void LineCells::drawInRow(const Cluster& cluster, std::int64_t cell) {
  Terminal& t = terminal_;
  int width = cluster.cellsAt(cell);
  if (cluster.tab) {
    for (int i = 0; i < width && t.screenColumn() + i < t.screenWidth(); ++i) printChar(' ');
  } else if (t.screenColumn() + width <= t.screenWidth()) {
    draw(cluster);
  } else {
    // The line is cut before a character that would not fit whole.
    for (; t.screenColumn() < t.screenWidth(); t.advanceColumn(1)) printChar(' ');
  }
  // The full width counts even when the cluster was cut, which pushes the column past the edge.
  // With a screen width of 79, a two-cell cluster at column 78 leaves one blank and the column at
  // 81.
  t.advanceColumn(width);
}

LineCells::Origin LineCells::start() const {
  if (origin_.at != kNull) return origin_;
  int lead = terminal_.leadingBlank() ? 1 : 0;
  return {characters_.lineHead(), lead, 0};
}

LineCells::Shown LineCells::shownAt(int cell) const {
  const Terminal& t = terminal_;
  Origin origin = start();
  int column = origin.column;
  if (cell < column) return {};
  for (Pos at = origin.at; column <= cell;) {
    at = store_.settled(at);
    if (at == store_.lineEnd()) return {};
    Cluster cluster = characters_.clusterAt(at);
    int width = cluster.cellsAt(origin.cell + (column - origin.column));
    // Such a cluster was drawn as blanks up to the edge; a TAB is cut there instead, so it goes on
    // to the next test.
    if (column + width > t.screenWidth() && !cluster.tab) return {};
    // A TAB's cells are blanks, each its own.
    if (cluster.tab && cell < column + width) return {};
    if (cell < column + width) return {true, cluster, column};
    column += width;
    at = cluster.end;
  }
  return {};
}

CoveredCells LineCells::covered(int cell, int count) const {
  CoveredCells cells;
  Shown first = shownAt(cell);
  // Starts at the first cell of the cluster that covers `cell`: for cell 11 in a two-cell cluster
  // begun at 10, column is 10 and cells becomes 2.
  cells.column = first.shown ? first.cell : cell;
  int column = cells.column;
  while (column < cell + count) {
    if (column == 0 && origin_.shiftMark != 0) {
      cells.pieces.push_back({std::string(1, origin_.shiftMark)});
      column += 1;
      continue;
    }
    Shown shown = shownAt(column);
    if (!shown.shown) {
      cells.pieces.push_back({});
      column += 1;
      continue;
    }
    cells.pieces.push_back(pieceOf(shown.cluster));
    column = shown.cell + shown.cluster.width;
  }
  cells.cells = column - cells.column;
  return cells;
}

void LineCells::writeBack(const CoveredCells& cells) {
  for (const CoveredCells::Piece& piece : cells.pieces) {
    // Tested before the bytes, because a placeholder piece has none either and would come out as a
    // blank.
    if (piece.placeholder) {
      terminal_.writePlaceholder();
    } else if (piece.bytes.empty()) {
      printChar(' ');
    } else {
      terminal_.writeCharacterBytes(reinterpret_cast<const std::uint8_t*>(piece.bytes.data()),
                                    piece.bytes.size());
    }
  }
}

}  // namespace toxan
