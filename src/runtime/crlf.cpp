#include "runtime/crlf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "runtime/byte_scan.h"
#include "runtime/line_end.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace toxan {

namespace {

constexpr std::uint8_t CR = '\r';

// ---------------------------------------------------------- without vectors --

// From `from`, where a CR stands, each CR LF pair loses its CR: the run of
// bytes up to the next CR moves down as one block.
std::size_t joinFromCr(std::uint8_t* text, std::uint8_t* from, std::uint8_t* to, const std::uint8_t* end) {
  while (from != end) {
    // `from` is on a CR; the bytes before it are already in place.
    std::uint8_t* next = from + 1;
    bool pair = next != end && *next == LF;
    std::uint8_t* runStart = pair ? next : from;
    auto* runEnd = const_cast<std::uint8_t*>(findByte(next, end, CR));
    auto n = static_cast<std::size_t>(runEnd - runStart);
    if (to != runStart) std::memmove(to, runStart, n);
    to += n;
    from = runEnd;
  }
  return static_cast<std::size_t>(to - text);
}

// Line by line: each line's bytes are copied as a whole after memchr has
// found the LF that ends it, looking no further than the room left, so that
// a long line is not scanned again for each buffer it fills.
ExpandedRun expandLines(const std::uint8_t* in, const std::uint8_t* inEnd, std::uint8_t* out,
                        std::uint8_t* outEnd) {
  while (in < inEnd) {
    auto room = static_cast<std::size_t>(outEnd - out);
    const std::uint8_t* searchEnd = in + std::min(static_cast<std::size_t>(inEnd - in), room);
    const std::uint8_t* lf = findByte(in, searchEnd, LF);
    std::memcpy(out, in, static_cast<std::size_t>(lf - in));
    out += lf - in;
    in = lf;
    // The input or the room has run out; a line end goes whole or waits.
    if (lf == searchEnd || outEnd - out < 2) break;
    *out++ = CR;
    *out++ = LF;
    ++in;
  }
  return {in, out};
}

#if defined(__x86_64__)
// ------------------------------------------------------------ with vectors --
// Both passes take 32 bytes at a time; a block without the byte they change
// is copied whole, and a block with some is done eight bytes at a time by
// one shuffle each, whose control comes from a table indexed by the eight
// bits that say where the changed bytes are.

using Shuffle = std::array<std::uint8_t, 16>;

// Dropping the bytes whose bits are set: the kept ones close up.
constexpr std::array<Shuffle, 256> makeDropTable() {
  std::array<Shuffle, 256> table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned out = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if ((bits >> i & 1u) == 0) table[bits][out++] = static_cast<std::uint8_t>(i);
    }
    while (out < 16) table[bits][out++] = 0x80;
  }
  return table;
}

// Putting a CR before each byte whose bit is set: 0x80 makes a zero byte,
// which is then filled with CR.
constexpr std::array<Shuffle, 256> makeSpreadTable() {
  std::array<Shuffle, 256> table{};
  for (unsigned bits = 0; bits < 256; ++bits) {
    unsigned out = 0;
    for (unsigned i = 0; i < 8; ++i) {
      if (bits >> i & 1u) table[bits][out++] = 0x80;
      table[bits][out++] = static_cast<std::uint8_t>(i);
    }
    while (out < 16) table[bits][out++] = 0xFF;  // past the output: anything
  }
  return table;
}

constexpr std::array<Shuffle, 256> kDrop = makeDropTable();
constexpr std::array<Shuffle, 256> kSpread = makeSpreadTable();

__attribute__((target("avx2"))) inline __m128i shuffleOf(const std::array<Shuffle, 256>& table,
                                                         unsigned bits) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(table[bits].data()));
}

// The CRs that start a pair drop out, 32 bytes at a time. The bytes are
// written no further than those already read, so the pass works in place.
// A pair may span two blocks: each block is compared with the bytes one
// further on, so it needs one byte after it.
__attribute__((target("avx2"))) std::uint8_t* joinBlocks(std::uint8_t*& from, const std::uint8_t* end,
                                                         std::uint8_t* to) {
  const __m256i cr = _mm256_set1_epi8(static_cast<char>(CR));
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(LF));
  while (end - from > 32) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1));
    __m256i pairs = _mm256_and_si256(_mm256_cmpeq_epi8(block, cr), _mm256_cmpeq_epi8(after, lf));
    auto dropped = static_cast<std::uint32_t>(_mm256_movemask_epi8(pairs));
    if (dropped == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), block);
      to += 32;
    } else {
      __m128i halves[2] = {_mm256_castsi256_si128(block), _mm256_extracti128_si256(block, 1)};
      for (unsigned group = 0; group < 4; ++group) {
        __m128i bytes = group % 2 == 0 ? halves[group / 2] : _mm_srli_si128(halves[group / 2], 8);
        unsigned bits = dropped >> (8 * group) & 0xFFu;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytes, shuffleOf(kDrop, bits)));
        to += 8 - std::popcount(bits);
      }
    }
    from += 32;
  }
  return to;
}

