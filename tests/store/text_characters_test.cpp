#include "store/text_characters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/store_driver.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

// A cluster as a walk from the line start meets it: its bytes and the cells
// it takes where it stands (a TAB reaches the next multiple of 8).
struct Shown {
  std::string bytes;
  int width;
  bool placeholder;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << "{\"" << s.bytes << "\", " << s.width << (s.placeholder ? ", placeholder}" : "}");
}

std::string bytesOf(const TextStore& store, Pos from, Pos to) {
  std::string bytes;
  for (Pos p = from; p != to; ++p) {
    if (p == store.gapStart()) p = store.gapEnd();
    // The jump over the gap may land exactly on `to`, when a cluster ends at gapEnd; without this
    // second test the loop would step past its end and run on.
    if (p == to) break;
    bytes += static_cast<char>(store.byteAt(p));
  }
  return bytes;
}

// The first line of `text` with the gap put after its first `split` bytes
// and the cursor just after the gap.
struct SplitLine {
  SplitLine(const std::string& text, int split) : driver(text, 4096) {
    for (int i = 0; i < split; ++i) driver.right();
    driver.store.SPLIT();
  }
  StoreDriver driver;
};

const std::string kLine = "a\u00e9\u65e5\U0001F600e\u0301\x80\tz\n";
const std::vector<Shown> kClusters = {
    {"a", 1, false},       {"\u00e9", 1, false}, {"\u65e5", 2, false}, {"\U0001F600", 2, false},
    {"e\u0301", 1, false}, {"\x80", 1, true},    {"\t", 8, false},     {"z", 1, false},
};
// A zero-width character with no printable one before it stands alone.
const std::string kOrphans = "\u0301x\t\u0301\u0301y\n";
const std::vector<Shown> kOrphanClusters = {
    {"\u0301", 1, true}, {"x", 1, false},     {"\t", 6, false},
    {"\u0301", 1, true}, {"\u0301", 1, true}, {"y", 1, false},
};

TEST(TextCharacters, ClustersReadTheSameForwardAndBackWherEverTheGapSplitsThem) {
  Utf8Locale locale;
  for (const auto& [text, expected] : {std::pair{kLine, kClusters}, std::pair{kOrphans, kOrphanClusters}}) {
    for (int split = 0; split < static_cast<int>(text.size()); ++split) {
      SplitLine line(text, split);
      const TextStore& store = line.driver.store;
      TextCharacters characters(store, CharacterSet::utf8());
      Pos head = characters.lineHead();
      std::vector<Shown> forward;
      std::vector<Pos> starts;
      std::int64_t column = 0;
      for (Pos p = head; p != store.lineEnd();) {
        Cluster cluster = characters.clusterAt(p);
        forward.push_back({bytesOf(store, p, cluster.end), cluster.cellsAt(column), cluster.placeholder});
        column += cluster.cellsAt(column);
        starts.push_back(p);
        p = cluster.end;
      }
      EXPECT_EQ(forward, expected) << "gap after byte " << split;
      std::vector<Pos> backward;
      for (Pos p = store.lineEnd(); p != head;)
        backward.insert(backward.begin(), p = characters.clusterStartBefore(p, head));
      EXPECT_EQ(backward, starts) << "gap after byte " << split;
    }
  }
}

TEST(TextCharacters, CellColumnsCountWideCharactersTwiceAndStopPastTheLimit) {
  Utf8Locale locale;
  SplitLine line(kLine, 2);  // the gap inside the e acute
  TextCharacters characters(line.driver.store, CharacterSet::utf8());
  const TextStore& store = line.driver.store;
  Pos head = characters.lineHead();
  // The TAB in cell 8 reaches cell 16.
  EXPECT_EQ(characters.cellsTo(head, store.lineEnd(), 100), 17);
  EXPECT_EQ(characters.cellsToLineEnd(head, 0, 100), 17);
  // From a later cell the same TAB takes fewer cells.
  EXPECT_EQ(characters.cellsToLineEnd(head, 3, 100), 14);
  // Counting stops once past the limit.
  EXPECT_GT(characters.cellsTo(head, store.lineEnd(), 3), 3);
  EXPECT_LE(characters.cellsTo(head, store.lineEnd(), 3), 5);
  // The column of a byte inside a character is that character's column.
  TextCharacters::Placed placed = characters.clusterCovering(head, store.cursor(), 100);
  EXPECT_EQ(placed.column, 1);
  EXPECT_EQ(placed.cluster.start, head + 1);
  EXPECT_EQ(characters.cellsTo(head, store.cursor(), 100), 1);
}

// The walk takes runs of plain ASCII at once: wherever the gap splits the
// line and whatever byte is looked for, it finds what a walk cluster by
// cluster finds (a mark after a letter stays with it, a TAB counts its cells).
TEST(TextCharacters, ClusterCoveringAgreesWithAWalkClusterByCluster) {
  Utf8Locale locale;
  const std::string text = "abcde\u0301fg\thij\u65e5kl mn\n";
  for (int split = 0; split < static_cast<int>(text.size()); ++split) {
    SplitLine line(text, split);
    const TextStore& store = line.driver.store;
    TextCharacters characters(store, CharacterSet::utf8());
    Pos head = characters.lineHead();
    std::int64_t column = 0;
    for (Pos p = head; p != store.lineEnd();) {
      Cluster cluster = characters.clusterAt(p);
      for (Pos q = p; q != cluster.end; q = store.following(q)) {
        TextCharacters::Placed placed = characters.clusterCovering(head, q, TextCharacters::kWholeLine);
        EXPECT_EQ(placed.cluster.start, p) << "gap after byte " << split;
        EXPECT_EQ(placed.column, column) << "gap after byte " << split;
        // A limit stops the walk at the first cluster at or past it.
        EXPECT_EQ(characters.clusterCovering(head, store.lineEnd(), column).column, column)
            << "gap after byte " << split;
      }
      column += cluster.cellsAt(column);
      p = store.settled(cluster.end);
    }
  }
}

TEST(TextCharacters, BytewiseEveryByteIsOneCell) {
  Utf8Locale locale;
  SplitLine line(kLine, 2);
  // The locale is still UTF-8 here, so one cell per byte must come from the character set: 16
  // bytes stand before the LF.
  TextCharacters characters(line.driver.store, CharacterSet::bytes());
  const TextStore& store = line.driver.store;
  Pos head = characters.lineHead();
  EXPECT_EQ(characters.cellsTo(head, store.lineEnd(), 100), static_cast<std::int64_t>(kLine.size() - 1));
  EXPECT_EQ(characters.cursorColumn(100), 2);
  EXPECT_EQ(characters.clusterStartBefore(store.cursor(), head), store.gapStart() - 1);
  Cluster cluster = characters.clusterAt(store.cursor());
  EXPECT_EQ(cluster.end, store.cursor() + 1);
  EXPECT_EQ(cluster.width, 1);
}

}  // namespace
}  // namespace toxan::test
