#include "execute/pattern_search.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "execute/engine.h"
#include "execute/match_scan.h"
#include "runtime/byte_scan.h"
#include "runtime/characters.h"
#include "runtime/line_end.h"
#include "runtime/signals.h"

namespace toxan {

void MatchGroups::record(const PatternMatch& match) {
  clear();
  const PatternMatch::Span& whole = match.groups[0];
  for (int k = 1; k < PatternMatch::kGroups; ++k) {
    const PatternMatch::Span& span = match.groups[static_cast<std::size_t>(k)];
    Group& group = groups_[static_cast<std::size_t>(k)];
    if (!span.begin) continue;
    group.set = true;
    group.length = static_cast<std::size_t>(span.end - span.begin);
    group.inside = span.begin >= whole.begin && span.end <= whole.end;
    if (group.inside) {
      group.offset = static_cast<std::size_t>(span.begin - whole.begin);
    } else {
      group.bytes.assign(reinterpret_cast<const char*>(span.begin), group.length);
    }
  }
}

std::string MatchGroups::expand(const CommandText& text, const std::uint8_t* matched,
                                std::size_t matchLength) const {
  std::string out;
  for (int k = 0; k < text.length; ++k) {
    std::uint8_t c = text.bytes[k];
    std::uint8_t next = k + 1 < text.length ? text.bytes[k + 1] : 0;
    if (c == '\\' && next == '\\') {
      out += '\\';
      ++k;
    } else if (c == '\\' && next >= '0' && next <= '9') {
      ++k;
      if (next == '0') {
        out.append(reinterpret_cast<const char*>(matched), matchLength);
        continue;
      }
      const Group& group = groups_[static_cast<std::size_t>(next - '0')];
      if (!group.set) continue;
      if (group.inside) {
        out.append(reinterpret_cast<const char*>(matched + group.offset), group.length);
      } else {
        out += group.bytes;
      }
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// The cursor's line as the pattern reads it: from the cursor to the line end
// where it lies, with what comes before the cursor in place, left out (for
// a pattern that never looks back), or, where the gap splits the line,
// copied with the rest of the line.
class CursorLine {
 public:
  CursorLine(const TextStore& store, const TextPattern& pattern, bool notEmptyAtCursor)
      : cursor_(store.cursor()) {
    const std::uint8_t* at = store.bytes(cursor_);
    auto column = static_cast<Pos>(store.column());
    end = at + (store.lineEnd() - cursor_);
    Pos head = store.lineStart();
    bool split = store.inLowerPart(head) && !store.cursorInLowerPart();
    if (!split) {
      start = {at - column, at, true, notEmptyAtCursor};
    } else if (pattern.needsNothingBefore()) {
      start = {at, at, false, notEmptyAtCursor};
    } else {
      Pos headEnd = store.partEnd(head);
      Pos rest = store.settled(headEnd);
      copy_.assign(reinterpret_cast<const char*>(store.bytes(head)), headEnd - head);
      copy_.append(reinterpret_cast<const char*>(store.bytes(rest)), store.lineEnd() - rest);
      const auto* base = reinterpret_cast<const std::uint8_t*>(copy_.data());
      start = {base, base + column, true, notEmptyAtCursor};
      end = base + copy_.size();
    }
  }
  CursorLine(const CursorLine&) = delete;

  // The position in the store of a byte at or after the cursor.
  Pos positionOf(const std::uint8_t* p) const { return cursor_ + static_cast<Pos>(p - start.from); }

  ScanStart start{};
  const std::uint8_t* end = nullptr;

 private:
  Pos cursor_;
  std::string copy_;
};

// A match longer than the store can record is beyond the engine's reach too.
bool recordable(const PatternMatch& match) {
  return match.length() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

// The pattern as the store's scans take it. Besides the match it keeps what
// a scan does not carry: the match's groups, and whether the engine ran out
// of its limit or an interrupt stopped it (it then finds nothing more, and
// the scan ends as one that found nothing).
class PatternRunMatcher final : public RunMatcher {
 public:
  PatternRunMatcher(const TextStore& store, const TextPattern& pattern, bool notEmptyAtCursor,
                    MatchGroups& groups)
      : store_(store),
        pattern_(pattern),
        groups_(groups),
        notEmpty_(notEmptyAtCursor),
        cursor_(store.bytes(store.cursor())),
        cursorPartEnd_(cursor_ + (store.partEnd(store.cursor()) - store.cursor())),
        textEnd_(store.bytes(store.textEnd())) {
    int caseMask = pattern.caseBlind() ? -33 : -1;
    for (const std::string& text : pattern.leadingTexts()) {
      leading_.push_back(
          {reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()), caseMask});
      // A match beginning with a fold partner of its letters is at most
      // three bytes a letter long.
      longestLeading_ = std::max(longestLeading_, 3 * static_cast<std::ptrdiff_t>(text.size()));
    }
  }

  Match first(const std::uint8_t* from, const std::uint8_t* end) const override {
    if (stopped_ != ScanResult::NotFound || from == textEnd_) return {};
    // A part's last line end ends its last line: no line starts after it.
    bool partEnds = end == textEnd_ || end == cursorPartEnd_;
    const std::uint8_t* runEnd = partEnds && end > from && end[-1] == LF ? end - 1 : end;
    ScanStart start{from, from, true, false};
    // A plain text sees nothing of its line but itself: the fast scan may
    // start at the cursor.
    if (from == cursor_ && !pattern_.plainText()) {
      // The cursor's line alone first, with what lies before the cursor.
      CursorLine line(store_, pattern_, notEmpty_);
      PatternMatch match;
      ScanResult result = pattern_.findForward(line.start, line.end, match);
      if (result == ScanResult::Found) return take(match, from + (match.start() - line.start.from), from);
      // Stopped on the cursor's line: the scan fails where it began.
      match.stoppedAt = from;
      if (result != ScanResult::NotFound) return stop(result, match);
      const std::uint8_t* lineEnd = findByte(from, runEnd, LF);
      if (lineEnd == runEnd) return {};
      start = {lineEnd + 1, lineEnd + 1, true, false};
    }
    if (!leading_.empty()) return firstByLeadingTexts(start.from, runEnd, from);
    return firstByEngine(start, runEnd, from);
  }

  Match last(const std::uint8_t* from, const std::uint8_t* before, const std::uint8_t* limit) const override {
    if (stopped_ != ScanResult::NotFound) return {};
    // In a part before the cursor's, the cursor stands on that part's last
    // line end, which is a place a match may start at.
    if (++backwardRuns_ > 1 && before == limit && leading_.empty()) ++before;
    if (!leading_.empty()) return lastByLeadingTexts(from, before, limit);
    return lastByEngine(from, before, limit);
  }

  const std::uint8_t* stoppedAt() const override { return stoppedAt_; }
  // NotFound when the scans finished.
  ScanResult stopped() const { return stopped_; }

 private:
  Match firstByEngine(const ScanStart& start, const std::uint8_t* end, const std::uint8_t* runStart) const {
    PatternMatch match;
    ScanResult result = pattern_.findForward(start, end, match);
    if (result == ScanResult::Found) return take(match, match.start(), runStart);
    return stop(result, match);
  }

  Match lastByEngine(const std::uint8_t* from, const std::uint8_t* before, const std::uint8_t* limit) const {
    PatternMatch match;
    ScanResult result = pattern_.findBackward(from, before, limit, match);
    if (result == ScanResult::Found) return take(match, match.start(), from);
    return stop(result, match);
  }

  // A fold partner stands in [from, to): found by its first byte, which
  // the vector scan of memchr passes over text without it at full speed.
  // A partner's bytes all lie above 127: one pass passes over the ASCII
  // text first, the whole range for a text of ASCII alone.
  bool partnerIn(const std::uint8_t* from, const std::uint8_t* to) const {
    if (pattern_.foldPartners().empty()) return false;
    from = findByteAbove(from, to, 0x7F);
    for (const std::string& partner : pattern_.foldPartners()) {
      auto lead = static_cast<std::uint8_t>(partner[0]);
      for (const std::uint8_t* p = findByte(from, to, lead); p != to; p = findByte(p + 1, to, lead)) {
        if (static_cast<std::size_t>(to - p) >= partner.size() &&
            std::memcmp(p, partner.data(), partner.size()) == 0) {
          return true;
        }
      }
    }
    return false;
  }

  // With leading texts, each place one of them stands is where a match may
  // start: the pattern is tried there alone, on that place's line.
  Match firstByLeadingTexts(const std::uint8_t* from, const std::uint8_t* end,
                            const std::uint8_t* runStart) const {
    std::vector<const std::uint8_t*> next;
    for (const MatchPattern& text : leading_) next.push_back(findMatchForward(from, end, text));
    Lines lines{from, end};
    // Up to here no match begins with a character that folds to a letter
    // of the leading texts.
    const std::uint8_t* checked = from;
    for (;;) {
      const std::uint8_t* at = nullptr;
      for (const std::uint8_t* p : next) {
        if (p && (!at || p < at)) at = p;
      }
      const std::uint8_t* checkTo = at ? std::min(end, at + longestLeading_) : end;
      // (From two bytes back: a partner may stand across the last bound.)
      if (partnerIn(std::max(from, checked - 2), checkTo))
        return firstByEngine({from, from, true, false}, end, runStart);
      checked = checkTo;
      if (!at) return {};
      if (Match found = tryAt(at, lines, runStart); found.start || stopped_ != ScanResult::NotFound)
        return found;
      for (std::size_t k = 0; k < next.size(); ++k) {
        if (next[k] == at) next[k] = findMatchForward(at + 1, end, leading_[k]);
      }
    }
  }

  Match lastByLeadingTexts(const std::uint8_t* from, const std::uint8_t* before,
                           const std::uint8_t* limit) const {
    std::vector<const std::uint8_t*> previous;
    for (const MatchPattern& text : leading_)
      previous.push_back(findMatchBackward(from, before, limit, text));
    Lines lines{from, limit};
    // From here on no match begins with a character that folds to a letter
    // of the leading texts.
    const std::uint8_t* checked = limit;
    for (;;) {
      const std::uint8_t* at = nullptr;
      for (const std::uint8_t* p : previous) {
        if (p && (!at || p > at)) at = p;
      }
      const std::uint8_t* checkFrom = at ? at : from;
      if (partnerIn(checkFrom, std::min(limit, checked + 2))) return lastByEngine(from, before, limit);
      checked = checkFrom;
      if (!at) return {};
      if (Match found = tryAt(at, lines, from); found.start || stopped_ != ScanResult::NotFound) return found;
      for (std::size_t k = 0; k < previous.size(); ++k) {
        if (previous[k] == at) previous[k] = findMatchBackward(from, at, limit, leading_[k]);
      }
    }
  }

  // The line around a place in a run of whole lines, kept for the next place
  // on the same line.
  struct Lines {
    const std::uint8_t* runStart;
    const std::uint8_t* runEnd;
    const std::uint8_t* start = nullptr;
    const std::uint8_t* end = nullptr;
    void around(const std::uint8_t* p) {
      if (start && p >= start && p <= end) return;
      const std::uint8_t* lf = findByteBackward(runStart, p, LF);
      start = lf ? lf + 1 : runStart;
      end = findByte(p, runEnd, LF);
    }
  };

  // The pattern anchored at `at`, on its line; an interrupt stops the scan.
  Match tryAt(const std::uint8_t* at, Lines& lines, const std::uint8_t* runStart) const {
    PatternMatch match;
    if (pattern_.plainText()) {
      // The leading text found at `at` is ASCII: what the engine would
      // match there, byte for byte.
      match.groups[0] = {at, at + leading_[0].length};
      return take(match, at, runStart);
    }
    lines.around(at);
    ScanResult result = pattern_.matchAt({lines.start, at, true, false}, lines.end, match);
    if (result == ScanResult::Found) return take(match, at, runStart);
    if (result == ScanResult::NotFound && stopSignalPending()) result = ScanResult::Interrupted;
    match.stoppedAt = lines.start;
    return stop(result, match);
  }

  // `runStart` is a line start (or the cursor) of the run searched.
  Match take(const PatternMatch& match, const std::uint8_t* at, const std::uint8_t* runStart) const {
    // The end-of-text line holds nothing to find.
    if (at == textEnd_) return {};
    if (!recordable(match)) {
      stopped_ = ScanResult::Limit;
      stoppedAt_ = runStart;
      return {};
    }
    groups_.record(match);
    return {at, match.length()};
  }
  Match stop(ScanResult result, const PatternMatch& match) const {
    if (result == ScanResult::Limit || result == ScanResult::Interrupted) {
      stopped_ = result;
      stoppedAt_ = match.stoppedAt;
    }
    return {};
  }

  const TextStore& store_;
  const TextPattern& pattern_;
  MatchGroups& groups_;
  bool notEmpty_;
  const std::uint8_t* cursor_;
  const std::uint8_t* cursorPartEnd_;
  const std::uint8_t* textEnd_;
  std::vector<MatchPattern> leading_;  // the pattern's leading texts, for the fast scan
  std::ptrdiff_t longestLeading_ = 0;
  mutable ScanResult stopped_ = ScanResult::NotFound;
  mutable const std::uint8_t* stoppedAt_ = nullptr;
  mutable int backwardRuns_ = 0;
};

PatternSearch unfinished(ScanResult result) {
  return result == ScanResult::Limit ? PatternSearch::Limit : PatternSearch::Failed;
}

// Looks for the pattern in the cursor's line from the cursor; on a match
// the cursor goes to it and the last match is set. The end-of-text line
// holds nothing to find.
ScanResult findInCursorLine(TextStore& store, const TextPattern& pattern, bool notEmptyAtCursor,
                            MatchGroups& groups) {
  if (store.cursor() == store.textEnd()) return ScanResult::NotFound;
  CursorLine line(store, pattern, notEmptyAtCursor);
  PatternMatch match;
  ScanResult result = pattern.findForward(line.start, line.end, match);
  if (result != ScanResult::Found) return result;
  Pos at = line.positionOf(match.start());
  if (at == store.textEnd()) return ScanResult::NotFound;
  if (!recordable(match)) return ScanResult::Limit;
  store.moveInLine(at);
  store.recordMatch(at, static_cast<int>(match.length()));
  groups.record(match);
  return result;
}

// F and U step over a last match that stands at the cursor, so that it is
// not found again: over its first character, or, when it was empty, by
// refusing an empty match at the cursor. True for the latter.
bool stepOverLastMatch(TextStore& store, const TextPattern& pattern, SearchKind kind) {
  if (kind != SearchKind::Find && kind != SearchKind::UpTo) return false;
  if (store.cursor() != store.matchStart()) return false;
  if (store.matchLength() == 0) return true;
  // A last match that no longer stands before a line end is not stepped over.
  if (store.cursor() == store.lineEnd()) return false;
  Pos step = 1;
  if (pattern.utf8()) {
    Pos available = store.lineEnd() - store.cursor();
    step = static_cast<Pos>(CharacterSet::utf8().decode(store.bytes(store.cursor()), available).length);
  }
  store.moveInLine(store.cursor() + step);
  return false;
}

// U: each line end passed is joined to the line being searched.
PatternSearch searchUpTo(TextStore& store, const TextPattern& pattern, std::int64_t scope, bool notEmpty,
                         Pos& searchStart, MatchGroups& groups) {
  for (;;) {
    ScanResult result = findInCursorLine(store, pattern, notEmpty, groups);
    if (result == ScanResult::Found) return PatternSearch::Found;
    if (result != ScanResult::NotFound) {
      store.moveInLine(searchStart);
      return unfinished(result);
    }
    if (!joinNextLineForUpTo(store, scope, searchStart)) return PatternSearch::Failed;
    notEmpty = false;
  }
}

PatternSearch outcomeOf(bool found, const PatternRunMatcher& matcher) {
  if (matcher.stopped() == ScanResult::Limit) return PatternSearch::Limit;
  return found ? PatternSearch::Found : PatternSearch::Failed;
}

}  // namespace

PatternSearch patternMatchesAtCursor(TextStore& store, const TextPattern& pattern, MatchGroups& groups) {
  if (store.cursor() == store.textEnd()) return PatternSearch::Failed;
  CursorLine line(store, pattern, false);
  PatternMatch match;
  ScanResult result = pattern.matchAt(line.start, line.end, match);
  if (result == ScanResult::Found && !recordable(match)) result = ScanResult::Limit;
  if (result != ScanResult::Found) return unfinished(result);
  store.recordMatch(store.cursor(), static_cast<int>(match.length()));
  groups.record(match);
  return PatternSearch::Found;
}

PatternSearch patternSearchForward(TextStore& store, TextWindow& window, const TextPattern& pattern,
                                   std::int64_t scope, SearchKind kind, Pos& searchStart,
                                   MatchGroups& groups) {
  searchStart = store.cursor();
  bool notEmpty = stepOverLastMatch(store, pattern, kind);
  if (kind == SearchKind::UpTo) return searchUpTo(store, pattern, scope, notEmpty, searchStart, groups);
  PatternRunMatcher matcher(store, pattern, notEmpty, groups);
  bool found = store.scanForward(matcher, scope, searchStart, [&window] { showLineChanges(window); });
  return outcomeOf(found, matcher);
}

PatternSearch patternSearchBackward(TextStore& store, TextWindow& window, const TextPattern& pattern,
                                    std::int64_t scope, MatchGroups& groups) {
  showLineChanges(window);
  PatternRunMatcher matcher(store, pattern, false, groups);
  return outcomeOf(store.scanBackward(matcher, scope), matcher);
}

}  // namespace toxan
