// Random editing runs through the whole editor: after every command line the
// in-memory screen's window rows show what a full redraw would show at the
// same window position.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "display/editor_window_check.h"
#include "display_rig.h"
#include "support/editor_fixture.h"

namespace toxan::test {
namespace {

class CommandMaker {
 public:
  explicit CommandMaker(unsigned seed) : random_(seed) {}

  // A display-size command stands alone on its line.
  std::string line() {
    if (pick(0, 15) == 0) return "%D=" + count(23);
    std::string text;
    for (int i = pick(1, 3); i > 0; --i) text += command() + " ";
    return text;
  }
  std::string text() {
    std::string lines;
    for (int i = pick(5, 70); i > 0; --i) lines += word() + (pick(0, 2) ? " " + word() : "") + "\n";
    return lines;
  }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string count(int high) { return std::to_string(pick(1, high)); }
  std::string word() {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "tab\there", "x", ""};
    return words[pick(0, 6)];
  }
  std::string searchText() {
    std::string text = word().substr(0, 2);
    return text.empty() ? "x" : text;
  }
  std::string command() {
    switch (pick(0, 14)) {
      case 0:
        return "M" + count(30);
      case 1:
        return "M-" + count(30);
      case 2:
        return "R" + count(6);
      case 3:
        return "L" + count(6);
      case 4:
        return "E" + count(3);
      case 5:
        return "E-" + count(3);
      case 6:
        return "K" + count(4);
      case 7:
        return "J";
      case 8:
        return "B" + count(3);
      case 9:
        return "I/" + word() + "/";
      case 10:
        return "F/" + searchText() + "/";
      case 11:
        return "F-/" + searchText() + "/";
      case 12:
        return "D/a/";
      case 13:
        return "T/e/ S/EE/";
      default:
        return "M" + count(3) + " B I/new/ M-" + count(3);
    }
  }
  std::mt19937 random_;
};

TEST(EditorWindowConsistency, EveryCommandLineLeavesTheWindowAsAFullRedrawWould) {
  for (std::int32_t kind : {CONSOLETERM, static_cast<std::int32_t>(0x80000000u)}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      CommandMaker maker(seed);
      EditorFixture editor(maker.text(), {.terminalKind = kind});
      std::string history;
      for (int i = 0; i < 80 && !editor.stopped() && !editor.closed(); ++i) {
        std::string line = maker.line();
        history += line + "\n";
        editor.command(line);
        Editor& e = editor.editor();
        if (e.terminal.terminalKind == NOSCREEN) break;
        std::ostringstream context;
        context << "kind " << std::hex << kind << std::dec << " seed " << seed << " after:\n" << history;
        expectWindowAsFullRedraw(editor, context.str());
        if (HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace toxan::test
