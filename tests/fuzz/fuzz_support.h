// What the fuzz drivers share: a finding ends the run with its description
// (libFuzzer then keeps the input), and a scratch directory for files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace toxan::fuzz {

[[noreturn]] inline void finding(const std::string& what) {
  std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The bytes with every one outside 32..126 written as \xHH.
inline std::string printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// A directory of this process's own, made once, for the files a driver
// writes; libFuzzer's children each get their own.
std::string scratchDirectory();

// After a run has stopped: true when a fault report stopped it, not the
// orderly stop or the end of the input (which simply ran out).
bool stoppedByFault();

}  // namespace toxan::fuzz
