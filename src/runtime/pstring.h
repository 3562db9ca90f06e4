// Text strings of at most 255 bytes: a length and the bytes, with a declared
// maximum per variable. Overflow ends the run through the fault path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace toxan {

class PString {
 public:
  static constexpr int kCapacity = 255;

  PString() = default;
  // Keeps at most the first 255 bytes (used for program arguments).
  static PString truncated(std::string_view text);

  int length() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::uint8_t operator[](int i) const { return bytes_[i]; }
  std::uint8_t& operator[](int i) { return bytes_[i]; }
  std::string_view view() const {
    return {reinterpret_cast<const char*>(bytes_), static_cast<size_t>(length_)};
  }
  std::string str() const { return std::string(view()); }

 private:
  friend void assignString(int maximum, const PString& source, PString& destination);
  friend void appendString(int maximum, const PString& source, PString& destination);
  std::uint8_t length_ = 0;
  std::uint8_t bytes_[kCapacity] = {};
};

// A maximum of 0 means 255. Source longer than the maximum: "Capacity exceeded".
void assignString(int maximum, const PString& source, PString& destination);
// Writes "String append overflow" first when the result would not fit.
void appendString(int maximum, const PString& source, PString& destination);
// Builds a string from text; stops the run with "Capacity exceeded" when too long.
PString makeString(std::string_view text, int maximum = 0);
// 0 when equal, 1 when a sorts after b, -1 when before (unsigned bytes).
int compareStrings(const PString& a, const PString& b);
// Turns a-z into A-Z in place.
void TOUPPER(PString& text);

}  // namespace toxan
