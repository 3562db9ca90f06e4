#include "store/memory.h"

#include <cstring>
#include <new>

namespace toxan {

Memory::Memory() {
  // The secondary region always has a real (possibly empty) block, so that an
  // empty parked input has a position that can be read up to its end.
  secondary_.data.reset(new std::uint8_t[1]);
  secondary_.size = 0;
}

bool Memory::allocate(Region region, std::size_t size, Pos& first) {
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[size + 1]);
  if (!data) return false;
  Block& target = block(region);
  target.data = std::move(data);
  target.size = size;
  first = base(region);
  return true;
}

bool Memory::growMain(std::size_t newSize, std::size_t lowEnd, std::size_t highFrom, std::size_t highTo) {
  std::unique_ptr<std::uint8_t[]> data(new (std::nothrow) std::uint8_t[newSize + 1]);
  if (!data) return false;
  std::size_t delta = newSize - main_.size;
  std::memcpy(data.get(), main_.data.get(), lowEnd);
  std::memcpy(data.get() + highFrom + delta, main_.data.get() + highFrom, highTo - highFrom);
  main_.data = std::move(data);
  main_.size = newSize;
  return true;
}

void Memory::release(Region region) {
  Block& target = block(region);
  target.data.reset(new std::uint8_t[1]);
  target.size = 0;
}

}  // namespace toxan
