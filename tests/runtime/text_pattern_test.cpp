// The pattern component's own rules: which patterns may be matched over
// many lines at once, and what the library's case folding takes as the
// same letter.
#include "runtime/text_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace toxan {
namespace {

bool lineLocal(const std::string& pattern) {
  return patternIsLineLocal(reinterpret_cast<const std::uint8_t*>(pattern.data()), pattern.size());
}

// A pattern that could see past its line, or stop the engine from trying
// later lines, must never be taken for one that cannot: that would give a
// wrong answer. The other way round only costs speed.
TEST(TextPattern, OnlyPatternsThatSeeNoMoreThanTheirLineAreMatchedOverManyLines) {
  for (const char* local : {"abc", "a.*b", "[^x]+", "\\s+$", "^(a|b)\\1", "(?:ab)+", "(?<name>a)", "(?i)a",
                            "(?#note)a", "a+?", "\\(?=", "\\++", "x{2,3}"}) {
    EXPECT_TRUE(lineLocal(local)) << local;
  }
  for (const char* seeing :
       {"a(?=b)", "a(?!b)", "(?<=a)b", "(?<!a)b",   "(?>a+)b", "a++",        "a*+",      "a?+",
        "a{2}+",  "\\Aa",   "a\\z",    "a\\Z",      "\\Ga",    "(*COMMIT)a", "(*SKIP)a", "(?-m)^a",
        "(?^)a",  "(?m)a",  "\\Qa\\E", "(?(1)a|b)", "(?R)",    "(?1)"}) {
    EXPECT_FALSE(lineLocal(seeing)) << seeing;
  }
}

// The texts every match starts with, which a fast scan looks for: a text
// left out only costs speed, a text that some match does not start with
// loses that match.
TEST(TextPattern, LeadingTextsAreWhatEveryMatchStartsWith) {
  struct Case {
    const char* pattern;
    PatternOptions options;
    std::vector<std::string> texts;
  };
  const PatternOptions blind{false, true, false}, exact{false, false, false}, utf8{false, false, true},
      utf8Blind{false, true, true};
  const Case cases[] = {
      {"needle-end", blind, {"NEEDLE-END"}},
      {"needle-end", exact, {"needle-end"}},
      {"colou?r", blind, {"COLO"}},
      {"ab*", exact, {}},
      {"abc{2}", exact, {"ab"}},
      {"^ab.c", exact, {"ab"}},
      {"\\.ab\\d", exact, {".ab"}},
      {"ab|cd(e|f)", exact, {"ab", "cd"}},
      {"ab|c", exact, {}},
      {"(ab|cd)", exact, {}},
      {"x[|]y|zz", exact, {"x", "zz"}},
      {"(?i)ab", exact, {}},
      {"\\Qa.b|(\\Ec", exact, {"a.b|(c"}},
      {"x\\Qa.b\\E*", exact, {"xa."}},
      {"\\Qab", exact, {"ab"}},
      {"ab|", exact, {}},
      {"\xe6\x97\xa5\xe6\x9c\xac*", utf8, {"\xe6\x97\xa5"}},
      {"\xe6\x97\xa5\xe6\x97\xa5", utf8, {"\xe6\x97\xa5\xe6\x97\xa5"}},
      {"ab\xc3\xa9", utf8Blind, {}},
      {"sun", utf8Blind, {"SUN"}},
      {"sun", blind, {"SUN"}},
      {"abc", utf8Blind, {"ABC"}},
  };
  for (const Case& c : cases) {
    std::string text = c.pattern;
    std::vector<std::string> texts =
        leadingTextsOf(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), c.options);
    // A text shorter than two bytes is no help: the pattern then has none.
    std::vector<std::string> expected = c.texts;
    for (const std::string& t : expected) {
      if (t.size() < 2) expected.clear();
    }
    EXPECT_EQ(texts, expected) << c.pattern;
  }
}

// Case-blind searches in a UTF-8 locale compare a text of a to z, digits
// and signs byte by byte, which is right only while no character beyond
// ASCII folds to such a letter except the long s and the Kelvin sign (whose
// texts then go to the library).
TEST(TextPattern, OnlyTheLongSAndTheKelvinSignFoldToAsciiLetters) {
  std::string reason;
  const std::string letters = "[a-z]";
  auto pattern = TextPattern::compile(reinterpret_cast<const std::uint8_t*>(letters.data()), letters.size(),
                                      {false, true, true}, reason);
  ASSERT_TRUE(pattern) << reason;
  std::string folding;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::uint8_t bytes[4];
    int n = 0;
    if (c < 0x800) {
      bytes[n++] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    } else {
      bytes[n++] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    }
    bytes[n++] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    PatternMatch match;
    if (pattern->matchAt({bytes, bytes, true, false}, bytes + n, match) == ScanResult::Found) {
      folding += std::to_string(static_cast<unsigned>(c)) + " ";
    }
  }
  EXPECT_EQ(folding, "383 8490 ");
}

// A pattern that is one text and nothing more is found by the fast scan
// alone; one that says more needs the engine.
TEST(TextPattern, OnlyAPatternThatIsOneAsciiTextIsPlain) {
  const PatternOptions literal{true, true, true}, blind{false, true, true}, exact{false, false, false};
  const struct {
    const char* text;
    PatternOptions options;
    bool plain;
  } cases[] = {
      {"sky", literal, true}, {"\\Qsky.\\E", blind, true},  {"a\\.b", exact, true}, {"sky", blind, true},
      {"\\Qsk", blind, true}, {"colou?r", blind, false},    {"^sky", blind, false}, {"sky|sun", blind, false},
      {"sky$", blind, false}, {"ab\xc3\xa9", exact, false}, {"s", literal, false},  {"(?i)sky", exact, false},
  };
  for (const auto& c : cases) {
    std::string reason;
    std::string text = c.text;
    auto pattern = TextPattern::compile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                        c.options, reason);
    ASSERT_TRUE(pattern) << c.text << ": " << reason;
    EXPECT_EQ(pattern->plainText(), c.plain) << c.text;
  }
}

// The JIT code runs on 32 KiB of the machine stack at first; a match that
// needs more is run again with a larger stack of its own, not taken for one
// that ran out of its limit.
TEST(TextPattern, AMatchThatNeedsALargeStackIsFound) {
  std::string reason;
  const std::string text = "(a|b)*c";
  auto pattern =
      TextPattern::compile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), {}, reason);
  ASSERT_TRUE(pattern) << reason;
  std::string line;
  for (int k = 0; k < 20000; ++k) line += "ab";
  line += "c";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
  PatternMatch match;
  ASSERT_EQ(pattern->findForward({bytes, bytes, true, false}, bytes + line.size(), match), ScanResult::Found);
  EXPECT_EQ(match.start(), bytes);
  EXPECT_EQ(match.length(), line.size());
}

}  // namespace
}  // namespace toxan
