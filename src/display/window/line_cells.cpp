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
  for (Pos p = cluster.start; p != cluster.end && shown <= kMostMarksShown; ++shown) {
    for (int length = characters_.characterAt(p).length; length > 0; --length) {
      piece.bytes += static_cast<char>(store_.byteAt(p));
      p = store_.following(p);
    }
  }
  return piece;
}

void LineCells::draw(const Cluster& cluster) {
  if (cluster.placeholder) {
    terminal_.writePlaceholder();
    return;
  }
  std::string bytes = pieceOf(cluster).bytes;
  terminal_.writeCharacterBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void LineCells::drawInRow(const Cluster& cluster) {
  Terminal& t = terminal_;
  if (t.screenColumn() + cluster.width <= t.screenWidth()) {
    draw(cluster);
  } else {
    // The line is cut before a character that would not fit whole.
    for (; t.screenColumn() < t.screenWidth(); t.advanceColumn(1)) printChar(' ');
  }
  t.advanceColumn(cluster.width);
}

LineCells::Shown LineCells::shownAt(int cell) const {
  const Terminal& t = terminal_;
  int column = t.leadingBlank() ? 1 : 0;
  if (cell < column) return {};
  for (Pos at = characters_.lineHead(); column <= cell;) {
    at = store_.settled(at);
    if (at == store_.lineEnd()) return {};
    Cluster cluster = characters_.clusterAt(at);
    if (column + cluster.width > t.screenWidth()) return {};
    if (cell < column + cluster.width) return {true, cluster, column};
    column += cluster.width;
    at = cluster.end;
  }
  return {};
}

CoveredCells LineCells::covered(int cell, int count) const {
  CoveredCells cells;
  Shown first = shownAt(cell);
  cells.column = first.shown ? first.cell : cell;
  for (int column = cells.column; column < cell + count;) {
    Shown shown = shownAt(column);
    if (!shown.shown) {
      cells.pieces.push_back({});
      column += 1;
      continue;
    }
    cells.pieces.push_back(pieceOf(shown.cluster));
    column = shown.cell + shown.cluster.width;
  }
  return cells;
}

void LineCells::writeBack(const CoveredCells& cells) {
  for (const CoveredCells::Piece& piece : cells.pieces) {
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
