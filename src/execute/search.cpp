// Matching and the search commands: V, F, T, D, U and F-.
#include <cstring>

#include "execute/engine.h"
#include "execute/matching.h"
#include "runtime/events.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toxan {

namespace {
constexpr std::uint8_t LF = '\n';
constexpr std::uint8_t kBit5 = 0x20;

// The first byte in [from, end) that equals `folded` once bit 5 is set.
const std::uint8_t* findIgnoringBit5(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t folded) {
#if defined(__SSE2__)
  const __m128i bit5 = _mm_set1_epi8(static_cast<char>(kBit5));
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(folded));
  while (end - from >= 16) {
    __m128i chunk = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), bit5);
    int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted));
    if (hits != 0) return from + __builtin_ctz(static_cast<unsigned>(hits));
    from += 16;
  }
#endif
  for (; from < end; ++from) {
    if ((*from | kBit5) == folded) return from;
  }
  return end;
}

// Looks for the item in the current part of the line from the cursor up to
// `lineEnd`, comparing only where the first-character filter lets a
// position through. Leaves the cursor on the match when there is one.
bool findInLine(TextStore& store, const CommandText& item, int caseMask, Pos lineEnd) {
  if (store.cursor() == lineEnd) return false;
  Pos origin = store.cursor();
  const std::uint8_t* base = store.bytes(origin);
  const std::uint8_t* end = base + (lineEnd - origin);
  for (const std::uint8_t* p = nextCandidate(base, end, item.bytes[0], caseMask); p != end;
       p = nextCandidate(p + 1, end, item.bytes[0], caseMask)) {
    Pos at = origin + static_cast<Pos>(p - base);
    if (matchesAt(store, at, item, caseMask, lineEnd)) {
      store.moveInLine(at);
      store.recordMatch(at, item.length);
      return true;
    }
  }
  return false;
}
}  // namespace

CommandText::CommandText(CommandList& list, int link) {
  if (link == 0) return;
  while (length < kCapacity) {
    std::uint8_t b = list.text(link + length);
    if (b == 0) break;
    bytes[length++] = b;
  }
  bytes[length] = 0;
}

bool matchesAt(const TextStore& store, Pos at, const CommandText& item, int caseMask, Pos limit) {
  RoutineScope routine(Routine::MATCHED);
  const std::uint8_t* text = store.bytes(at);
  Pos available = limit - at;
  for (int k = 0;; ++k) {
    if (item.bytes[k] == 0) return true;
    if (static_cast<Pos>(k) == available) return false;
    std::uint8_t c = text[k];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c & caseMask);
    if (c != item.bytes[k]) return false;
  }
}

bool MATCHED(TextStore& store, const CommandText& item, int caseMask, Pos limit) {
  if (!matchesAt(store, store.cursor(), item, caseMask, limit)) return false;
  store.recordMatch(store.cursor(), item.length);
  return true;
}

const std::uint8_t* nextCandidate(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t first,
                                  int caseMask) {
  if (from >= end) return end;
  int mask = caseMask & 0xFF;
  if (mask == 0xFF) {
    const void* hit = std::memchr(from, first, static_cast<std::size_t>(end - from));
    return hit ? static_cast<const std::uint8_t*>(hit) : end;
  }
  if (mask == (0xFF & ~kBit5)) return findIgnoringBit5(from, end, static_cast<std::uint8_t>(first | kBit5));
  for (; from < end; ++from) {
    if (firstCharAccepts(*from, first, caseMask)) return from;
  }
  return end;
}

