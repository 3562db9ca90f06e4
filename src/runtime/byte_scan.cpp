/*
 * Searches and counts bytes by comparing whole vector blocks first and finishing with single
 * bytes, so the work splits into a fast pass and an exact one. The AVX2 helpers go first when the
 * processor has them and leave a remainder, which sixteen-byte steps and then a plain loop
 * complete; without x86-64 the plain loops do everything. The searches for the n-th byte use the
 * counting to pass over blocks that cannot hold it, then step from hit to hit.
 */
#include "runtime/byte_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace toxan {

namespace {
// The first few are found one by one; further ones by counting whole blocks.
constexpr std::uint64_t kOneByOne = 8;
// Signed, because it is compared with pointer differences.
constexpr std::ptrdiff_t kCountBlock = 4096;

#if defined(__x86_64__)
// As the sixteen-byte count below, thirty-two bytes at a time.
__attribute__((target("avx2"))) std::uint64_t countBlocksAvx2(const std::uint8_t*& from,
                                                              const std::uint8_t* end, std::uint8_t b) {
  // `from` is the caller's own pointer: it ends past the last block counted, with fewer than 32
  // bytes left for the caller to count.
  std::uint64_t count = 0;
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(b));
  constexpr int kBlocksPerSum = 255;
  while (end - from >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int i = 0; i < kBlocksPerSum && end - from >= 32; ++i, from += 32) {
      __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(chunk, wanted));
    }
    // Adds each group of eight lanes into a 64-bit sum, at most 8 * 255 = 2040, so nothing is lost
    // when the byte lanes start again from zero.
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return count;
}

// Passes over the 64-byte blocks with no byte above `b`, with the same
// flipped compare as findByteAbove; stops at the block that holds one.
__attribute__((target("avx2"))) const std::uint8_t* skipBlocksNotAboveAvx2(const std::uint8_t* from,
                                                                           const std::uint8_t* end,
                                                                           std::uint8_t b) {
  const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
  // With `b` 0x7F the bound becomes 0xFF, which is -1 signed; a byte 0x80 becomes 0 and compares
  // above it, as it should.
  const __m256i bound = _mm256_set1_epi8(static_cast<char>(b ^ 0x80));
  for (; end - from >= 64; from += 64) {
    __m256i low = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), flip);
    __m256i high = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32)), flip);
    __m256i above = _mm256_or_si256(_mm256_cmpgt_epi8(low, bound), _mm256_cmpgt_epi8(high, bound));
    // `from` stays at the start of this block, since the caller has yet to find which byte it was.
    if (!_mm256_testz_si256(above, above)) break;
  }
  return from;
}
#endif

}  // namespace

bool hasAvx2() {
#if defined(__x86_64__)
  // A static local is initialised on the first call, so later calls just read the answer.
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return available;
#else
  return false;
#endif
}

const std::uint8_t* findByteAbove(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
#if defined(__x86_64__)
  if (hasAvx2()) from = skipBlocksNotAboveAvx2(from, end, b);
  // Bytes compared as signed after flipping their top bit keep their order.
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i bound = _mm_set1_epi8(static_cast<char>(b ^ 0x80));
  for (; end - from >= 16; from += 16) {
    __m128i chunk = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), flip);
    auto above = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(chunk, bound)));
    // Bit i of the mask stands for byte i, so the lowest set bit is the first hit: a mask of 0x60
    // gives from + 5. The zero test must come first, as the count of trailing zeros is undefined
    // for 0.
    if (above != 0) return from + __builtin_ctz(above);
  }
#endif
  for (; from < end; ++from) {
    if (*from > b) return from;
  }
  return end;
}

std::uint64_t countByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
  std::uint64_t count = 0;
#if defined(__x86_64__)
  // This moves `from` on, so the loop below has at most one sixteen-byte block left and no byte is
  // counted twice.
  if (hasAvx2()) count += countBlocksAvx2(from, end, b);
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(b));
  const __m128i zero = _mm_setzero_si128();
  // Each lane counts down by one per hit (a compare gives -1); the lanes are
  // added up before any of them can wrap, after at most 255 blocks.
  constexpr int kBlocksPerSum = 255;
  while (end - from >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int i = 0; i < kBlocksPerSum && end - from >= 16; ++i, from += 16) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, wanted));
    }
    __m128i sums = _mm_sad_epu8(lanes, zero);
    // The two sums lie in the low bits of the two 64-bit halves; the upper one starts at 16-bit
    // word 4, and at most 2040 fits in that word.
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; from < end; ++from) count += *from == b;
  return count;
}

const std::uint8_t* findNthByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b,
                                std::uint64_t n) {
  for (; n > kOneByOne; from += kCountBlock) {
    if (end - from < kCountBlock) break;
    std::uint64_t inBlock = countByte(from, from + kCountBlock, b);
    // The n-th hit lies in this block, so `from` and `n` stay as they are for the search below.
    // Passing over a block takes fewer than `n` hits, which keeps `n` at 1 or more: with n = 20
    // and 15 hits in the block, the search goes on behind it for the 5th.
    if (inBlock >= n) break;
    n -= inBlock;
  }
  for (;; --n) {
    const std::uint8_t* hit = findByte(from, end, b);
    if (hit == end || n == 1) return hit;
    from = hit + 1;
  }
}

const std::uint8_t* findNthByteBackward(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b,
                                        std::uint64_t n) {
  // The mirror of findNthByte: blocks are taken off the back by lowering `end`.
  for (; n > kOneByOne; end -= kCountBlock) {
    if (end - from < kCountBlock) break;
    std::uint64_t inBlock = countByte(end - kCountBlock, end, b);
    if (inBlock >= n) break;
    n -= inBlock;
  }
  for (;; --n) {
    const std::uint8_t* hit = findByteBackward(from, end, b);
    if (hit == nullptr || n == 1) return hit;
    // `end` is exclusive, so the next search starts just before this hit.
    end = hit;
  }
}

}  // namespace toxan
