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

// How many bytes in [from, end) equal `b`.
std::uint64_t countByte(const std::uint8_t* from, const std::uint8_t* end, std::uint8_t b);

}  // namespace toxan
