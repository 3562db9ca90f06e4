#include "main/signal_response.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "display/editor_window_check.h"
#include "main/temp_directory.h"
#include "runtime/signals.h"
#include "support/editor_fixture.h"

namespace toxan {
namespace {

using test::TempDirectory;

// Console input as a script: typed text, and signals that come while the
// editor waits for more (the read is woken as the real one is); an
// exhausted script is a console that has hung up.
class ScriptedConsole : public InputSource {
 public:
  struct Step {
    std::string text;
    std::optional<Signal> signal;
  };
  explicit ScriptedConsole(std::deque<Step> steps) : steps_(std::move(steps)) {}
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    if (steps_.empty()) return -1;
    Step step = steps_.front();
    steps_.pop_front();
    if (step.signal) {
      noteSignal(*step.signal);
      return kSignalled;
    }
    std::size_t n = std::min(capacity, step.text.size());
    std::copy_n(step.text.data(), n, buffer);
    return static_cast<long>(n);
  }
  bool interactive() const override { return true; }

 private:
  std::deque<Step> steps_;
};

ScriptedConsole::Step typed(std::string text) { return {std::move(text), std::nullopt}; }
ScriptedConsole::Step comes(Signal signal) { return {"", signal}; }

constexpr const char* kText = "abc\ndef\n";

// A whole editor on kText whose output file lies in a fresh directory.
class SignalResponseTest : public ::testing::Test {
 protected:
  SignalResponseTest() { reset(); }
  ~SignalResponseTest() override {
    for (Signal kind : {Signal::Interrupt, Signal::HangUp, Signal::Terminate, Signal::Quit}) takeSignal(kind);
  }
  void reset() {
    editor.reset();
    directory = std::make_unique<TempDirectory>();
    editor = std::make_unique<test::EditorFixture>(kText);
    editor->outputFile.name = PString::truncated(output());
  }

  // Runs the editor on the script; the signal that ended the run, or 0.
  int run(std::deque<ScriptedConsole::Step> steps) {
    runtimeStreams().attachConsoleInput(std::make_unique<ScriptedConsole>(std::move(steps)));
    try {
      while (editor->turn()) {
      }
    } catch (const EndBySignal& end) {
      return end.signal;
    }
    return 0;
  }
  std::string output() const { return *directory / "f.txt"; }
  std::string emergencyFile() const { return output() + ".emergency"; }
  std::string reportRow() { return editor->screen().rows()[24]; }

  std::unique_ptr<TempDirectory> directory;
  std::unique_ptr<test::EditorFixture> editor;
};

TEST_F(SignalResponseTest, EndingSignalsKeepAChangedTextAsTheOutputWouldHoldIt) {
  struct Case {
    const char* name;
    std::optional<Signal> signal;  // none: the console hangs up
    int endsBy;
  };
  for (const Case& c : {Case{"HUP", Signal::HangUp, SIGHUP}, Case{"TERM", Signal::Terminate, SIGTERM},
                        Case{"QUIT", Signal::Quit, SIGQUIT}, Case{"console gone", std::nullopt, SIGHUP}}) {
    SCOPED_TRACE(c.name);
    reset();
    std::deque<ScriptedConsole::Step> steps = {typed("I/x/\n")};
    if (c.signal) steps.push_back(comes(*c.signal));
    EXPECT_EQ(run(steps), c.endsBy);
    EXPECT_EQ(TempDirectory::read(emergencyFile()), "xabc\r\ndef\r\n");
    EXPECT_NE(editor->errors().find("kept in " + emergencyFile()), std::string::npos);
  }
}

TEST_F(SignalResponseTest, EndingSignalWithAnUnchangedTextWritesNothing) {
  EXPECT_EQ(run({typed("M\n"), comes(Signal::Terminate)}), SIGTERM);
  EXPECT_FALSE(TempDirectory::exists(emergencyFile()));
}

TEST_F(SignalResponseTest, InterruptAtThePromptEndsAnUnchangedRunAtOnce) {
  EXPECT_EQ(run({typed("M\n"), comes(Signal::Interrupt)}), SIGINT);
  EXPECT_FALSE(TempDirectory::exists(emergencyFile()));
}

TEST_F(SignalResponseTest, FirstInterruptWithAChangedTextWarnsAndTheSecondEndsWithoutSaving) {
  EXPECT_EQ(run({typed("I/x/\n"), comes(Signal::Interrupt), comes(Signal::Interrupt)}), SIGINT);
  EXPECT_EQ(reportRow().rfind(" %C saves and ends; Ctrl-C again ends without saving", 0), 0u) << reportRow();
  EXPECT_FALSE(TempDirectory::exists(emergencyFile()));
}

TEST_F(SignalResponseTest, AfterTheWarningTheRunGoesOnAndACommandLineRearmsIt) {
  EXPECT_EQ(run({typed("I/x/\n"), comes(Signal::Interrupt), typed("I/y/\n"), comes(Signal::Interrupt),
                 typed("%C\n")}),
            0);
  EXPECT_EQ(editor->text(), "xyabc\ndef\n");
  EXPECT_TRUE(editor->closed());
  // The prompt is shown again after each warning.
  EXPECT_EQ(editor->errors(), std::string(5, '>'));
}

TEST_F(SignalResponseTest, InterruptWhileGWaitsForItsLineStopsGAndLeavesTheWindowRight) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM, NOSCREEN}) {
    SCOPED_TRACE(kind);
    test::EditorFixtureOptions options;
    options.terminalKind = kind;
    editor.reset();
    editor = std::make_unique<test::EditorFixture>(kText, options);
    // The console is gone at the next prompt: nothing changed, nothing kept.
    EXPECT_EQ(run({typed("M G\n"), comes(Signal::Interrupt)}), SIGHUP);
    EXPECT_EQ(editor->text(), kText);
    EXPECT_EQ(editor->store().lineNumber(), 2);
    if (kind != NOSCREEN) {
      EXPECT_EQ(reportRow().substr(40, 15), " Interrupted: G");
      test::expectWindowAsFullRedraw(*editor, "after G");
    }
  }
}

