// Random command lines of nested groups, alternatives, qualifiers and counts
// over the movement and deletion commands (with a few insertions and
// searches to change the text), on random texts, with and without a
// secondary input: after every line the store's invariants hold, the text
// still ends with a whole line, and every line comes to an end. Searches
// carry a scope so that a group of 10000 passes stays cheap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "execute/engine_rig.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

// UTF-8-rich text: accents, wide characters, emoji, letters with combining
// marks, spaces and ASCII.
const char* const kUtf8Pieces[] = {"a",      "x",      "c",          " ",       "\u00e9", "\u00c9",
                                   "\u65e5", "\u672c", "\U0001F600", "e\u0301", "\uFE0F", "q"};

// True when every byte of the text belongs to a well-formed UTF-8 sequence.
bool validUtf8(const std::string& text) {
  CharacterSet utf8 = CharacterSet::utf8();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t i = 0; i < text.size();) {
    Character c = utf8.decode(bytes + i, text.size() - i);
    if (bytes[i] >= 0x80 && c.length == 1) return false;
    i += static_cast<std::size_t>(c.length);
  }
  return true;
}

class RandomLines {
 public:
  // Without `switching` no line exchanges the inputs; with `utf8` the texts
  // and the commands' texts are UTF-8-rich.
  RandomLines(unsigned seed, bool switching, bool utf8 = false)
      : random_(seed), switching_(switching), utf8_(utf8) {}

  std::string text(int mostLines) {
    static const char kChars[] = "abcxyz XY1\xE1\xC1";
    std::string text;
    for (int n = pick(0, mostLines); n > 0; --n) {
      for (int k = pick(0, 12); k > 0; --k) {
        text += utf8_ ? kUtf8Pieces[pick(0, std::size(kUtf8Pieces) - 1)]
                      : std::string(1, kChars[pick(0, sizeof kChars - 2)]);
      }
      text += '\n';
    }
    return text;
  }

  // A command line of up to four items; groups nest two deep. An indefinite
  // group holds no indefinite group and no command that makes the text
  // grow, so that the pass limit keeps every line short.
  std::string line() { return sequence(0, true); }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string sequence(int depth, bool mayGrow) {
    std::string items;
    for (int n = pick(1, 4); n > 0; --n) {
      items += item(depth, mayGrow);
      int after = pick(0, 9);
      if (after == 0) items += "?";
      if (after == 1) items += "\\";
      if (after == 2 && n > 1) items += ",";
    }
    return items;
  }

  std::string item(int depth, bool mayGrow) {
    if (depth < 2 && pick(0, 5) == 0) {
      bool indefinite = mayGrow && pick(0, 3) == 0;
      std::string inner = sequence(depth + 1, mayGrow && !indefinite);
      return "(" + inner + ")" + (indefinite ? (pick(0, 1) ? "*" : "0") : std::to_string(pick(1, 3)));
    }
    static const char* const kMoving[] = {"M",  "M-", "P", "R",    "L",      "C", "E",
                                          "E-", "K",  "J", "V/a/", "F-2/x/", "$"};
    static const char* const kGrowing[] = {"I/xy/", "I//", "B", "T/a/", "F2/c/", "S/q/"};
    static const char* const kUtf8Moving[] = {"M",         "M-",          "R",         "L",    "C",
                                              "E",         "E-",          "K",         "J",    "A",
                                              "V/\u00e9/", "F-2/\u65e5/", "F/\u0301/", "D/e/", "$"};
    static const char* const kUtf8Growing[] = {"I/\u65e5\u00e9/", "B",  "T/\U0001F600/", "F2/c/",
                                               "S/\u00fc/",       "@9", "I/ /",          "U/x/"};
    bool growing = mayGrow && pick(0, 3) == 0;
    if (utf8_) {
      int moving = static_cast<int>(std::size(kUtf8Moving)) - (switching_ ? 1 : 2);
      return (growing ? kUtf8Growing[pick(0, std::size(kUtf8Growing) - 1)] : kUtf8Moving[pick(0, moving)]) +
             count();
    }
    std::string command = growing ? kGrowing[pick(0, 5)] : kMoving[pick(0, switching_ ? 12 : 11)];
    return command + count();
  }

  std::string count() {
    switch (pick(0, 5)) {
      case 0:
        return "*";
      case 1:
        return std::to_string(pick(0, 4));
      default:
        return "";
    }
  }

  std::mt19937 random_;
  bool switching_;
  bool utf8_;
};

struct RandomRun {
  unsigned seed;
  bool switching;      // "$" among the commands
  bool withSecondary;  // and a secondary input loaded now and then
  int roomUnits;
  bool utf8 = false;
};

void runRandomLines(const RandomRun& run, const std::filesystem::path& secondary) {
  RandomLines random(run.seed, run.switching, run.utf8);
  EngineRig rig(random.text(8), run.roomUnits, run.utf8 ? CharacterSet::utf8() : CharacterSet::bytes());
  if (run.withSecondary) std::ofstream(secondary, std::ios::binary) << random.text(4) << "tail\n";
  std::vector<std::string> history;
  for (int n = 0; n < 40; ++n) {
    std::string line = random.line();
    if (run.withSecondary && n % 10 == 3) line = "%S=" + secondary.string();
    if (n % 13 == 7) line = "%L=" + std::to_string(5 + n % 20);
    history.push_back(line);
    rig.run(line);
    std::string context = "seed " + std::to_string(run.seed) + ", after:";
    for (const std::string& h : history) context += "\n  " + h;
    ASSERT_FALSE(rig.fixture.stopped()) << context;
    ASSERT_EQ(rig.store().checkInvariants(), "") << context;
    // Moving back while the other input is current may carry the end of the
    // text into that input; only without switching must the text keep
    // ending with a whole line.
    if (!run.switching) {
      std::string saved = rig.store().savedText();
      ASSERT_TRUE(saved.empty() || saved.back() == '\n') << context;
    }
    if (run.utf8) {
      ASSERT_TRUE(validUtf8(rig.store().visibleText())) << context;
    }
  }
}

TEST(EngineRandom, LinesKeepTheStoreSoundAndEnd) {
  std::filesystem::path secondary =
      std::filesystem::temp_directory_path() / ("toxan_engine_random_" + std::to_string(::getpid()) + ".txt");
  for (unsigned seed = 1; seed <= 100; ++seed) {
    runRandomLines({seed, seed % 3 != 1, seed % 3 == 0, seed % 2 == 0 ? 1 : 100}, secondary);
    if (HasFatalFailure()) break;
  }
  std::filesystem::remove(secondary);
}

// No command line turns valid UTF-8 text into invalid UTF-8.
TEST(EngineRandom, Utf8TextStaysValidUtf8) {
  Utf8Locale locale;
  std::filesystem::path secondary = std::filesystem::temp_directory_path() /
                                    ("toxan_engine_random_utf8_" + std::to_string(::getpid()) + ".txt");
  for (unsigned seed = 1; seed <= 100; ++seed) {
    runRandomLines({seed, seed % 3 != 1, seed % 3 == 0, seed % 2 == 0 ? 1 : 100, true}, secondary);
    if (HasFatalFailure()) break;
  }
  std::filesystem::remove(secondary);
}

}  // namespace
}  // namespace toxan::test
