// Fuzzed command lines made cheap to run: counts are capped so that the
// nested repetitions of one line run at most about ten thousand passes of
// its innermost group, a line that repeats the last one repeats it at most
// twice, a secondary input can only be the driver's own file, and macros
// are not defined (the reader driver covers them without running them), so
// the letters that would run them are left out.
// Everything else, texts included, is left as typed.
#pragma once

#include <string>
#include <string_view>

namespace toxan::fuzz {

class LineTamer {
 public:
  explicit LineTamer(std::string secondaryName) : secondaryName_(std::move(secondaryName)) {}
  std::string tame(std::string_view line) const;

 private:
  std::string secondaryName_;
};

}  // namespace toxan::fuzz
