// The two passes between CR LF on disk and LF in memory, at the speed of a
// vector copy however dense the line ends: joining each CR LF pair into an
// LF in place (reading in text mode), and writing each LF out as CR LF
// (saving in text mode).
#pragma once

#include <cstddef>
#include <cstdint>

namespace toxan {

// The widest vectors a pass may use (the processor may offer fewer; tests
// run each pass the processor has).
enum class Vectors { Widest, Avx2, None };

// Each CR LF pair in [text, text + length) becomes one LF, in place; every
// other byte is kept. Returns the new length.
std::size_t joinCrLf(std::uint8_t* text, std::size_t length, Vectors vectors = Vectors::Widest);

// How far an expansion got: the next byte to read and the next to write.
struct ExpandedRun {
  const std::uint8_t* in;
  std::uint8_t* out;
};

// Copies [in, inEnd) to [out, outEnd) with each LF written as CR LF, as far
// as the output has room (a line end goes whole or not at all). A further
// call continues where it stopped.
ExpandedRun expandLineEnds(const std::uint8_t* in, const std::uint8_t* inEnd, std::uint8_t* out,
                           std::uint8_t* outEnd, Vectors vectors = Vectors::Widest);

}  // namespace toxan
