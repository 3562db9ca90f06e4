#include "execute/match_scan.h"

#include "runtime/byte_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TOXAN_AVX2 __attribute__((target("avx2")))
#endif

namespace toxan {

namespace {

std::uint8_t fold(std::uint8_t c, int caseMask) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c & caseMask) : c;
}

std::uint8_t clearedBits(const MatchPattern& pattern) {
  return static_cast<std::uint8_t>(~pattern.caseMask & 0xFF);
}

// A filter gives, for the kWidth positions from p, a bit per position at
// which the item's first byte matches and its last byte matches length - 1
// further on. Bytes are folded as the comparison folds them: the mask's
// cleared bits are cleared in the bytes a..z, found as those for which
// (c - 'a') ^ 0x80 is below -102 as a signed byte.
#if defined(__x86_64__)
class Filter16 {
 public:
  static constexpr int kWidth = 16;
  explicit Filter16(const MatchPattern& pattern)
      : first_(_mm_set1_epi8(static_cast<char>(pattern.bytes[0]))),
        last_(_mm_set1_epi8(static_cast<char>(pattern.bytes[pattern.length - 1]))),
        cleared_(_mm_set1_epi8(static_cast<char>(clearedBits(pattern)))),
        lastOffset_(pattern.length - 1),
        folds_(clearedBits(pattern) != 0) {}

  unsigned candidates(const std::uint8_t* p) const {
    __m128i hits = _mm_cmpeq_epi8(folded(load(p)), first_);
    if (lastOffset_ > 0) hits = _mm_and_si128(hits, _mm_cmpeq_epi8(folded(load(p + lastOffset_)), last_));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }

 private:
  static __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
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

class Filter32 {
 public:
  static constexpr int kWidth = 32;
  TOXAN_AVX2 explicit Filter32(const MatchPattern& pattern)
      : first_(_mm256_set1_epi8(static_cast<char>(pattern.bytes[0]))),
        last_(_mm256_set1_epi8(static_cast<char>(pattern.bytes[pattern.length - 1]))),
        cleared_(_mm256_set1_epi8(static_cast<char>(clearedBits(pattern)))),
        lastOffset_(pattern.length - 1),
        folds_(clearedBits(pattern) != 0) {}

  TOXAN_AVX2 unsigned candidates(const std::uint8_t* p) const {
    __m256i hits = _mm256_cmpeq_epi8(folded(load(p)), first_);
    if (lastOffset_ > 0)
      hits = _mm256_and_si256(hits, _mm256_cmpeq_epi8(folded(load(p + lastOffset_)), last_));
    return static_cast<unsigned>(_mm256_movemask_epi8(hits));
  }

 private:
  TOXAN_AVX2 static __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  TOXAN_AVX2 __m256i folded(__m256i c) const {
    if (!folds_) return c;
    __m256i shifted = _mm256_xor_si256(_mm256_sub_epi8(c, _mm256_set1_epi8('a')),
                                       _mm256_set1_epi8(static_cast<char>(0x80)));
    __m256i lower = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(26 ^ 0x80)), shifted);
    return _mm256_andnot_si256(_mm256_and_si256(lower, cleared_), c);
  }

  __m256i first_, last_, cleared_;
  int lastOffset_;
  bool folds_;
};
#endif

// Scans whole blocks from p while a block's last candidate still fits before
// `lastStart`; the match, or null with p where the blocks stopped.
template <class Filter>
const std::uint8_t* blocksForward(const Filter& filter, const std::uint8_t*& p, const std::uint8_t* lastStart,
                                  const MatchPattern& pattern) {
  for (; lastStart - p >= Filter::kWidth - 1; p += Filter::kWidth) {
    for (unsigned hits = filter.candidates(p); hits != 0; hits &= hits - 1) {
      const std::uint8_t* candidate = p + __builtin_ctz(hits);
      if (matchesHere(candidate, pattern)) return candidate;
    }
  }
  return nullptr;
}

// The same backwards: blocks that end at p, while they start at `from` or later.
template <class Filter>
const std::uint8_t* blocksBackward(const Filter& filter, const std::uint8_t* from, const std::uint8_t*& p,
                                   const MatchPattern& pattern) {
  for (; p - from >= Filter::kWidth; p -= Filter::kWidth) {
    const std::uint8_t* block = p - Filter::kWidth;
    for (unsigned hits = filter.candidates(block); hits != 0;) {
      int bit = 31 - __builtin_clz(hits);
      if (matchesHere(block + bit, pattern)) return block + bit;
      hits &= ~(1u << bit);
    }
  }
  return nullptr;
}

#if defined(__x86_64__)
// The block loops again, compiled for AVX2 so that the filter is inlined.
TOXAN_AVX2 const std::uint8_t* forwardAvx2(const std::uint8_t*& p, const std::uint8_t* lastStart,
                                           const MatchPattern& pattern) {
  Filter32 filter(pattern);
  for (; lastStart - p >= Filter32::kWidth - 1; p += Filter32::kWidth) {
    for (unsigned hits = filter.candidates(p); hits != 0; hits &= hits - 1) {
      const std::uint8_t* candidate = p + __builtin_ctz(hits);
      if (matchesHere(candidate, pattern)) return candidate;
    }
  }
  return nullptr;
}

TOXAN_AVX2 const std::uint8_t* backwardAvx2(const std::uint8_t* from, const std::uint8_t*& p,
                                            const MatchPattern& pattern) {
  Filter32 filter(pattern);
  for (; p - from >= Filter32::kWidth; p -= Filter32::kWidth) {
    const std::uint8_t* block = p - Filter32::kWidth;
    for (unsigned hits = filter.candidates(block); hits != 0;) {
      int bit = 31 - __builtin_clz(hits);
      if (matchesHere(block + bit, pattern)) return block + bit;
      hits &= ~(1u << bit);
    }
  }
  return nullptr;
}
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
#if defined(__x86_64__)
  if (hasAvx2()) {
    if (const std::uint8_t* hit = forwardAvx2(p, lastStart, pattern)) return hit;
  }
  if (const std::uint8_t* hit = blocksForward(Filter16(pattern), p, lastStart, pattern)) return hit;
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
#if defined(__x86_64__)
  if (hasAvx2()) {
    if (const std::uint8_t* hit = backwardAvx2(from, p, pattern)) return hit;
  }
  if (const std::uint8_t* hit = blocksBackward(Filter16(pattern), from, p, pattern)) return hit;
#endif
  while (p > from) {
    --p;
    if (matchesHere(p, pattern)) return p;
  }
  return nullptr;
}

}  // namespace toxan
