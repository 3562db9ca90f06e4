// Finding where a command's text matches, over whole runs of the text at a
// time. A text byte is compared as the comparison of the search commands
// compares it: a lower-case letter a..z is first combined with the case mask
// by a bitwise and, every other byte is taken as it is. Candidates are found
// sixteen bytes at a time by testing the item's first and last bytes at once
// (folded the same way), so that the full comparison runs only where both
// agree; the result is exactly the position the byte-by-byte comparison finds.
#pragma once

#include <cstdint>

#include "store/text_store.h"

namespace toxan {

struct MatchPattern {
  const std::uint8_t* bytes;  // the item as stored, no LF among them
  int length;                 // at least 1
  int caseMask;
};

// The first position p in [from, end) where the item matches with all its
// bytes before `end`; null when there is none.
const std::uint8_t* findMatchForward(const std::uint8_t* from, const std::uint8_t* end,
                                     const MatchPattern& pattern);

// The last position p in [from, before) where the item matches with all its
// bytes before `limit` (limit >= before: a match may reach past `before`);
// null when there is none.
const std::uint8_t* findMatchBackward(const std::uint8_t* from, const std::uint8_t* before,
                                      const std::uint8_t* limit, const MatchPattern& pattern);

// True when the item matches at p (its bytes all lie before the caller's limit).
bool matchesHere(const std::uint8_t* p, const MatchPattern& pattern);

// The item as the store's scans look for it.
class PatternMatcher final : public RunMatcher {
 public:
  explicit PatternMatcher(const MatchPattern& pattern) : pattern_(pattern) {}
  Match first(const std::uint8_t* from, const std::uint8_t* end) const override {
    return {findMatchForward(from, end, pattern_), static_cast<std::size_t>(pattern_.length)};
  }
  Match last(const std::uint8_t* from, const std::uint8_t* before, const std::uint8_t* limit) const override {
    return {findMatchBackward(from, before, limit, pattern_), static_cast<std::size_t>(pattern_.length)};
  }

 private:
  MatchPattern pattern_;
};

}  // namespace toxan
