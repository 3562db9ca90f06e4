// Scans over runs of bytes at the speed of the C library's vectorised string
// functions: finding a byte forwards and backwards, and counting a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace toxan {

// The first `b` in [from, end), or `end`.
inline const std::uint8_t* findByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b) {
  if (from >= end) return end;
  const void* hit = std::memchr(from, b, static_cast<std::size_t>(end - from));
  return hit ? static_cast<const std::uint8_t*>(hit) : end;
}

// The last `b` in [from, end), or null.
inline const std::uint8_t* findByteBackward(const std::uint8_t* from, const std::uint8_t* end,
                                            std::uint8_t b) {
  if (from >= end) return nullptr;
  return static_cast<const std::uint8_t*>(::memrchr(from, b, static_cast<std::size_t>(end - from)));
}

// The first byte above `b` in [from, end), or `end`.
const std::uint8_t* findByteAbove(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b);

// True when the processor has AVX2 (asked once).
bool hasAvx2();

// How many bytes in [from, end) equal `b`.
std::uint64_t countByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b);

// The n-th `b` (n >= 1) in [from, end), counting from the front; `end` when
// there are fewer.
const std::uint8_t* findNthByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b,
                                std::uint64_t n);

// The n-th `b` (n >= 1) in [from, end), counting back from the end; null when
// there are fewer.
const std::uint8_t* findNthByteBackward(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b,
                                        std::uint64_t n);

}  // namespace toxan
