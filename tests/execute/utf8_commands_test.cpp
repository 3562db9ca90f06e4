// The commands that count characters or columns on UTF-8 text: R, L, E, E-
// and C step over whole characters (a letter with its combining marks, a
// malformed byte alone), and the width tests count screen cells. Columns in
// the table are byte columns, which say exactly where the cursor stands.
#include <gtest/gtest.h>

#include "execute/engine_rig.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

// é fills bytes 3 and 4, so R4 from column 0 ends at byte column 5.
constexpr const char* kAccents = "café au lait\n";
// Each of the three wide characters has 3 bytes and 2 cells, so the line end is byte column 9 + 5
// = 14.
constexpr const char* kWide = "日本語 text\n";
// The emoji has four bytes: a is at column 0, the emoji at 1 and b at 5.
constexpr const char* kEmoji = "a😀b\n";
// U+0301 is a combining mark of two bytes, so each marked e takes three: the letters start at 0, 3
// and 6.
constexpr const char* kMarks = "e\u0301e\u0301x\n";
// E6 97 begins a three-byte sequence that lacks its last byte, and 80 is a continuation byte
// without a lead. The literal is split because a hex escape takes in the hex digits after it:
// \x97b would be read as one escape.
constexpr const char* kMalformed =
    "a\xE6\x97"
    "b\x80"
    "c\n";

const LineCase kCharacterCases[] = {
    {"R passes a two-byte character", kAccents, "R4", nullptr, 1, 5, ""},
    {"R passes a wide character", kWide, "R", nullptr, 1, 3, ""},
    {"R passes a four-byte emoji", kEmoji, "R2", nullptr, 1, 5, ""},
    {"R passes a letter with its combining mark", kMarks, "R", nullptr, 1, 3, ""},
    {"R passes each byte of a cut sequence alone", kMalformed, "R2", nullptr, 1, 2, ""},
    // A count over a run of one-byte characters is taken at once, up to the
    // letter that carries a mark and the bytes above 127.
    {"R with a count passes a letter's mark after a plain run", "abce\u0301fg\n", "R4", nullptr, 1, 6, ""},
    {"R with a count stops at the line end after a plain run", "abcdefgh\n", "R20", nullptr, 1, 8,
     " Failure: R\n"},
    {"R with a count goes on over wide characters", "ab日本cd\n", "R4", nullptr, 1, 8, ""},
    {"R* ends at the line end", kWide, "R*", nullptr, 1, 14, ""},
    {"L steps back over a wide character", kWide, "R2L", nullptr, 1, 3, ""},
    {"L steps back over a mark to its letter", kMarks, "R2L", nullptr, 1, 3, ""},
    {"L steps back over a stray byte alone", kMalformed, "R4L", nullptr, 1, 3, ""},
    {"L onto an inserted character below the gap", "abc\n", "RI/é/L", "aébc\n", 1, 1, ""},
    {"L* from the line end reaches the start", kEmoji, "R*L*", nullptr, 1, 0, ""},
    {"E deletes a two-byte character whole", kAccents, "R3E", "caf au lait\n", 1, 3, ""},
    {"E deletes a wide character whole", kWide, "E", "本語 text\n", 1, 0, ""},
    {"E deletes a letter with its mark", kMarks, "E", "e\u0301x\n", 1, 0, ""},
    {"E deletes one byte of a cut sequence", kMalformed, "RE",
     "a\x97"
     "b\x80"
     "c\n",
     1, 1, ""},
    {"E* empties a line of wide characters", kWide, "E*", "\n", 1, 0, ""},
    {"E- deletes the character before the cursor", kAccents, "R4E-", "caf au lait\n", 1, 3, ""},
    {"E- deletes an emoji whole", kEmoji, "R2E-", "ab\n", 1, 1, ""},
    {"E- deletes a mark with its letter", kMarks, "RE-", "e\u0301x\n", 1, 0, ""},
    {"E- deletes a wide character just inserted", "abc\n", "RI/日/E-", "abc\n", 1, 1, ""},
    {"E- deletes a stray byte alone", kMalformed, "R4E-",
     "a\xE6\x97"
     "\x80"
     "c\n",
     1, 3, ""},
    {"C changes a to z only and passes multi-byte characters", "aé日zÉ\n", "C*", "Aé日ZÉ\n", 1, 9, ""},
    {"C keeps a letter's mark with it", kMarks, "C", "E\u0301e\u0301x\n", 1, 3, ""},
    {"P shows the characters before the cursor, the mark and the rest", kWide, "R2P", nullptr, 1, 6,
     "日本^語 text\n"},
};

