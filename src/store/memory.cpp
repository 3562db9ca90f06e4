#include "store/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace toxan {

void Memory::Free::operator()(std::uint8_t* p) const { std::free(p); }

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

std::uintptr_t pageSize() {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// Asks for huge pages for a large block (one that spans a whole 2 MiB page),
// where the system offers them on request: reading a large file into it then
// takes a page fault per 2 MiB instead of per 4 KiB. Only advice: nothing
// depends on it. The advice covers every page the block touches, so that its
// mapping stays one piece that can be resized in place (a mapping split by
// the advice could not).
void adviseHugePages(std::uint8_t* block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  const std::uintptr_t page = pageSize();
  auto first = reinterpret_cast<std::uintptr_t>(block);
  auto last = first + size;
  if (((last & ~(kHugePage - 1)) <= ((first + kHugePage - 1) & ~(kHugePage - 1)))) return;
  auto start = first & ~(page - 1);
  auto end = (last + page - 1) & ~(page - 1);
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

// Gives the whole pages of [from, to) in the block back to the system: they
// read as zeros afterwards (they are room, whose bytes mean nothing).
void releasePages(std::uint8_t* block, std::size_t from, std::size_t to) {
  const std::uintptr_t page = pageSize();
  auto start = (reinterpret_cast<std::uintptr_t>(block) + from + page - 1) & ~(page - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(block) + to) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

// Moves [from, to) up by `delta` a piece at a time from the top, giving back
// the pages each piece leaves that no later piece lands on (those below
// from + delta): the move then needs little more memory than the bytes.
void moveUpReleasing(std::uint8_t* block, std::size_t from, std::size_t to, std::size_t delta) {
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  for (std::size_t end = to; end > from;) {
    std::size_t start = end - from > kPiece ? end - kPiece : from;
    std::memmove(block + start + delta, block + start, end - start);
    if (start < from + delta) releasePages(block, start, std::min(end, from + delta));
    end = start;
  }
}
}  // namespace

// A block of `size` bytes and one more, so that even an empty block has an
// address; null when the memory cannot be had. It starts on a 64-byte
// boundary, as does a text loaded into it after whole units of room: the
// system's copy into it and the scans over it run at their full speed from
// the first byte (a block of the default alignment, 16 bytes into a page,
// slows the copy on some processors).
std::unique_ptr<std::uint8_t, Memory::Free> Memory::claim(std::size_t size) {
  constexpr std::size_t kAlignment = 64;
  void* block = nullptr;
  if (::posix_memalign(&block, kAlignment, size + 1) != 0) block = nullptr;
  if (block) adviseHugePages(static_cast<std::uint8_t*>(block), size + 1);
  return std::unique_ptr<std::uint8_t, Free>(static_cast<std::uint8_t*>(block));
}

Memory::Memory() {
  // The secondary region always has a real (possibly empty) block, so that an
  // empty parked input has a position that can be read up to its end.
  secondary_.data = claim(0);
  secondary_.size = 0;
}

bool Memory::withinLimit(Region region, std::size_t newSize) const {
  std::size_t other = region == Region::Main ? secondary_.size : main_.size;
  return newSize <= limit_ && other <= limit_ - newSize;
}

bool Memory::allocate(Region region, std::size_t size, Pos& first) {
  if (!withinLimit(region, size)) return false;
  auto data = claim(size);
  if (!data) return false;
  Block& target = block(region);
  target.data = std::move(data);
  target.size = size;
  first = base(region);
  return true;
}

bool Memory::growMain(std::size_t newSize, std::size_t highFrom, std::size_t highTo) {
  if (!withinLimit(Region::Main, newSize)) return false;
  void* resized = std::realloc(main_.data.get(), newSize + 1);
  if (!resized) return false;
  // The old block is gone (or is the same): take over the resized one.
  [[maybe_unused]] std::uint8_t* replaced = main_.data.release();
  main_.data.reset(static_cast<std::uint8_t*>(resized));
  moveUpReleasing(main_.data.get(), highFrom, highTo, newSize - main_.size);
  main_.size = newSize;
  return true;
}

void Memory::release(Region region) {
  Block& target = block(region);
  target.data = claim(0);
  target.size = 0;
}

}  // namespace toxan
