/*
 * These tests check how a CharacterSet splits bytes into characters and how the set is chosen from
 * the environment. Each decode case gives bytes and the expected length, width and kind, and
 * decodeCase passes them to the set under test. The locale test sets LC_ALL, LC_CTYPE and LANG
 * through a scoped guard and asks fromLocale for its choice. The guard changes the state of the
 * whole process, so each case must undo its changes before the next begins.
 */
#include "runtime/characters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/character_locale.h"

namespace toxan {
namespace {

constexpr CharacterKind P = CharacterKind::Printable;
constexpr CharacterKind Z = CharacterKind::ZeroWidth;
constexpr CharacterKind X = CharacterKind::Placeholder;

}  // namespace

// GoogleTest finds this printer through the namespace of Character, so it has to stand in toxan
// itself; inside the unnamed namespace that lookup would miss it and failures would show raw
// bytes.
void PrintTo(const Character& c, std::ostream* out) {
  // The kind's numeric value is the index, so the names must keep the order of the enumerators.
  const char* kinds[] = {"printable", "zero-width", "placeholder"};
  *out << "{length " << c.length << ", width " << c.width << ", " << kinds[static_cast<int>(c.kind)] << "}";
}

namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::size_t available;  // 0: all of `bytes`
  Character expected;
};

Character decodeCase(const CharacterSet& set, const DecodeCase& c) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
  // A nonzero count hides bytes that are really there: the CJK case holds three bytes but offers
  // two, so a decoder that read past its limit would wrongly find a whole character.
  return set.decode(bytes, c.available == 0 ? c.bytes.size() : c.available);
}

TEST(CharacterDecode, Utf8SequencesWellFormedAndMalformed) {
  test::Utf8Locale locale;
  // A malformed or cut sequence is expected to take one byte, whatever its lead promised, so
  // decoding resumes at the very next byte. For E6 97 followed by x the answer is length 1, and
  // the x is not swallowed.
  const std::vector<DecodeCase> cases = {
      {"ascii letter", "a", 0, {1, 1, P}},
      {"ascii before more text", "ab", 0, {1, 1, P}},
      {"tab", "\t", 0, {1, 1, X}},
      {"escape", "\x1b[", 0, {1, 1, X}},
      {"delete", "\x7f", 0, {1, 1, X}},
      {"two bytes: e acute", "\xC3\xA9", 0, {2, 1, P}},
      {"two bytes: the first", "\xC2\xA0", 0, {2, 1, P}},
      {"three bytes: euro sign", "\xE2\x82\xAC", 0, {3, 1, P}},
      {"three bytes: CJK", "\xE6\x97\xA5", 0, {3, 2, P}},
      {"three bytes: Hangul just below the surrogates", "\xED\x9E\xA3", 0, {3, 2, P}},
      {"four bytes: emoji", "\xF0\x9F\x98\x80", 0, {4, 2, P}},
      {"four bytes: supplementary CJK", "\xF0\xA0\x80\x80", 0, {4, 2, P}},
      {"combining acute", "\xCC\x81", 0, {2, 0, Z}},
      {"variation selector 16", "\xEF\xB8\x8F", 0, {3, 0, Z}},
      {"zero width joiner", "\xE2\x80\x8D", 0, {3, 0, Z}},
      {"C1 control NEL", "\xC2\x85", 0, {2, 1, X}},
      {"C1 control CSI", "\xC2\x9B", 0, {2, 1, X}},
      {"U+10FFFF is not printable", "\xF4\x8F\xBF\xBF", 0, {4, 1, X}},
      {"stray continuation", "\x80", 0, {1, 1, X}},
      {"stray continuation before a letter", "\xBFz", 0, {1, 1, X}},
      {"overlong two bytes (C0)", "\xC0\x80", 0, {1, 1, X}},
      {"overlong two bytes (C1)", "\xC1\xBF", 0, {1, 1, X}},
      {"overlong three bytes", "\xE0\x80\xAF", 0, {1, 1, X}},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, {1, 1, X}},
      {"surrogate", "\xED\xA0\x80", 0, {1, 1, X}},
      {"beyond U+10FFFF (F4 90)", "\xF4\x90\x80\x80", 0, {1, 1, X}},
      {"beyond U+10FFFF (F5)", "\xF5\x80\x80\x80", 0, {1, 1, X}},
      {"byte FF", "\xFF", 0, {1, 1, X}},
      {"truncated three bytes then a letter", "\xE6\x97x", 0, {1, 1, X}},
      {"truncated four bytes then a new lead", "\xF0\x9F\xC3\xA9", 0, {1, 1, X}},
      {"cut by a line end", "\xE6\x97\n", 0, {1, 1, X}},
      {"cut by the end of the text", "\xE6\x97\xA5", 2, {1, 1, X}},
      {"four bytes cut after three", "\xF0\x9F\x98\x80", 3, {1, 1, X}},
      {"two bytes cut after one", "\xC3\xA9", 1, {1, 1, X}},
  };
  CharacterSet utf8 = CharacterSet::utf8();
  for (const DecodeCase& c : cases) EXPECT_EQ(decodeCase(utf8, c), c.expected) << c.name;
}

