/*
 * Turns a text held in up to three pieces into writes on a file descriptor. Binary mode hands each
 * piece straight to writeAll; text mode passes them in order through one Encoder, whose buffer
 * carries over from piece to piece and goes out when full. The first error number is kept and
 * returned, and finish() has to come last, since it writes what still waits in the buffer.
 */
#include "runtime/text_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/byte_scan.h"
#include "runtime/crlf.h"
#include "runtime/line_end.h"

namespace toxan {

namespace {

constexpr std::uint8_t CR = '\r';
constexpr std::size_t kFallbackBuffer = 16 * 1024;

const std::uint8_t* bytesOf(std::string_view piece) {
  return reinterpret_cast<const std::uint8_t*>(piece.data());
}

// Collects encoded bytes and writes them out each time the buffer is full.
// After the first failed write everything else is dropped.
class Encoder {
 public:
  Encoder(int fd, WriteCall write, std::span<std::uint8_t> buffer)
      : fd_(fd), write_(write), buffer_(buffer) {}

  // A full buffer is flushed before more is copied, so `count` bytes may spread over several
  // writes. A failed flush sets error_, which ends the loop.
  void put(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0 && error_ == 0) {
      if (used_ == buffer_.size()) flush();
      std::size_t n = std::min(count, buffer_.size() - used_);
      std::memcpy(buffer_.data() + used_, bytes, n);
      used_ += n;
      bytes += n;
      count -= n;
    }
  }

  void putLineEnd() {
    static constexpr std::uint8_t kCrLf[] = {CR, LF};
    // With only one byte of room, put() splits the pair: CR fills the buffer, and LF follows after
    // the flush.
    if (buffer_.size() - used_ >= 2) {
      buffer_[used_++] = CR;
      buffer_[used_++] = LF;
      return;
    }
    put(kCrLf, 2);
  }

  // Each LF goes out as CR LF: the pass fills the buffer, which is written
  // out each time it is full.
  void encode(std::string_view piece) {
    const std::uint8_t* p = bytesOf(piece);
    const std::uint8_t* end = p + piece.size();
    while (p < end && error_ == 0) {
      ExpandedRun run = expandLineEnds(p, end, buffer_.data() + used_, buffer_.data() + buffer_.size());
      // No input taken while bytes are waiting only means the flush below must make room. With the
      // buffer already empty a flush would change nothing, and the loop would never advance.
      if (run.in == p && used_ == 0) {
        // A buffer of one byte cannot take a line end whole.
        putLineEnd();
        ++p;
        continue;
      }
      p = run.in;
      used_ = static_cast<std::size_t>(run.out - buffer_.data());
      if (p < end) flush();
    }
  }

  int finish() {
    flush();
    return error_;
  }

 private:
  // used_ returns to zero even after an error, so the buffer has room again and later bytes are
  // simply dropped.
  void flush() {
    if (error_ == 0 && used_ > 0) error_ = writeAll(fd_, buffer_.data(), used_, write_, kWriteChunk);
    used_ = 0;
  }

  int fd_;
  WriteCall write_;
  std::span<std::uint8_t> buffer_;
  std::size_t used_ = 0;
  int error_ = 0;
};

}  // namespace

void TextPieces::add(std::string_view piece) {
  if (count_ < kMaxPieces) pieces_[count_++] = piece;
}

// Empty pieces at the end are skipped to find the real last byte, and at most one LF goes: "a\n\n"
// followed by "" becomes "a\n".
void TextPieces::dropFinalLf() {
  for (std::size_t i = count_; i-- > 0;) {
    std::string_view& piece = pieces_[i];
    if (piece.empty()) continue;
    if (piece.back() == LF) piece.remove_suffix(1);
    return;
  }
}

std::uint64_t TextPieces::size() const {
  std::uint64_t total = 0;
  for (std::string_view piece : pieces()) total += piece.size();
  return total;
}

// Each LF adds one byte in text mode: "a\nb\n" is 4 bytes in memory and 6 encoded.
std::uint64_t encodedSize(const TextPieces& text, bool binary) {
  std::uint64_t size = text.size();
  if (binary) return size;
  for (std::string_view piece : text.pieces()) {
    size += countByte(bytesOf(piece), bytesOf(piece) + piece.size(), LF);
  }
  return size;
}

int writeText(int fd, const TextPieces& text, bool binary, WriteCall write, std::span<std::uint8_t> buffer) {
  if (binary) {
    for (std::string_view piece : text.pieces()) {
      if (int error = writeAll(fd, bytesOf(piece), piece.size(), write, kWriteChunk); error != 0)
        return error;
    }
    return 0;
  }
  // Without any room, put() would flush and copy nothing forever.
  if (buffer.empty()) return EINVAL;
  Encoder encoder(fd, write, buffer);
  for (std::string_view piece : text.pieces()) encoder.encode(piece);
  return encoder.finish();
}

int writeText(int fd, const TextPieces& text, bool binary, WriteCall write) {
  if (binary) return writeText(fd, text, binary, write, {});
  // A small text needs no more than twice its size (every byte an LF).
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(2 * text.size() + 2, kEncodeBuffer));
  // The size is never zero, even for an empty text: 0 bytes give 2, 3 bytes give 8. A failed
  // allocation yields null here instead of throwing, which leads to the stack buffer below.
  std::unique_ptr<std::uint8_t[]> owned(new (std::nothrow) std::uint8_t[size]);
  if (owned) return writeText(fd, text, binary, write, {owned.get(), size});
  std::uint8_t fallback[kFallbackBuffer];
  return writeText(fd, text, binary, write, fallback);
}

}  // namespace toxan
