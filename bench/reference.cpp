// The plain program that each benchmark job is compared with: it does the
// same job the simplest fast way (one read of the whole file, memchr and
// memmem, CR LF encoded through a 1 MiB buffer, fsync before the close), so
// the ratio to it says how far the editor is from what the machine allows.
//
//   reference save IN OUT text|binary   copy, LF as CR LF in text mode
//   reference crlf IN OUT               CR LF file in, CR LF pairs joined, out again
//   reference find IN WORD              line number of the first line holding WORD
//   reference findback IN WORD          line number of the last, scanning backwards
//   reference subst IN OUT OLD NEW      every OLD replaced, text mode
//   reference delete IN OUT WORD        every line holding WORD left out, text mode
//   reference noop                      nothing (start-up of a static program)
//   reference launch RUNS INPUT CMD...  runs CMD RUNS times with INPUT on its
//                                       standard input and a pseudo-terminal as
//                                       its output; prints the median wall time
//                                       and processor time in microseconds
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

std::vector<char> readWhole(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) fail(path);
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(path);
  std::vector<char> data(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n <= 0) fail(path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return data;
}

// Output through a 1 MiB buffer; in text mode LF goes out as CR LF.
class Output {
 public:
  Output(const char* path, bool text) : text_(text), buffer_(1 << 20) {
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd_ < 0) fail(path);
  }
  ~Output() {
    flush();
    if (::fsync(fd_) != 0) fail("fsync");
    ::close(fd_);
  }
  void put(const char* p, std::size_t n) {
    if (!text_) return raw(p, n);
    const char* end = p + n;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!lf) return raw(p, static_cast<std::size_t>(end - p));
      raw(p, static_cast<std::size_t>(lf - p));
      raw("\r\n", 2);
      p = lf + 1;
    }
  }

 private:
  void raw(const char* p, std::size_t n) {
    if (used_ + n > buffer_.size()) flush();
    if (n >= buffer_.size()) return writeAll(p, n);
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
  }
  void flush() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
  }
  void writeAll(const char* p, std::size_t n) {
    while (n > 0) {
      ssize_t k = ::write(fd_, p, n);
      if (k <= 0) fail("write");
      p += k;
      n -= static_cast<std::size_t>(k);
    }
  }
  int fd_;
  bool text_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

long lineOf(const std::vector<char>& data, const char* at) {
  return 1 + std::count(data.data(), at, '\n');
}

const char* findWord(const char* from, const char* end, std::string_view word) {
  void* hit = ::memmem(from, static_cast<std::size_t>(end - from), word.data(), word.size());
  return hit ? static_cast<const char*>(hit) : nullptr;
}

int save(const char* in, const char* out, bool text) {
  std::vector<char> data = readWhole(in);
  Output output(out, text);
  output.put(data.data(), data.size());
  return 0;
}

int crlf(const char* in, const char* out) {
  std::vector<char> data = readWhole(in);
  char* end = data.data() + data.size();
  char* to = data.data();
  for (char* from = data.data(); from < end;) {
    char* cr = static_cast<char*>(std::memchr(from, '\r', static_cast<std::size_t>(end - from)));
    char* stop = cr ? cr : end;
    std::memmove(to, from, static_cast<std::size_t>(stop - from));
    to += stop - from;
    if (!cr) break;
    from = cr + 1;
    if (from == end || *from != '\n') *to++ = '\r';
  }
  Output output(out, true);
  output.put(data.data(), static_cast<std::size_t>(to - data.data()));
  return 0;
}

int findFirst(const char* in, std::string_view word) {
  std::vector<char> data = readWhole(in);
  const char* hit = findWord(data.data(), data.data() + data.size(), word);
  if (!hit) return std::puts("none"), 0;
  return std::printf("%ld\n", lineOf(data, hit)), 0;
}

