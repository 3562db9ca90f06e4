#include "runtime/text_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace toxan {
namespace {

// A file that takes at most `perCall` bytes per write and fails with ENOSPC
// once `callsLeft` calls have been made (a negative count never fails).
struct FakeFile {
  std::string bytes;
  std::size_t perCall = 1 << 30;
  int callsLeft = -1;
  int calls = 0;
};
FakeFile file;

ssize_t fakeWrite(int, const void* bytes, std::size_t count) {
  ++file.calls;
  if (file.callsLeft == 0) {
    errno = ENOSPC;
    return -1;
  }
  if (file.callsLeft > 0) --file.callsLeft;
  std::size_t n = std::min(count, file.perCall);
  file.bytes.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

ssize_t stuckWrite(int, const void*, std::size_t) { return 0; }

std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int write(const TextPieces& text, bool binary, std::size_t bufferSize) {
  std::vector<std::uint8_t> buffer(bufferSize);
  return writeText(-1, text, binary, fakeWrite, buffer);
}

// Every way of cutting a text into three pieces, through buffers from one
// byte up, with writes that take as little as one byte: the file always
// receives the text, LF as CR LF in text mode.
TEST(TextWriter, WritesEveryCutOfTheTextThroughEveryBufferSize) {
  const std::string texts[] = {
      "", "\n", "ab", "a\nbc\n\ndef\n", "\n\n\nx", "\r\n\r\r\n",
      "0123456789abcdef\n0123456789abcde\n\n0123456789abcdefghijklmnopqrstuvwxyz0123456789"
      "\n012\n\n\n0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEF!",
      // Blocks with many line ends, and with nothing else.
      "\n\nab\n\n\n\n\ncd\n\n\n\n\n\n\n\n\nefghij\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\nk\n\n\n\n\n\n\n\n\n\nl"
      "m\n\n\n\n\n\n\n",
      std::string(70, '\n')};
  for (const std::string& text : texts) {
    // Every cut of the short texts; of the long one, enough to cross the
    // blocks of the encoder at every offset.
    std::size_t step = text.size() > 20 ? 5 : 1;
    for (std::size_t cut1 = 0; cut1 <= text.size(); cut1 += step) {
      for (std::size_t cut2 = cut1; cut2 <= text.size(); cut2 += step) {
        TextPieces pieces;
        std::string_view whole(text);
        pieces.add(whole.substr(0, cut1));
        pieces.add(whole.substr(cut1, cut2 - cut1));
        pieces.add(whole.substr(cut2));
        for (std::size_t bufferSize : {1, 2, 3, 5, 65, 66, 100}) {
          for (bool binary : {false, true}) {
            for (std::size_t perCall : {std::size_t{1}, std::size_t{1} << 30}) {
              file = {};
              file.perCall = perCall;
              SCOPED_TRACE(testing::Message()
                           << '"' << text << "\" cut " << cut1 << "," << cut2 << " buffer " << bufferSize
                           << (binary ? " binary" : " text") << " per call " << perCall);
              ASSERT_EQ(write(pieces, binary, bufferSize), 0);
              std::string expected = binary ? text : crlf(text);
              EXPECT_EQ(file.bytes, expected);
              EXPECT_EQ(encodedSize(pieces, binary), expected.size());
            }
          }
        }
      }
    }
  }
}

TEST(TextWriter, LargeTextGoesOutInNearlyFullBuffers) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + (i % 7 ? "\n" : " and more text\n");
  file = {};
  ASSERT_EQ(write(TextPieces(text), false, 4096), 0);
  EXPECT_EQ(file.bytes, crlf(text));
  // Each write but the last fills the buffer to within 64 bytes.
  EXPECT_LE(file.calls, static_cast<int>((crlf(text).size() + 4031) / 4032));
  file = {};
  ASSERT_EQ(writeText(-1, TextPieces(text), false, fakeWrite), 0);
  EXPECT_EQ(file.bytes, crlf(text));
  EXPECT_EQ(file.calls, 1);
}

TEST(TextWriter, FirstFailedWriteEndsTheWriteWithItsError) {
  for (bool binary : {false, true}) {
    file = {};
    file.callsLeft = 2;
    file.perCall = 3;
    TextPieces pieces("one\ntwo\nthree\n");
    EXPECT_EQ(write(pieces, binary, 4), ENOSPC);
    EXPECT_EQ(file.calls, 3);  // nothing is tried after the failure
    // Two short writes: three and three bytes in place, or the buffer's
    // first three encoded bytes (its line end goes whole into the next
    // buffer), then three of the next four.
    EXPECT_EQ(file.bytes, binary ? "one\ntw" : "one\r\nt");
  }
  EXPECT_EQ(writeText(-1, TextPieces("x\n"), false, stuckWrite), EIO);
  EXPECT_EQ(writeText(-1, TextPieces("x\n"), true, stuckWrite), EIO);
}

TEST(TextPieces, DropFinalLfTakesItFromTheLastPieceThatHasBytes) {
  struct Case {
    std::vector<std::string_view> pieces;
    std::string expected;
  };
  const Case cases[] = {
      {{"a\n", ""}, "a"},
      {{"a\n", "b\n", ""}, "a\nb"},
      {{"a\n", "b"}, "a\nb"},
      {{"", ""}, ""},
  };
  for (const Case& c : cases) {
    TextPieces text;
    for (std::string_view piece : c.pieces) text.add(piece);
    text.dropFinalLf();
    std::string joined;
    for (std::string_view piece : text.pieces()) joined += piece;
    EXPECT_EQ(joined, c.expected);
  }
}

}  // namespace
}  // namespace toxan