// A line stopped by Ctrl-C is one unit of the history with the changes it
// made so far: %R takes them back together, and nothing is left to save.
TEST_F(SignalResponseTest, LineStoppedByAnInterruptIsTakenBackAsOneUnit) {
  EXPECT_EQ(run({typed("I/p/ M I/q/ G\n"), comes(Signal::Interrupt), typed("%R\n%C\n")}), 0);
  EXPECT_TRUE(editor->closed());
  EXPECT_EQ(editor->text(), kText);
  EXPECT_EQ(editor->outputFile.status, 0);
}

// An ending signal while G waits for its line: the row G opened (on some
// terminals an empty line in the text) is closed before the text is kept.
// (The line's E makes the text differ from the file, so that it is kept.)
TEST_F(SignalResponseTest, EndingSignalWhileGWaitsKeepsTheTextWithoutTheOpenedLine) {
  for (std::int32_t kind : {CONSOLETERM, XYTERM, NOSCREEN}) {
    SCOPED_TRACE(kind);
    test::EditorFixtureOptions options;
    options.terminalKind = kind;
    reset();
    editor.reset();
    editor = std::make_unique<test::EditorFixture>(kText, options);
    editor->outputFile.name = PString::truncated(output());
    EXPECT_EQ(run({typed("E M G\n"), comes(Signal::Terminate)}), SIGTERM);
    EXPECT_EQ(TempDirectory::read(emergencyFile()), "bc\r\ndef\r\n");
  }
}

// The interrupt is already pending when the line starts (after `before`
// ran): the first command runs (marks do not count), and U, which joins line by line, stops at the
// end of its first line as at the end of its scope.
TEST_F(SignalResponseTest, InterruptDuringALineStopsItAfterTheCommandThatRanAndSaysSo) {
  struct Case {
    const char* before;
    const char* line;
    const char* text;
    int cursorLine;
    const char* report;
  };
  for (const Case& c : {Case{"", "R3 I/x/", "abc\ndef\nghi\n", 1, " Interrupted: R"},
                        Case{"", "I/x/0?", "xabc\ndef\nghi\n", 1, " Interrupted: I'x'"},
                        Case{"", "(R)0", "abc\ndef\nghi\n", 1, " Interrupted: R "},
                        Case{"", "U0/q/, M", "abc\ndef\nghi\n", 1, " Interrupted: U'Q'"},
                        Case{"M2", "F-/q/, M", "abc\ndef\nghi\n", 1, " Interrupted: F-'Q'"}}) {
    SCOPED_TRACE(c.line);
    test::EditorFixture fresh{"abc\ndef\nghi\n"};
    if (*c.before) fresh.command(c.before);
    noteSignal(Signal::Interrupt);
    fresh.command(c.line);
    EXPECT_FALSE(signalPending(Signal::Interrupt));
    EXPECT_EQ(fresh.text(), c.text);
    EXPECT_EQ(fresh.store().lineNumber(), c.cursorLine);
    EXPECT_EQ(fresh.screen().rows()[24].substr(40, std::string(c.report).size()), c.report);
    test::expectWindowAsFullRedraw(fresh, c.line);
  }
}

}  // namespace
}  // namespace toxan
