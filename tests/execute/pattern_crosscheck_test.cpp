// Pattern mode against grep -P, line by line, on random patterns and texts:
// for every line, whether the pattern matches, and where its first match
// lies when that match is not empty. The editor's side runs F/pattern/ and
// M through the whole text, so that its scans over runs of lines, and the
// lines they match again alone, are what is compared.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "execute/engine_rig.h"
#include "support/character_locale.h"
#include "support/scratch_directory.h"

namespace toxan::test {
namespace {

class PatternMaker {
 public:
  PatternMaker(unsigned seed, bool utf8) : random_(seed), utf8_(utf8) {}

  // At most 100 bytes, to fit a command's text.
  std::string pattern() {
    for (;;) {
      groups_ = 0;
      std::string p = alternation(3);
      if (pick(5) == 0) p = "^" + p;
      if (pick(5) == 0) p += "$";
      if (p.size() <= 100) return p;
    }
  }

  std::string text() {
    std::string t;
    for (int line = 0, lines = 1 + pick(12); line < lines; ++line) {
      for (int k = 0, n = pick(14); k < n; ++k) t += character();
      t += '\n';
    }
    return t;
  }

 private:
  int pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

  std::string character() {
    static const char* const kBytes[] = {"a", "b", "c", "A", "B", " ", "1", "_", "\t", "s", "k"};
    static const char* const kUtf8[] = {"é", "É", "ß", "σ", "Σ", "日", "\u017F", "\u212A"};
    if (utf8_ && pick(5) == 0) return kUtf8[pick(8)];
    return kBytes[pick(11)];
  }

  std::string alternation(int depth) {
    std::string p = sequence(depth);
    if (pick(4) == 0) p += "|" + sequence(depth);
    return p;
  }

  std::string sequence(int depth) {
    std::string p;
    for (int k = 0, n = 1 + pick(3); k < n; ++k) p += quantified(depth);
    return p;
  }

  std::string quantified(int depth) {
    static const char* const kQuantifiers[] = {"", "", "", "*", "+", "?", "{1,2}", "*?", "+?", "*+", "?+"};
    bool repeatable = true;
    std::string atom = this->atom(depth, repeatable);
    return repeatable ? atom + kQuantifiers[pick(11)] : atom;
  }

  // `repeatable` is cleared for an assertion, which takes no quantifier here.
  std::string atom(int depth, bool& repeatable) {
    static const char* const kAtoms[] = {"a",    "b",   "c",   "A",   " ",   ".",   "[ab]",
                                         "[^a]", "\\s", "\\S", "\\w", "\\W", "\\d", "[[:alpha:]]",
                                         "1",    "s",   "k",   "\\b", "\\B"};
    static const char* const kUtf8Atoms[] = {"é", "ß", "σ", "\\p{Lu}", "日"};
    int kind = depth > 0 ? pick(10) : 0;
    switch (kind) {
      case 1:
        ++groups_;
        return "(" + alternation(depth - 1) + ")";
      case 2:
        return "(?:" + alternation(depth - 1) + ")";
      case 3: {
        static const char* const kLooks[] = {"(?=", "(?!", "(?<=", "(?<!", "(?>"};
        const char* look = kLooks[pick(5)];
        // A lookbehind must have a bounded length: one atom.
        bool inner = true;
        std::string inside = look[2] == '<' ? atom(0, inner) : alternation(depth - 1);
        repeatable = look[2] == '>';
        return look + inside + ")";
      }
      case 4:
        if (groups_ > 0) return "\\" + std::to_string(1 + pick(groups_));
        break;
      default:
        break;
    }
    if (utf8_ && pick(4) == 0) return kUtf8Atoms[pick(5)];
    int which = pick(19);
    repeatable = which < 17;
    return kAtoms[which];
  }

