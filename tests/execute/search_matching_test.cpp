// The comparison, the candidate scan and the two searches, driven directly on
// a text store (line mode, so the screen calls draw nothing).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "display/csupp/memory_screen.h"
#include "display/terminal/terminal.h"
#include "display/window/window.h"
#include "execute/match_scan.h"
#include "execute/matching.h"
#include "store/store_driver.h"

namespace toxan::test {
namespace {

// A command text as the analysis would leave it in the pool.
CommandText textOf(CommandList& list, const std::string& text) {
  for (std::size_t k = 0; k < text.size(); ++k)
    list.text(static_cast<int>(k) + 1) = static_cast<std::uint8_t>(text[k]);
  list.text(static_cast<int>(text.size()) + 1) = 0;
  list.setTextLength(1, static_cast<int>(text.size()));
  return CommandText(list, 1);
}

// The byte-by-byte comparison the scans must agree with.
bool matchesByteByByte(const std::uint8_t* p, const std::uint8_t* limit, const std::string& item, int mask) {
  for (std::size_t k = 0; k < item.size(); ++k) {
    if (p + k == limit) return false;
    std::uint8_t c = p[k];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c & mask);
    if (c != static_cast<std::uint8_t>(item[k])) return false;
  }
  return true;
}

// Random bytes drawn mostly from the item's own bytes in both cases, so that
// candidates and near misses are frequent; every start offset and length up
// to the sixteen-byte steps and their tails.
TEST(MatchScan, FindsExactlyTheFirstAndTheLastMatchByteByByteComparisonFinds) {
  std::mt19937 random(7);
  const std::string items[] = {"A", "AB", "ABA", "@", "\xc1X", "AAAAAAAAAAAAAAAAAB", "ab", "b`"};
  std::vector<std::uint8_t> bytes(160);
  for (int mask : {-1, -33, -5}) {
    for (const std::string& item : items) {
      MatchPattern pattern{reinterpret_cast<const std::uint8_t*>(item.data()), static_cast<int>(item.size()),
                           mask};
      for (int round = 0; round < 60; ++round) {
        for (auto& b : bytes) {
          int r = static_cast<int>(random() % 6);
          std::uint8_t own = static_cast<std::uint8_t>(item[random() % item.size()]);
          b = static_cast<std::uint8_t>(r < 2 ? own : r < 4 ? own ^ 0x20 : random() % 256);
        }
        std::size_t from = random() % 20, to = from + random() % 140;
        std::size_t before = from + random() % (to - from + 1);
        const std::uint8_t* base = bytes.data();
        std::ptrdiff_t first = -1, last = -1;
        for (std::size_t p = from; p < to; ++p) {
          if (first < 0 && matchesByteByByte(base + p, base + to, item, mask)) first = p;
        }
        for (std::size_t p = from; p < before; ++p) {
          if (matchesByteByByte(base + p, base + to, item, mask)) last = p;
        }
        const std::uint8_t* forward = findMatchForward(base + from, base + to, pattern);
        const std::uint8_t* backward = findMatchBackward(base + from, base + before, base + to, pattern);
        ASSERT_EQ(forward ? forward - base : -1, first)
            << "mask " << mask << " item " << item << " round " << round;
        ASSERT_EQ(backward ? backward - base : -1, last)
            << "mask " << mask << " item " << item << " round " << round;
      }
    }
  }
}

struct MatchCase {
  const char* text;  // the line, the cursor at its first byte
  const char* item;  // as stored
  int caseMask;
  int limit;  // bytes MATCHED may read
  bool matches;
};

TEST(Matched, FoldsOnlyLowerCaseLettersAndStopsAtTheLimit) {
  const MatchCase cases[] = {
      {"abc\n", "ABC", -33, 3, true},      {"AbC\n", "ABC", -33, 3, true},
      {"abc\n", "abc", -1, 3, true},       {"Abc\n", "abc", -1, 3, false},
      {"abc\n", "ABC", -1, 3, false},      {"`x\n", "@X", -33, 2, false},  // only a..z fold
      {"\xe1x\n", "\xc1X", -33, 2, false}, {"abcd\n", "ABC", -33, 4, true},
      {"abc\n", "ABC", -33, 2, false},     {"ab\n", "ABC", -33, 2, false},
  };
  for (const MatchCase& c : cases) {
    StoreDriver driver(c.text, 1024);
    CommandList list;
    CommandText item = textOf(list, c.item);
    TextStore& store = driver.store;
    store.forgetMatch();
    bool matched = MATCHED(store, item, c.caseMask, store.cursor() + c.limit);
    EXPECT_EQ(matched, c.matches) << c.text << " / " << c.item;
    EXPECT_EQ(store.matchStart(), matched ? store.cursor() : kNull) << c.text;
    if (matched) {
      EXPECT_EQ(store.matchLength(), item.length);
    }
  }
}

// A store, a line-mode window and the search texts.
class SearchDriver : public StoreDriver {
 public:
  explicit SearchDriver(const char* text)
      : StoreDriver(text, 1024), terminal(screen), window(store, terminal) {
    terminal.setTerminalKind(NOSCREEN);
  }
  bool forward(const std::string& text, std::int32_t scope, SearchKind kind, int caseMask = -33) {
    CommandText item = textOf(list, text);
    Pos searchStart = kNull;
    bool found = searchForward(store, window, item, caseMask, scope, kind, searchStart);
    lastSearchStart = searchStart;
    return found;
  }
  bool backward(const std::string& text, std::int32_t scope) {
    return searchBackward(store, window, textOf(list, text), -33, scope);
  }
  std::size_t index() const { return storeCursorIndex(); }
  // Puts the head of the current line below the gap: the cursor moves right
  // by `column` and an empty insertion there brings the gap along.
  void splitLineAt(int column) {
    for (int k = 0; k < column; ++k) right();
    store.SPLIT();
  }

