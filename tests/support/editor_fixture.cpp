#include "support/editor_fixture.h"

#include <cstring>
#include <string>

#include "main/journal.h"
#include "support/loaded_text.h"

namespace toxan::test {

EditorFixture::EditorFixture(std::string_view text, EditorFixtureOptions options)
    : screen_(std::make_unique<MemoryScreen>(options.width, options.height, options.characters)),
      capture_(false) {
  runtimeStreams().attachConsoleOutput(screen_->sink());
  std::size_t room = options.viewOnly ? 0 : static_cast<std::size_t>(options.roomUnits) * 512;
  loadText(memory_, text, room, inputFile, outputFile, options.viewOnly);
  // Rescue files that a test provokes land beside this name, in a directory
  // of the fixture's own.
  inputFile.name = PString::truncated(scratch_ / "fixture.txt");
  outputFile.name = inputFile.name;
  Console* console = screen_.get();
  if (options.journal) {
    journalConsole_ = std::make_unique<JournalConsole>(*screen_, *options.journal);
    console = journalConsole_.get();
    runtimeStreams().setJournal(options.journal);
  }
  environment_ = std::make_unique<EditorEnvironment>(
      EditorEnvironment{memory_, *console, options.limits, {}, options.characters});
  environment_->journal = options.journal;
  editor_ =
      std::make_unique<Editor>(options.terminalKind, outputFile, secondaryFile, inputFile, *environment_);
}

EditorFixture::~EditorFixture() = default;

void EditorFixture::type(std::string_view input) { capture_.type(input); }

bool EditorFixture::turn() {
  if (closed_ || stopped_) return false;
  try {
    if (!editor_->turn()) closed_ = true;
  } catch (const StopRun& stop) {
    stopped_ = true;
    stopStatus_ = stop.status;
  }
  runtimeStreams().flushOutput();
  return !closed_ && !stopped_;
}

bool EditorFixture::runAll() {
  // Stops when all typed input has been read to a line end, so that a test
  // need not end its input with the close command.
  // A pending LF is dropped at the top of the next turn, so a line end in
  // `sym` alone means the typed line is finished.
  while (!(capture_.drained() && editor_->reader.sym == '\n')) {
    if (!turn()) break;
  }
  return !closed_ && !stopped_;
}

void EditorFixture::command(std::string_view line) {
  type(std::string(line) + "\n");
  runAll();
}

}  // namespace toxan::test
