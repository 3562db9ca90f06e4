// The searches against the plain form they must behave exactly like: every
// position of every line tried in turn, the screen told about each line the
// search leaves. On random texts, with the gap, the cursor and a secondary
// input in random places, each search must leave the same store, return the
// same result and draw the same screen as the plain form.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "display/display_rig.h"
#include "execute/matching.h"

namespace toxan::test {
namespace {

namespace plain {

// Compares the stored item with the text from a position on. Only the text byte is folded, since
// the item was folded when it was stored.
bool matches(const TextStore& store, Pos at, const CommandText& item, int caseMask, Pos limit) {
  for (int k = 0; k < item.length; ++k) {
    // The limit is tested before the byte is read, so an item longer than the rest of the line
    // fails without reading past the line end.
    if (at + static_cast<Pos>(k) == limit) return false;
    std::uint8_t c = store.byteAt(at + static_cast<Pos>(k));
    // Mask -33 clears the bit worth 32, so 'a' (97) becomes 'A' (65); mask -1 changes nothing. The
    // range test keeps other bytes, such as 0xE1, from being folded.
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c & caseMask);
    if (c != item.bytes[k]) return false;
  }
  return true;
}

// Recording the match is what lets a following Find or UpTo recognise that the cursor still stands
// on it and step over it.
bool found(TextStore& store, Pos at, const CommandText& item) {
  store.moveInLine(at);
  store.recordMatch(at, item.length);
  return true;
}

// Tries each position of the current line, then goes on line by line. For UpTo it deletes what it
// passes; the part between searchStart and the match on the last line is left to the caller.
bool forward(TextStore& store, Window& window, const CommandText& item, int caseMask, std::int32_t scope,
             SearchKind kind, Pos& searchStart) {
  // Taken before the step over the last match, so that a failure on this line can undo the step.
  searchStart = store.cursor();
  bool stepsOver = kind == SearchKind::Find || kind == SearchKind::UpTo;
  // In "xx" with the first x just found, the search starts at the second; without the step it
  // would find the first again. At the line end there is nothing to step over.
  if (stepsOver && store.cursor() == store.matchStart() && store.cursor() != store.lineEnd())
    store.stepRight();
  for (;;) {
    for (Pos at = store.cursor(); at < store.lineEnd(); ++at) {
      if (matches(store, at, item, caseMask, store.lineEnd())) return found(store, at, item);
    }
    // U never joins the text's last line end away.
    bool lastLineEnd = store.lineEnd() != store.textEnd() && store.nextLineStart() == store.textEnd();
    // The order matters: scope is counted down only when another line could follow. Scope 3
    // reaches 0 after the third line, while scope 0 becomes negative at once and so sets no limit.
    if (store.lineEnd() == store.partEnd(store.cursor()) || (kind == SearchKind::UpTo && lastLineEnd) ||
        --scope == 0) {
      store.moveInLine(searchStart);
      return false;
    }
    if (kind == SearchKind::UpTo) {
      // JOIN deletes from the cursor through the line end, so the cursor must first go back over
      // any step. From column 1 of "ab", "cd", "exf" the line becomes "acd" and then "aexf".
      store.moveInLine(searchStart);
      store.JOIN();
    } else {
      // UPDATE has to come before the move, while the changed line is still the current one.
      window.UPDATE();
      store.toNextLine();
    }
    searchStart = store.cursor();
  }
}

// Looks for the nearest match that starts before the cursor, going from right to left in each line
// and then up.
bool backward(TextStore& store, Window& window, const CommandText& item, int caseMask, std::int32_t scope) {
  window.UPDATE();
  // The loop below walks down by single positions until it meets lineStart, so the head of the
  // line must lie directly before the cursor and not across the gap.
  store.CONSOLIDATE();
  for (;;) {
    for (Pos at = store.cursor(); at != store.lineStart();) {
      // Stepping down before comparing excludes the cursor's own position. The limit is still the
      // line end, so a match may reach past the cursor.
      --at;
      if (matches(store, at, item, caseMask, store.lineEnd())) return found(store, at, item);
    }
    store.moveInLine(store.lineStart());
    // Scope is tested first, so the cursor stays at the start of the last line allowed. On the
    // first line the move up fails and ends the search there.
    if (--scope == 0 || !store.toPreviousLineEnd()) return false;
  }
}

}  // namespace plain

// A display rig with the command list the search texts live in.
struct Side {
  explicit Side(const std::string& text) : rig(text, {.width = 30, .height = 12, .room = 4096}) {}
  // Output stream 0 goes to this side's screen.
  void attach() { runtimeStreams().attachConsoleOutput(rig.screen.sink()); }
  // Stores the item from position 1 of the pool, with a zero behind it: "abc" fills 1 to 3 and the
  // zero goes to 4. Each call writes over the previous item, so use one before asking for the
  // next.
  CommandText item(const std::string& text) {
    for (std::size_t k = 0; k < text.size(); ++k)
      list.text(static_cast<int>(k) + 1) = static_cast<std::uint8_t>(text[k]);
    list.text(static_cast<int>(text.size()) + 1) = 0;
    list.setTextLength(1, static_cast<int>(text.size()));
    return CommandText(list, 1);
  }
  DisplayRig rig;
  CommandList list;
};

class Scenario {
 public:
  explicit Scenario(unsigned seed) : random_(seed) {}

