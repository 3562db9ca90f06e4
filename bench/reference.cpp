// The plain program that each benchmark job is compared with: it does the
// same job the simplest fast way, and pays what the editor pays for it, so
// the ratio to it says how far the editor is from what the machine allows.
// The whole file is read at once into a block that is not zero-filled and
// asks for huge pages; lines are counted and searches filtered with vector
// compares; a search is case-blind where the editor's default search is
// (ASCII letters); the output goes through a 1 MiB buffer (LF as CR LF in
// text mode) into a new file beside the target, which is synced and renamed
// into place before the directory is synced, as the editor's save does.
//
//   reference save IN OUT text|binary   copy, LF as CR LF in text mode
//   reference crlf IN OUT               CR LF file in, CR LF pairs joined, out again
//   reference find IN WORD              line number of the first line holding WORD,
//                                       ignoring the case of ASCII letters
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
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(2);
}

// A block of bytes as malloc gives it: not zero-filled, huge pages asked for.
struct Block {
  std::unique_ptr<char, decltype(&std::free)> bytes{nullptr, &std::free};
  std::size_t size = 0;
  char* data() const { return bytes.get(); }
  char* end() const { return bytes.get() + size; }
};

Block readWhole(const char* path) {
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) fail(path);
  struct stat status {};
  if (::fstat(fd, &status) != 0) fail(path);
  Block block;
  block.size = static_cast<std::size_t>(status.st_size);
  void* bytes = nullptr;
  constexpr std::size_t kHugePage = std::size_t{1} << 21;
  if (::posix_memalign(&bytes, kHugePage, block.size + 1) != 0) fail("memory");
  block.bytes.reset(static_cast<char*>(bytes));
  ::madvise(bytes, block.size + 1, MADV_HUGEPAGE);
  std::size_t done = 0;
  while (done < block.size) {
    ssize_t n = ::read(fd, block.data() + done, std::min<std::size_t>(block.size - done, 1u << 30));
    if (n <= 0) fail(path);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return block;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Output through a 1 MiB buffer; in text mode LF goes out as CR LF. The
// bytes go to a new file beside the target, which takes the target's place
// once it is complete and synced; then the directory is synced.
class Output {
 public:
  Output(const char* path, bool text) : path_(path), text_(text), buffer_(1 << 20) {
    temporary_ = directoryOf(path_) + "/.reference-" + std::to_string(::getpid()) + ".tmp";
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd_ < 0) fail(temporary_.c_str());
  }
  ~Output() {
    flush();
    if (::fsync(fd_) != 0) fail("fsync");
    if (::close(fd_) != 0) fail("close");
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail("rename");
    int directory = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory < 0 || ::fsync(directory) != 0) fail("directory sync");
    ::close(directory);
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
  std::string path_, temporary_;
  int fd_;
  bool text_;
  std::vector<char> buffer_;  // small: its zero fill costs nothing
  std::size_t used_ = 0;
};

// LFs in [from, end), 32 bytes at a time where the processor can.
#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t countLfsAvx2(const char*& from, const char* end) {
  std::size_t count = 0;
  const __m256i lf = _mm256_set1_epi8('\n');
  while (end - from >= 32 * 255) {
    __m256i lanes = _mm256_setzero_si256();
    for (int i = 0; i < 255; ++i, from += 32) {
      __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(chunk, lf));
    }
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                      _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  return count;
}
#endif

std::size_t countLfs(const char* from, const char* end) {
  std::size_t count = 0;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) count = countLfsAvx2(from, end);
#endif
  return count + static_cast<std::size_t>(std::count(from, end, '\n'));
}

long lineOf(const Block& data, const char* at) { return 1 + static_cast<long>(countLfs(data.data(), at)); }

const char* findWord(const char* from, const char* end, std::string_view word) {
  void* hit = ::memmem(from, static_cast<std::size_t>(end - from), word.data(), word.size());
  return hit ? static_cast<const char*>(hit) : nullptr;
}

// A byte with its ASCII letter case folded (to lower case).
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool sameIgnoringCase(const char* at, std::string_view word) {
  return ::strncasecmp(at, word.data(), word.size()) == 0;
}

// The first place the word's first two bytes could start it whatever their
// case (a letter compared with its case bit set), 32 bytes at a time; the
// candidates are then compared whole.
#if defined(__x86_64__)
__attribute__((target("avx2"))) const char* findBlind(const char* from, const char* end,
                                                      std::string_view word) {
  const char a = folded(word[0]), b = folded(word[1]);
  const bool aLetter = a >= 'a' && a <= 'z', bLetter = b >= 'a' && b <= 'z';
  const __m256i wantA = _mm256_set1_epi8(a), wantB = _mm256_set1_epi8(b);
  const __m256i caseA = _mm256_set1_epi8(aLetter ? 0x20 : 0), caseB = _mm256_set1_epi8(bLetter ? 0x20 : 0);
  for (; end - from >= 33 && static_cast<std::size_t>(end - from) >= word.size() + 32; from += 32) {
    __m256i first = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), caseA);
    __m256i second = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1)), caseB);
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(first, wantA), _mm256_cmpeq_epi8(second, wantB))));
    for (; hits != 0; hits &= hits - 1) {
      const char* at = from + __builtin_ctz(hits);
      if (sameIgnoringCase(at, word)) return at;
    }
  }
  for (; static_cast<std::size_t>(end - from) >= word.size(); ++from) {
    if (sameIgnoringCase(from, word)) return from;
  }
  return nullptr;
}

