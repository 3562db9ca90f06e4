#include "runtime/characters.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <cwchar>

namespace toxan {

namespace {

constexpr std::uint8_t kDel = 0x7F;

// How a UTF-8 sequence may begin: its length and the range its second byte
// must lie in. The narrowed ranges rule out overlong forms (E0, F0), the
// surrogates (ED) and code points beyond U+10FFFF (F4).
struct Lead {
  int length;
  std::uint8_t secondLow, secondHigh;
};

Lead leadOf(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {1, 0, 0};  // a continuation byte, C0, C1 or F5..FF: never a lead
}

constexpr Character kPlaceholder{1, 1, CharacterKind::Placeholder};

Character oneByte(std::uint8_t b) {
  if (b < 0x20 || b == kDel) return kPlaceholder;
  return {1, 1, CharacterKind::Printable};
}

// The width wcwidth gives the code point, as one of the three kinds.
Character classify(char32_t codePoint, int length) {
  int width = ::wcwidth(static_cast<wchar_t>(codePoint));
  if (width < 0) return {length, 1, CharacterKind::Placeholder};
  if (width == 0) return {length, 0, CharacterKind::ZeroWidth};
  return {length, width > 2 ? 2 : width, CharacterKind::Printable};
}

Character decodeUtf8(const std::uint8_t* bytes, std::size_t available) {
  std::uint8_t first = bytes[0];
  if (first < 0x80) return oneByte(first);
  Lead lead = leadOf(first);
  if (lead.length == 1 || available < static_cast<std::size_t>(lead.length)) return kPlaceholder;
  if (bytes[1] < lead.secondLow || bytes[1] > lead.secondHigh) return kPlaceholder;
  char32_t codePoint = first & (0x7F >> lead.length);
  for (int i = 1; i < lead.length; ++i) {
    if (!isContinuationByte(bytes[i])) return kPlaceholder;
    codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
  }
  return classify(codePoint, lead.length);
}

}  // namespace

int utf8SequenceLength(std::uint8_t lead) { return lead < 0x80 ? 1 : leadOf(lead).length; }

CharacterSet CharacterSet::fromLocale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return bytes();
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? utf8() : bytes();
}

Character CharacterSet::decode(const std::uint8_t* bytes, std::size_t available) const {
  if (!utf8_) return oneByte(bytes[0]);
  return decodeUtf8(bytes, available);
}

}  // namespace toxan
