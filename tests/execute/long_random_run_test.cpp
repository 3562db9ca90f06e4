// A long randomised run of the whole editor: command lines with every
// command (groups, alternatives, qualifiers, counts, typed lines for G, the
// "%" commands that change modes, a secondary input taken up and switched,
// lines taken back and put back), over texts that grow and shrink, in
// sessions that alternate between line mode and the console screen. After
// every line the store's invariants hold and, on the screen, the window
// shows what a full redraw would show. After every take-back or put-back the
// whole state is what it was before (or after) that line ran, and at the end
// of each session a fresh editor running the lines that survive stands
// where the session's editor stands.
//
// The suite runs a short form; TOXAN_LONG_RUN=1 (or a number of lines, e.g.
// TOXAN_LONG_RUN=200000) runs the long form of a million lines, under a
// minute's work in a release build; TOXAN_LONG_RUN_SEED picks another seed:
//   TOXAN_LONG_RUN=1 build/tests/toxan_execute_editor_tests --gtest_filter='LongRandomRun.*'
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "display/editor_window_check.h"
#include "support/history_oracle.h"

namespace toxan::test {
namespace {

constexpr long kShortRunLines = 6000;
constexpr long kLongRunLines = 1000000;
constexpr int kSessionLines = 1500;
constexpr std::size_t kGrownText = 6000;  // above this the lines lean to deleting
constexpr std::size_t kShrunkText = 300;  // below this they lean to inserting

unsigned seedToRun() {
  const char* wanted = std::getenv("TOXAN_LONG_RUN_SEED");
  if (wanted == nullptr || *wanted == '\0') return 20261222;
  return static_cast<unsigned>(std::strtoul(wanted, nullptr, 10));
}

long linesToRun() {
  const char* wanted = std::getenv("TOXAN_LONG_RUN");
  if (wanted == nullptr || *wanted == '\0') return kShortRunLines;
  long n = std::atol(wanted);
  return n > 1 ? n : kLongRunLines;
}

class LineMaker {
 public:
  LineMaker(unsigned seed, std::string secondaryName) : random_(seed), secondary_(std::move(secondaryName)) {}

  std::string text() {
    std::string text;
    for (int n = pick(3, 30); n > 0; --n) text += lineOfWords() + "\n";
    return text;
  }

