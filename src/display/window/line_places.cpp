/*
 * Turns a byte offset or a cell of the current line into the cluster that covers it. cursorPlace
 * and placeOfCell each set one limit of a Target and leave the other at its maximum, so one walk
 * serves both. Unless the character set is bytewise, walk begins at the place startFor picks, adds
 * points through remember and leaves its result in last_ for the next call. The points are not
 * checked against the text, so the caller must first name the line with follow and report its
 * edits.
 */
#include "display/window/line_places.h"

#include <algorithm>

#include "runtime/line_end.h"

namespace toxan {

namespace {
// A point is kept at most every this many bytes of a walk (a line of 100 MB
// walked whole keeps 200,000 of them).
constexpr std::int64_t kPointSpacing = 512;
// A change can alter how the characters that begin up to this many bytes
// before it decode (a sequence cut or completed).
constexpr std::int64_t kReachBack = CharacterSet::kLongestCharacter;

bool plainByte(std::uint8_t b) { return b >= 0x20 && b < 0x7f; }
}  // namespace

void LinePlaces::countIn(CharacterSet characters) {
  if (characters == set_) return;
  set_ = characters;
  points_.clear();
}

void LinePlaces::follow(std::int64_t line) {
  if (line == line_) return;
  line_ = line;
  forget();
}

void LinePlaces::forget() {
  points_.clear();
  last_ = {};
}

void LinePlaces::changedFrom(std::int64_t index) {
  // Points rise by index, so once one lies too near the change, all those after it do too.
  auto kept = std::find_if(points_.begin(), points_.end(),
                           [&](const Point& point) { return point.index + kReachBack > index; });
  points_.erase(kept, points_.end());
  if (last_.index + kReachBack > index) last_ = {};
}

LinePlaces::Place LinePlaces::cursorPlace() { return walk({.index = store_.column()}); }

LinePlaces::Place LinePlaces::placeOfCell(std::int64_t cell) { return walk({.cell = cell}); }

LinePlaces::Point LinePlaces::startFor(Target target) const {
  auto within = [&](const Point& point) { return point.index <= target.index && point.cell <= target.cell; };
  // Searched from the back, so the first point that passes neither limit is the nearest one;
  // without any, the walk begins at the line start.
  auto after = std::find_if(points_.rbegin(), points_.rend(), within);
  Point start = after == points_.rend() ? Point{} : *after;
  // The place found last is nearer when the walk goes on from it.
  if (within(last_) && last_.index > start.index) start = last_;
  return start;
}

void LinePlaces::remember(std::int64_t index, std::int64_t cell) {
  // Only places well beyond the last point are added, which keeps the list in rising order when a
  // walk covers known ground again. After a point at 512 the next is kept at 1024 or later.
  if (points_.empty() ? index >= kPointSpacing : index >= points_.back().index + kPointSpacing) {
    points_.push_back({index, cell});
  }
}

// One byte, one cell: the place is the byte's own.
LinePlaces::Place LinePlaces::bytePlace(std::int64_t index) const {
  auto length = store_.column() + static_cast<std::int64_t>(store_.lineEnd() - store_.cursor());
  // An offset or cell past the end becomes the line end, returned below as an empty cluster.
  index = std::min(index, length);
  Pos at = store_.settled(store_.lineByte(index));
  if (index == length) return {Cluster{at, at, 1, false}, index, index};
  return {characters().clusterAt(at), index, index};
}

std::int64_t LinePlaces::plainRun(Pos p, std::int64_t most) const {
  Pos end = store_.partEnd(p);
  std::int64_t available = std::min<std::int64_t>(static_cast<std::int64_t>(end - p), most);
  // One byte more than wanted is looked at, because the last plain byte found is not counted. With
  // `most` 5 and 20 plain bytes, 6 are read and 5 returned; with only 5 bytes left in the part and
  // a larger `most`, 4 are returned.
  if (available < static_cast<std::int64_t>(end - p)) available += 1;
  const std::uint8_t* bytes = store_.bytes(p);
  std::int64_t run = 0;
  while (run < available && plainByte(bytes[run])) ++run;
  return run > 0 ? std::min(run - 1, most) : 0;
}

LinePlaces::Place LinePlaces::walk(Target target) {
  TextCharacters text = characters();
  if (text.bytewise()) return bytePlace(std::min(target.index, target.cell));
  Point start = startFor(target);
  std::int64_t index = start.index, cell = start.cell;
  Pos lineEnd = store_.lineEnd();
  for (Pos at = store_.lineByte(index);;) {
    at = store_.settled(at);
    if (at == lineEnd || at == store_.textEnd() || store_.byteAt(at) == LF) {
      last_ = {index, cell};
      return {Cluster{at, at, 1, false}, index, cell};
    }
    // A plain byte adds one to both counts, so the smaller distance left keeps the run from
    // passing the target. At distance 0 the run is 0 and the cluster there is decoded below.
    std::int64_t plain = plainRun(at, std::min(target.index - index, target.cell - cell));
    if (plain > 0) {
      at += static_cast<Pos>(plain);
      index += plain;
      cell += plain;
      remember(index, cell);
      continue;
    }
    Cluster cluster = text.clusterAt(at);
    auto length = static_cast<std::int64_t>(text.distance(at, cluster.end));
    int cells = cluster.cellsAt(cell);
    // The target may lie inside the cluster: cell 11 is found in a two-cell cluster begun at cell
    // 10, and the place returned has cell 10.
    if (target.index < index + length || target.cell < cell + cells) {
      last_ = {index, cell};
      return {cluster, index, cell};
    }
    index += length;
    cell += cells;
    at = cluster.end;
    remember(index, cell);
  }
}

}  // namespace toxan
