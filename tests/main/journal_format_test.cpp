/*
 * Builds journals in memory with the record writers and checks what parseJournal makes of them,
 * whole, cut short, damaged or taken over by a new owner. SampleJournal appends records and notes
 * the offset where each ends, and wholeRecordsBefore turns a cut or damage position into the
 * number of records that must survive. The tests compare that number with validLength, which must
 * stop at a record boundary. No files are involved, and the last test covers contentHash on its
 * own.
 */
#include "main/journal_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace toxan {
namespace {

// A journal of three units: typed input, a G line, a resize and a %S load,
// and a fourth unit still running when it was cut.
struct SampleJournal {
  std::string bytes = std::string(kJournalOpening);
  std::vector<std::size_t> recordEnds;  // where each record ends
  void add(const std::string& record) {
    bytes += record;
    recordEnds.push_back(bytes.size());
  }
  // The marks carry running totals of input bytes, not lengths of their own unit: "M3\n" makes 3,
  // "G\n" and the 13-byte typed line bring it to 18, and "%S=other\n" to 27. The last 12 input
  // bytes have no mark, so they belong to the unfinished unit. A change to any input text means
  // recomputing the marks after it.
  SampleJournal() {
    JournalHeader header;
    header.owner = 4242;
    header.utf8 = true;
    header.screen = {80, 25};
    header.input = {true, 1, 2, 3, 4, 5, 0xABCDEF};
    add(headerRecord(header));
    add(inputRecord("M3\n"));
    add(doneRecord({3, 0}));
    add(inputRecord("G\n"));
    add(inputRecord("a typed line\n"));
    add(doneRecord({18, 0}));
    add(geometryRecord({100, 40}));
    add(inputRecord("%S=other\n"));
    // This comes before the third done mark, while two units are complete, so it must be read as
    // belonging to unit index 2.
    add(secondaryRecord("other", {true, 7, 8, 9, 10, 11, 12}));
    add(doneRecord({27, 5}));
    add(inputRecord("(F/x/S/y/)*\n"));
  }
};

// What a journal cut at `length` must read as: exactly the records that lie
// whole before the cut.
std::size_t wholeRecordsBefore(const SampleJournal& sample, std::size_t length) {
  std::size_t n = 0;
  while (n < sample.recordEnds.size() && sample.recordEnds[n] <= length) ++n;
  return n;
}

TEST(JournalFormat, ReadsEveryRecordOfAWholeJournal) {
  SampleJournal sample;
  JournalContents contents = parseJournal(sample.bytes);
  ASSERT_TRUE(contents.opened);
  EXPECT_EQ(contents.header.owner, 4242u);
  EXPECT_TRUE(contents.header.utf8);
  EXPECT_EQ(contents.header.input.contentHash, 0xABCDEFu);
  EXPECT_EQ(contents.input, "M3\nG\na typed line\n%S=other\n(F/x/S/y/)*\n");
  ASSERT_EQ(contents.units.size(), 3u);
  EXPECT_EQ(contents.units[2].consumed, 27u);
  EXPECT_EQ(contents.units[2].interruptLook, 5u);
  ASSERT_EQ(contents.geometries.size(), 1u);
  EXPECT_EQ(contents.geometries[0].at, 18u);
  EXPECT_EQ(contents.geometries[0].screen, (ScreenSize{100, 40}));
  ASSERT_EQ(contents.secondaries.size(), 1u);
  EXPECT_EQ(contents.secondaries[0].unit, 2u);
  EXPECT_EQ(contents.secondaries[0].name, "other");
  EXPECT_EQ(unfinishedInput(contents), "(F/x/S/y/)*\n");
  EXPECT_EQ(contents.validLength, sample.bytes.size());
}

TEST(JournalFormat, ACutAtAnyByteReadsAsTheWholeRecordsBeforeIt) {
  SampleJournal sample;
  JournalContents whole = parseJournal(sample.bytes);
  for (std::size_t length = 0; length <= sample.bytes.size(); ++length) {
    JournalContents cut = parseJournal(std::string_view(sample.bytes).substr(0, length));
    std::size_t records = wholeRecordsBefore(sample, length);
    SCOPED_TRACE("cut at " + std::to_string(length));
    EXPECT_EQ(cut.opened, records >= 1);
    // A cut inside the opening leaves nothing valid and gives 0. From the full opening up to the
    // end of the header record, the valid length stays at the opening's size.
    std::size_t opening = length >= kJournalOpening.size() ? kJournalOpening.size() : 0;
    EXPECT_EQ(cut.validLength, records == 0 ? opening : sample.recordEnds[records - 1]);
    EXPECT_EQ(whole.input.substr(0, cut.input.size()), cut.input);
    ASSERT_LE(cut.units.size(), whole.units.size());
    for (std::size_t u = 0; u < cut.units.size(); ++u)
      EXPECT_EQ(cut.units[u].consumed, whole.units[u].consumed);
  }
}

// A tail overwritten by zeros, by random bytes, or with one bit flipped
// reads as the records before the damage, never as more.
TEST(JournalFormat, ADamagedTailReadsAsTheValidPrefix) {
  SampleJournal sample;
  // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
  std::mt19937 random(23);
  for (std::size_t from = kJournalOpening.size(); from < sample.bytes.size(); from += 3) {
    std::size_t before = wholeRecordsBefore(sample, from);
    std::size_t expectedLength = before == 0 ? kJournalOpening.size() : sample.recordEnds[before - 1];
    std::string zeroed = sample.bytes.substr(0, from) + std::string(40, '\0');
    std::string noise = sample.bytes.substr(0, from);
    for (int i = 0; i < 40; ++i) noise += static_cast<char>(random());
    std::string flipped = sample.bytes;
    // Here the bytes after the flipped bit are intact, so the reader must stop at the bad record
    // and not pick up again at a later good one. The shift stays between 0 and 7, within one byte.
    flipped[from] = static_cast<char>(flipped[from] ^ (1 << (from % 8)));
    for (const std::string& damaged : {zeroed, noise, flipped}) {
      SCOPED_TRACE("damage from " + std::to_string(from));
      EXPECT_EQ(parseJournal(damaged).validLength, expectedLength);
    }
  }
}

TEST(JournalFormat, ATakeOverDropsTheInputOfTheUnitThatNeverCompleted) {
  SampleJournal sample;
  // The sample holds 39 input bytes, 12 of them unfinished. The resume record drops those 12, so
  // counting goes on from 27 and "K\n" completes at 29. A mark of 41 would count the dropped
  // bytes.
  sample.add(resumeRecord(99));
  sample.add(inputRecord("K\n"));
  sample.add(doneRecord({29, 0}));
  JournalContents contents = parseJournal(sample.bytes);
  EXPECT_EQ(contents.lastOwner, 99u);
  EXPECT_EQ(contents.input, "M3\nG\na typed line\n%S=other\nK\n");
  EXPECT_EQ(contents.units.size(), 4u);
  EXPECT_EQ(unfinishedInput(contents), "");
}

TEST(JournalFormat, MarksThatDoNotMoveForwardAreDamage) {
  // The last good mark is 27 and 39 input bytes are recorded. 0 and 3 go backwards, and 999 points
  // past the recorded input.
  for (DoneMark bad : {DoneMark{0, 0}, DoneMark{3, 0}, DoneMark{999, 0}}) {
    SampleJournal sample;
    std::size_t before = sample.bytes.size();
    sample.add(doneRecord(bad));
    EXPECT_EQ(parseJournal(sample.bytes).validLength, before) << bad.consumed;
  }
}

TEST(JournalFormat, TheContentHashSeesEveryByteAndTheLength) {
  std::string text(1000, 'a');
  std::uint64_t base = contentHash(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The positions take in both ends of the text and the two sides of an eight-byte boundary, where
  // a hash that works in larger steps could miss a byte.
  for (std::size_t at : {0u, 7u, 8u, 500u, 999u}) {
    std::string changed = text;
    changed[at] = 'b';
    EXPECT_NE(contentHash(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()), base) << at;
  }
  EXPECT_NE(contentHash(reinterpret_cast<const std::uint8_t*>(text.data()), text.size() - 1), base);
  std::string zeros(16, '\0');
  EXPECT_NE(contentHash(reinterpret_cast<const std::uint8_t*>(zeros.data()), 15),
            contentHash(reinterpret_cast<const std::uint8_t*>(zeros.data()), 16));
}

}  // namespace
}  // namespace toxan
