// What one character of the text is, and how many screen cells it takes.
// In the C locale, and in any locale whose character set is not UTF-8, a
// character is one byte in one cell. In a UTF-8 locale it is one well-formed
// UTF-8 sequence, as wide as the C library's wcwidth says; every byte that is
// not part of a well-formed sequence is a character of its own. The choice
// is made once, at start-up, from the locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toxan {

enum class CharacterKind : std::uint8_t {
  Printable,    // drawn as itself, in `width` cells (1 or 2)
  ZeroWidth,    // drawn together with the character before it (combining marks, joiners)
  Placeholder,  // a control, a non-printable character or a malformed byte: one placeholder cell
};

struct Character {
  int length = 1;  // bytes, 1 to 4
  int width = 1;   // cells: 0 for ZeroWidth, 1 for a Placeholder
  CharacterKind kind = CharacterKind::Printable;

  bool operator==(const Character&) const = default;
};

class CharacterSet {
 public:
  static constexpr int kLongestCharacter = 4;

  // One byte, one character, one cell.
  constexpr CharacterSet() = default;
  static constexpr CharacterSet bytes() { return CharacterSet(false); }
  // UTF-8; the widths come from wcwidth, so LC_CTYPE must name a UTF-8 locale.
  static constexpr CharacterSet utf8() { return CharacterSet(true); }
  // Takes LC_CTYPE from the environment (setlocale with ""), then chooses
  // UTF-8 when the locale's codeset is UTF-8 and bytes otherwise.
  static CharacterSet fromLocale();

  bool isUtf8() const { return utf8_; }

  // The character that starts at `bytes`, of which `available` (at least 1)
  // belong to the text; a sequence is never completed from beyond them.
  Character decode(const std::uint8_t* bytes, std::size_t available) const;

  bool operator==(const CharacterSet&) const = default;

 private:
  constexpr explicit CharacterSet(bool utf8) : utf8_(utf8) {}
  bool utf8_ = false;
};

// The length of the UTF-8 sequence that `lead` begins: 2 to 4, or 1 for a
// byte that begins none (ASCII, a continuation byte, C0, C1, F5 to FF).
int utf8SequenceLength(std::uint8_t lead);

// A byte that can only continue a UTF-8 sequence (10xxxxxx).
constexpr bool isContinuationByte(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace toxan
