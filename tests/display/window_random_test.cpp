// Random editing runs on the store, with the window told of every change as
// the commands tell it, and the terminal resized now and then: after each
// command line the window rows must show what a full redraw would show at
// the same window position, and nothing may have wrapped past the right edge
// (the screen keeps automatic margins on) or scrolled the screen by itself.
// Some lines are far longer than the screen is wide, and the cursor goes far
// along them, so that the current line's row shifts sideways.
#include <gtest/gtest.h>

#include <random>

#include "display_rig.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

struct RunShape {
  std::int32_t kind;
  int width, height;
  CharacterSet characters = CharacterSet::bytes();
};

// Pieces of UTF-8-rich text: accents, wide characters, emoji, combining
// marks with and without a letter before them, controls, and malformed and
// cut sequences.
const char* const kUtf8Pieces[] = {
    "\u00e9", "\u65e5",   "\u672c", "\U0001F600",   "e\u0301", "\u0301", "\uFE0F", "\u200D", "\t",
    "\x80",   "\xE6\x97", "\xC3",   "\xF0\x9F\x98", "\u00A0",  "\u20AC", " ",      "ab",     "\xC2\x85",
};

class RandomRun {
 public:
  RandomRun(RunShape shape, unsigned seed)
      : random_(seed),
        utf8_(shape.characters.isUtf8()),
        rig_(initialText(), {.width = shape.width,
                             .height = shape.height,
                             .kind = shape.kind,
                             .characters = shape.characters}) {}

  // One command line: a few operations, then the turn's mark and unmark.
  std::string commandLine() {
    std::string done;
    int operations = pick(1, 3);
    for (int i = 0; i < operations; ++i) done += operation() + " ";
    rig_.markAndUnmark();
    return done;
  }

  DisplayRig& rig() { return rig_; }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string initialText() {
    std::string text;
    int lines = pick(0, 60);
    for (int i = 0; i < lines; ++i) text += randomLine() + "\n";
    return text;
  }
  std::string randomLine() {
    std::string line;
    int kind = pick(0, 7);
    int length = kind == 0 ? pick(100, 1500) : kind < 3 ? pick(0, 120) : pick(0, 12);
    for (int i = 0; i < length; ++i) line += randomPiece();
    return line;
  }
  std::string randomPiece() {
    if (utf8_ && pick(0, 2) == 0) return kUtf8Pieces[pick(0, std::size(kUtf8Pieces) - 1)];
    return std::string(1, randomByte());
  }
  char randomByte() {
    int r = pick(0, 40);
    if (r == 0) return '\t';
    if (r == 1) return '\x1b';
    if (r < 8) return ' ';
    return static_cast<char>('a' + pick(0, 25));
  }

  std::string operation() {
    StoreDriver& d = rig_.driver;
    switch (pick(0, 12)) {
      case 0: {
        int n = pick(1, 40);
        rig_.down(n);
        return "down" + std::to_string(n);
      }
      case 1: {
        int n = pick(1, 40);
        rig_.up(n);
        return "up" + std::to_string(n);
      }
      case 2:
        for (int i = pick(0, 3) == 0 ? pick(1, 400) : pick(1, 8); i > 0 && d.right(); --i) {
        }
        return "right";
      case 3:
        for (int i = pick(0, 3) == 0 ? pick(1, 400) : pick(1, 8); i > 0 && d.left(); --i) {
        }
        return "left";
      case 4:
      case 5: {
        std::string text;
        for (int i = pick(1, 6); i > 0; --i) text += pick(0, 4) == 0 ? std::string("\n") : randomPiece();
        if (d.store.cursor() != d.store.textEnd()) rig_.insertText(text);
        return "insert";
      }
      case 6:
        for (int i = pick(1, 4); i > 0 && d.deleteAt(); --i) {
        }
        return "delete";
      case 7:
        for (int i = pick(1, 4); i > 0 && d.deleteBefore(); --i) {
        }
        return "erase";
      case 8:
        d.join();
        return "join";
      case 9: {
        // Kill whole lines: to the line start, empty the line, join the next.
        int n = pick(1, 5);
        for (int i = 0; i < n; ++i) {
          while (d.left()) {
          }
          while (d.deleteAt()) {
          }
          if (!d.join()) break;
        }
        return "kill" + std::to_string(n);
      }
      case 10:
        if (d.store.cursor() != d.store.textEnd()) d.breakLine();
        return "break";
      case 11: {
        int width = pick(Terminal::kLeastWidth, 120), height = pick(Terminal::kLeastHeight, 40);
        rig_.resize(width, height);
        return "resize" + std::to_string(width) + "x" + std::to_string(height);
      }
      default: {
        int size = pick(std::min(3, rig_.terminal.commandRow()), rig_.terminal.commandRow());
        rig_.setWindowSize(size);
        return "size" + std::to_string(size);
      }
    }
  }

