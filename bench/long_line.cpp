// Steps along one very long line: the time of each command line (the step,
// the window's update and the position mark drawn and taken away, as the
// command loop does them) and the bytes it sends to the terminal. Not a
// timed test: it prints a table.
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "support/editor_fixture.h"
#include "terminal_bytes.h"

namespace {

using toxan::test::EditorFixture;
using Clock = std::chrono::steady_clock;

using toxan::bench::terminalBytes;

// One line of `bytes` bytes: words, with TABs and two-byte and wide
// characters in the UTF-8 text.
std::string longLine(std::size_t bytes, bool utf8) {
  const std::string piece = utf8 ? "some words\tand \u00e9t\u00e9 \u65e5\u672c " : "some words and more ";
  std::string line;
  line.reserve(bytes + piece.size() + 1);
  while (line.size() < bytes) line += piece;
  return line + "\n";
}

struct Steps {
  double medianMicros = 0, worstMicros = 0;
  std::size_t worstBytes = 0, meanBytes = 0;
};

Steps measure(EditorFixture& editor, const char* step, int count) {
  std::vector<double> micros;
  std::size_t total = 0, worst = 0;
  for (int i = 0; i < count; ++i) {
    editor.screen().clearLog();
    Clock::time_point start = Clock::now();
    editor.command(step);
    toxan::runtimeStreams().flushOutput();
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    std::size_t bytes = terminalBytes(editor.screen());
    total += bytes;
    worst = std::max(worst, bytes);
  }
  std::sort(micros.begin(), micros.end());
  return {micros[micros.size() / 2], micros.back(), worst, total / static_cast<std::size_t>(count)};
}

void run(std::size_t megabytes, bool utf8) {
  EditorFixture editor(longLine(megabytes << 20, utf8),
                       {.characters = utf8 ? toxan::CharacterSet::utf8() : toxan::CharacterSet::bytes()});
  // To the middle of the line; the first mark there measures from the start.
  editor.command("R" + std::to_string((megabytes << 20) / (utf8 ? 3 : 2)));
  editor.command("R");
  for (const char* step : {"R", "L"}) {
    Steps s = measure(editor, step, 400);
    std::printf("%5zu MB %-6s %-3s %10.1f %10.1f %10zu %10zu\n", megabytes, utf8 ? "UTF-8" : "C", step,
                s.medianMicros, s.worstMicros, s.meanBytes, s.worstBytes);
  }
  // Typing where a raised line width allows it.
  editor.command("%L=65535");
  editor.command("M-");
  editor.command("R60000");
  Steps s = measure(editor, "I/x/", 200);
  std::printf("%5zu MB %-6s %-3s %10.1f %10.1f %10zu %10zu\n", megabytes, utf8 ? "UTF-8" : "C", "I",
              s.medianMicros, s.worstMicros, s.meanBytes, s.worstBytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {10, 100};
  if (argc > 1) sizes = {static_cast<std::size_t>(std::stoul(argv[1]))};
  // The UTF-8 runs need the C library's character widths in a UTF-8 locale.
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "C.utf8");
  std::printf("one long line, 80x25: each step as a command line\n");
  std::printf("%8s %-6s %-3s %10s %10s %10s %10s\n", "line", "chars", "cmd", "median us", "worst us",
              "mean bytes", "most bytes");
  for (std::size_t megabytes : sizes) {
    run(megabytes, false);
    run(megabytes, true);
  }
  return 0;
}