  // One command line for a text of `size` bytes, with the lines typed for
  // its G, if it has one.
  std::string line(std::size_t size) {
    int special = pick(0, 60);
    if (special == 0) return "%S=" + secondary_;
    if (special == 1) return "%L=" + std::to_string(pick(5, 60));
    if (special == 2) return pick(0, 1) ? "%U-" : "%U";
    // The last line again (unless its G would read the lines that follow,
    // or a take-back has dropped it from the lines that survive).
    if (special == 3 && !lastLineReads_ && !tookBack_) return std::to_string(pick(1, 3));
    if (special == 4) return "";  // the empty line
    if (special >= 5 && special <= 8) {
      tookBack_ = true;
      std::string n = pick(0, 2) ? "" : "=" + std::to_string(pick(1, 3));
      return (special <= 6 ? "%R" : "%R+") + n;
    }
    tookBack_ = false;
    std::string items;
    for (int n = pick(1, 4); n > 0; --n) items += item(size, 0);
    lastLineReads_ = !typedLines_.empty();
    std::string typed = typedLines_;
    typedLines_.clear();
    return items + typed;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string word() {
    static const char* const kWords[] = {
        "alpha", "beta", "gamma", "x", "to", "AB", "ab c", "\xC3\xA9t\xC3\xA9", ""};
    return kWords[pick(0, 8)];
  }
  std::string lineOfWords() {
    std::string line;
    for (int n = pick(0, 6); n > 0; --n) line += word() + (pick(0, 3) ? " " : "");
    return line;
  }
  std::string searchText() {
    static const char* const kTexts[] = {"a", "ab", "x", "ta", "b c", "ga", "z"};
    return kTexts[pick(0, 6)];
  }
  std::string count() {
    switch (pick(0, 9)) {
      case 0:
        return "*";
      case 1:
      case 2:
        return std::to_string(pick(0, 5));
      default:
        return "";
    }
  }

  std::string item(std::size_t size, int depth) {
    if (depth < 2 && pick(0, 12) == 0) return group(size, depth);
    std::string command = simpleCommand(size, depth == 0);
    switch (pick(0, 14)) {
      case 0:
        return command + "?";
      case 1:
        return command + "\\";
      case 2:
        return command + ",";
      default:
        return command;
    }
  }

  // Groups run a few passes; an indefinite one only at the outermost level
  // and around commands that cannot grow the text without bound.
  std::string group(std::size_t size, int depth) {
    bool indefinite = depth == 0 && pick(0, 3) == 0;
    std::string inner;
    for (int n = pick(1, 3); n > 0; --n) inner += indefinite ? boundedCommand() : item(size, depth + 1);
    return "(" + inner + ")" + (indefinite ? "*" : std::to_string(pick(1, 3)));
  }
  std::string boundedCommand() {
    static const char* const kBounded[] = {"R", "M", "L", "F/a/", "T/x/", "E", "K", "D/b/", "C", "V/a/", "J"};
    return kBounded[pick(0, 10)];
  }

  // A line typed for G; it begins with "#" so that, read as a command line
  // when the G before it did not run, it is only a syntax error.
  std::string typedLine() { return "\n#" + lineOfWords(); }

  // G reads a typed line each time it runs, so it stands only outside groups.
  std::string simpleCommand(std::size_t size, bool mayRead) {
    bool grow = size<kShrunkText, shrink = size> kGrownText;
    int kind = pick(0, 26);
    if (grow && kind < 8) kind += 13;     // towards B, I, G
    if (shrink && kind > 18) kind -= 12;  // towards K, E, D, U
    switch (kind) {
      case 0:
        return "M" + count();
      case 1:
        return "M-" + count();
      case 2:
        return "R" + count();
      case 3:
        return "L" + count();
      case 4:
        return "P" + std::to_string(pick(1, 3));
      case 5:
        return "C" + count();
      case 6:
        return "$";
      case 7:
        return "@" + std::to_string(pick(0, 30));
      case 8:
        return "K" + std::to_string(pick(1, 3));
      case 9:
        return "E" + count();
      case 10:
        return "E-" + count();
      case 11:
        return "D/" + searchText() + "/" + count();
      case 12:
        return "U" + std::to_string(pick(1, 3)) + "/" + searchText() + "/";
      case 13:
        return "J" + std::to_string(pick(1, 2));
      case 14:
        return "F/" + searchText() + "/" + count();
      case 15:
        return "F-" + std::to_string(pick(0, 4)) + "/" + searchText() + "/";
      case 16:
        return "T/" + searchText() + "/";
      case 17:
        return "V/" + searchText() + "/S/" + word() + "/";
      case 18:
        return "F/" + searchText() + "/S/" + word() + "/";
      case 19:
        return "A" + (pick(0, 2) ? std::string() : std::string("*"));
      case 20:
        return "B" + std::to_string(pick(1, 2));
      case 21:
      case 22:
        return "I/" + word() + "/" + std::to_string(pick(1, 2));
      case 23:
      case 24:
        if (!mayRead) return "B";
        typedLines_ += typedLine();
        return "G";
      default:
        if (!mayRead) return "I/" + word() + "/";
        typedLines_ += typedLine() + typedLine() + "\n:";
        return "G*";
    }
  }

  std::mt19937 random_;
  std::string secondary_;
  std::string typedLines_;
  bool lastLineReads_ = false;
  bool tookBack_ = false;
};

// Runs `lines` command lines in sessions of kSessionLines, each on a fresh
// text; reports the first line after which something is wrong.
void runLongRandomRun(unsigned seed, long lines, const std::string& secondary) {
  LineMaker maker(seed, secondary);
  for (long done = 0, session = 0; done < lines; ++session) {
    EditorFixtureOptions options;
    options.terminalKind = session % 2 ? CONSOLETERM : NOSCREEN;
    options.roomUnits = session % 3 == 0 ? 1 : 100;
    std::string loaded = maker.text();
    auto editorPointer = std::make_unique<EditorFixture>(loaded, options);
    EditorFixture& editor = *editorPointer;
    editor.editor().window.setMonitorMode(-1);
    std::deque<std::string> recent;
    HistoryModel model;
    std::string context;
    EditorState last;  // after the last line, before the screen is checked
    // Each line starts where the screen shows the editor (the window shows
    // it after every line below): so does the first.
    if (options.terminalKind == CONSOLETERM) windowAgainstFullRedraw(editor);
    for (int n = 0; n < kSessionLines && done < lines; ++n, ++done) {
      std::string line = maker.line(editor.store().visibleText().size());
      recent.push_back(line);
      if (recent.size() > 12) recent.pop_front();
      EditorState before = stateOf(editor.store());
      std::string modesBefore = modesLine(editor.editor());
      std::size_t unitsBefore = unitsHeld(editor.store());
      editor.command(line);
      context = "seed " + std::to_string(seed) + " session " + std::to_string(session) +
                (options.terminalKind == NOSCREEN ? " (line mode)" : " (screen)") + ", lines:";
      for (const std::string& r : recent) context += "\n  " + r;
      ASSERT_FALSE(editor.stopped()) << context << "\n" << editor.errors();
      ASSERT_EQ(editor.store().checkInvariants(), "") << context;
      EditorState after = stateOf(editor.store());
      last = after;
      bool putBack = false;
      int count = 1;
      if (historyLine(line, putBack, count)) {
        std::optional<EditorState> expected =
            model.history(putBack, count, before, modesLine(editor.editor()));
        if (expected) {
          ASSERT_EQ(after, *expected) << context << "\nafter:\n"
                                      << after.describe() << "\nexpected:\n"
                                      << expected->describe();
        }
      } else {
        // Lines typed for a G that did not run are lines of their own.
        std::size_t added = unitsHeld(editor.store()) - unitsBefore;
        ASSERT_LE(added, 1u) << context;
        model.ran(line, before, added == 1, modesBefore);
      }
      if (editor.editor().terminal.terminalKind() == CONSOLETERM) {
        WindowRows rows = windowAgainstFullRedraw(editor);
        std::string differences;
        for (std::size_t r = 0; r < rows.shown.size() && r < rows.expected.size(); ++r) {
          if (rows.shown[r] == rows.expected[r]) continue;
          differences += "row " + std::to_string(r) + " shows |" + rows.shown[r] + "|\n   a redraw |" +
                         rows.expected[r] + "|\n";
        }
        ASSERT_EQ(rows.shown, rows.expected) << context << "\n" << differences;
      }
    }
    editorPointer.reset();
    EditorState fresh = freshRun(loaded, model.surviving(), options, -1);
    if (options.terminalKind != NOSCREEN) {
      last = last.withoutLineNumbers();
      fresh = fresh.withoutLineNumbers();
    }
    ASSERT_EQ(last, fresh) << context << "\nthe session ends:\n"
                           << last.describe() << "\na fresh run of the lines that survive:\n"
                           << fresh.describe();
  }
}

TEST(LongRandomRun, EveryCommandOnTextsThatGrowAndShrinkKeepsStoreAndScreenSound) {
  std::filesystem::path secondary =
      std::filesystem::temp_directory_path() / ("toxan_long_run_" + std::to_string(::getpid()) + ".txt");
  std::ofstream(secondary, std::ios::binary) << "second one\nsecond two ab\nsecond x";
  runLongRandomRun(seedToRun(), linesToRun(), secondary.string());
  std::filesystem::remove(secondary);
}

}  // namespace
}  // namespace toxan::test
