// Matching and the search commands: V, F, T, D, U and F-.
#include "execute/engine.h"
#include "execute/match_scan.h"
#include "execute/matching.h"
#include "execute/pattern_search.h"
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
// search goes line by line.
bool searchUpTo(TextStore& store, const CommandText& item, int caseMask, std::int64_t scope,
                Pos& searchStart) {
  for (;;) {
    if (findInLine(store, item, caseMask)) return true;
    if (!joinNextLineForUpTo(store, scope, searchStart)) return false;
  }
}

}  // namespace

bool joinNextLineForUpTo(TextStore& store, std::int64_t& scope, Pos& searchStart) {
  bool lastLineEnd = store.lineEnd() != store.textEnd() && store.nextLineStart() == store.textEnd();
  bool ends =
      store.lineEnd() == store.partEnd(store.cursor()) || lastLineEnd || --scope == 0 || stopSignalPending();
  store.moveInLine(searchStart);
  if (ends) return false;
  store.JOIN();
  searchStart = store.cursor();
  return true;
}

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
  // The screen is brought up to date once, before the first line is left:
  // the search changes nothing, so leaving further lines has nothing to show.
  PatternMatcher matcher(patternOf(item, caseMask));
  return store.scanForward(matcher, scope, searchStart, [&window] { showLineChanges(window); });
}

bool searchBackward(TextStore& store, TextWindow& window, const CommandText& item, int caseMask,
                    std::int64_t scope) {
  showLineChanges(window);
  return store.scanBackward(PatternMatcher(patternOf(item, caseMask)), scope);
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

Outcome outcomeOf(PatternSearch search) {
  switch (search) {
    case PatternSearch::Found:
      return Outcome::Success;
    case PatternSearch::Limit:
      return Outcome::MatchLimit;
    case PatternSearch::Failed:
      break;
  }
  return Outcome::Failure;
}

Outcome forwardAction(const ActionParts& parts, int link, SearchKind kind, MatchGroups& groups) {
  std::int64_t scope = parts.list.record(parts.list.cmdIndex).scope;
  Pos searchStart = kNull;
  if (const TextPattern* pattern = parts.list.pattern(link)) {
    Outcome outcome = outcomeOf(
        patternSearchForward(parts.store, parts.window, *pattern, scope, kind, searchStart, groups));
    if (outcome != Outcome::Success) return outcome;
  } else {
    CommandText item(parts.list, link);
    if (!searchForward(parts.store, parts.window, item, parts.modes.caseMask, scope, kind, searchStart)) {
      return Outcome::Failure;
    }
    groups.clear();
  }
  actOnMatch(parts.store, kind, searchStart);
  return Outcome::Success;
}
}  // namespace

Outcome Engine::actionV() {
  TextStore& store = parts_.store;
  if (const TextPattern* pattern = parts_.list.pattern(link)) {
    PatternSearch search = patternMatchesAtCursor(store, *pattern, groups_);
    return search == PatternSearch::Found ? Outcome::NextRecord : outcomeOf(search);
  }
  CommandText item(parts_.list, link);
  int caseMask = parts_.modes.caseMask;
  if (store.cursor() == store.lineEnd()) return Outcome::Failure;
  if (!firstCharAccepts(store.byteAt(store.cursor()), item.bytes[0], caseMask)) return Outcome::Failure;
  if (!MATCHED(store, item, caseMask, store.lineEnd())) return Outcome::Failure;
  groups_.clear();
  return Outcome::NextRecord;
}

Outcome Engine::actionF() { return forwardAction(parts_, link, SearchKind::Find, groups_); }
Outcome Engine::actionT() { return forwardAction(parts_, link, SearchKind::Through, groups_); }
Outcome Engine::actionD() { return forwardAction(parts_, link, SearchKind::Delete, groups_); }
Outcome Engine::actionU() { return forwardAction(parts_, link, SearchKind::UpTo, groups_); }

Outcome Engine::actionMinusF() {
  std::int64_t scope = parts_.list.record(parts_.list.cmdIndex).scope;
  if (const TextPattern* pattern = parts_.list.pattern(link)) {
    return outcomeOf(patternSearchBackward(parts_.store, parts_.window, *pattern, scope, groups_));
  }
  CommandText item(parts_.list, link);
  bool found = searchBackward(parts_.store, parts_.window, item, parts_.modes.caseMask, scope);
  if (found) groups_.clear();
  return found ? Outcome::Success : Outcome::Failure;
}

}  // namespace toxan
