// Command input: the class table, items, numbers, macros and the console read.
#include "command/reader.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/events.h"
#include "support/stream_capture.h"

namespace toxan::test {
namespace {

// The characters of each item class, as the class list gives them.
TEST(CharClassTable, ItemAndSpecialClassesOfEveryTabledCharacter) {
  // The position of a string in this array is the item class of its characters.
  const char* byClass[16] = {"0123456789*WXYZ",
                             ";",
                             "%-<=>HNOQ",
                             " !\"#&'+./:^_",
                             "DU",
                             "IS",
                             "E",
                             "$@ABCGJK",
                             "F",
                             "TV",
                             "M",
                             "LPR",
                             "([",
                             ",",
                             ")]",
                             "?\\"};
  int seen = 0;
  for (int itemClass = 0; itemClass < 16; ++itemClass) {
    for (const char* c = byClass[itemClass]; *c; ++c, ++seen)
      EXPECT_EQ(itemClassOf(*c), itemClass) << "character '" << *c << "'";
  }
  // The codes 32 to 95 number 64, so this total, with each character checked against its one
  // class, shows that no tabled character was left out.
  EXPECT_EQ(seen, 64);
  const std::string special = "CSUMVDLWXYZ";
  // Runs parallel to the letters above: M and V share class 4, and the four macro letters share
  // class 7. Tabled characters not listed there must give 0.
  const int specialClass[] = {1, 2, 3, 4, 4, 5, 6, 7, 7, 7, 7};
  for (int c = 32; c <= 95; ++c) {
    auto at = special.find(static_cast<char>(c));
    int expected = at == std::string::npos ? 0 : specialClass[at];
    EXPECT_EQ(specialClassOf(c), expected) << "character " << c;
    EXPECT_EQ(charClassByte(c) & 0x80, 0);
  }
  // Outside 32..95 there is no entry: no command, no special command.
  for (int c : {0, 10, 31, 96, 128, 200, 255}) EXPECT_EQ(charClassByte(c), 0x02) << c;
}

class ReaderTest : public ::testing::Test {
 protected:
  void type(std::string_view text) { capture.type(text); }
  // The next item as "class:sym" (and ":value" for a number).
  std::string item() {
    // For a number, sym is the character that ended it, not a digit: "007K" gives "0:75:7", with
    // 75 for K, and K then comes again as an item of its own.
    reader.READITEM();
    std::string out = std::to_string(reader.itemClass) + ":" + std::to_string(reader.sym);
    if (reader.itemClass == kNumber) out += ":" + std::to_string(reader.itemValue);
    return out;
  }
  std::string items(std::string_view text, int count) {
    type(text);
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + item();
    return out;
  }
  // Writes straight into the store, without the "%" command. Text and line end must fit below
  // position 256, since at() stops the run there.
  void define(int letter, std::string_view text) {
    int p = MacroStore::startOf(letter);
    for (char c : text) reader.macros.at(p++) = static_cast<std::uint8_t>(c);
    reader.macros.at(p) = '\n';
  }