int findLast(const char* in, std::string_view word) {
  std::vector<char> data = readWhole(in);
  const char* begin = data.data();
  const char* end = begin + data.size();
  for (const char* limit = end; limit > begin;) {
    const char* p = static_cast<const char*>(::memrchr(begin, word[0], static_cast<std::size_t>(limit - begin)));
    if (!p) break;
    if (static_cast<std::size_t>(end - p) >= word.size() && std::memcmp(p, word.data(), word.size()) == 0) {
      return std::printf("%ld\n", lineOf(data, p)), 0;
    }
    limit = p;
  }
  return std::puts("none"), 0;
}

int substitute(const char* in, const char* out, std::string_view old, std::string_view replacement) {
  std::vector<char> data = readWhole(in);
  const char* p = data.data();
  const char* end = p + data.size();
  Output output(out, true);
  for (const char* hit; (hit = findWord(p, end, old)) != nullptr; p = hit + old.size()) {
    output.put(p, static_cast<std::size_t>(hit - p));
    output.put(replacement.data(), replacement.size());
  }
  output.put(p, static_cast<std::size_t>(end - p));
  return 0;
}

int deleteLines(const char* in, const char* out, std::string_view word) {
  std::vector<char> data = readWhole(in);
  const char* begin = data.data();
  const char* p = begin;
  const char* end = begin + data.size();
  Output output(out, true);
  for (const char* hit; (hit = findWord(p, end, word)) != nullptr;) {
    const char* lineStart = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(hit - p)));
    lineStart = lineStart ? lineStart + 1 : p;
    const char* lineEnd = static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
    output.put(p, static_cast<std::size_t>(lineStart - p));
    p = lineEnd ? lineEnd + 1 : end;
  }
  output.put(p, static_cast<std::size_t>(end - p));
  return 0;
}

struct Launch {
  long wall;  // microseconds from the fork to the reaping
  long cpu;   // user and system time of the child, microseconds
};

long microseconds(const timeval& t) { return t.tv_sec * 1000000L + t.tv_usec; }

// One run of the command under a pseudo-terminal.
Launch launchOnce(const char* input, char** command) {
  int master = -1;
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (child < 0) fail("forkpty");
  if (child == 0) {
    int in = ::open(input, O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) _exit(126);
    ::execvp(command[0], command);
    _exit(127);
  }
  char sink[4096];
  while (::read(master, sink, sizeof sink) > 0) {
  }
  int status = 0;
  rusage usage {};
  ::wait4(child, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  ::close(master);
  if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
    std::fprintf(stderr, "launch: %s did not run\n", command[0]);
    std::exit(2);
  }
  long wall = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count());
  return {wall, microseconds(usage.ru_utime) + microseconds(usage.ru_stime)};
}

long median(std::vector<long> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Prints the median wall time and the median processor time.
int launch(int runs, const char* input, char** command) {
  for (int i = 0; i < runs / 10 + 1; ++i) launchOnce(input, command);  // the warm-up
  std::vector<long> walls, cpus;
  for (int i = 0; i < runs; ++i) {
    Launch run = launchOnce(input, command);
    walls.push_back(run.wall);
    cpus.push_back(run.cpu);
  }
  std::printf("%ld %ld\n", median(walls), median(cpus));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string job = argc > 1 ? argv[1] : "";
  if (job == "save" && argc == 5) return save(argv[2], argv[3], std::string_view(argv[4]) == "text");
  if (job == "crlf" && argc == 4) return crlf(argv[2], argv[3]);
  if (job == "find" && argc == 4) return findFirst(argv[2], argv[3]);
  if (job == "findback" && argc == 4) return findLast(argv[2], argv[3]);
  if (job == "subst" && argc == 6) return substitute(argv[2], argv[3], argv[4], argv[5]);
  if (job == "delete" && argc == 5) return deleteLines(argv[2], argv[3], argv[4]);
  if (job == "noop") return 0;
  if (job == "launch" && argc > 4) return launch(std::atoi(argv[2]), argv[3], argv + 4);
  std::fprintf(stderr, "usage: see the head of bench/reference.cpp\n");
  return 2;
}
