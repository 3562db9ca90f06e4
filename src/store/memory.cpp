#include "store/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace toxan {

void Memory::Free::operator()(std::uint8_t* p) const { std::free(p); }

namespace {
constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;

// Asks for huge pages over the whole 2 MiB pages of a large block, where the
// system offers them on request: reading a large file into it then takes a
// page fault per 2 MiB instead of per 4 KiB. Only advice: nothing depends on it.
void adviseHugePages(std::uint8_t* block, std::size_t size) {
#if defined(MADV_HUGEPAGE)
  auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}
}  // namespace

// A block of `size` bytes and one more, so that even an empty block has an
// address; null when the memory cannot be had.
std::unique_ptr<std::uint8_t, Memory::Free> Memory::claim(std::size_t size) {
  auto* block = static_cast<std::uint8_t*>(std::malloc(size + 1));
  if (block) adviseHugePages(block, size + 1);
  return std::unique_ptr<std::uint8_t, Free>(block);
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
  std::size_t delta = newSize - main_.size;
  std::uint8_t* bytes = main_.data.get();
  std::memmove(bytes + highFrom + delta, bytes + highFrom, highTo - highFrom);
  main_.size = newSize;
  return true;
}

void Memory::release(Region region) {
  Block& target = block(region);
  target.data = claim(0);
  target.size = 0;
}

}  // namespace toxan
