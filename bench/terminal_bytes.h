// The bytes a VT terminal receives for what the in-memory screen logged: the
// characters written plus each console operation at the length of its
// escape sequence. Shared by the benchmarks that count bytes sent.
#pragma once

#include <cstddef>
#include <string>

#include "display/csupp/memory_screen.h"

namespace toxan::bench {

inline std::size_t terminalBytes(const MemoryScreen& screen) {
  const std::string& log = screen.log();
  std::size_t operations = 0;
  for (std::size_t at = log.find('<'); at != std::string::npos; at = log.find('<', at + 1)) {
    if (log.compare(at, 6, "<goto ") == 0) operations += 8;
    if (log.compare(at, 7, "<clear>") == 0) operations += 3;
    if (log.compare(at, 8, "<insert>") == 0 || log.compare(at, 8, "<delete>") == 0) operations += 8;
  }
  return screen.bytesWritten() + operations;
}

}  // namespace toxan::bench