TEST(CharacterDecode, BytesModeIsOneByteOneCell) {
  // Here the high bytes count as printable too, so the two bytes of e acute make two characters of
  // one cell each; only the tab and the delete are placeholders.
  const std::vector<DecodeCase> cases = {
      {"letter", "a", 0, {1, 1, P}},
      {"lead of e acute", "\xC3\xA9", 0, {1, 1, P}},
      {"lead of CJK", "\xE6\x97\xA5", 0, {1, 1, P}},
      {"combining mark's first byte", "\xCC\x81", 0, {1, 1, P}},
      {"continuation byte", "\x80", 0, {1, 1, P}},
      {"tab", "\t", 0, {1, 1, X}},
      {"delete", "\x7f", 0, {1, 1, X}},
  };
  // The answer must not depend on the C library's locale either.
  test::Utf8Locale locale;
  CharacterSet bytes = CharacterSet::bytes();
  for (const DecodeCase& c : cases) EXPECT_EQ(decodeCase(bytes, c), c.expected) << c.name;
  // A set made without arguments is the bytes set.
  EXPECT_EQ(CharacterSet(), bytes);
}

// Sets the locale variables for the scope, unsetting the others, and puts
// the environment and LC_CTYPE back afterwards.
class LocaleEnvironment {
 public:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // A null value unsets its variable. Calling setlocale with null only asks for the current name,
  // which is copied because a later setlocale call may overwrite the returned text.
  LocaleEnvironment(const char* all, const char* ctype, const char* lang)
      : previousLocale_(std::setlocale(LC_CTYPE, nullptr)) {
    const char* values[] = {all, ctype, lang};
    for (int i = 0; i < 3; ++i) {
      const char* old = std::getenv(kNames[i]);
      // The value is copied before set() changes the environment, since getenv's pointer may not
      // outlive that. An empty optional records a variable that was unset, as distinct from one
      // set to an empty value.
      previous_[i] = old ? std::optional<std::string>(old) : std::nullopt;
      set(kNames[i], values[i]);
    }
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) set(kNames[i], previous_[i] ? previous_[i]->c_str() : nullptr);
    std::setlocale(LC_CTYPE, previousLocale_.c_str());
  }

 private:
  static void set(const char* name, const char* value) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> previous_[3];
  std::string previousLocale_;
};

TEST(CharacterSetFromLocale, UnicodeOnlyWhenTheLocaleCodesetIsUtf8) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  // LC_ALL outranks LC_CTYPE, which outranks LANG: with LC_CTYPE=POSIX the UTF-8 in LANG has no
  // effect. The last case shows that a name ending in UTF-8 is not enough when the locale cannot
  // be loaded.
  const Case cases[] = {
      {"C", nullptr, "C.UTF-8", false},
      {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, "C.UTF-8", "C", true},
      {nullptr, "POSIX", "C.UTF-8", false},
      {"C.UTF-8", "C", "C", true},
      {nullptr, nullptr, nullptr, false},
      {"xx_NOWHERE.UTF-8", nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    // Built inside the loop, so its destructor restores the variables and the locale before the
    // next case saves them.
    LocaleEnvironment environment(c.all, c.ctype, c.lang);
    EXPECT_EQ(CharacterSet::fromLocale().isUtf8(), c.utf8)
        << "LC_ALL=" << (c.all ? c.all : "-") << " LC_CTYPE=" << (c.ctype ? c.ctype : "-")
        << " LANG=" << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace toxan
