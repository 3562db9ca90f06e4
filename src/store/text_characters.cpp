#include "store/text_characters.h"

#include <algorithm>

#include "runtime/line_end.h"

namespace toxan {

// Copies into one buffer because the gap can split a sequence; the count is below the maximum only
// where the text ends.
int TextCharacters::gather(Pos p, std::uint8_t (&bytes)[CharacterSet::kLongestCharacter]) const {
  int count = 0;
  while (count < CharacterSet::kLongestCharacter && p != store_.textEnd()) {
    bytes[count++] = store_.byteAt(p);
    p = next(p);
  }
  return count;
}

Pos TextCharacters::advance(Pos p, int bytes) const {
  for (int i = 0; i < bytes; ++i) p = next(p);
  return p;
}

bool TextCharacters::atLineEnd(Pos p) const { return p == store_.textEnd() || store_.byteAt(p) == LF; }

Character TextCharacters::characterAt(Pos p) const {
  if (bytewise()) return characters_.decode(store_.bytes(p), 1);
  std::uint8_t bytes[CharacterSet::kLongestCharacter];
  int count = gather(p, bytes);
  return characters_.decode(bytes, static_cast<std::size_t>(count));
}

Cluster TextCharacters::clusterAt(Pos p) const {
  if (!bytewise() && store_.byteAt(p) == '\t') return Cluster{p, next(p), 1, false, true};
  Character first = characterAt(p);
  Cluster cluster{p, advance(p, first.length), first.width, first.kind != CharacterKind::Printable};
  if (cluster.placeholder) {
    cluster.width = 1;
    return cluster;
  }
  while (!atLineEnd(cluster.end)) {
    Character mark = characterAt(cluster.end);
    if (mark.kind != CharacterKind::ZeroWidth) break;
    cluster.end = advance(cluster.end, mark.length);
  }
  return cluster;
}

// The nearest byte before p that can begin a sequence begins the character
// ending at p if its sequence is well formed and ends exactly at p; every
// other byte before p is a character of its own.
Pos TextCharacters::characterStartBefore(Pos p, Pos head) const {
  // Needs at least one byte of the line before p.
  Pos last = previous(normal(p));
  if (bytewise()) return last;
  Pos candidate = last;
  for (int back = 1; back <= CharacterSet::kLongestCharacter; ++back) {
    if (!isContinuationByte(store_.byteAt(candidate))) {
      // For a three-byte character the lead byte turns up at back == 3 and must decode to length
      // 3; otherwise only the last byte is taken.
      return characterAt(candidate).length == back ? candidate : last;
    }
    if (candidate == head) break;
    candidate = previous(candidate);
  }
  return last;
}

Pos TextCharacters::clusterStartBefore(Pos p, Pos head) const {
  // The walk back never lands on gapStart, so a head left there would not match and the loop would
  // run past the line.
  head = normal(head);
  Pos start = characterStartBefore(p, head);
  if (bytewise() || characterAt(start).kind != CharacterKind::ZeroWidth) return start;
  // Zero-width characters belong to the printable character before them;
  // with none before them they stand alone.
  for (Pos base = start; base != head;) {
    base = characterStartBefore(base, head);
    CharacterKind kind = characterAt(base).kind;
    if (kind == CharacterKind::Printable) return base;
    if (kind == CharacterKind::Placeholder) break;
  }
  return start;
}

std::int64_t TextCharacters::cellsTo(Pos head, Pos p, std::int64_t limit) const {
  if (bytewise()) return static_cast<std::int64_t>(distance(head, p));
  // Walking to limit + 1 lets a result equal to the limit stay exact.
  return clusterCovering(head, p, limit + 1).column;
}

std::int64_t TextCharacters::cellsToLineEnd(Pos p, std::int64_t column, std::int64_t limit) const {
  if (bytewise()) return static_cast<std::int64_t>(store_.lineEnd() - p);
  std::int64_t cells = 0;
  for (Pos at = p; cells <= limit && !atLineEnd(at);) {
    at = store_.settled(at);
    Cluster cluster = clusterAt(at);
    cells += cluster.cellsAt(column + cells);
    at = cluster.end;
  }
  return cells;
}

std::int64_t TextCharacters::cursorColumn(std::int64_t limit) const {
  if (bytewise()) return store_.column();
  return cellsTo(lineHead(), store_.cursor(), limit);
}

std::int64_t TextCharacters::lineCells(std::int64_t limit) const {
  if (bytewise()) return static_cast<std::int64_t>(store_.lineEnd() - store_.cursor()) + store_.column();
  return cellsTo(lineHead(), store_.lineEnd(), limit);
}

// Printable ASCII bytes from `at` on that are each a cluster of one cell
// (the byte after each is printable ASCII too, so no zero-width character
// joins it), within at's part, stopping at p and after at most `most`.
std::int64_t TextCharacters::plainRun(Pos at, Pos p, std::int64_t most) const {
  auto plain = [](std::uint8_t b) { return b >= 0x20 && b < 0x7f; };
  Pos end = store_.partEnd(at);
  if (p >= at && p < end) end = p + 1;
  const std::uint8_t* bytes = store_.bytes(at);
  auto available = static_cast<std::int64_t>(end - at) - 1;
  std::int64_t run = 0;
  for (std::int64_t stop = std::min(available, most);
       run < stop && plain(bytes[run]) && plain(bytes[run + 1]);) {
    ++run;
  }
  return run;
}

TextCharacters::Placed TextCharacters::clusterCovering(Pos head, Pos p, std::int64_t limit) const {
  p = normal(p);
  std::int64_t column = 0;
  for (Pos at = head;;) {
    at = store_.settled(at);
    if (!bytewise() && column < limit) {
      std::int64_t run = plainRun(at, p, limit - column);
      at += static_cast<Pos>(run);
      column += run;
    }
    if (atLineEnd(at)) return {Cluster{at, at, 1, false}, column};
    Cluster cluster = clusterAt(at);
    bool covers = distance(at, p) < distance(at, cluster.end);
    if (column >= limit || covers) return {cluster, column};
    column += cluster.cellsAt(column);
    at = cluster.end;
  }
}

Pos TextCharacters::distance(Pos from, Pos to) const { return store_.distance(from, to); }

}  // namespace toxan
