#include "main/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "main/read_to_end.h"
#include "runtime/byte_scan.h"
#include "runtime/crlf.h"
#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

constexpr std::uint64_t kRoomUnit = 512;

// "%s: %s": the name and the system's text for the error, no line end.
int reportSystemError(const std::string& name, int error) {
  runtimeStreams().writeError(printableName(name) + ": " + std::strerror(error));
  return 1;
}

int reportLine(const std::string& name, const char* what) {
  runtimeStreams().writeError(printableName(name) + ": " + what + "\n");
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

// What the loader was asked for.
struct LoadRequest {
  std::uint64_t room;
  Region region;
  std::size_t unsizedLimit;
};

// "64 MiB" and the like, for the bound in a message.
std::string describeSize(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  return std::to_string(bytes) + " bytes";
}

// The memory of the machine, its swap included: a block larger than that
// can never be filled, even where the system would hand it out.
std::uint64_t machineMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  return (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * std::max(info.mem_unit, 1u);
}

// The block, once the size is known: room, then `size` bytes of text, then
// one spare byte for an LF that a final line may lack. A text that neither
// the positions nor the machine's memory can hold is refused before anything
// is read. The room is whole units of 512 bytes, so the text starts as
// aligned as the block.
int allocateBlock(const std::string& name, std::uint64_t size, std::uint64_t room, Memory& memory,
                  Region region, LoadedText& result) {
  if (size > kLargestBlock - 1 - room || size + room > machineMemory()) {
    return reportLine(name, "file too large");
  }
  if (!memory.allocate(region, static_cast<std::size_t>(size + room + 1), result.block)) {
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

// The text as it came from the file, up to dataEnd, in text mode and whole lines.
void finishText(Memory& memory, LoadedText& result) {
  std::uint64_t length = result.dataEnd - result.dataStart;
  std::uint64_t joined = joinCrLf(memory.at(result.dataStart), static_cast<std::size_t>(length));
  const std::uint8_t* text = memory.at(result.dataStart);
  result.lfLineEndsOnly = joined == length && findByte(text, text + joined, LF) != text + joined;
  result.dataEnd = result.dataStart + joined;
  completeLastLine(memory, result);
}

// Why a read to the end gave no text; 0 when it gave one.
int reportUnsizedEnd(const std::string& name, ReadEnd end, int error, bool regular, std::size_t bound) {
  switch (end) {
    case ReadEnd::Ended:
      return 0;
    case ReadEnd::NoWriter:
      return reportLine(name, "no program is writing to this FIFO");
    case ReadEnd::PastBound: {
      std::string what = regular ? "it goes on past the size it gives by more than "
                                 : "not a regular file, and no end within its first ";
      return reportLine(name, (what + describeSize(bound)).c_str());
    }
    case ReadEnd::Interrupted:
      return reportLine(name, "interrupted while waiting for its text");
    case ReadEnd::Failed:
      break;
  }
  return reportSystemError(name, error);
}

// A file that does not say its size (a FIFO, a device), read to its end.
int readUnsized(const std::string& name, int fd, const struct stat& status, const LoadRequest& request,
                Memory& memory, LoadedText& result) {
  std::string bytes;
  int error = 0;
  ReadEnd end = readToEnd(fd, S_ISFIFO(status.st_mode), request.unsizedLimit, bytes, error);
  if (reportUnsizedEnd(name, end, error, false, request.unsizedLimit) != 0) return 1;
  if (allocateBlock(name, bytes.size(), request.room, memory, request.region, result) != 0) return 1;
  if (!bytes.empty()) std::memcpy(memory.at(result.dataStart), bytes.data(), bytes.size());
  result.dataEnd = result.dataStart + bytes.size();
  return 0;
}

// A regular file whose text goes on past the size it gave (a file of /proc
// gives 0, a growing file its size when asked): the rest is read to its end
// and the block made again for the whole.
int readBeyondSize(const std::string& name, int fd, const LoadRequest& request, Memory& memory,
                   LoadedText& result) {
  std::string rest;
  int error = 0;
  ReadEnd end = readToEnd(fd, false, request.unsizedLimit, rest, error);
  if (rest.empty() && end == ReadEnd::Ended) return 0;
  if (reportUnsizedEnd(name, end, error, true, request.unsizedLimit) != 0) return 1;
  std::string whole(reinterpret_cast<const char*>(memory.at(result.dataStart)),
                    result.dataEnd - result.dataStart);
  whole += rest;
  if (allocateBlock(name, whole.size(), request.room, memory, request.region, result) != 0) return 1;
  std::memcpy(memory.at(result.dataStart), whole.data(), whole.size());
  result.dataEnd = result.dataStart + whole.size();
  return 0;
}

int readRegular(const std::string& name, int fd, const struct stat& status, const LoadRequest& request,
                Memory& memory, LoadedText& result) {
  std::uint64_t size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
  if (allocateBlock(name, size, request.room, memory, request.region, result) != 0) return 1;
  long long n = readFully(fd, memory.at(result.dataStart), size);
  if (n < 0) return reportSystemError(name, errno);
  result.dataEnd = result.dataStart + static_cast<std::uint64_t>(n);
  if (static_cast<std::uint64_t>(n) < size) return 0;  // it ended early: no more to look for
  return readBeyondSize(name, fd, request, memory, result);
}

// The type of the open file decides how it is read; its state is what a
// later save compares with.
int readText(const std::string& name, int fd, const LoadRequest& request, Memory& memory,
             LoadedText& result) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return reportLine(name, "GetFileSizeEx failed");
  if (S_ISDIR(status.st_mode)) return reportSystemError(name, EISDIR);
  result.state = stateOf(status);
  try {
    int failed = S_ISREG(status.st_mode) ? readRegular(name, fd, status, request, memory, result)
                                         : readUnsized(name, fd, status, request, memory, result);
    if (failed) return 1;
  } catch (const std::bad_alloc&) {
    // A text of unknown size is gathered before its block is made.
    return reportSystemError(name, ENOMEM);
  }
  finishText(memory, result);
  return 0;
}

}  // namespace

int loadFile(const std::string& name, int roomUnits, Memory& memory, Region region, LoadedText& result,
             std::size_t unsizedLimit) {
  result = {};
  LoadRequest request{static_cast<std::uint64_t>(std::max(roomUnits, 0)) * kRoomUnit, region, unsizedLimit};
  // The null device is no file here: it reads as an empty text.
  if (NULL_(PString::truncated(name))) return allocateBlock(name, 0, request.room, memory, region, result);
  // Without O_NONBLOCK, opening a FIFO waits for a writer, for good if none comes.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return reportSystemError(name, errno);
  int status = readText(name, fd, request, memory, result);
  if (::close(fd) != 0 && status == 0) status = reportSystemError(name, errno);
  if (status != 0 && result.block != kNull) memory.release(region);
  return status;
}

void CONNECTINPUT(FileRecord& record, Memory& memory, FileState* state) {
  RoutineScope routine(Routine::CONNECTINPUT);
  if (record.block != kNull) memory.release(record.region);
  // The loader's name ends in a zero byte, and must fit a string with it.
  PString fileName = record.name;
  appendString(PString::kCapacity, PString::truncated(std::string_view("\0", 1)), fileName);
  std::string name(fileName.view().substr(0, static_cast<std::size_t>(fileName.length() - 1)));
  LoadedText loaded;
  record.status = loadFile(name, record.status, memory, record.region, loaded);
  record.endedWithoutLf = record.lfLineEndsOnly = false;
  if (record.status != 0) {
    record.block = record.dataStart = record.dataEnd = kNull;
    return;
  }
  record.block = loaded.block;
  record.dataStart = loaded.dataStart;
  record.dataEnd = loaded.dataEnd;
  record.endedWithoutLf = loaded.endedWithoutLf;
  record.lfLineEndsOnly = loaded.lfLineEndsOnly;
  if (state) *state = loaded.state;
}

bool NULL_(const PString& name) {
  RoutineScope routine(Routine::NULL_);
  PString upper = name;
  TOUPPER(upper);
  return upper.view() == "NUL" || upper.view() == "NUL:" || upper.view() == "NULL:";
}

}  // namespace toxan
