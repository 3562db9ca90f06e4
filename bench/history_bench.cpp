// How long %R and %R+ take, measured inside one editor (line mode, on an
// in-memory screen) on the text of FILE: a one-byte change in the middle of
// the text (with the cursor there, and far from it), and a substitute of every "needle" by "pin" (the
// benchmark's substitute job). Each figure is the wall time of one command line as the command loop runs it.
// Not a timed test: it prints a table.
//   toxan_history_bench FILE        (bench/gen.py makes f100m.txt, f1g.txt)
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/editor_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(toxan::test::EditorFixture& editor, const std::string& line) {
  auto start = Clock::now();
  editor.command(line);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string textOf(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void report(const char* what, double ms) { std::printf("  %-44s %12.3f ms\n", what, ms); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: toxan_history_bench FILE\n");
    return 2;
  }
  std::string text = textOf(argv[1]);
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  std::printf("%s: %.1f MiB, %zu lines\n", argv[1], text.size() / 1048576.0, lines);
  toxan::test::EditorFixtureOptions options;
  options.terminalKind = toxan::NOSCREEN;
  {
    toxan::test::EditorFixture editor(text, options);
    editor.editor().window.setMonitorMode(-1);
    editor.command("M" + std::to_string(lines / 2));
    report("E (one byte, the middle line)", millisecondsOf(editor, "E"));
    report("%R of it", millisecondsOf(editor, "%R"));
    report("%R+ of it", millisecondsOf(editor, "%R+"));
    report("%R again", millisecondsOf(editor, "%R"));
    // The cursor goes back to the top, far from the change.
    editor.command("M-*");
    report("F/needle-end/E from the top", millisecondsOf(editor, "F/needle-end/E"));
    report("%R of it", millisecondsOf(editor, "%R"));
    report("%R+ of it", millisecondsOf(editor, "%R+"));
  }
  {
    toxan::test::EditorFixture editor(text, options);
    editor.editor().window.setMonitorMode(-1);
    editor.command("%U-");
    editor.command("%L=256");
    // A repeated group stops after 10000 passes: one line for each 10000.
    std::size_t matches = 0;
    for (std::size_t at = text.find("needle"); at != std::string::npos; at = text.find("needle", at + 6))
      ++matches;
    int runs = static_cast<int>(matches / 10000 + 1);
    double substitute = 0;
    for (int i = 0; i < runs; ++i) substitute += millisecondsOf(editor, "(F/needle/S/pin/)*");
    std::printf("  (%zu matches in %d command lines; history %.1f MiB)\n", matches, runs,
                editor.store().history().bytesHeld() / 1048576.0);
    report("(F/needle/S/pin/)* from the top", substitute);
    double back = millisecondsOf(editor, "%R=" + std::to_string(runs));
    report("%R of it", back);
    double forth = millisecondsOf(editor, "%R+=" + std::to_string(runs));
    report("%R+ of it", forth);
    std::printf("  %-44s %12.2f %12.2f\n", "ratio to the substitute (%R, %R+)", back / substitute,
                forth / substitute);
  }
  return 0;
}