  StreamCapture capture;
  Reader reader;
};

TEST_F(ReaderTest, ItemsOfTypedLines) {
  struct Case {
    const char* typed;
    int count;
    const char* expected;
  } cases[] = {
      {"  M\n", 2, "10:77 1:10"},
      {"m f\n", 2, "10:77 8:70"},
      {"{}|~`\n", 5, "12:91 14:93 15:92 3:94 7:64"},
      {"\tK\n", 2, "1:9 7:75"},
      {"007K\n", 2, "0:75:7 7:75"},
      {"12F\n", 2, "0:70:12 8:70"},
      {"*5\n", 2, "0:42:0 0:10:5"},
      {"-3+\n", 3, "2:45 0:43:3 3:43"},
      // Counts and scopes reach past 32 bits (texts of billions of lines);
      // a larger number saturates.
      {"4294967297\n", 1, "0:10:4294967297"},
      {"9223372036854775807\n", 1, "0:10:9223372036854775807"},
      {"9223372036854775808\n", 1, "0:10:9223372036854775807"},
      {"99999999999999999999\n", 1, "0:10:9223372036854775807"},
      // 128..191 fold below 32 and name no command; 192..255 act as 64..95.
      {"\x80\x8a\xbf\n", 4, "2:128 2:138 2:191 1:10"},
      {"\xc6\xdb\n", 2, "8:70 12:91"},
  };
  for (const Case& c : cases) {
    Reader fresh;
    // Drops any handed-back character, number or macro state of the case before.
    reader = fresh;
    EXPECT_EQ(items(c.typed, c.count), c.expected) << "typed " << c.typed;
    // Reads off what the case left of its typed line, so the next case starts at its own text. It
    // reads nothing if the line end was already reached.
    reader.IGNORE();
  }
}

TEST_F(ReaderTest, NumberHandsBackItsEndAndStarReadsNothingMore) {
  type("12;*K\n");
  reader.READITEM();
  // The ";" that ended 12 is kept here and returned by the next READITEM. "*" is complete in
  // itself, so afterwards nothing is pending and READSYM takes K from the input.
  EXPECT_EQ(reader.pendingSym, ';');
  EXPECT_EQ(reader.sym, ';');
  reader.READITEM();
  EXPECT_EQ(reader.itemClass, kLineEnd);
  reader.READITEM();
  EXPECT_EQ(reader.itemValue, 0);
  EXPECT_EQ(reader.pendingSym, 0);
  reader.READSYM();
  EXPECT_EQ(reader.sym, 'K');
}

TEST_F(ReaderTest, MacroIsReadAtItemStartsThenTheCharacterAfterTheLetter) {
  define('W', "M2");
  define('X', "");
  // The 2 that ends macro W is closed by the typed K (75), not by the macro's line end, which is
  // never seen as an item. The empty X, named by x, yields nothing and the reading goes on to R.
  EXPECT_EQ(items("WKxR\n", 5), "10:77 0:75:2 7:75 11:82 1:10");
  EXPECT_EQ(reader.macroDepth(), 0);
}

TEST_F(ReaderTest, MacrosNestAndResumeTheEnclosingText) {
  define('W', "XK");
  define('X', "YL");
  define('Y', "R");
  // W opens X and X opens Y, which gives R. The rest of each text follows on the way out: L from
  // X, K from W, then the typed P.
  EXPECT_EQ(items("WP\n", 5), "11:82 11:76 7:75 11:80 1:10");
}

TEST_F(ReaderTest, FifthNestedInvocationAbandonsAllMacroReading) {
  define('W', "X");
  define('X', "W");
  // The chain W, X, W, X is four deep; the next W is the fifth and drops them all, so the typed
  // line end is the first item.
  EXPECT_EQ(items("W\n", 1), "1:10");
  EXPECT_EQ(reader.macroDepth(), 0);

  define('W', "XK");
  define('X', "YK");
  define('Y', "ZK");
  define('Z', "WK");
  // W, X, Y and Z are open when Z names W again. None of the four pending K's is read, and the
  // typed R comes next.
  EXPECT_EQ(items("WR\n", 2), "11:82 1:10");
}

TEST_F(ReaderTest, MacroEndingAtTheLastStorePosition) {
  // 254 characters: the LF lies at position 255.
  define('W', std::string(253, ' ') + "K");
  EXPECT_EQ(reader.macros.at(255), '\n');
  // After K at 254 and the line end at 255 the reading must return to the typed R; one step
  // further would be outside the store.
  EXPECT_EQ(items("WR\n", 3), "7:75 11:82 1:10");
}

TEST_F(ReaderTest, MacroLettersInsideTextAreOrdinary) {
  define('W', "K");
  type("W\n");
  // Macros are opened by READITEM only. READSYM, which reads single characters, returns the W
  // itself although it is defined.
  reader.READSYM();
  EXPECT_EQ(reader.sym, 'W');
}

TEST_F(ReaderTest, EchoWritesConsoleCharactersButNotMacroText) {
  define('W', "KL");
  reader.echoInput = true;
  type("W\tR\n");
  while (reader.sym != 'R') reader.READITEM();
  reader.IGNORE();
  EXPECT_FALSE(reader.echoInput);
  runtimeStreams().flushOutput();
  // The typed W and R appear, but neither the tab, a control character, nor the K and L that came
  // from the macro.
  EXPECT_EQ(capture.output(), "WR");
}

TEST_F(ReaderTest, IgnoreReadsToTheLineEndAndDropsMacroText) {
  define('W', "K;L");
  type("WM;P\nR\n");
  reader.READITEM();
  // Only K has been taken from the macro. The remaining ";L" and the typed "M;P" all go, as ";"
  // does not stop the skipping, and the next item is R from the second line.
  reader.IGNORE();
  EXPECT_EQ(reader.macroDepth(), 0);
  EXPECT_EQ(items("", 1), "11:82");
  reader.IGNORE();
  reader.IGNORE();  // sym is already LF: nothing more is read
  EXPECT_TRUE(capture.drained());
  EXPECT_EQ(reader.sym, '\n');
}

TEST_F(ReaderTest, MinusTurnsTheCodeIntoItsMinusForm) {
  type("-3/\n");
  int code = 'F';
  reader.READITEM();
  // With "-" as the current item, 'F' (70) becomes 'f' (102) and the item after the sign is read,
  // which is why itemValue is already 3. Without a "-", as with "/" below, the code stays as it
  // was.
  reader.MINUS(code);
  EXPECT_EQ(code, 'f');
  EXPECT_EQ(reader.itemValue, 3);
  int other = 'M';
  reader.READITEM();
  reader.MINUS(other);
  EXPECT_EQ(other, 'M');
}

TEST_F(ReaderTest, PrintCodeWritesMinusFormsWithTheirSign) {
  // A lower-case letter is written as its capital and "-". The codes for "]" and "\" are no minus
  // forms and print as they are.
  for (int c : {'f', 'm', 'e', ']', 'F', '\\'}) reader.PRINTCODE(c);
  runtimeStreams().flushOutput();
  EXPECT_EQ(capture.output(), "F-M-E-]F\\");
}

TEST_F(ReaderTest, MacroStoreStartsWithFourEmptyMacrosAndChecksBounds) {
  for (int letter : {'W', 'X', 'Y', 'Z'}) EXPECT_EQ(reader.macros.at(MacroStore::startOf(letter)), '\n');
  // Positions run from 0 to 255, so 256 is the first one refused. The index is also kept in the
  // event's extra field.
  EXPECT_THROW(reader.macros.at(256), StopRun);
  EXPECT_EQ(lastEvent().event, 6);
  EXPECT_EQ(lastEvent().subEvent, 2);
  EXPECT_EQ(lastEvent().extra, 256);
  EXPECT_NE(capture.errors().find("Array bound fault - Index = 256"), std::string::npos);
}

// A console that has nothing at the moment but more later.
class PausingSource : public InputSource {
 public:
  long read(std::uint8_t* buffer, std::size_t) override {
    // The first two reads return nothing, the third delivers K, and later ones return nothing
    // again.
    if (pauses_-- > 0) return 0;
    if (done_) return 0;
    done_ = true;
    buffer[0] = 'K';
    return 1;
  }
  bool interactive() const override { return true; }

