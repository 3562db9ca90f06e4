// The byte that ends a line, in the text and in the command input.
#pragma once

#include <cstdint>

namespace toxan {

inline constexpr std::uint8_t LF = '\n';

}  // namespace toxan