TEST(Utf8Commands, CharactersAreWholeSequences) {
  Utf8Locale locale;
  runLineCases(kCharacterCases, CharacterSet::utf8());
}

// The width tests: each case would give another result if bytes were counted.
const LineCase kColumnCases[] = {
    {"I at column lineWidth in cells", "日本語xx\n", "%L=6\nR3\nI/y/\nI/z/\n", "日本語yxx\n", 1, 10,
     " Failure: I'z' past the line width 6 (%L)\n"},
    {"S inserts at column lineWidth in cells", "日本語xx\n", "%L=6\nF/x/S/y/\n", "日本語yx\n", 1, 10, ""},
    {"J joins a line of lineWidth cells", "日本語\nnext\n", "%L=6\nJ\n", "日本語next\n", 1, 9, ""},
    {"J refuses a line wider than lineWidth", "日本語x\nnext\n", "%L=6\nJ\n", nullptr, 1, 10,
     " Failure: J past the line width 6 (%L)\n"},
    {"@ moves to a column counted in cells", "日本 x\n", "R3\n@8\n", "日本    x\n", 1, 10, ""},
    {"@ keeps the rest's cells within lineWidth", "ab日本語\n", "%L=10\nR2\n@9\n", "ab  日本語\n", 1, 4, ""},
    {"A breaks at the last space within lineWidth cells", "é é é é é é é\n", "%L=10\nA\n", "é é é é é\né é\n",
     2, 0, ""},
    {"A joins while the line is within lineWidth cells", "é é\né é\n\nx\n", "%L=10\nA\n", "é é é é\n\nx\n", 2,
     0, " Failure: A\n"},
};

TEST(Utf8Commands, WidthTestsCountScreenCells) {
  Utf8Locale locale;
  runLineCases(kColumnCases, CharacterSet::utf8());
}

// TABs: in a UTF-8 locale a TAB counts the cells to the next multiple of 8
// wherever columns count; in the C locale it is one byte in one column.
struct TabCase {
  LineCase utf8, bytes;
};
const TabCase kTabCases[] = {
    {{"I after a TAB counts its cells", "\tab\n", "%L=7\nR\nI/x/\n", nullptr, 1, 1,
      " Failure: I'x' past the line width 7 (%L)\n"},
     {"I after a TAB counts one column", "\tab\n", "%L=7\nR\nI/x/\n", "\txab\n", 1, 2, ""}},
    {{"S past a TAB", "a\tb\n", "%L=7\nF/b/S/c/\n", nullptr, 1, 2,
      " Failure: S'c' past the line width 7 (%L)\n"},
     {"S past a TAB", "a\tb\n", "%L=7\nF/b/S/c/\n", "a\tc\n", 1, 3, ""}},
    {{"J of a line whose TABs reach past the width", "\t\tx\nnext\n", "%L=16\nJ\n", nullptr, 1, 3,
      " Failure: J past the line width 16 (%L)\n"},
     {"J of a line of three bytes", "\t\tx\nnext\n", "%L=16\nJ\n", "\t\txnext\n", 1, 3, ""}},
    {{"A breaks at the last space within the width in cells", "ab\tcd ef gh\n", "%L=10\nA\n",
      "ab\tcd\nef gh\n", 2, 0, ""},
     {"A breaks at the last space within the width in bytes", "ab\tcd ef gh\n", "%L=10\nA\n",
      "ab\tcd ef\ngh\n", 2, 0, ""}},
    {{"@ after a TAB starts from its stop", "\tx\n", "R\n@12\n", "\t    x\n", 1, 5, ""},
     {"@ after a TAB starts from column 1", "\tx\n", "R\n@12\n", "\t           x\n", 1, 12, ""}},
    {{"a TAB's width depends on where it begins", "abcdefg\tx\n", "%L=8\nF/x/I/y/\n", "abcdefg\tyx\n", 1, 9,
      ""},
     {"a TAB is one column wherever it begins", "abcdefg\tx\n", "%L=8\nF/x/I/y/\n", "abcdefg\tyx\n", 1, 9,
      ""}},
};

TEST(Utf8Commands, TabsCountTheirCellsInUtf8AndOneColumnInTheCLocale) {
  for (const TabCase& c : kTabCases) {
    {
      Utf8Locale locale;
      const LineCase utf8[] = {c.utf8};
      runLineCases(utf8, CharacterSet::utf8());
    }
    const LineCase bytes[] = {c.bytes};
    runLineCases(bytes, CharacterSet::bytes());
  }
}

}  // namespace
}  // namespace toxan::test
