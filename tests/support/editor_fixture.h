// A whole editor on a small text, an in-memory screen and typed input, for
// component tests: feed command lines, run turns, inspect the store, the
// screen and what went to the error stream.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "display/csupp/memory_screen.h"
#include "main/editor.h"
#include "runtime/events.h"
#include "runtime/streams.h"
#include "store/memory.h"
#include "support/scratch_directory.h"
#include "support/stream_capture.h"

namespace toxan::test {

struct EditorFixtureOptions {
  int width = 80;
  int height = 25;
  std::int32_t terminalKind = CONSOLETERM;
  bool viewOnly = false;
  int roomUnits = 100;  // room ahead of the text, in units of 512 bytes
  StoreLimits limits = {};
  // UTF-8 needs a UTF-8 LC_CTYPE for the test's scope (support/character_locale.h).
  CharacterSet characters = CharacterSet::bytes();
  // A journal that the typed input and the screen's size go through.
  Journal* journal = nullptr;
};

class EditorFixture {
 public:
  // `text` is the loaded text: whole lines, each ending with LF.
  explicit EditorFixture(std::string_view text, EditorFixtureOptions options = {});
  ~EditorFixture();

  // Appends typed input (command lines and typed text lines, with their LFs).
  void type(std::string_view input);
  // Runs turns until the typed input is used up to a line end, the close
  // command or a stop (StopRun, caught and recorded); true while the editor
  // can go on.
  bool runAll();
  // Runs one turn of the command loop.
  bool turn();
  // Types one command line (LF added) and runs turns until it is consumed.
  void command(std::string_view line);

  Editor& editor() { return *editor_; }
  TextStore& store() { return editor_->store; }
  MemoryScreen& screen() { return *screen_; }
  std::string text() const { return editor_->store.visibleText(); }
  // Everything written to the error stream so far.
  std::string errors() const { return capture_.errors(); }
  bool stopped() const { return stopped_; }
  int stopStatus() const { return stopStatus_; }
  bool closed() const { return closed_; }

  FileRecord outputFile{Region::Main};
  FileRecord secondaryFile{Region::Secondary};
  FileRecord inputFile{Region::Main};

 private:
  ScratchDirectory scratch_;  // first made, last removed
  Memory memory_;
  std::unique_ptr<MemoryScreen> screen_;
  std::unique_ptr<Console> journalConsole_;
  std::unique_ptr<EditorEnvironment> environment_;
  std::unique_ptr<Editor> editor_;
  StreamCapture capture_;
  bool stopped_ = false;
  bool closed_ = false;
  int stopStatus_ = 0;
};

}  // namespace toxan::test
