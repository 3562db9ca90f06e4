// The journal's cost per typed command line: what the editor adds to each
// line it reads at a terminal (the line's record appended and synced, and
// the mark after it written), timed line by line on the disk of the given
// directory. Prints the median, the 99th percentile and the largest.
//   toxan_journal_cost DIR [LINES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/journal.h"
#include "runtime/console_reader.h"

int main(int argc, char** argv) {
  using namespace toxan;
  using Clock = std::chrono::steady_clock;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [LINES]\n", argv[0]);
    return 2;
  }
  int lines = argc > 2 ? std::atoi(argv[2]) : 10000;
  JournalRun run;
  run.outputPath = std::string(argv[1]) + "/journal-cost.txt";
  run.stateDirectory = std::string(argv[1]) + "/state";
  JournalStart start = Journal::begin(run);
  if (!start.journal) {
    std::fprintf(stderr, "no journal: %s%s\n", start.errors.c_str(), start.notice.c_str());
    return 1;
  }
  Journal& journal = *start.journal;
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(lines));
  std::uint64_t consumed = 0;
  for (int n = 0; n < lines; ++n) {
    ConsoleEntry entry;
    entry.bytes = "F/word " + std::to_string(n) + "/S/other words/\n";
    Clock::time_point before = Clock::now();
    journal.recordEntry(entry);
    consumed += entry.bytes.size();
    journal.lineRun(consumed, 0);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
  }
  std::string report = journal.takeReport();
  journal.discard();
  if (!report.empty()) {
    std::fprintf(stderr, "%s\n", report.c_str());
    return 1;
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
  std::printf("journal cost per line over %d lines: median %.3f ms, p99 %.3f ms, max %.3f ms\n", lines,
              at(0.5) / 1000, at(0.99) / 1000, micros.back() / 1000);
  return 0;
}