// Where the processor can close up the bytes of a vector in one step: the
// same, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::uint8_t* joinBlocks64(std::uint8_t*& from,
                                                                                   const std::uint8_t* end,
                                                                                   std::uint8_t* to) {
  const __m512i cr = _mm512_set1_epi8(static_cast<char>(CR));
  const __m512i lf = _mm512_set1_epi8(static_cast<char>(LF));
  while (end - from > 64) {
    __m512i block = _mm512_loadu_si512(from);
    __m512i after = _mm512_loadu_si512(from + 1);
    __mmask64 kept = ~(_mm512_cmpeq_epi8_mask(block, cr) & _mm512_cmpeq_epi8_mask(after, lf));
    _mm512_storeu_si512(to, _mm512_maskz_compress_epi8(kept, block));
    to += std::popcount(static_cast<std::uint64_t>(kept));
    from += 64;
  }
  return to;
}

bool hasByteCompress() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw");
  }();
  return available;
}

// Each LF goes out as CR LF, 32 bytes at a time, while the output has
// room for a whole block of line ends (each group of eight stores sixteen).
constexpr std::ptrdiff_t kBlockRoom = 64;
__attribute__((target("avx2"))) ExpandedRun expandBlocks(ExpandedRun run, const std::uint8_t* inEnd,
                                                         const std::uint8_t* outEnd) {
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(LF));
  const __m128i zeroes = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i crs = _mm_set1_epi8(static_cast<char>(CR));
  while (inEnd - run.in >= 32 && outEnd - run.out >= kBlockRoom) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.in));
    auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)));
    if (lfs == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.out), block);
      run.out += 32;
    } else {
      __m128i halves[2] = {_mm256_castsi256_si128(block), _mm256_extracti128_si256(block, 1)};
      for (unsigned group = 0; group < 4; ++group) {
        __m128i bytes = group % 2 == 0 ? halves[group / 2] : _mm_srli_si128(halves[group / 2], 8);
        unsigned bits = lfs >> (8 * group) & 0xFFu;
        __m128i control = shuffleOf(kSpread, bits);
        __m128i spread = _mm_shuffle_epi8(bytes, control);
        spread = _mm_or_si128(spread, _mm_and_si128(_mm_cmpeq_epi8(control, zeroes), crs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(run.out), spread);
        run.out += 8 + std::popcount(bits);
      }
    }
    run.in += 32;
  }
  return run;
}
#endif

}  // namespace

std::size_t joinCrLf(std::uint8_t* text, std::size_t length, Vectors vectors) {
  const std::uint8_t* end = text + length;
  // Nothing moves before the first CR.
  auto* from = const_cast<std::uint8_t*>(findByte(text, end, CR));
  std::uint8_t* to = from;
#if defined(__x86_64__)
  if (vectors == Vectors::Widest && hasByteCompress()) to = joinBlocks64(from, end, to);
  if (vectors != Vectors::None && hasAvx2()) to = joinBlocks(from, end, to);
#else
  (void)vectors;
#endif
  if (from == end) return static_cast<std::size_t>(to - text);
  // The last few bytes (or all, without vectors): from the next CR on.
  auto* cr = const_cast<std::uint8_t*>(findByte(from, end, CR));
  if (cr != from) {
    std::memmove(to, from, static_cast<std::size_t>(cr - from));
    to += cr - from;
  }
  return joinFromCr(text, cr, to, end);
}

ExpandedRun expandLineEnds(const std::uint8_t* in, const std::uint8_t* inEnd, std::uint8_t* out,
                           std::uint8_t* outEnd, Vectors vectors) {
  ExpandedRun run{in, out};
#if defined(__x86_64__)
  if (vectors != Vectors::None && hasAvx2()) run = expandBlocks(run, inEnd, outEnd);
#else
  (void)vectors;
#endif
  return expandLines(run.in, inEnd, run.out, outEnd);
}

}  // namespace toxan