  MemoryScreen screen{80, 25};
  Terminal terminal;
  Window window;
  CommandList list;
  Pos lastSearchStart = kNull;
};

TEST(ForwardSearch, FindsAcrossLinesAndTheGap) {
  SearchDriver d("one\ntwo abc\nthree\n");
  d.splitLineAt(2);  // the head "on" of line 1 in the lower part
  ASSERT_TRUE(d.forward("ABC", 0, SearchKind::Find));
  EXPECT_EQ(d.index(), 8u);
  EXPECT_EQ(d.store.lineNumber(), 2);
  EXPECT_EQ(d.store.column(), 4u);
  EXPECT_EQ(d.store.checkInvariants(), "");
}

TEST(ForwardSearch, StepsOverTheLastMatchOnlyForFindAndUpTo) {
  SearchDriver d("xx\n");
  ASSERT_TRUE(d.forward("X", 1, SearchKind::Find));
  EXPECT_EQ(d.index(), 0u);
  ASSERT_TRUE(d.forward("X", 1, SearchKind::Find));
  EXPECT_EQ(d.index(), 1u);
  EXPECT_FALSE(d.forward("X", 1, SearchKind::Find));
  EXPECT_EQ(d.index(), 1u);  // the step is undone
  ASSERT_TRUE(d.forward("X", 1, SearchKind::Through));
  EXPECT_EQ(d.index(), 1u);
}

TEST(ForwardSearch, ScopeCountsLineEndsAndLeavesTheCursorOnTheLastLine) {
  SearchDriver d("a\nb\nc\nd x\n");
  EXPECT_FALSE(d.forward("X", 3, SearchKind::Find));
  EXPECT_EQ(d.index(), 4u);  // start of "c"
  EXPECT_EQ(d.store.lineNumber(), 3);
  EXPECT_EQ(d.store.checkInvariants(), "");
  EXPECT_TRUE(d.forward("X", 2, SearchKind::Find));
  EXPECT_EQ(d.index(), 8u);
  EXPECT_FALSE(d.forward("Q", 0, SearchKind::Find));
  EXPECT_EQ(d.store.cursor(), d.store.textEnd());
  EXPECT_EQ(d.store.checkInvariants(), "");
}

TEST(ForwardSearch, ExactCaseFindsOnlyTheTypedCase) {
  SearchDriver d("ABC abc\n");
  ASSERT_TRUE(d.forward("abc", 1, SearchKind::Find, -1));
  EXPECT_EQ(d.index(), 4u);
}

TEST(ForwardSearch, UpToJoinsTheLinesItPasses) {
  SearchDriver d("ab\ncd\nexf\n");
  d.right();
  ASSERT_TRUE(d.forward("X", 3, SearchKind::UpTo));
  EXPECT_EQ(d.store.visibleText(), "aexf\n");
  EXPECT_EQ(d.store.column(), 2u);
  EXPECT_EQ(d.lastSearchStart, d.store.cursor() - 1);
}

TEST(ForwardSearch, ALastLineWithoutLineEndIsSearchedSafely) {
  SearchDriver d("a\nab");
  d.nextLine();
  EXPECT_FALSE(d.forward("ABC", 0, SearchKind::Find));
  EXPECT_EQ(d.index(), 2u);
  EXPECT_EQ(d.store.lineEnd(), d.store.textEnd());
}

TEST(BackwardSearch, FindsTheNearestEarlierStartAcrossTheGap) {
  SearchDriver d("ab x\ncd\nxy\nzz\n");
  d.nextLine();
  d.nextLine();
  d.splitLineAt(1);                  // cursor on "y", "x" below the gap
  ASSERT_TRUE(d.backward("XY", 0));  // the match reaches past the cursor
  EXPECT_EQ(d.index(), 8u);
  ASSERT_TRUE(d.backward("X", 0));
  EXPECT_EQ(d.index(), 3u);
  EXPECT_EQ(d.store.lineNumber(), 1);
  EXPECT_EQ(d.store.checkInvariants(), "");
  EXPECT_FALSE(d.backward("X", 0));
  EXPECT_EQ(d.index(), 0u);
  EXPECT_EQ(d.store.checkInvariants(), "");
}

TEST(BackwardSearch, ScopeStopsAtTheStartOfTheLastLineExamined) {
  SearchDriver d("x\na\nb\nc\n");
  for (int k = 0; k < 3; ++k) d.nextLine();
  EXPECT_FALSE(d.backward("X", 2));
  EXPECT_EQ(d.index(), 4u);  // start of "b"
  EXPECT_EQ(d.store.lineNumber(), 3);
  EXPECT_EQ(d.store.checkInvariants(), "");
}

}  // namespace
}  // namespace toxan::test
