// A fresh directory for one test, made the current directory while the test
// runs (rescue files may fall back to it), removed afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace toxan::test {

class TempDirectory {
 public:
  TempDirectory() {
    char name[] = "/tmp/toxan-test-XXXXXX";
    path_ = ::mkdtemp(name);
    char* here = ::getcwd(nullptr, 0);
    previous_ = here;
    std::free(here);
    if (::chdir(path_.c_str()) != 0) path_.clear();
  }
  ~TempDirectory() {
    if (::chdir(previous_.c_str()) != 0) return;
    std::system(("rm -rf '" + path_ + "'").c_str());
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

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
  std::string path_, previous_;
};

}  // namespace toxan::test
