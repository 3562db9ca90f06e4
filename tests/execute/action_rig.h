// Execution on its own, through the parts the actions see: a real store and
// command list, and in place of the screen window, the typed input and the
// failure report, stand-ins that record what the actions asked of them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/list/command_table.h"
#include "execute/engine.h"
#include "runtime/line_end.h"
#include "store/memory.h"
#include "support/loaded_text.h"
#include "support/stream_capture.h"

namespace toxan::test {

// Each request as "name@line", the line being the cursor's when it came.
// Like the screen window it follows the store's changes, and its UPDATE and
// DISPLAY mark them seen.
class RecordingWindow final : public TextWindow {
 public:
  explicit RecordingWindow(TextStore& store) : store_(store) { store_.followChanges(); }
  void UPDATE() override { seen("UPDATE"); }
  void DISPLAY(std::int64_t) override { seen("DISPLAY"); }
  void openTypedLineRow(std::int64_t) override { note("openTypedLineRow"); }
  void closeTypedLineRow() override { note("closeTypedLineRow"); }
  void scrollAfterTypedLine() override { note("scrollAfterTypedLine"); }
  std::string log;

 private:
  void seen(const char* name) {
    store_.markChangesSeen();
    note(name);
  }
  void note(const char* name) {
    if (!log.empty()) log += ' ';
    log += name + ("@" + std::to_string(store_.lineNumber()));
  }
  TextStore& store_;
};

// The typed lines that G reads, from a string; after it, line ends.
class StringInput final : public TypedInput {
 public:
  explicit StringInput(std::string typed) : typed_(std::move(typed)) {}
  int symbol() const override { return symbol_; }
  void readSymbol() override {
    symbol_ = next_ < typed_.size() ? static_cast<unsigned char>(typed_[next_++]) : LF;
    ++read_;
  }
  void endLine() override {
    while (symbol_ != LF) readSymbol();
  }
  std::uint64_t symbolsRead() const override { return read_; }

 private:
  std::string typed_;
  std::size_t next_ = 0;
  int symbol_ = LF;
  std::uint64_t read_ = 0;
};

class RecordingFailures final : public FailureReport {
 public:
  void reportFailure(int code, const std::optional<std::string>& text, int lineWidth) override {
    add("failure", code, text);
    if (lineWidth > 0) reports.back() += " past the line width " + std::to_string(lineWidth);
  }
  void reportInterrupt(int code, const std::optional<std::string>& text) override {
    add("interrupt", code, text);
  }
  void reportPassLimit(int passes) override { reports.push_back("pass limit " + std::to_string(passes)); }
  void reportMatchLimit(int code, const std::optional<std::string>& text) override {
    add("match limit", code, text);
  }
  std::vector<std::string> reports;

 private:
  void add(const char* kind, int code, const std::optional<std::string>& text) {
    reports.push_back(std::string(kind) + " " + static_cast<char>(code) + (text ? " '" + *text + "'" : ""));
  }
};

// A command as the analyser would have stored it: its code (a minus form
// as the small letter), its text (search texts in capitals, as folded), and
// its count.
struct Step {
  char code;
  const char* text = nullptr;
  std::int64_t count = 1;
};

class ActionRig {
 public:
  explicit ActionRig(std::string_view text, std::string typed = "")
      : input(std::move(typed)), engine({store, window, list, modes, input, failures}) {
    loadText(memory, text, 4096, inputFile, outputFile);
    store.setUp(outputFile, secondaryFile, inputFile);
  }

  // Runs the steps as one command line.
  void run(const std::vector<Step>& steps) {
    int position = 0, textTop = 1;
    for (const Step& step : steps) {
      CommandRecord& r = list.record(++position);
      r.code = static_cast<std::uint8_t>(step.code);
      r.count = step.count;
      const CommandShape* shape = shapeOfCode(step.code);
      r.scope = shape ? shape->defaultScope : 1;
      r.link = 0;
      if (step.text == nullptr) continue;
      std::string_view t(step.text);
      r.link = static_cast<std::uint8_t>(textTop);
      for (char c : t) list.text(textTop++) = static_cast<std::uint8_t>(c);
      list.setTextLength(static_cast<int>(r.link), static_cast<int>(t.size()));
      list.text(textTop++) = 0;
    }
    CommandRecord& end = list.record(++position);
    end = CommandRecord{']', 0, 1, 1};
    list.listEnd = position;
    list.cmdIndex = 0;
    engine.execute();
  }

  StreamCapture capture;
  Memory memory;
  FileRecord outputFile{Region::Main};
  FileRecord secondaryFile{Region::Secondary};
  FileRecord inputFile{Region::Main};
  TextStore store{memory};
  RecordingWindow window{store};
  CommandList list;
  Modes modes;
  StringInput input;
  RecordingFailures failures;
  Engine engine;
};

}  // namespace toxan::test
