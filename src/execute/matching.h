// Comparing a command's text with the text being edited, the first-character
// filter and the scan that finds the positions it accepts, and the forward
// and backward searches shared by the search commands.
#pragma once

#include <cstdint>

#include "command/list/command_list.h"
#include "display/window/text_window.h"
#include "store/text_store.h"

namespace toxan {

// A command's text, copied out of the text pool. It may hold zero bytes.
struct CommandText {
  static constexpr int kCapacity = CommandList::kMaxPool;
  std::uint8_t bytes[kCapacity + 1] = {};
  int length = 0;

  CommandText(CommandList& list, int link);
  bool empty() const { return length == 0; }
};

// True unless the first-character filter skips a text byte `b` for the item
// byte `first`: (b xor first) and caseMask must be 0.
inline bool firstCharAccepts(std::uint8_t b, std::uint8_t first, int caseMask) {
  return ((b ^ first) & caseMask & 0xFF) == 0;
}

// Compares `item` with the text at `at`, reading no further than `limit`.
bool matchesAt(const TextStore& store, Pos at, const CommandText& item, int caseMask, Pos limit);

// Compares `item` with the text at the cursor, reading no further than
// `limit` (the current line's end). On a match sets the last match
// (matchStart := cursor, matchLength := the item's length) and returns true.
bool MATCHED(TextStore& store, const CommandText& item, int caseMask, Pos limit);

enum class SearchKind { Find, Through, Delete, UpTo };

// The forward search of F, T, D and U from the cursor, examining at most
// `scope` lines (0: no limit). On success the cursor stands on the match
// (after U's joins) and the last match is set; on failure the cursor is at
// the start of the last line examined, its lineEnd found. F, T and D scan
// whole runs of lines at a time and bring the screen up to date before they
// leave the first line; U joins each line end it passes to the line being
// searched. `searchStart` returns where the last pass started on the line of
// the match (U deletes from there).
bool searchForward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                   std::int64_t scope, SearchKind kind, Pos& searchStart);

// U found nothing from the cursor to its line's end: the cursor goes back
// to `searchStart`, the line end after it is joined to the line, and the
// search goes on from there (the new `searchStart`). False, with nothing
// joined, when the cursor's part ends, the scope runs out or an interrupt
// is pending, or at the text's last line end, which is never joined away
// (as J does not join it): the text keeps ending with a whole line.
bool joinNextLineForUpTo(TextStore& store, std::int64_t& scope, Pos& searchStart);

// The backward search of F-: the nearest match that starts before the
// cursor, within `scope` lines (0: no limit).
bool searchBackward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                    std::int64_t scope);

}  // namespace toxan
