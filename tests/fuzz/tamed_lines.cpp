#include "fuzz/tamed_lines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "command/reader.h"

namespace toxan::fuzz {

namespace {

constexpr std::int64_t kPassBudget = 10000;  // innermost passes one line may run
constexpr std::int64_t kIndefinite = 10000;  // the pass limit of "*" and 0
constexpr std::int64_t kMostRepetitions = 20;
constexpr std::int64_t kMostRepeatsOfLastLine = 2;

// The character as the reader classifies it (letters and brackets folded).
int folded(unsigned char c) { return c >= 96 && !(c >= 128 && c < 192) ? (c & 95) : c; }
int classOf(unsigned char c) { return c >= 128 && c < 192 ? kNoCommand : itemClassOf(folded(c)); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// W, X, Y or Z where an item begins: a macro, always empty here (definitions
// are turned into showings), so it stands for nothing and is left out; kept,
// it would hide the count or the repeat that follows it from the caps.
bool isMacroLetter(unsigned char c) {
  int f = folded(c);
  return classOf(c) == kNumber && f >= 'W' && f <= 'Z';
}
bool endsSegment(unsigned char c) { return c < 32 || c == ';'; }
bool takesText(int itemClass) {
  return itemClass == kTextScoped || itemClass == kInsertText || itemClass == kFind ||
         itemClass == kTextViewing;
}

// One segment of a line (up to a ";" or a control character) being copied,
// with the counts of its groups kept apart so that they can be capped once
// the nesting is known.
class SegmentCopy {
 public:
  SegmentCopy(std::string_view line, std::size_t at) : line_(line), at_(at) {}

  std::size_t copyOrdinary() {
    while (at_ < line_.size() && !endsSegment(static_cast<unsigned char>(line_[at_]))) item();
    capGroups();
    return at_;
  }
  std::string output() const {
    std::string out;
    for (const std::string& piece : pieces_) out += piece;
    return out;
  }

 private:
  struct Group {
    int parent;
    std::size_t countPiece = 0;  // 0: no count typed
    std::int64_t count = 1;
  };

  unsigned char peek() const { return at_ < line_.size() ? static_cast<unsigned char>(line_[at_]) : '\n'; }
  void emit(std::string_view text) { pieces_.back() += text; }
  void copyChar() { emit(line_.substr(at_++, 1)); }
  // Spaces are kept; macro letters, which stand for nothing, are left out
  // (so that a count behind them is found).
  void skipEmptyItems() {
    for (;;) {
      if (peek() == ' ') {
        copyChar();
      } else if (at_ < line_.size() && isMacroLetter(peek())) {
        ++at_;
      } else {
        return;
      }
    }
  }

  // A run of digits or "*": its value (kIndefinite for "*" and 0), consumed.
  std::int64_t readCount() {
    if (peek() == '*') {
      ++at_;
      return kIndefinite;
    }
    std::int64_t value = 0;
    while (isDigit(peek())) value = std::min<std::int64_t>(value * 10 + (line_[at_++] - '0'), 1000000);
    return value == 0 ? kIndefinite : value;
  }
  void copyCappedCount() {
    if (peek() != '*' && !isDigit(peek())) return;
    bool star = peek() == '*';
    std::int64_t value = readCount();
    emit(star ? "*" : value == kIndefinite ? "0" : std::to_string(std::min(value, kMostRepetitions)));
  }

  void item() {
    unsigned char c = peek();
    if (isMacroLetter(c)) {
      ++at_;
      return;
    }
    int itemClass = classOf(c);
    int code = folded(c);
    copyChar();
    if (takesText(itemClass)) {
      text(code == 'F');
    } else if (itemClass == kOpenBracket) {
      groups_.push_back({open_.empty() ? -1 : open_.back()});
      open_.push_back(static_cast<int>(groups_.size()) - 1);
    } else if (itemClass == kCloseBracket) {
      closeGroup();
    } else if (isDigit(c) || c == '*') {
      --at_;
      pieces_.back().pop_back();
      copyCappedCount();
    }
  }

  // The optional minus and scope, the text up to its delimiter (or the line
  // end), and the count.
  void text(bool mayHaveMinus) {
    skipEmptyItems();
    if (mayHaveMinus && peek() == '-') copyChar();
    skipEmptyItems();
    copyCappedCount();
    skipEmptyItems();
    if (classOf(peek()) != kDelimiter || peek() == ' ' || at_ >= line_.size()) return;
    int delimiter = folded(peek());
    copyChar();
    while (at_ < line_.size() && peek() != delimiter) copyChar();
    if (at_ < line_.size()) copyChar();
    skipEmptyItems();
    copyCappedCount();
  }

  void closeGroup() {
    skipEmptyItems();
    if (open_.empty()) return;
    Group& group = groups_[open_.back()];
    open_.pop_back();
    if (peek() != '*' && !isDigit(peek())) return;
    group.count = readCount();
    group.countPiece = pieces_.size();
    pieces_.emplace_back();  // the count, written by capGroups
    pieces_.emplace_back();
  }

  // Groups appear in the order they open, so a parent's multiplier is known
  // before its children's.
  void capGroups() {
    std::vector<std::int64_t> multiplier(groups_.size(), 1);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      Group& group = groups_[g];
      std::int64_t outer = group.parent < 0 ? 1 : multiplier[group.parent];
      std::int64_t allowed = std::max<std::int64_t>(1, kPassBudget / outer);
      std::int64_t count = std::min(group.count, allowed);
      if (group.countPiece != 0) {
        bool indefinite = count == kIndefinite;
        pieces_[group.countPiece] = indefinite ? "*" : std::to_string(std::min(count, kMostRepetitions));
        if (!indefinite) count = std::min(count, kMostRepetitions);
      }
      multiplier[g] = outer * count;
    }
  }

  std::string_view line_;
  std::size_t at_;
  std::vector<std::string> pieces_{1};
  std::vector<Group> groups_;
  std::vector<int> open_;
};

}  // namespace

std::string LineTamer::tame(std::string_view line) const {
  std::string out;
  std::size_t at = 0;
  while (at < line.size()) {
    std::size_t start = at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '-')) ++at;
    out += line.substr(start, at - start);
    if (at >= line.size()) break;
    unsigned char c = static_cast<unsigned char>(line[at]);
    if (isMacroLetter(c)) {
      ++at;
      continue;
    }
    if (c == '%') {
      int code = at + 1 < line.size() ? (static_cast<unsigned char>(line[at + 1]) & 95) : 0;
      bool assigns = at + 2 < line.size() && line[at + 2] == '=';
      if (code == 'S') {
        out += assigns ? "%S=" + secondaryName_ : "%S";
        while (at < line.size() && line[at] != ';') ++at;
        continue;
      }
      if (code >= 'W' && code <= 'Z' && assigns) {
        out += "%W";  // shows a macro instead of defining one
        break;
      }
      // What follows the command's own argument starts a line of its own,
      // maybe a repeat of the last line: only a number after "=" keeps
      // more than one digit.
      while (at < line.size() && !endsSegment(static_cast<unsigned char>(line[at]))) {
        bool argument = at > 0 && line[at - 1] == '=';
        out += line[at++];
        if (!isDigit(static_cast<unsigned char>(out.back()))) continue;
        for (int kept = 1; at < line.size() && isDigit(static_cast<unsigned char>(line[at])); ++at) {
          if (argument && kept++ < 3) out += line[at];
        }
      }
    } else if (isDigit(c) || c == '*') {
      // A repeat of the last line.
      while (at < line.size() && (isDigit(static_cast<unsigned char>(line[at])) || line[at] == '*')) ++at;
      out += std::to_string(kMostRepeatsOfLastLine);
      while (at < line.size() && !endsSegment(static_cast<unsigned char>(line[at]))) out += line[at++];
    } else if (!endsSegment(c)) {
      SegmentCopy segment(line, at);
      at = segment.copyOrdinary();
      out += segment.output();
    }
    if (at < line.size()) out += line[at++];  // the separator
  }
  return out;
}

}  // namespace toxan::fuzz
