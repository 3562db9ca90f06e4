#include "main/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "runtime/byte_scan.h"
#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

constexpr std::uint64_t kRoomUnit = 512;
constexpr std::uint64_t kLowWord = 0xFFFFFFFFull;
constexpr std::uint8_t CR = '\r';
constexpr std::uint8_t LF = '\n';

// "%s: %s": the name and the system's text for the error, no line end.
int reportSystemError(const std::string& name, int error) {
  runtimeStreams().writeError(name + ": " + std::strerror(error));
  return 1;
}

int reportLine(const std::string& name, const char* what) {
  runtimeStreams().writeError(name + ": " + what + "\n");
  return 1;
}

// Reads up to `count` bytes; the number read, or -1 with errno set.
long long readFully(int fd, std::uint8_t* into, std::uint64_t count) {
  std::uint64_t done = 0;
  while (done < count) {
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1u << 30));
    ssize_t n = ::read(fd, into + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<long long>(done);
}

// Text-mode reading: each CR LF pair becomes one LF, in place. The run of
// bytes up to each CR that ends a pair moves down as one block; the CRs are
// found by memchr. Returns the new length.
std::uint64_t joinCrLf(std::uint8_t* text, std::uint64_t length) {
  const std::uint8_t* end = text + length;
  const std::uint8_t* from = findByte(text, end, CR);
  std::uint8_t* to = const_cast<std::uint8_t*>(from);
  while (from != end) {
    // `from` is on a CR; the bytes before it are already in place.
    const std::uint8_t* next = from + 1;
    bool pair = next != end && *next == LF;
    const std::uint8_t* runStart = pair ? next : from;
    const std::uint8_t* runEnd = findByte(next, end, CR);
    std::size_t n = static_cast<std::size_t>(runEnd - runStart);
    if (to != runStart) std::memmove(to, runStart, n);
    to += n;
    from = runEnd;
  }
  return static_cast<std::uint64_t>(to - text);
}

// The block, once the size is known: room, then `size` bytes of text, then
// one spare byte for an LF that a final line may lack.
int allocateBlock(const std::string& name, std::uint64_t size, std::uint64_t room, Memory& memory,
                  Region region, LoadedText& result) {
  std::uint64_t total = (size & kLowWord) + room;
  if ((size >> 32) != 0 || total > kLowWord) return reportLine(name, "file too large");
  if (!memory.allocate(region, static_cast<std::size_t>(total + 1), result.block)) {
    return reportSystemError(name, ENOMEM);
  }
  result.dataStart = result.dataEnd = result.block + room;
  return 0;
}

// Makes the text whole lines: a last line without LF gets one in memory.
void completeLastLine(Memory& memory, LoadedText& result) {
  if (result.dataEnd == result.dataStart || *memory.at(result.dataEnd - 1) == LF) return;
  *memory.at(result.dataEnd) = LF;
  ++result.dataEnd;
  result.endedWithoutLf = true;
}

int readText(const std::string& name, int fd, std::uint64_t room, Memory& memory, Region region,
             LoadedText& result) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return reportLine(name, "GetFileSizeEx failed");
  std::uint64_t size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  if (allocateBlock(name, size, room, memory, region, result) != 0) return 1;
  long long n = readFully(fd, memory.at(result.dataStart), size);
  if (n < 0) return reportSystemError(name, errno);
  result.dataEnd = result.dataStart + joinCrLf(memory.at(result.dataStart), static_cast<std::uint64_t>(n));
  completeLastLine(memory, result);
  return 0;
}

}  // namespace

int loadFile(const std::string& name, int roomUnits, Memory& memory, Region region, LoadedText& result) {
  result = {};
  std::uint64_t room = static_cast<std::uint64_t>(std::max(roomUnits, 0)) * kRoomUnit;
  // The null device is no file here: it reads as an empty text.
  if (NULL_(PString::truncated(name))) return allocateBlock(name, 0, room, memory, region, result);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return reportSystemError(name, errno);
  int status = readText(name, fd, room, memory, region, result);
  if (::close(fd) != 0 && status == 0) status = reportSystemError(name, errno);
  if (status != 0 && result.block != kNull) memory.release(region);
  return status;
}

void CONNECTINPUT(FileRecord& record, Memory& memory) {
  RoutineScope routine(Routine::CONNECTINPUT);
  if (record.block != kNull) memory.release(record.region);
  // The loader's name ends in a zero byte, and must fit a string with it.
  PString fileName = record.name;
  appendString(PString::kCapacity, PString::truncated(std::string_view("\0", 1)), fileName);
  std::string name(fileName.view().substr(0, static_cast<std::size_t>(fileName.length() - 1)));
  LoadedText loaded;
  record.status = loadFile(name, record.status, memory, record.region, loaded);
  record.endedWithoutLf = false;
  if (record.status != 0) {
    record.block = record.dataStart = record.dataEnd = kNull;
    return;
  }
  record.block = loaded.block;
  record.dataStart = loaded.dataStart;
  record.dataEnd = loaded.dataEnd;
  record.endedWithoutLf = loaded.endedWithoutLf;
}

bool NULL_(const PString& name) {
  RoutineScope routine(Routine::NULL_);
  PString upper = name;
  TOUPPER(upper);
  return upper.view() == "NUL" || upper.view() == "NUL:" || upper.view() == "NULL:";
}

}  // namespace toxan
