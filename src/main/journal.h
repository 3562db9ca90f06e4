// The journal of an interactive run: every byte typed at the console is
// appended and made durable before the editor acts on it, and a mark after
// each command line says that it has run. After a crash the next run on
// the same output finds the journal, replays the completed lines over the
// same input through the normal command loop, and goes on from there.
//
// The file is private (mode 0600, created exclusively, never followed
// through a symbolic link): ".NAME.toxan-journal" beside the output NAME,
// or, when that directory cannot be written, a file named after the
// output's whole path in $XDG_STATE_HOME/toxan (~/.local/state/toxan). A
// running editor holds a lock on it; a second editor of the same output
// finds the lock and refuses to start.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/csupp/console.h"
#include "main/journal_format.h"
#include "runtime/console_journal.h"
#include "runtime/streams.h"

namespace toxan {

// The system calls through which the journal writes; tests replace one to
// see the order of events or to make the disk fail.
struct JournalCalls {
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  int (*fdatasync)(int fd);
};
JournalCalls& journalCalls();

// What the run is, as the journal records it.
struct JournalRun {
  std::string outputPath;  // the file the text is written to (no ":b")
  FileIdentity input;      // what was loaded, with its content hash
  bool utf8 = false;
  ScreenSize screen;
  std::string stateDirectory;  // "" : from $XDG_STATE_HOME or $HOME
};

class Journal;

// What the search for a journal found at the start of a run.
struct JournalStart {
  std::unique_ptr<Journal> journal;  // null when none could be kept
  bool refused = false;              // another editor is running on the output
  std::string errors;                // for the error stream, before the screen
  std::string notice;                // for the report row, once editing starts
};

class Journal : public ConsoleJournal {
 public:
  // Finds the journal of the output (recovering it when its editor is gone
  // and the input is the one it was made from) or makes a new one.
  static JournalStart begin(const JournalRun& run);
  ~Journal() override;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& path() const { return path_; }
  bool replaying() const override { return replaying_; }
  // The character model the recovered run had.
  bool recoveredUtf8() const { return recoveredUtf8_; }
  bool recovering() const { return replayUnits_ > 0 || !notRun_.empty(); }

  // ---- while the run goes on ------------------------------------------------
  // What the console delivered: appended and synced before it is used.
  void recordEntry(const ConsoleEntry& entry) override;
  void recordBytes(const std::uint8_t* bytes, std::size_t count) override;
  // Everything read before console byte `consumed` has been run; an
  // interrupt stopped it at look `interruptLook` (0: none).
  void lineRun(std::uint64_t consumed, std::uint64_t interruptLook);
  // A secondary file loaded by %S: its identity and content now (not known
  // when it cannot be read), which a replay must find again.
  void secondaryLoaded(const std::string& name);
  // The screen size that a geometry query finds; while replaying, the one
  // the crashed run had at this point.
  ScreenSize screenSize(ScreenSize real);
  // A failure to write, said once: "" when there is nothing (more) to say.
  std::string takeReport();

  // ---- replay -----------------------------------------------------------------
  // Feed the recorded input, unit by unit, each record as it was read; at
  // the end `onReplayDone` is called and the console is read from then on.
  Next replayEntry(ConsoleEntry& entry) override;
  Next replayBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) override;
  // At the start of a fresh console line during a replay: the unit is
  // complete when everything recorded for it has been read. Sets the stop
  // looks for what follows.
  void replayLineStart(std::uint64_t consumed);
  std::function<void()> onReplayDone;
  // The report that follows a replay.
  std::string recoveryNotice(bool withTakeBack) const;

  // ---- the end of the run -------------------------------------------------------
  // The text is safe or was given up on purpose: the journal goes.
  void discard();

 private:
  Journal(int fd, std::string path);
  bool append(const std::string& bytes, bool sync);
  void fail(int error);
  void failBecause(const std::string& reason);
  void planReplay(const JournalContents& contents);
  // Before recorded input is handed out: a resize or an interrupt that
  // happened here, or the end of the replay (Data: neither).
  Next beforeReplayed();
  Next endReplay();
  // `count` bytes of the current record have been handed out.
  void advance(std::size_t count);

  int fd_;
  std::string path_;
  bool broken_ = false;
  std::string report_;
  std::uint64_t lastDone_ = 0;
  ScreenSize recordedScreen_;

  bool replaying_ = false;
  bool recoveredUtf8_ = false;
  std::vector<InputChunk> chunks_;
  std::size_t chunkIndex_ = 0;
  std::size_t offsetInChunk_ = 0;
  std::vector<DoneMark> units_;
  std::vector<GeometryChange> geometries_;
  std::size_t replayUnits_ = 0;
  std::size_t unitIndex_ = 0;
  std::size_t geometryIndex_ = 0;
  std::uint64_t served_ = 0;
  ScreenSize replayScreen_;
  std::string notRun_;         // the line that was running at the crash
  std::string stoppedBefore_;  // why the replay stops before the end
};

// The console with the journal in front of its size: a replay sees the
// sizes the crashed run saw; a live run's sizes are recorded.
class JournalConsole : public Console {
 public:
  JournalConsole(Console& console, Journal& journal) : console_(console), journal_(journal) {}
  void console_setup() override { console_.console_setup(); }
  void read_screenbuf() override { console_.read_screenbuf(); }
  void console_take_screen() override { console_.console_take_screen(); }
  void console_release_screen() override { console_.console_release_screen(); }
  bool console_screen_held() const override { return console_.console_screen_held(); }
  void console_wrap_lines(bool wrap) override { console_.console_wrap_lines(wrap); }
  void console_goto(int column, int row) override { console_.console_goto(column, row); }
  void console_clear_eol() override { console_.console_clear_eol(); }
  void console_insert_line() override { console_.console_insert_line(); }
  void console_delete_line() override { console_.console_delete_line(); }
  void console_window_size(int& width, int& height) override;

 private:
  Console& console_;
  Journal& journal_;
};

}  // namespace toxan
