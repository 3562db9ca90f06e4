// A fresh directory for one test, made the current directory while the test
// runs (rescue files may fall back to it), removed afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "support/scratch_directory.h"

namespace toxan::test {

class TempDirectory {
 public:
  TempDirectory() {
    char* here = ::getcwd(nullptr, 0);
    previous_ = here ? here : "/";
    std::free(here);
    if (!scratch_.path().empty() && ::chdir(scratch_.path().c_str()) != 0) previous_.clear();
  }
  // Back to where the test started before the scratch directory goes.
  ~TempDirectory() {
    if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) previous_.clear();
  }
  const std::string& path() const { return scratch_.path(); }
  std::string operator/(const std::string& name) const { return scratch_ / name; }

  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
  }

 private:
  ScratchDirectory scratch_;
  std::string previous_;
};

}  // namespace toxan::test
