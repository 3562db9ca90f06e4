// Matching and the search commands: V, F, T, D, U and F-.
#include "execute/engine.h"
#include "execute/match_scan.h"
#include "execute/matching.h"
#include "runtime/byte_scan.h"
#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/signals.h"

namespace toxan {

namespace {

MatchPattern patternOf(const CommandText& item, int caseMask) { return {item.bytes, item.length, caseMask}; }

// The position in the text store of a byte of the run that starts at `origin`.
Pos positionIn(Pos origin, const std::uint8_t* base, const std::uint8_t* p) {
  return origin + static_cast<Pos>(p - base);
}

// Looks for the item in the current line from the cursor up to its end.
// Leaves the cursor on the match when there is one.
bool findInLine(TextStore& store, const CommandText& item, int caseMask) {
  Pos origin = store.cursor();
  const std::uint8_t* base = store.bytes(origin);
  const std::uint8_t* hit =
      findMatchForward(base, base + (store.lineEnd() - origin), patternOf(item, caseMask));
  if (!hit) return false;
  Pos at = positionIn(origin, base, hit);
  store.moveInLine(at);
  store.recordMatch(at, item.length);
  return true;
}

// U: each line end passed is joined to the line being searched, so the
// search goes line by line; an interrupt ends it as the end of its scope
// would. The text's last line end is never joined away (as J does not join
// it): the text keeps ending with a whole line.
bool searchUpTo(TextStore& store, const CommandText& item, int caseMask, std::int64_t scope,
                Pos& searchStart) {
  for (;;) {
    if (findInLine(store, item, caseMask)) return true;
    bool lastLineEnd = store.lineEnd() != store.textEnd() && store.nextLineStart() == store.textEnd();
    if (store.lineEnd() == store.partEnd(store.cursor()) || lastLineEnd || --scope == 0 ||
        stopSignalPending()) {
      store.moveInLine(searchStart);
      return false;
    }
    store.moveInLine(searchStart);
    store.JOIN();
    searchStart = store.cursor();
  }
}

// Where a forward scan of one part of the text left the search.
enum class PartScan { Found, Failed, NextPart };

// F, T and D over one part, from the cursor: the first match before the
// scope's last line end, with the line ends before it counted in one pass.
// The screen is brought up to date once, before the first line is left: the
// search changes nothing, so leaving further lines has nothing to show.
PartScan scanPartForward(TextStore& store, TextWindow& window, const MatchPattern& pattern,
                         std::int64_t& scope, Pos& searchStart, bool& updated) {
  Pos origin = store.cursor();
  Pos partEnd = store.partEnd(origin);
  const std::uint8_t* base = store.bytes(origin);
  const std::uint8_t* end = base + (partEnd - origin);
  // Where the scope runs out: its last line end, when that lies in this part.
  const std::uint8_t* stop = scope > 0 ? findNthByte(base, end, LF, static_cast<std::uint64_t>(scope)) : end;
  const std::uint8_t* hit = findMatchForward(base, stop, pattern);
  const std::uint8_t* reached = hit ? hit : stop;
  std::uint64_t passed = countByte(base, reached, LF);
  bool crossesGap = !hit && stop == end && store.inLowerPart(origin) && end != base && end[-1] == LF;
  if (passed > 0) {
    if (!updated) window.UPDATE();
    updated = true;
    searchStart = positionIn(origin, base, findByteBackward(base, reached, LF) + 1);
  }
  Pos lineStart = passed > 0 ? searchStart : store.lineStart();
  auto lineNumber = static_cast<std::int64_t>(store.lineNumber() + static_cast<std::int64_t>(passed));
  if (hit) {
    Pos at = positionIn(origin, base, hit);
    store.moveToLine(at, lineStart, lineNumber);
    store.recordMatch(at, pattern.length);
    return PartScan::Found;
  }
  if (crossesGap) {
    // The lower part ends with a line end: the next line starts the upper part.
    if (scope > 0) scope -= static_cast<std::int64_t>(passed);
    searchStart = store.gapEnd();
    store.moveToLine(searchStart, searchStart, lineNumber);
    return PartScan::NextPart;
  }
  store.moveToLine(searchStart, lineStart, lineNumber);
  return PartScan::Failed;
}
}  // namespace

CommandText::CommandText(CommandList& list, int link) {
  if (link == 0) return;
  length = list.textLength(link);
  for (int k = 0; k < length; ++k) bytes[k] = list.text(link + k);
}

bool matchesAt(const TextStore& store, Pos at, const CommandText& item, int caseMask, Pos limit) {
  RoutineScope routine(Routine::MATCHED);
  const std::uint8_t* text = store.bytes(at);
  Pos available = limit - at;
  for (int k = 0;; ++k) {
    if (k == item.length) return true;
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

bool searchForward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                   std::int64_t scope, SearchKind kind, Pos& searchStart) {
  searchStart = store.cursor();
  bool stepsOverMatch = kind == SearchKind::Find || kind == SearchKind::UpTo;
  // A last match that no longer stands before a line end is not stepped over.
  if (stepsOverMatch && store.cursor() == store.matchStart() && store.cursor() != store.lineEnd()) {
    store.stepRight();
  }
  if (kind == SearchKind::UpTo) return searchUpTo(store, item, caseMask, scope, searchStart);
  MatchPattern pattern = patternOf(item, caseMask);
  bool updated = false;
  for (;;) {
    PartScan result = scanPartForward(store, window, pattern, scope, searchStart, updated);
    if (result != PartScan::NextPart) return result == PartScan::Found;
  }
}

namespace {
enum class PartScanBack { Found, Failed, PartStart };

// F- over the cursor's part, back from the cursor: the nearest match that
// starts before it within the scope's lines, the line ends passed counted in
// one pass. Without a match the cursor ends at the start of the last line
// examined (PartStart: the part's first line, the scope not yet run out).
PartScanBack scanPartBackward(TextStore& store, const MatchPattern& pattern, std::int64_t& scope) {
  Pos origin = store.cursorInLowerPart() ? store.textStart() : store.gapEnd();
  const std::uint8_t* base = store.bytes(origin);
  const std::uint8_t* at = base + (store.cursor() - origin);
  const std::uint8_t* limit = base + (store.lineEnd() - origin);
  const std::uint8_t* regionStart = base;
  bool scopeEnds = false;
  if (scope > 0) {
    const std::uint8_t* last = findNthByteBackward(base, at, LF, static_cast<std::uint64_t>(scope));
    if (last) {
      regionStart = last + 1;
      scopeEnds = true;
    }
  }
  const std::uint8_t* hit = findMatchBackward(regionStart, at, limit, pattern);
  const std::uint8_t* reached = hit ? hit : regionStart;
  std::uint64_t passed = countByte(reached, at, LF);
  auto lineNumber = static_cast<std::int64_t>(store.lineNumber() - static_cast<std::int64_t>(passed));
  Pos lineStart = store.lineStart();
  if (passed > 0) {
    const std::uint8_t* before = findByteBackward(base, reached, LF);
    lineStart = positionIn(origin, base, before ? before + 1 : base);
  }
  if (hit) {
    Pos match = positionIn(origin, base, hit);
    store.moveToLine(match, lineStart, lineNumber);
    store.recordMatch(match, pattern.length);
    return PartScanBack::Found;
  }
  store.moveToLine(lineStart, lineStart, lineNumber);
  if (scopeEnds) return PartScanBack::Failed;
  if (scope > 0) scope -= static_cast<std::int64_t>(passed);
  return PartScanBack::PartStart;
}
}  // namespace

bool searchBackward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                    std::int64_t scope) {
  window.UPDATE();
  store.CONSOLIDATE();
  MatchPattern pattern = patternOf(item, caseMask);
  for (;;) {
    PartScanBack result = scanPartBackward(store, pattern, scope);
    if (result != PartScanBack::PartStart) return result == PartScanBack::Found;
    // On to the line that ends the lower part.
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
      store.eraseAfter(static_cast<Pos>(store.matchLength()));
      store.forgetMatch();  // the matched text is gone
      break;
    case SearchKind::UpTo: {
      Pos n = store.cursor() - searchStart;
      store.moveInLine(searchStart);
      store.SPLIT();
      store.eraseAfter(n);
      store.recordMatch(store.cursor(), store.matchLength());  // the match now stands at the cursor
      break;
    }
  }
}

Outcome forwardAction(const ActionParts& parts, int link, SearchKind kind) {
  CommandText item(parts.list, link);
  std::int64_t scope = parts.list.record(parts.list.cmdIndex).scope;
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
  std::int64_t scope = parts_.list.record(parts_.list.cmdIndex).scope;
  bool found = searchBackward(parts_.store, parts_.window, item, parts_.modes.caseMask, scope);
  return found ? Outcome::Success : Outcome::Failure;
}

}  // namespace toxan
