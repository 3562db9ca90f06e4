#include "runtime/byte_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toxan {

namespace {
// The first few are found one by one; further ones by counting whole blocks.
constexpr std::uint64_t kOneByOne = 8;
constexpr std::ptrdiff_t kCountBlock = 4096;
}  // namespace

std::uint64_t countByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
  std::uint64_t count = 0;
#if defined(__SSE2__)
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
  for (; n > kOneByOne; end -= kCountBlock) {
    if (end - from < kCountBlock) break;
    std::uint64_t inBlock = countByte(end - kCountBlock, end, b);
    if (inBlock >= n) break;
    n -= inBlock;
  }
  for (;; --n) {
    const std::uint8_t* hit = findByteBackward(from, end, b);
    if (hit == nullptr || n == 1) return hit;
    end = hit;
  }
}

}  // namespace toxan
