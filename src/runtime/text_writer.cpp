#include "runtime/text_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/byte_scan.h"
#include "runtime/line_end.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace toxan {

namespace {

constexpr std::uint8_t CR = '\r';
constexpr std::size_t kFallbackBuffer = 16 * 1024;

const std::uint8_t* bytesOf(std::string_view piece) {
  return reinterpret_cast<const std::uint8_t*>(piece.data());
}

// Writes every byte, retrying after a signal and after a short write.
int writeAll(int fd, const std::uint8_t* bytes, std::size_t count, WriteCall write) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, std::min(count, kWriteChunk));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

#if defined(__x86_64__)
struct BlockRun {
  const std::uint8_t* in;
  std::uint8_t* out;
};

// Whole blocks of 32 bytes go to the buffer as they are; where a block
// holds an LF, CR LF is written over the first and the next block starts
// after it.
__attribute__((target("avx2"))) BlockRun encodeBlocks32(BlockRun run, const std::uint8_t* end,
                                                        const std::uint8_t* lastOut) {
  const __m256i lf = _mm256_set1_epi8(static_cast<char>(LF));
  while (end - run.in >= 32 && run.out <= lastOut) {
    __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(run.in));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(run.out), block);
    auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)));
    unsigned taken = lfs == 0 ? 32 : static_cast<unsigned>(__builtin_ctz(lfs));
    run.in += taken;
    run.out += taken;
    if (lfs != 0) {
      *run.out++ = CR;
      *run.out++ = LF;
      ++run.in;
    }
  }
  return run;
}
#endif

// Collects encoded bytes and writes them out each time the buffer is full.
// After the first failed write everything else is dropped.
class Encoder {
 public:
  Encoder(int fd, WriteCall write, std::span<std::uint8_t> buffer)
      : fd_(fd), write_(write), buffer_(buffer) {}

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
    if (buffer_.size() - used_ >= 2) {
      buffer_[used_++] = CR;
      buffer_[used_++] = LF;
      return;
    }
    put(kCrLf, 2);
  }

  void encode(std::string_view piece) {
    const std::uint8_t* p = bytesOf(piece);
    const std::uint8_t* end = p + piece.size();
#if defined(__x86_64__)
    p = encodeBlocks(p, end);
#endif
    encodeLines(p, end);
  }

  int finish() {
    flush();
    return error_;
  }

 private:
#if defined(__x86_64__)
  // With AVX2, in blocks; needs a buffer of more than kBlockRoom bytes.
  // Returns where it stopped.
  static constexpr std::size_t kBlockRoom = 64;
  const std::uint8_t* encodeBlocks(const std::uint8_t* p, const std::uint8_t* end) {
    if (buffer_.size() <= kBlockRoom || !hasAvx2()) return p;
    while (end - p >= static_cast<std::ptrdiff_t>(kBlockRoom) && error_ == 0) {
      if (buffer_.size() - used_ < kBlockRoom) flush();
      BlockRun run{p, buffer_.data() + used_};
      const std::uint8_t* lastOut = buffer_.data() + buffer_.size() - kBlockRoom;
      run = encodeBlocks32(run, end, lastOut);
      p = run.in;
      used_ = static_cast<std::size_t>(run.out - buffer_.data());
    }
    return p;
  }
#endif

  // Line by line: each line's bytes are copied as a whole after memchr has
  // found the LF that ends it.
  void encodeLines(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end && error_ == 0) {
      const std::uint8_t* lf = findByte(p, end, LF);
      put(p, static_cast<std::size_t>(lf - p));
      if (lf == end) break;
      putLineEnd();
      p = lf + 1;
    }
  }

  void flush() {
    if (error_ == 0 && used_ > 0) error_ = writeAll(fd_, buffer_.data(), used_, write_);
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
      if (int error = writeAll(fd, bytesOf(piece), piece.size(), write); error != 0) return error;
    }
    return 0;
  }
  if (buffer.empty()) return EINVAL;
  Encoder encoder(fd, write, buffer);
  for (std::string_view piece : text.pieces()) encoder.encode(piece);
  return encoder.finish();
}

int writeText(int fd, const TextPieces& text, bool binary, WriteCall write) {
  if (binary) return writeText(fd, text, binary, write, {});
  // A small text needs no more than twice its size (every byte an LF).
  std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(2 * text.size() + 2, kWriteChunk));
  std::unique_ptr<std::uint8_t[]> owned(new (std::nothrow) std::uint8_t[size]);
  if (owned) return writeText(fd, text, binary, write, {owned.get(), size});
  std::uint8_t fallback[kFallbackBuffer];
  return writeText(fd, text, binary, write, fallback);
}

}  // namespace toxan
