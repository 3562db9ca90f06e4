// The two blocks that hold text, addressed by positions in one linear space:
// the main block (the edited text with its room) and the secondary block (a
// secondary input). Positions in different blocks compare by this space, so
// "lies in the lower part" is decided by plain integer comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/pstring.h"

namespace toxan {

using Pos = std::uint64_t;
constexpr Pos kNull = 0;
constexpr Pos kMainBase = Pos{1} << 36;
constexpr Pos kSecondaryBase = Pos{1} << 44;
// The most bytes the main block may take: its positions stay below the
// secondary block's.
constexpr std::uint64_t kLargestBlock = kSecondaryBase - kMainBase - 1;

enum class Region { Main, Secondary };

class Memory {
 public:
  Memory();
  // Replaces the region's block by a new one of `size` bytes and returns its
  // first position; false (nothing changed) when the memory cannot be had.
  bool allocate(Region region, std::size_t size, Pos& first);
  void release(Region region);
  // The most bytes the two blocks may take together; more is refused as
  // when the system has no more memory (tests show that case with it).
  void limitTotal(std::size_t bytes) { limit_ = bytes; }
  // Grows the main block to `newSize` bytes: offsets below `highFrom` keep
  // their place, the bytes from `highFrom` to `highTo` move up with the
  // block's end by newSize minus the old size. False (nothing changed)
  // without memory. The block is resized where it lies when the system can
  // (a large block is remapped, not copied), so that growing takes little
  // more than the new size.
  bool growMain(std::size_t newSize, std::size_t highFrom, std::size_t highTo);
  std::size_t size(Region region) const { return block(region).size; }
  static Pos base(Region region) { return region == Region::Main ? kMainBase : kSecondaryBase; }
  static bool inSecondary(Pos p) { return p >= kSecondaryBase; }

  std::uint8_t* at(Pos p) {
    return inSecondary(p) ? secondary_.data.get() + (p - kSecondaryBase) : main_.data.get() + (p - kMainBase);
  }
  const std::uint8_t* at(Pos p) const { return const_cast<Memory*>(this)->at(p); }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  struct Block {
    std::unique_ptr<std::uint8_t, Free> data;
    std::size_t size = 0;
  };
  static std::unique_ptr<std::uint8_t, Free> claim(std::size_t size);
  Block& block(Region region) { return region == Region::Main ? main_ : secondary_; }
  const Block& block(Region region) const { return region == Region::Main ? main_ : secondary_; }
  bool withinLimit(Region region, std::size_t newSize) const;
  Block main_, secondary_;
  std::size_t limit_ = SIZE_MAX;
};

// One file as the main program sees it: its name, where its text lies, the
// block it was loaded into, and a status (room wanted before loading, load
// result after; for the output file, whether the text was changed).
struct FileRecord {
  explicit FileRecord(Region r = Region::Main) : region(r) {}
  void clear() {
    name = PString();
    dataStart = dataEnd = block = kNull;
    status = 0;
    endedWithoutLf = lfLineEndsOnly = false;
    nameAsGiven = false;
  }
  PString name;
  Pos dataStart = kNull;
  Pos dataEnd = kNull;
  Pos block = kNull;
  std::int32_t status = 0;
  Region region;
  // The file's last line had no LF: one was added in memory and is left out
  // again when the text is written.
  bool endedWithoutLf = false;
  // The file had line ends and none of them was CR LF (a Linux text file).
  bool lfLineEndsOnly = false;
  // An output written under its name exactly as it is, in text mode: the
  // ":b" suffix rule does not apply to it.
  bool nameAsGiven = false;
};

}  // namespace toxan
