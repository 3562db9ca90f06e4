// Random command lines with every command of the language on random texts:
// after each line the store's invariants hold, and on a screen the window
// shows what a full redraw would show.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "display/display_rig.h"
#include "display/editor_window_check.h"
#include "support/editor_fixture.h"

namespace toxan::test {
namespace {

// Builds random texts and command lines from one seeded engine, so that a failing seed can be run
// again. Each draw advances the engine: the order of text() and line() matters, and an added draw
// changes what follows it.
class LineMaker {
 public:
  LineMaker(unsigned seed, bool withTypedLines) : random_(seed), withTypedLines_(withTypedLines) {}

  // Gives 3 to 40 lines of 0 to 6 words, so empty lines can occur. A space follows a word three
  // times in four; otherwise words run together, as in "abxx".
  std::string text() {
    std::string lines;
    for (int i = pick(3, 40); i > 0; --i) {
      for (int w = pick(0, 6); w > 0; --w) lines += word() + (pick(0, 3) ? " " : "");
      lines += "\n";
    }
    return lines;
  }
  // One draw in 20 gives a % command and one in 20 a G with typed lines; with typed lines turned
  // off the latter falls through to ordinary commands.
  std::string line() {
    int kind = pick(0, 19);
    if (kind == 0) return pick(0, 1) ? "%L=" + std::to_string(pick(5, 30)) : (pick(0, 1) ? "%U-" : "%U");
    if (kind == 1 && withTypedLines_) return typedLines();
    std::string text;
    for (int i = pick(1, 4); i > 0; --i) text += command() + (pick(0, 4) ? "" : "?") + " ";
    // The brackets go around the commands made so far, so a command added after the comma stays
    // outside the group and its count.
    if (pick(0, 6) == 0) text = "(" + text + ")" + count(3);
    if (pick(0, 8) == 0) text += ", " + command();
    return text;
  }

 private:
  // Both bounds are inclusive: pick(0, 6) == 0 holds one time in seven.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string count(int high) { return pick(0, 5) == 0 ? "*" : std::to_string(pick(1, high)); }
  std::string word() {
    static const char* const words[] = {"ab", "abc", "Abc", "x", "xx", "  ", "para", "graph", "ABC"};
    // The upper bound is the last index of the nine words and must follow the table's size.
    return words[pick(0, 8)];
  }
  std::string item() { return word().substr(0, static_cast<std::size_t>(pick(1, 3))); }
  std::string scope() { return pick(0, 2) ? "" : std::to_string(pick(0, 4)); }
  // G with its typed lines after the command line.
  std::string typedLines() {
    int lines = pick(0, 3);
    std::string text = lines == 0 ? "G*" : "G" + std::to_string(lines);
    for (int i = 0; i < (lines == 0 ? 2 : lines); ++i) text += "\n" + word() + " " + word();
    // G* always gets the ":" line after its two typed lines; a counted G, such as G2 with two
    // lines, gets it one time in four.
    if (lines == 0 || pick(0, 3) == 0) text += "\n:";
    return text;
  }
  std::string command() {
    // 22 has no case of its own and reaches default; if a case 22 is added, the upper bound must
    // rise to 23 to keep default reachable.
    switch (pick(0, 22)) {
      case 0:  // never M*: its jump takes the end line's number, unknown until shown
        return "M" + std::to_string(pick(1, 5));
      case 1:
        return "M-" + count(5);
      case 2:
        return "R" + count(6);
      case 3:
        return "L" + count(6);
      case 4:
        return "E" + count(3);
      case 5:
        return "E-" + count(3);
      case 6:
        return "K" + count(2);
      case 7:
        return "J";
      case 8:
        return "C" + count(3);
      case 9:
        return "V/" + item() + "/";
      case 10:
        return "F" + scope() + "/" + item() + "/" + count(3);
      case 11:
        return "T" + scope() + "/" + item() + "/";
      case 12:
        return "D" + scope() + "/" + item() + "/" + count(3);
      case 13:
        return "U" + scope() + "/" + item() + "/";
      case 14:
        return "F-" + scope() + "/" + item() + "/";
      case 15:
        return "I/" + word() + "/" + count(3);
      case 16:
        return "S/" + word() + "/";
      case 17:
        return "B" + count(3);
      case 18:
        return "A" + count(4);
      case 19:
        return "@" + std::to_string(pick(0, 40));
      case 20:
        return "P";
      case 21:
        return "F/" + item() + "/ S/" + word() + "/";
      default:
        return "T/" + item() + "/ B A*";
    }
  }
  std::mt19937 random_;
  bool withTypedLines_;
};

TEST(RandomCommandLines, KeepTheStoreSoundInLineMode) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    LineMaker maker(seed, true);
    EditorFixture editor(maker.text(), {.terminalKind = NOSCREEN});
    // One editor takes all 60 lines of a seed, so a line starts from the state the earlier ones
    // left, and repeating a failure needs the whole history.
    std::string history;
    for (int i = 0; i < 60; ++i) {
      std::string line = maker.line();
      history += line + "\n";
      editor.command(line);
      ASSERT_FALSE(editor.stopped()) << "seed " << seed << " after:\n" << history << editor.errors();
      ASSERT_EQ(editor.store().checkInvariants(), "") << "seed " << seed << " after:\n" << history;
    }
  }
}

TEST(RandomCommandLines, KeepTheWindowAsAFullRedrawWould) {
  for (std::int32_t kind : {CONSOLETERM, static_cast<std::int32_t>(0x80000000u)}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      LineMaker maker(seed, false);
      EditorFixture editor(maker.text(), {.terminalKind = kind});
      std::string history;
      for (int i = 0; i < 50; ++i) {
        std::string line = maker.line();
        history += line + "\n";
        editor.command(line);
        ASSERT_FALSE(editor.stopped()) << "seed " << seed << " after:\n" << history << editor.errors();
        Editor& e = editor.editor();
        ASSERT_EQ(e.store.checkInvariants(), "") << "seed " << seed << " after:\n" << history;
        std::ostringstream context;
        context << "kind " << std::hex << kind << std::dec << " seed " << seed << " after:\n" << history;
        expectWindowAsFullRedraw(editor, context.str());
        // A fatal failure inside expectWindowAsFullRedraw returns only from that function, so the
        // test has to stop itself here before more lines run.
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace toxan::test
