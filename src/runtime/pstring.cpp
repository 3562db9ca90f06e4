/*
 * Copies, joins, compares and upper-cases strings of limited length that keep their length beside
 * their bytes. Assigning, appending and making a string check the limit before copying, and an
 * overflow raises a capacity fault that does not return, so the destination is left as it was.
 */
#include "runtime/pstring.h"

#include <algorithm>
#include <cstring>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
// Zero, a negative maximum or one above the capacity all mean the full capacity.
int effectiveMaximum(int maximum) {
  return (maximum <= 0 || maximum > PString::kCapacity) ? PString::kCapacity : maximum;
}
}  // namespace

PString PString::truncated(std::string_view text) {
  PString result;
  // Excess text is cut without a fault; makeString() checks the length first and so never loses
  // any.
  result.length_ = static_cast<std::uint8_t>(std::min<size_t>(text.size(), kCapacity));
  std::memcpy(result.bytes_, text.data(), result.length_);
  return result;
}

void assignString(int maximum, const PString& source, PString& destination) {
  if (source.length() > effectiveMaximum(maximum)) capacityExceeded();
  destination.length_ = source.length_;
  std::memcpy(destination.bytes_, source.bytes_, source.length_);
}

void appendString(int maximum, const PString& source, PString& destination) {
  if (destination.length() + source.length() > effectiveMaximum(maximum)) {
    // The report that follows is read after the run, not on its screen.
    runtimeStreams().releaseScreen();
    runtimeStreams().writeError("String append overflow\n");
    capacityExceeded();
  }
  std::memcpy(destination.bytes_ + destination.length_, source.bytes_, source.length_);
  destination.length_ = static_cast<std::uint8_t>(destination.length_ + source.length_);
}

PString makeString(std::string_view text, int maximum) {
  if (static_cast<int>(text.size()) > effectiveMaximum(maximum)) capacityExceeded();
  return PString::truncated(text);
}

int compareStrings(const PString& a, const PString& b) {
  // The first differing byte decides; if there is none the shorter string comes first, so "AB"
  // against "ABC" gives -1.
  int common = std::min(a.length(), b.length());
  for (int i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a.length() == b.length()) return 0;
  return a.length() < b.length() ? -1 : 1;
}

void TOUPPER(PString& text) {
  RoutineScope routine(Routine::TOUPPER);
  for (int i = 0; i < text.length(); ++i) {
    // Only ASCII letters change ('a', 97, becomes 65); bytes of longer UTF-8 characters stay as
    // they are.
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<std::uint8_t>(text[i] - 32);
  }
}

}  // namespace toxan
