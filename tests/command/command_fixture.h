// The command language on its own: the real reader, command list, loop and
// "%" commands over a small text, with a stub executor that records every
// list it is handed, typed input from a string, and the output captured. Line
// mode with monitoring off by default, so the output holds only the reports.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/command_loop.h"
#include "display/csupp/memory_screen.h"
#include "runtime/events.h"
#include "support/stream_capture.h"

namespace toxan::test {

// What the executor was handed: where to start, the line's end, the records.
struct HandedList {
  int cmdIndex;
  int listEnd;
  std::string records;
};

class RecordingExecutor : public Executor {
 public:
  explicit RecordingExecutor(CommandList& list) : list_(list) {}
  void execute() override {
    handed.push_back({list_.cmdIndex, list_.listEnd, list_.dump()});
    if (check) check(list_);
  }
  int lastCode() const override { return lastCodeToReport; }

  std::vector<HandedList> handed;
  std::function<void(CommandList&)> check;  // runs on every list handed over
  int lastCodeToReport = ']';

 private:
  CommandList& list_;
};

struct CommandFixtureOptions {
  std::int32_t terminalKind = NOSCREEN;
  int monitorMode = -1;
  bool viewOnly = false;
  bool screenOutput = false;  // output stream 0 into the in-memory screen
  bool interactive = false;
  ListCapacity capacity = {};
};

class CommandFixture {
 public:
  explicit CommandFixture(std::string_view text = "one\ntwo\nthree\n", CommandFixtureOptions options = {});

  void type(std::string_view input) { capture_.type(input); }
  // Types the line (LF added) and runs turns until it is used up.
  void command(std::string_view line);
  // Runs turns until the typed input is read to a line end, the close
  // command or a stop.
  void runAll();
  // The output since the last call.
  std::string takeOutput();
  std::string errors() const { return capture_.errors(); }

  // Files %S= may load: name -> text.
  std::map<std::string, std::string> files;
  std::vector<std::string> loadRequests;

  StreamCapture capture_;
  MemoryScreen screen{80, 25};
  Memory memory;
  FileRecord outputFile{Region::Main};
  FileRecord secondaryFile{Region::Secondary};
  FileRecord inputFile{Region::Main};
  TextStore store{memory};
  Terminal terminal{screen};
  Window window{store, terminal};
  Reader reader;
  CommandList list;
  Modes modes;
  LineAnalyser analyser;
  ImmediateCommands special;
  RecordingExecutor executor{list};
  CommandLoop loop;
  bool closed = false;
  bool stopped = false;

 private:
  void load(FileRecord& record);
  std::size_t outputSeen_ = 0;
};

// Lines of text for the capacity tests.
std::string repeated(std::string_view piece, int times);

}  // namespace toxan::test
