// The main program on an arbitrary input file, closed at once: the text
// saved in binary mode (an output name ending in ":b") holds the file's
// bytes with each CR LF pair made one LF; saved in text mode it holds the
// same text with CR LF line ends, and loading that file gives the same text
// again.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/csupp/memory_screen.h"
#include "fuzz/fuzz_support.h"
#include "main/save.h"
#include "main/toxan.h"
#include "runtime/events.h"
#include "support/stream_capture.h"

namespace {

using namespace toxan;

constexpr std::size_t kMostInput = 1 << 16;

std::string compactedLineEnds(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string withCrLf(const std::string& text) {
  std::string bytes;
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fuzz::finding("no file written at " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Edits `input` into `output` and closes at once.
void editAndClose(const std::string& input, const std::string& output) {
  std::filesystem::remove(output.substr(0, output.find(':')));
  MemoryScreen screen(80, 25);
  test::StreamCapture capture;
  runtimeStreams().attachConsoleOutput(screen.sink());
  capture.type("%C\n");
  int status = 0;
  try {
    TOXAN({PString::truncated("toxan"), PString::truncated(input), PString::truncated(output)}, screen);
  } catch (const StopRun& stop) {
    status = stop.status;
  }
  runtimeStreams().flushOutput();
  if (status != 0)
    fuzz::finding("the edit of " + input + " ended with status " + std::to_string(status) + ":\n" +
                  capture.errors());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMostInput) return 0;
  // The scratch files need not reach the disk: a sync would only slow the runs.
  saveCalls().fsync = [](int) { return 0; };
  const std::string directory = fuzz::scratchDirectory();
  const std::string input = directory + "/input", binary = directory + "/binary",
                    textMode = directory + "/text", again = directory + "/again";
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(input, std::ios::binary) << bytes;
  std::string text = compactedLineEnds(bytes);

  editAndClose(input, binary + ":b");
  if (readFile(binary) != text) fuzz::finding("the binary save differs from the loaded text");
  editAndClose(input, textMode);
  if (readFile(textMode) != withCrLf(text)) fuzz::finding("the text-mode save has other line ends");
  editAndClose(textMode, again + ":b");
  if (readFile(again) != text) fuzz::finding("the text-mode save loads as another text");
  return 0;
}