// The same from the end backwards: the last place.
__attribute__((target("avx2"))) const char* findBlindBackward(const char* begin, const char* end,
                                                              std::string_view word) {
  const char a = folded(word[0]), b = folded(word[1]);
  const bool aLetter = a >= 'a' && a <= 'z', bLetter = b >= 'a' && b <= 'z';
  const __m256i wantA = _mm256_set1_epi8(a), wantB = _mm256_set1_epi8(b);
  const __m256i caseA = _mm256_set1_epi8(aLetter ? 0x20 : 0), caseB = _mm256_set1_epi8(bLetter ? 0x20 : 0);
  // Candidates start in [begin, limit); a whole word fits from each.
  const char* limit = end - word.size() + 1;
  while (limit - begin >= 32) {
    const char* from = limit - 32;
    __m256i first = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)), caseA);
    __m256i second = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 1)), caseB);
    auto hits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_and_si256(_mm256_cmpeq_epi8(first, wantA), _mm256_cmpeq_epi8(second, wantB))));
    for (; hits != 0; hits &= ~(1u << (31 - __builtin_clz(hits)))) {
      const char* at = from + (31 - __builtin_clz(hits));
      if (sameIgnoringCase(at, word)) return at;
    }
    limit = from;
  }
  for (const char* at = limit; at-- > begin;) {
    if (sameIgnoringCase(at, word)) return at;
  }
  return nullptr;
}
#endif

const char* findIgnoringCase(const char* from, const char* end, std::string_view word) {
#if defined(__x86_64__)
  if (word.size() >= 2 && __builtin_cpu_supports("avx2")) return findBlind(from, end, word);
#endif
  for (; static_cast<std::size_t>(end - from) >= word.size(); ++from) {
    if (sameIgnoringCase(from, word)) return from;
  }
  return nullptr;
}

const char* findLastIgnoringCase(const char* begin, const char* end, std::string_view word) {
#if defined(__x86_64__)
  if (word.size() >= 2 && static_cast<std::size_t>(end - begin) >= word.size() &&
      __builtin_cpu_supports("avx2")) {
    return findBlindBackward(begin, end, word);
  }
#endif
  for (const char* at = end - std::min<std::size_t>(word.size(), static_cast<std::size_t>(end - begin));
       at >= begin; --at) {
    if (static_cast<std::size_t>(end - at) >= word.size() && sameIgnoringCase(at, word)) return at;
    if (at == begin) break;
  }
  return nullptr;
}

int save(const char* in, const char* out, bool text) {
  Block data = readWhole(in);
  Output output(out, text);
  output.put(data.data(), data.size);
  return 0;
}

int crlf(const char* in, const char* out) {
  Block data = readWhole(in);
  char* end = data.end();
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
  Block data = readWhole(in);
  const char* hit = findIgnoringCase(data.data(), data.end(), word);
  if (!hit) return std::puts("none"), 0;
  return std::printf("%ld\n", lineOf(data, hit)), 0;
}

int findLast(const char* in, std::string_view word) {
  Block data = readWhole(in);
  const char* hit = findLastIgnoringCase(data.data(), data.end(), word);
  if (!hit) return std::puts("none"), 0;
  return std::printf("%ld\n", lineOf(data, hit)), 0;
}

int substitute(const char* in, const char* out, std::string_view old, std::string_view replacement) {
  Block data = readWhole(in);
  const char* p = data.data();
  const char* end = data.end();
  Output output(out, true);
  for (const char* hit; (hit = findWord(p, end, old)) != nullptr; p = hit + old.size()) {
    output.put(p, static_cast<std::size_t>(hit - p));
    output.put(replacement.data(), replacement.size());
  }
  output.put(p, static_cast<std::size_t>(end - p));
  return 0;
}

int deleteLines(const char* in, const char* out, std::string_view word) {
  Block data = readWhole(in);
  const char* begin = data.data();
  const char* p = begin;
  const char* end = data.end();
  Output output(out, true);
  for (const char* hit; (hit = findWord(p, end, word)) != nullptr;) {
    const char* lineStart = static_cast<const char*>(::memrchr(p, '\n', static_cast<std::size_t>(hit - p)));
    lineStart = lineStart ? lineStart + 1 : p;
    const char* lineEnd =
        static_cast<const char*>(std::memchr(hit, '\n', static_cast<std::size_t>(end - hit)));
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
  rusage usage{};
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