bool searchForward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                   std::int32_t scope, SearchKind kind, Pos& searchStart) {
  searchStart = store.cursor();
  bool stepsOverMatch = kind == SearchKind::Find || kind == SearchKind::UpTo;
  // A last match that no longer stands before a line end is not stepped over.
  if (stepsOverMatch && store.cursor() == store.matchStart() && store.cursor() != store.lineEnd()) {
    store.stepRight();
  }
  for (;;) {
    Pos lineEnd = store.lineEnd();
    if (findInLine(store, item, caseMask, lineEnd)) return true;
    if (lineEnd == store.partEnd(store.cursor()) || --scope == 0) {
      store.moveInLine(searchStart);
      return false;
    }
    if (kind == SearchKind::UpTo) {
      store.moveInLine(searchStart);
      store.JOIN();
    } else {
      window.UPDATE();
      store.toNextLine();
    }
    searchStart = store.cursor();
  }
}

// Tries the positions before the cursor in its line, nearest first; on
// failure the cursor is at the line start.
bool findBackInLine(TextStore& store, const CommandText& item, int caseMask) {
  for (Pos at = store.cursor(); at != store.lineStart();) {
    --at;
    if (matchesAt(store, at, item, caseMask, store.lineEnd())) {
      store.moveInLine(at);
      store.recordMatch(at, item.length);
      return true;
    }
  }
  store.moveInLine(store.lineStart());
  return false;
}

bool searchBackward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                    std::int32_t scope) {
  window.UPDATE();
  if (!store.CONSOLIDATE()) return false;
  for (;;) {
    if (findBackInLine(store, item, caseMask)) return true;
    if (--scope == 0 || !store.toPreviousLineEnd()) return false;
  }
}

// ---------------------------------------------------------------- actions --

namespace {
// What F, T, D and U do once the search has put the cursor on the match.
void actOnMatch(TextStore& store, SearchKind kind, Pos searchStart) {
  switch (kind) {
    case SearchKind::Find:
      break;
    case SearchKind::Through:
      store.moveInLine(store.cursor() + static_cast<Pos>(store.matchLength()));
      break;
    case SearchKind::Delete:
      store.SPLIT();
      store.dropAtCursor(static_cast<Pos>(store.matchLength()));
      store.forgetMatch();  // the matched text is gone
      break;
    case SearchKind::UpTo: {
      Pos n = store.cursor() - searchStart;
      store.moveInLine(searchStart);
      store.SPLIT();
      store.dropAtCursor(n);
      store.recordMatch(store.cursor(), store.matchLength());  // the match now stands at the cursor
      break;
    }
  }
}

Outcome forwardAction(const ActionParts& parts, int link, SearchKind kind) {
  CommandText item(parts.list, link);
  std::int32_t scope = parts.list.record(parts.list.cmdIndex).scope;
  Pos searchStart = kNull;
  if (!searchForward(parts.store, parts.window, item, parts.modes.caseMask, scope, kind, searchStart)) {
    return Outcome::Failure;
  }
  actOnMatch(parts.store, kind, searchStart);
  return Outcome::Success;
}
}  // namespace

Outcome Engine::actionV() {
  TextStore& store = parts_.store;
  CommandText item(parts_.list, link);
  int caseMask = parts_.modes.caseMask;
  if (store.cursor() == store.lineEnd()) return Outcome::Failure;
  if (!firstCharAccepts(store.byteAt(store.cursor()), item.bytes[0], caseMask)) return Outcome::Failure;
  if (!MATCHED(store, item, caseMask, store.lineEnd())) return Outcome::Failure;
  return Outcome::NextRecord;
}

Outcome Engine::actionF() { return forwardAction(parts_, link, SearchKind::Find); }
Outcome Engine::actionT() { return forwardAction(parts_, link, SearchKind::Through); }
Outcome Engine::actionD() { return forwardAction(parts_, link, SearchKind::Delete); }
Outcome Engine::actionU() { return forwardAction(parts_, link, SearchKind::UpTo); }

Outcome Engine::actionMinusF() {
  CommandText item(parts_.list, link);
  std::int32_t scope = parts_.list.record(parts_.list.cmdIndex).scope;
  bool found = searchBackward(parts_.store, parts_.window, item, parts_.modes.caseMask, scope);
  return found ? Outcome::Success : Outcome::Failure;
}

}  // namespace toxan