 private:
  int pauses_ = 2;
  bool done_ = false;
};

TEST_F(ReaderTest, EndOfInputAtAnInteractiveConsoleIsTrappedAndReadingGoesOn) {
  // Replaces the typed input of the fixture, so the reader meets the empty reads before it gets K.
  runtimeStreams().attachConsoleInput(std::make_unique<PausingSource>());
  reader.READSYM();
  EXPECT_EQ(reader.sym, 'K');
  EXPECT_EQ(capture.errors().find("Unexpected"), std::string::npos);
  EXPECT_EQ(activeRoutineDepth(), 0);
}

// A last line without its line end is ended as if it had one.
TEST_F(ReaderTest, ExhaustedInputEndsItsLastLineThenTheRun) {
  type("K");
  reader.READSYM();
  // Finds no more input and supplies the missing line end. Only the read after that raises
  // StopRun.
  reader.READSYM();
  EXPECT_EQ(reader.sym, '\n');
  EXPECT_THROW(reader.READSYM(), StopRun);
  EXPECT_NE(capture.errors().find("Unexpected end of input\n"), std::string::npos);
  EXPECT_NE(capture.errors().find("in READSYM"), std::string::npos);
  EXPECT_EQ(activeRoutineDepth(), 0);
}

}  // namespace
}  // namespace toxan::test