  std::mt19937 random_;
  bool utf8_;
  DisplayRig rig_;
};

std::string describe(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "|" + row + "|\n";
  return text;
}

TEST(WindowConsistency, EveryCommandLineLeavesTheWindowAsAFullRedrawWould) {
  Utf8Locale locale;
  const CharacterSet utf8 = CharacterSet::utf8();
  const RunShape shapes[] = {
      {CONSOLETERM, 80, 25},
      {XYTERM, 80, 25},
      {static_cast<std::int32_t>(0x80000000u), 40, 12},  // rows opened by ESC L
      {CONSOLETERM, 30, 8},
      {XYTERM, 100, 30},
      {static_cast<std::int32_t>(0x80000001u), 50, 14},  // negative with the leading blank
      {static_cast<std::int32_t>(0x40000004u), 50, 14},  // positive without it
      {CONSOLETERM, 80, 25, utf8},
      {CONSOLETERM, 21, 8, utf8},  // an odd width: wide characters meet the edge
      {XYTERM, 40, 12, utf8},
      {static_cast<std::int32_t>(0x80000000u), 30, 10, utf8},
      {static_cast<std::int32_t>(0x80000001u), 31, 14, utf8},
  };
  for (const RunShape& shape : shapes) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      RandomRun run(shape, seed);
      std::string history;
      for (int line = 0; line < 80; ++line) {
        history += run.commandLine() + "\n";
        DisplayRig& rig = run.rig();
        ASSERT_EQ(rig.store().checkInvariants(), "");
        ASSERT_EQ(rig.store().visibleText(), rig.driver.model);
        std::vector<std::string> expected = rig.expectedWindow(), shown = rig.shownWindow();
        ASSERT_EQ(shown, expected) << "kind " << std::hex << shape.kind << std::dec << " seed " << seed
                                   << (shape.characters.isUtf8() ? " UTF-8" : "") << " after:\n"
                                   << history << "shown:\n"
                                   << describe(shown) << "expected:\n"
                                   << describe(expected)
                                   << "text: " << ::testing::PrintToString(rig.driver.model)
                                   << "\ncursor line " << rig.store().lineNumber() << " byte "
                                   << rig.store().column() << " shift " << rig.window.shift();
        ASSERT_EQ(rig.screen.wraps(), 0) << std::hex << shape.kind << std::dec << " seed " << seed << "\n"
                                         << history;
        ASSERT_EQ(rig.screen.bottomRightWrites(), 0)
            << std::hex << shape.kind << std::dec << " seed " << seed;
        // Kinds that open rows never let the terminal scroll by itself.
        if (rig.terminal.opensRows()) {
          ASSERT_EQ(rig.screen.scrolls(), 0) << std::hex << shape.kind << std::dec << " seed " << seed << "\n"
                                             << history;
        }
      }
    }
  }
}

}  // namespace
}  // namespace toxan::test
