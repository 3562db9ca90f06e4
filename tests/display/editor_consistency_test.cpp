// Random editing runs through the whole editor: after every command line the
// in-memory screen's window rows show what a full redraw would show at the
// same window position.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "display/editor_window_check.h"
#include "display_rig.h"
#include "support/character_locale.h"
#include "support/editor_fixture.h"

namespace toxan::test {
namespace {

// Makes random texts and command lines from one seeded generator. Both draw from the same
// sequence, so a run is repeated only by asking for the text and the lines in the same order;
// adding, removing or reordering a draw changes what every seed produces.
class CommandMaker {
 public:
  // With `utf8` the words and the search texts are UTF-8-rich.
  explicit CommandMaker(unsigned seed, bool utf8 = false) : random_(seed), utf8_(utf8) {}

  // A display-size command stands alone on its line.
  std::string line() {
    // One line in sixteen sets the display size. The next draw happens only when this one fails,
    // so about three lines in a hundred take the second form.
    if (pick(0, 15) == 0) return "%D=" + count(23);
    if (pick(0, 30) == 0) return "%L=" + std::to_string(pick(5, 400));
    std::string text;
    for (int i = pick(1, 3); i > 0; --i) text += command() + " ";
    return text;
  }
  std::string text() {
    std::string lines;
    for (int i = pick(5, 70); i > 0; --i) {
      // Now and then a line far wider than the screen.
      for (int words = pick(0, 6) == 0 ? pick(15, 90) : 1; words > 0; --words) lines += word() + " ";
      lines += (pick(0, 2) ? word() : "") + "\n";
    }
    return lines;
  }

 private:
  // Both ends are included, so an array index needs the size less one as its upper end.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string count(int high) { return std::to_string(pick(1, high)); }
  std::string word() {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "tab\there", "x", ""};
    static const char* const utf8Words[] = {"caf\u00e9",   "\u65e5\u672c\u8a9e",
                                            "\U0001F600x", "e\u0301t\u00e9",
                                            "tab\there",   "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
                                            "x",           ""};
    if (utf8_) return utf8Words[pick(0, std::size(utf8Words) - 1)];
    // The 6 is the last index of `words` and must follow any change to that array.
    return words[pick(0, 6)];
  }
  std::string searchText() {
    static const char* const utf8Texts[] = {"\u00e9", "\u65e5", "\U0001F600", "\u0301", "ta", "x"};
    if (utf8_) return utf8Texts[pick(0, std::size(utf8Texts) - 1)];
    // Cutting after two bytes suits the ASCII words only, as it could split a UTF-8 character;
    // that is why UTF-8 has its own list above. The empty word becomes "x", so a search text is
    // never empty.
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
        // One draw in four allows counts up to 300, enough to carry the cursor far along the
        // overlong lines and past the screen's edge.
        return "R" + count(pick(0, 3) == 0 ? 300 : 6);
      case 3:
        return "L" + count(pick(0, 3) == 0 ? 300 : 6);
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
      // Takes the draw 14, the one value without a case of its own.
      default:
        return "M" + count(3) + " B I/new/ M-" + count(3);
    }
  }
  std::mt19937 random_;
  bool utf8_;
};

TEST(EditorWindowConsistency, EveryCommandLineLeavesTheWindowAsAFullRedrawWould) {
  // The cast gives both list elements the same type, without which the loop's list would not
  // compile.
  for (std::int32_t kind : {CONSOLETERM, static_cast<std::int32_t>(0x80000000u)}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      CommandMaker maker(seed);
      EditorFixture editor(maker.text(), {.terminalKind = kind});
      std::string history;
      // A random command may stop or close the editor, which ends this seed's run early.
      for (int i = 0; i < 80 && !editor.stopped() && !editor.closed(); ++i) {
        std::string line = maker.line();
        // Keeps every line so far, so that a failure message holds the whole sequence leading to
        // it.
        history += line + "\n";
        editor.command(line);
        Editor& e = editor.editor();
        if (e.terminal.terminalKind() == NOSCREEN) break;
        std::ostringstream context;
        context << "kind " << std::hex << kind << std::dec << " seed " << seed << " after:\n" << history;
        expectWindowAsFullRedraw(editor, context.str());
        // The ASSERT in the helper returns only from the helper. Without this check the run would
        // go on after a mismatch and report its consequences too.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(EditorWindowConsistency, Utf8TextEveryCommandLineLeavesTheWindowAsAFullRedrawWould) {
  // Declared first so that the locale is in force for every editor made below.
  Utf8Locale locale;
  struct Shape {
    std::int32_t kind;
    int width;
  };
  // Width 17 brings ordinary lines to the edge: two "tab\there" words with a blank between them
  // already take 28 cells (12, a blank, "tab" to 16, the TAB to 24, "here").
  for (Shape shape :
       {Shape{CONSOLETERM, 80}, Shape{CONSOLETERM, 17}, Shape{static_cast<std::int32_t>(0x80000000u), 40}}) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
      CommandMaker maker(seed, true);
      EditorFixture editor(
          maker.text(),
          {.width = shape.width, .terminalKind = shape.kind, .characters = CharacterSet::utf8()});
      std::string history;
      for (int i = 0; i < 80 && !editor.stopped() && !editor.closed(); ++i) {
        std::string line = maker.line();
        history += line + "\n";
        editor.command(line);
        if (editor.editor().terminal.terminalKind() == NOSCREEN) break;
        std::ostringstream context;
        context << "kind " << std::hex << shape.kind << std::dec << " width " << shape.width << " seed "
                << seed << " after:\n"
                << history;
        expectWindowAsFullRedraw(editor, context.str());
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A "%" command followed by more commands on its input line: the mark shown
// before it is taken away, as the line that follows shows no position.
TEST(EditorWindowConsistency, AMarkBeforeASpecialCommandGoesWithIt) {
  // In each case the second input line starts with a "%" command and goes on with another command,
  // with or without a ";" between them.
  for (const char* lines : {"MM\n%MM-\n", "MM\n%U;M-\n", "M\n%L=20;R\n"}) {
    EditorFixture editor("abc def\nxyz\n\n  indented line\nlast\n");
    // All input is queued before anything runs, and the window is compared once, after the last
    // line.
    editor.type(lines);
    editor.runAll();
    expectWindowAsFullRedraw(editor, lines);
  }
}

}  // namespace
}  // namespace toxan::test
