/*
 * Checks the byte counting and searching functions against plain loops or recorded hit positions
 * over the same text. The tests move the start of a range, its end or the hit itself, so that hits
 * fall at many distances from where a search begins. A search that finds nothing is checked too:
 * the forward ones then give the end of the range, the backward ones a null pointer.
 */
#include "runtime/byte_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace toxan {
namespace {

TEST(ByteScan, CountsAndFindsAcrossVectorBlocks) {
  std::string text(1000, 'x');
  for (std::size_t i : {0, 15, 16, 17, 255, 4080, 4095}) {
    if (i < text.size()) text[i] = '\n';
  }
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t from = 0; from < 40; ++from) {
    // The last 40 bytes hold no newline, so moving the end changes only the length of the tail and
    // the count depends on `from` alone: 5 from offset 0, 4 from 1, 1 from 18.
    for (std::size_t to = text.size() - 40; to <= text.size(); ++to) {
      std::uint64_t expected = 0;
      for (std::size_t i = from; i < to; ++i) expected += text[i] == '\n';
      ASSERT_EQ(countByte(begin + from, begin + to, '\n'), expected) << from << ".." << to;
    }
  }
  std::string many(70000, '\n');  // more hits than one lane can hold
  const auto* m = reinterpret_cast<const std::uint8_t*>(many.data());
  EXPECT_EQ(countByte(m, m + many.size(), '\n'), many.size());
  EXPECT_EQ(findByteBackward(begin, begin + 300, '\n'), begin + 255);
  // The range is half open: it starts behind the hit at 0 and stops before the one at 15.
  EXPECT_EQ(findByteBackward(begin + 1, begin + 15, '\n'), nullptr);
}

// The first byte above a bound, wherever it lies in or after the vector
// blocks, found as a byte-by-byte search finds it.
TEST(ByteScan, FindsTheFirstByteAboveAsOneByOne) {
  // With 0x7F as bound the bytes above it are negative when read as signed, so a signed comparison
  // would miss them.
  for (std::uint8_t bound : {std::uint8_t{0x7F}, std::uint8_t{'m'}}) {
    for (std::uint8_t above : {std::uint8_t(bound + 1), std::uint8_t{0xFF}}) {
      for (std::size_t at : {0, 31, 32, 63, 64, 65, 127, 200, 299, 300}) {
        std::string text(300, 'a');
        // The equal byte goes to the far side of the target: at 0 when the target is at 200, at
        // 299 when it is at 31. It never overwrites the target.
        text[150 < at ? 0 : 299] = static_cast<char>(bound);  // equal is not above
        if (at < text.size()) text[at] = static_cast<char>(above);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
        const auto* end = begin + text.size();
        for (std::size_t from = 0; from < 70; ++from) {
          const std::uint8_t* expected = begin + from;
          while (expected < end && *expected <= bound) ++expected;
          ASSERT_EQ(findByteAbove(begin + from, end, bound), expected)
              << int{bound} << " " << at << " " << from;
        }
      }
    }
  }
}

// Sparse and dense runs of the byte, long enough for the block counting.
TEST(ByteScan, NthFromEitherEndAsCountingOneByOne) {
  std::mt19937 random(3);
  for (int density : {2, 50, 3000}) {
    std::string text(20000, 'x');
    for (char& c : text) c = random() % density == 0 ? '\n' : 'x';
    const auto* begin = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = begin + text.size();
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') at.push_back(i);
    }
    std::uint64_t count = at.size();
    for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{8}, std::uint64_t{9},
                            std::uint64_t{100}, std::uint64_t{5000}, count - 1, count, count + 1}) {
      // Positions count from one, and `count - 1` is 0 when a sparse text has a single hit.
      if (n == 0) continue;
      const std::uint8_t* forward = findNthByte(begin, end, '\n', n);
      const std::uint8_t* backward = findNthByteBackward(begin, end, '\n', n);
      ASSERT_EQ(forward, n <= at.size() ? begin + at[n - 1] : end) << density << " " << n;
      // Counted from the back: with hits at 5, 9 and 12, n = 1 gives 12 and n = 3 gives 5.
      ASSERT_EQ(backward, n <= at.size() ? begin + at[at.size() - n] : nullptr) << density << " " << n;
    }
  }
}

}  // namespace
}  // namespace toxan