  std::string text(int maxLines) {
    std::string t;
    for (int n = pick(0, maxLines); n > 0; --n) {
      for (int k = pick(0, 9); k > 0; --k) t += byte();
      t += '\n';
    }
    if (pick(0, 5) == 0) t += byte();  // a last line without LF
    return t;
  }
  // The same random step on both sides.
  void setUpStep(Side& a, Side& b) {
    int step = pick(0, 9);
    std::string secondary = text(4);
    for (Side* side : {&a, &b}) {
      StoreDriver& d = side->rig.driver;
      switch (step) {
        case 0:
        case 1:
          d.nextLine();
          break;
        case 2:
          d.right();
          break;
        case 3:
          d.previousLine(true);
          break;
        case 4:
          d.insert('x');
          break;
        case 5:
          d.breakLine();
          break;
        case 6:
          d.deleteAt();
          break;
        case 7:
          d.store.SPLIT();
          break;
        case 8:
          if (!secondary.empty()) d.takeUpSecondary(secondary);
          break;
        default:
          d.left();
          break;
      }
      // The set-up comes before the window shows anything: its changes are
      // drawn in full by the first display, not line by line.
      d.store.markChangesSeen();
    }
  }
  std::string item(int caseMask) {
    std::string t;
    for (int k = pick(1, 3); k > 0; --k) {
      auto c = static_cast<std::uint8_t>(byte());
      if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c & caseMask);  // as the analysis stores it
      t += static_cast<char>(c);
    }
    return t;
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  char byte() {
    // Seven bytes, picked by index 0 to 6. So small a set makes matches and near misses frequent,
    // and 0xE1 checks that bytes outside a..z are left alone.
    static const char kBytes[] = "aAbB x\xe1";
    return kBytes[pick(0, 6)];
  }
  std::mt19937 random_;
};

// Cursor, line bounds and gap go in as raw store positions, so a search that shows the right text
// but leaves the gap elsewhere is caught too.
std::string stateOf(Side& side, bool result, Pos searchStart) {
  const TextStore& s = side.rig.store();
  std::ostringstream state;
  state << "result " << result << " cursor " << s.cursor() << " lineStart " << s.lineStart() << " lineEnd "
        << s.lineEnd() << " line " << s.lineNumber() << " match " << s.matchStart() << "+" << s.matchLength()
        << " searchStart " << searchStart << " gap " << s.gapStart() << ".." << s.gapEnd() << " text \""
        << s.visibleText() << "\"";
  return state.str();
}

TEST(SearchModel, EverySearchLeavesTheStoreAndTheScreenAsThePlainFormDoes) {
  const char* const kinds[] = {"F", "T", "D", "U", "F-"};
  for (unsigned seed = 1; seed <= 400; ++seed) {
    Scenario scenario(seed);
    std::string text = scenario.text(12);
    Side plainSide(text), realSide(text);
    std::string history = "text \"" + text + "\"\n";
    for (int k = scenario.pick(0, 8); k > 0; --k) scenario.setUpStep(plainSide, realSide);
    // Both screens start fully drawn, so later differences come from the searches and the
    // insertions before them.
    for (Side* side : {&plainSide, &realSide}) {
      side->attach();
      side->rig.display();
    }
    for (int n = scenario.pick(1, 6); n > 0; --n) {
      int kind = scenario.pick(0, 4);
      int caseMask = scenario.pick(0, 1) ? -33 : -1;
      std::string item = scenario.item(caseMask);
      // One search in four has scope 0, without a limit; the others examine one to four lines.
      std::int32_t scope = scenario.pick(0, 3) == 0 ? 0 : scenario.pick(1, 4);
      history += std::string(kinds[kind]) + std::to_string(scope) + "/" + item + "/ mask " +
                 std::to_string(caseMask) + "\n";
      // A change not yet shown: the search must show it before it leaves the line.
      bool edit = scenario.pick(0, 1) == 0;
      if (edit) history += "(an insertion first)\n";
      std::string states[2];
      int index = 0;
      for (Side* side : {&plainSide, &realSide}) {
        // Console output is shared by both sides, so each has to attach its own screen before it
        // draws.
        side->attach();
        CommandText command = side->item(item);
        TextStore& store = side->rig.store();
        if (edit && store.cursor() != store.textEnd()) {
          store.SPLIT();
          store.insertByte('y');
        }
        Window& window = side->rig.window;
        Pos searchStart = kNull;
        bool result;
        // Kind 4 is the backward search, which takes no SearchKind and leaves searchStart at
        // kNull; 0 to 3 are cast to the forward kinds below.
        if (kind == 4) {
          result = side == &plainSide ? plain::backward(store, window, command, caseMask, scope)
                                      : searchBackward(store, window, command, caseMask, scope);
        } else {
          auto searchKind = static_cast<SearchKind>(kind);
          result = side == &plainSide
                       ? plain::forward(store, window, command, caseMask, scope, searchKind, searchStart)
                       : searchForward(store, window, command, caseMask, scope, searchKind, searchStart);
        }
        side->rig.display();
        states[index++] = stateOf(*side, result, searchStart) + "\nscreen " + side->rig.screen.log();
        ASSERT_EQ(store.checkInvariants(), "") << "seed " << seed << "\n" << history;
      }
      // Comparing after each search stops at the first one that differs, and the history then ends
      // with it.
      ASSERT_EQ(states[1], states[0]) << "seed " << seed << "\n" << history;
    }
  }
  // The screens of the last round are gone by now, so the shared stream must not keep pointing to
  // one of them.
  runtimeStreams().attachConsoleOutput(nullptr);
}

}  // namespace
}  // namespace toxan::test
