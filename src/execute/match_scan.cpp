#include "execute/match_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toxan {

namespace {

constexpr int kBlock = 16;

std::uint8_t fold(std::uint8_t c, int caseMask) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c & caseMask) : c;
}

#if defined(__SSE2__)
// The candidates among the sixteen positions from p: bit i is set when the
// item's first byte matches at p + i and its last byte at p + i + length - 1.
class BlockFilter {
 public:
  explicit BlockFilter(const MatchPattern& pattern)
      : first_(_mm_set1_epi8(static_cast<char>(pattern.bytes[0]))),
        last_(_mm_set1_epi8(static_cast<char>(pattern.bytes[pattern.length - 1]))),
        cleared_(_mm_set1_epi8(static_cast<char>(~pattern.caseMask & 0xFF))),
        lastOffset_(pattern.length - 1),
        folds_((~pattern.caseMask & 0xFF) != 0) {}

  unsigned candidates(const std::uint8_t* p) const {
    __m128i head = load(p);
    __m128i hits = _mm_cmpeq_epi8(folded(head), first_);
    if (lastOffset_ > 0) hits = _mm_and_si128(hits, _mm_cmpeq_epi8(folded(load(p + lastOffset_)), last_));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }

 private:
  static __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // Clears the mask's cleared bits in the bytes a..z: (c - 'a') ^ 0x80 is
  // below -102 as a signed byte exactly when c - 'a' is 0..25.
  __m128i folded(__m128i c) const {
    if (!folds_) return c;
    __m128i shifted =
        _mm_xor_si128(_mm_sub_epi8(c, _mm_set1_epi8('a')), _mm_set1_epi8(static_cast<char>(0x80)));
    __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(26 ^ 0x80)));
    return _mm_andnot_si128(_mm_and_si128(lower, cleared_), c);
  }

  __m128i first_, last_, cleared_;
  int lastOffset_;
  bool folds_;
};
#endif

}  // namespace

bool matchesHere(const std::uint8_t* p, const MatchPattern& pattern) {
  for (int k = 0; k < pattern.length; ++k) {
    if (fold(p[k], pattern.caseMask) != pattern.bytes[k]) return false;
  }
  return true;
}

const std::uint8_t* findMatchForward(const std::uint8_t* from, const std::uint8_t* end,
                                     const MatchPattern& pattern) {
  if (end - from < pattern.length) return nullptr;
  // The last position at which a match fits.
  const std::uint8_t* lastStart = end - pattern.length;
  const std::uint8_t* p = from;
#if defined(__SSE2__)
  BlockFilter filter(pattern);
  for (; lastStart - p >= kBlock - 1; p += kBlock) {
    for (unsigned hits = filter.candidates(p); hits != 0; hits &= hits - 1) {
      const std::uint8_t* candidate = p + __builtin_ctz(hits);
      if (matchesHere(candidate, pattern)) return candidate;
    }
  }
#endif
  for (; p <= lastStart; ++p) {
    if (matchesHere(p, pattern)) return p;
  }
  return nullptr;
}

const std::uint8_t* findMatchBackward(const std::uint8_t* from, const std::uint8_t* before,
                                      const std::uint8_t* limit, const MatchPattern& pattern) {
  if (limit - from < pattern.length) return nullptr;
  // One past the last position at which a match fits.
  const std::uint8_t* p = before;
  if (limit - p < pattern.length) p = limit - pattern.length + 1;
#if defined(__SSE2__)
  BlockFilter filter(pattern);
  for (; p - from >= kBlock; p -= kBlock) {
    const std::uint8_t* block = p - kBlock;
    for (unsigned hits = filter.candidates(block); hits != 0;) {
      int bit = 31 - __builtin_clz(hits);
      if (matchesHere(block + bit, pattern)) return block + bit;
      hits &= ~(1u << bit);
    }
  }
#endif
  while (p > from) {
    --p;
    if (matchesHere(p, pattern)) return p;
  }
  return nullptr;
}

}  // namespace toxan
