// Where the clusters of the current line lie in cells, found from points
// remembered on earlier walks instead of from the line start, so that on a
// line of any length finding the cell of the cursor (or the cluster in a
// given cell) walks no further than from the nearest point before it. A
// point is a cluster start: its byte offset from the line start and its
// cell. Points stay valid while the bytes up to a few after them are
// unchanged; the window drops them as the change record says.
#pragma once

#include <cstdint>
#include <vector>

#include "store/text_characters.h"
#include "store/text_store.h"

namespace toxan {

class LinePlaces {
 public:
  LinePlaces(const TextStore& store, CharacterSet characters) : store_(store), set_(characters) {}

  // The character set the cells are counted in (points for another go).
  void countIn(CharacterSet characters);

  // A cluster of the current line with the byte offset and cell it begins
  // at; at the line end an empty cluster there.
  struct Place {
    Cluster cluster;
    std::int64_t index = 0;
    std::int64_t cell = 0;
    bool atLineEnd() const { return cluster.start == cluster.end; }
    int cells() const { return atLineEnd() ? 1 : cluster.cellsAt(cell); }
  };

  // The points are for the line with this number: another line drops them.
  void follow(std::int64_t line);
  // The bytes from `index` on (of the line followed) changed.
  void changedFrom(std::int64_t index);
  void forget();

  // The cluster that covers the cursor's byte.
  Place cursorPlace();
  // The cluster that covers `cell` (the line end when the line is shorter).
  Place placeOfCell(std::int64_t cell);

  TextCharacters characters() const { return TextCharacters(store_, set_); }

 private:
  struct Point {
    std::int64_t index = 0;
    std::int64_t cell = 0;
  };
  // What a walk looks for: the cluster covering a byte or a cell.
  struct Target {
    std::int64_t index = INT64_MAX;
    std::int64_t cell = INT64_MAX;
  };
  Place walk(Target target);
  Place bytePlace(std::int64_t index) const;
  Point startFor(Target target) const;
  // Printable ASCII bytes from p on, each a cluster of one cell, stopping
  // short of the last of them (a zero-width character may join it) and of
  // the part's end.
  std::int64_t plainRun(Pos p, std::int64_t most) const;
  void remember(std::int64_t index, std::int64_t cell);

  const TextStore& store_;
  CharacterSet set_;
  std::int64_t line_ = -1;
  std::vector<Point> points_;  // by rising index and cell, all cluster starts
  Point last_;                 // the cluster the last walk found
};

}  // namespace toxan
