// Writing a text to a file descriptor as it lies in memory: in up to three
// pieces (the parts of the text store, which are never joined for this), in
// large chunks. In text mode each LF goes out as CR LF, encoded on the fly
// through one bounded buffer; in binary mode the pieces are written in place.
// Nothing here allocates except the convenience form that provides its own
// buffer, so that a rescue can write a text when memory has run out.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/files.h"

namespace toxan {

// The pieces of one text, in order. Empty pieces are allowed.
class TextPieces {
 public:
  static constexpr std::size_t kMaxPieces = 3;

  TextPieces() = default;
  TextPieces(std::string_view whole) { add(whole); }  // NOLINT: a single piece converts
  void add(std::string_view piece);
  // Leaves out the text's last byte when it is an LF (a file whose last line
  // had none gets none again).
  void dropFinalLf();
  std::span<const std::string_view> pieces() const { return {pieces_.data(), count_}; }
  std::uint64_t size() const;
  bool empty() const { return size() == 0; }

 private:
  std::array<std::string_view, kMaxPieces> pieces_{};
  std::size_t count_ = 0;
};

// The size of each write in binary mode.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;
// The size of the encoding buffer: large enough that the writes cost
// nothing beside the copy, small enough to stay in the processor's cache
// and to add little to the memory a save takes.
constexpr std::size_t kEncodeBuffer = std::size_t{256} << 10;

// The number of bytes the text takes on disk in the given mode.
std::uint64_t encodedSize(const TextPieces& text, bool binary);

// Writes the text to `fd` through `write`; 0, or the error number of the
// first write that failed (EIO when a write made no progress). Text mode
// encodes into `buffer` (any size of at least one byte; the caller may have
// reserved it long before); binary mode does not touch it.
int writeText(int fd, const TextPieces& text, bool binary, WriteCall write, std::span<std::uint8_t> buffer);

// The same with a buffer of kEncodeBuffer bytes of its own (a smaller one on
// the stack when that much memory cannot be had).
int writeText(int fd, const TextPieces& text, bool binary, WriteCall write);

}  // namespace toxan
