// Tests of UTF-8 behaviour need the C library's character functions (wcwidth)
// in a UTF-8 locale, whatever locale the test run was started in. This puts
// LC_CTYPE into the C.UTF-8 locale for the scope and restores it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace toxan::test {

class Utf8Locale {
 public:
  Utf8Locale() : previous_(std::setlocale(LC_CTYPE, nullptr)) {
    bool set =
        std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr || std::setlocale(LC_CTYPE, "C.utf8") != nullptr;
    EXPECT_TRUE(set) << "the C.UTF-8 locale is not available";
  }
  ~Utf8Locale() { std::setlocale(LC_CTYPE, previous_.c_str()); }
  Utf8Locale(const Utf8Locale&) = delete;
  Utf8Locale& operator=(const Utf8Locale&) = delete;

 private:
  std::string previous_;
};

}  // namespace toxan::test