  std::mt19937 random_;
  bool utf8_;
  int groups_ = 0;
};

struct LineResult {
  bool matches = false;
  long start = -1;  // byte offset in the file of a non-empty first match
  std::string text;
  bool operator==(const LineResult&) const = default;
};

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// grep -P's results by line number (from 1).
std::map<int, LineResult> grepResults(const ScratchDirectory& dir, bool utf8, bool caseBlind) {
  std::string options = std::string(" -a -P") + (caseBlind ? " -i" : "");
  std::string files = " -f '" + dir / "pattern" + "' '" + dir / "text" + "'";
  std::string locale = utf8 ? "LC_ALL=C.UTF-8 " : "LC_ALL=C ";
  std::map<int, LineResult> results;
  std::istringstream lines(runCommand(locale + "grep -n" + options + files));
  for (std::string line; std::getline(lines, line);) results[std::stoi(line)].matches = true;
  std::istringstream matches(runCommand(locale + "grep -n -b -o" + options + files));
  for (std::string line; std::getline(matches, line);) {
    std::size_t colon = line.find(':');
    std::size_t second = line.find(':', colon + 1);
    LineResult& result = results[std::stoi(line.substr(0, colon))];
    if (result.start >= 0) continue;
    result.start = std::stol(line.substr(colon + 1, second - colon - 1));
    result.text = line.substr(second + 1);
  }
  return results;
}

std::map<int, LineResult> editorResults(const std::string& text, const std::string& pattern, bool utf8,
                                        bool caseBlind, std::string& problem) {
  EngineRig rig(text, 100, utf8 ? CharacterSet::utf8() : CharacterSet::bytes());
  rig.run(caseBlind ? "%E" : "%E\n%U-");
  std::vector<long> lineStarts{0};
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n') lineStarts.push_back(static_cast<long>(k + 1));
  }
  std::map<int, LineResult> results;
  for (;;) {
    std::string printed = rig.run("F/" + pattern + "/");
    if (!printed.empty()) {
      if (printed.find(" Failure: ") != 0) problem = printed;
      break;
    }
    int line = rig.cursorLine();
    LineResult& result = results[line];
    result.matches = true;
    if (rig.store().matchLength() > 0) {
      result.start = lineStarts[static_cast<std::size_t>(line - 1)] + rig.cursorColumn();
      result.text = text.substr(static_cast<std::size_t>(result.start),
                                static_cast<std::size_t>(rig.store().matchLength()));
    }
    if (!rig.run("M").empty()) break;
  }
  return results;
}

// A non-empty first match of grep -o may follow an empty first match on the
// same line: only the lines whose first match is not empty are compared
// that closely.
bool agree(std::map<int, LineResult> editor, std::map<int, LineResult> grep) {
  for (auto& [line, result] : editor) {
    if (result.start < 0 && grep.count(line)) grep[line] = {true, -1, ""};
  }
  for (auto& [line, result] : grep) {
    if (result.start >= 0 && editor.count(line) && editor[line].start < 0) result = {true, -1, ""};
  }
  return editor == grep;
}

std::string describe(const std::map<int, LineResult>& results) {
  std::string out;
  for (const auto& [line, result] : results) {
    out += std::to_string(line) +
           (result.start >= 0 ? " at " + std::to_string(result.start) + " '" + result.text + "'" : "") + "\n";
  }
  return out;
}

void crossCheck(bool utf8, unsigned firstSeed, int patterns) {
  ScratchDirectory dir;
  ASSERT_FALSE(dir.path().empty());
  int differences = 0;
  for (unsigned seed = firstSeed; seed < firstSeed + static_cast<unsigned>(patterns); ++seed) {
    PatternMaker maker(seed, utf8);
    std::string pattern = maker.pattern();
    std::string text = maker.text();
    bool caseBlind = seed % 2 == 0;
    // grep 3.8 leaves \w, \d and \b to ASCII in UTF-8; the editor takes them from Unicode.
    std::ofstream(dir / "pattern") << (utf8 ? "(*UCP)" : "") << pattern << "\n";
    std::ofstream(dir / "text") << text;
    std::string problem;
    auto editor = editorResults(text, pattern, utf8, caseBlind, problem);
    auto grep = grepResults(dir, utf8, caseBlind);
    if (problem.empty() && agree(editor, grep)) continue;
    ++differences;
    ADD_FAILURE() << "seed " << seed << (caseBlind ? " case-blind" : " exact") << " pattern " << pattern
                  << "\ntext:\n"
                  << text << "editor:\n"
                  << describe(editor) << problem << "grep -P:\n"
                  << describe(grep);
  }
  EXPECT_EQ(differences, 0);
}

// In parts, so that they run side by side.
TEST(PatternCrossCheck, AgreesWithGrepOnBytes) { crossCheck(false, 1, 150); }
TEST(PatternCrossCheck, AgreesWithGrepOnMoreBytes) { crossCheck(false, 151, 150); }

TEST(PatternCrossCheck, AgreesWithGrepOnUtf8) {
  Utf8Locale locale;
  crossCheck(true, 1001, 150);
}

TEST(PatternCrossCheck, AgreesWithGrepOnMoreUtf8) {
  Utf8Locale locale;
  crossCheck(true, 1151, 150);
}

}  // namespace
}  // namespace toxan::test
