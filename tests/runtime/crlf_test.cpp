#include "runtime/crlf.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace toxan {
namespace {

std::string joinedPlainly(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string expandedPlainly(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Texts of every length up to a few blocks, dense and sparse in CR and LF,
// so that pairs fall at every place in a block and across two blocks.
std::vector<std::string> samples() {
  std::mt19937 random(29);
  std::vector<std::string> texts = {
      "", "\r", "\n", "\r\n", "\r\r\n\n", std::string(100, '\r'), std::string(100, '\n')};
  for (const char* alphabet : {"\r\n", "\r\na", "\r\nabcdefghijklmnopqrstuvwxyz", "\r\n\n\n\n\n\n\nab"}) {
    std::string letters(alphabet);
    for (std::size_t length = 0; length <= 140; ++length) {
      std::string text;
      for (std::size_t i = 0; i < length; ++i) text += letters[random() % letters.size()];
      texts.push_back(text);
    }
  }
  for (int i = 0; i < 40; ++i)
    texts.push_back(std::string(static_cast<std::size_t>(i), 'x') + "\r\n" + std::string(70, 'y') +
                    "\r\n\r\n");
  return texts;
}

// Each pass (the widest vectors, the narrower ones, none) at starts within
// a block; the expansion into rooms below, at and above a block's worth.
constexpr std::pair<std::size_t, Vectors> kPasses[] = {
    {0, Vectors::Widest}, {1, Vectors::Widest}, {31, Vectors::Widest}, {0, Vectors::Avx2},
    {7, Vectors::Avx2},   {0, Vectors::None},   {3, Vectors::None}};
constexpr std::pair<std::size_t, Vectors> kRooms[] = {
    {2, Vectors::Widest},  {3, Vectors::Widest},   {63, Vectors::Widest}, {64, Vectors::Widest},
    {65, Vectors::Widest}, {200, Vectors::Widest}, {64, Vectors::None},   {200, Vectors::None}};

TEST(CrLf, JoinDropsTheCrOfEveryPairInPlaceAndKeepsEveryOtherByte) {
  for (const std::string& text : samples()) {
    // Every start within a block, as a text loaded after room may have.
    for (auto [offset, vectors] : kPasses) {
      std::vector<std::uint8_t> bytes(offset + text.size() + 1, 0xEE);
      std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
      std::size_t length = joinCrLf(bytes.data() + offset, text.size(), vectors);
      std::string joined(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                         bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
      ASSERT_EQ(joined, joinedPlainly(text))
          << testing::PrintToString(text) << " at " << offset << " vectors " << static_cast<int>(vectors);
      EXPECT_EQ(bytes.back(), 0xEE) << "written past the text";
    }
  }
}

// Into outputs of every size: what is written is always a prefix of the
// whole expansion, never past the output's end, and a line end goes whole.
TEST(CrLf, ExpansionFillsWhatRoomThereIsAndContinuesWhereItStopped) {
  for (const std::string& text : samples()) {
    std::string expected = expandedPlainly(text);
    auto* in = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto [room, vectors] : kRooms) {
      std::string out;
      const std::uint8_t* p = in;
      std::vector<std::uint8_t> buffer(room + 1, 0xEE);
      while (p < in + text.size()) {
        ExpandedRun run = expandLineEnds(p, in + text.size(), buffer.data(), buffer.data() + room, vectors);
        ASSERT_EQ(buffer[room], 0xEE) << "written past the room";
        ASSERT_TRUE(run.out > buffer.data()) << "no progress with " << room << " bytes of room";
        ASSERT_TRUE(run.out[-1] != '\r' || (run.in > p && run.in[-1] == '\r')) << "a line end cut in two";
        out.append(buffer.data(), run.out);
        p = run.in;
      }
      ASSERT_EQ(out, expected) << testing::PrintToString(text) << " room " << room << " vectors "
                               << static_cast<int>(vectors);
    }
  }
}

}  // namespace
}  // namespace toxan
