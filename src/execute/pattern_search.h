// The searches of F, T, D, U, V and F- when their text has a compiled
// pattern (pattern mode, or a case-blind literal that Unicode folds), and
// what S needs of the last such match: its groups.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display/window/text_window.h"
#include "execute/matching.h"
#include "runtime/text_pattern.h"
#include "store/text_store.h"

namespace toxan {

// The groups 1 to 9 of the last pattern match. A group inside the match is
// kept as its place in the match (whose bytes the store follows); one that
// lies outside it (in a lookbehind or lookahead) is copied.
class MatchGroups {
 public:
  void clear() { *this = {}; }
  void record(const PatternMatch& match);
  // S has replaced the match: the empty last match it leaves at the cursor
  // only keeps the next search from finding an empty match there again.
  void markReplacementEnd() {
    clear();
    replacementEnd_ = true;
  }
  bool replacementEnd() const { return replacementEnd_; }
  // S's text with \0 (the matched bytes), \1..\9 (the groups; empty when a
  // group took no part) filled in and \\ made one backslash; any other
  // backslash stands for itself.
  std::string expand(const CommandText& text, const std::uint8_t* matched, std::size_t matchLength) const;

 private:
  struct Group {
    bool set = false;
    bool inside = false;     // offset and length in the match, else `bytes`
    std::size_t offset = 0;  // from the match's start
    std::size_t length = 0;
    std::string bytes;
  };
  std::array<Group, PatternMatch::kGroups> groups_;
  bool replacementEnd_ = false;
};

// How a pattern search ended.
enum class PatternSearch { Found, Failed, Limit };

// V: the pattern matches at the cursor (an empty match counts, at the line
// end too). On a match the last match and its groups are set.
PatternSearch patternMatchesAtCursor(TextStore& store, const TextPattern& pattern, MatchGroups& groups);

// F, T, D and U forwards from the cursor within `scope` lines (0: no limit);
// the cursor is left as the literal search leaves it, and on the match when
// one is found. `searchStart` is where the last pass started on the match's
// line.
PatternSearch patternSearchForward(TextStore& store, TextWindow& window, const TextPattern& pattern,
                                   std::int64_t scope, SearchKind kind, Pos& searchStart,
                                   MatchGroups& groups);

// F-: the match that starts nearest before the cursor within `scope` lines.
PatternSearch patternSearchBackward(TextStore& store, TextWindow& window, const TextPattern& pattern,
                                    std::int64_t scope, MatchGroups& groups);

}  // namespace toxan
