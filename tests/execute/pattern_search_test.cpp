// Pattern mode (%E) and Unicode case folding in the searches, typed as
// command lines on small texts. Columns are byte columns.
#include <gtest/gtest.h>

#include "display/editor_window_check.h"
#include "execute/engine_rig.h"
#include "runtime/signals.h"
#include "support/character_locale.h"

namespace toxan::test {
namespace {

// One byte, one character.
const LineCase kPatternCases[] = {
    // Anchors are the line's start and end; a match never runs over a line end.
    {"^ finds a line start", "ab\nbc\n", "%E\nF/^b/", nullptr, 2, 0, ""},
    {"$ finds the line end", "ab\ncd\n", "%E\nF/$/", nullptr, 1, 2, ""},
    {"F/$/ again goes to the next line end", "ab\ncd\n", "%E\nF/$/2", nullptr, 2, 2, ""},
    {"^$ finds an empty line", "a\n\nb\n", "%E\nF/^$/", nullptr, 2, 0, ""},
    {"a class that takes a line end does not cross it", "c\nd\ncd\n", "%E\nF/c[^x]*d/", nullptr, 3, 0, ""},
    {"\\s does not cross a line end", "a\nb\na b\n", "%E\nF/a\\s+b/", nullptr, 3, 0, ""},
    {"^ under a lookbehind sees only its line", "x\nab\n", "%E\nF/(?<!x\\n)^a/", nullptr, 2, 0, ""},
    {"a lookahead does not see the next line", "a\nb\nab\n", "%E\nF/a(?=\\s*b)/", nullptr, 3, 0, ""},
    {"a possessive run stops at the line end", "a  \nb\n", "%E\nF/a\\s*+$/", nullptr, 1, 0, ""},
    {"\\A and \\z are the line's ends", "xa\nab\n", "%E\nF/\\Aa.\\z/", nullptr, 2, 0, ""},
    {"a failed pattern reports the text as typed", "ab\ncd\n", "%E\nF/X+/", nullptr, 3, 0,
     " Failure: F'X+'\n"},
    {"the scope counts lines", "a\nb\nzz\n", "%E\nF2/z+/", nullptr, 2, 0, " Failure: F'z+'\n"},
    // Classes, groups and what S fills in.
    {"S puts the match in", "ab 123 c\n", "%E\nF/[0-9]+/\nS/<\\0>/", "ab <123> c\n", 1, 8, ""},
    {"S puts the groups in", "mail bob@host now\n", "%E\nF/(\\w+)@(\\w+)/S/\\2 at \\1/",
     "mail host at bob now\n", 1, 16, ""},
    {"S makes \\\\ one backslash and keeps other backslashes", "ab\n", "%E\nF/a/S/\\\\\\n/", "\\\\nb\n", 1, 3,
     ""},
    {"a group that took no part is empty", "ac\n", "%E\nF/a(b)?c/S/[\\1]/", "[]\n", 1, 2, ""},
    {"a group in a lookahead is kept", "ab\n", "%E\nF/a(?=(b))/S/\\1\\1/", "bbb\n", 1, 2, ""},
    {"S after a literal search is literal", "ab\n", "F/a/S/\\0/", "\\0b\n", 1, 2, ""},
    {"S after S fails", "ab\n", "%E\nF/a/S/x/S/y/", "xb\n", 1, 1, " Failure: S'y'\n"},
    {"empty matches replaced everywhere", "abc\n", "%E\n(F/x*/S/-/)*", "-a-b-c-\n", 2, 0, ""},
    {"no empty match right after a replacement", "abc\n", "%E\n(F/b*/S/X/)*", "XaXcX\n", 2, 0, ""},
    {"a match right after a replacement is found", "colourcolour colour\n", "%E\n(F/colou?r/S/color/)*",
     "colorcolor color\n", 2, 0, ""},
    // The other searches.
    {"T moves past the match", "abbbc\n", "%E\nT/b+/", nullptr, 1, 4, ""},
    {"D deletes the match", "a12b\n", "%E\nD/[0-9]+/", "ab\n", 1, 1, ""},
    {"D* deletes every match on the line", "1a2b3\nx4\n", "%E\nD/[0-9]/*", "ab\nx4\n", 1, 2, ""},
    {"U deletes up to the match", "abc1\n", "%E\nU/[0-9]/", "1\n", 1, 0, ""},
    {"U2 joins the next line", "ab\ncd1\n", "%E\nU2/\\d/", "1\n", 1, 0, ""},
    {"V matches at the cursor", "abc\n", "%E\nV/a.c/S/x/", "x\n", 1, 1, ""},
    {"V refuses a match further on", "abc\n", "%E\nV/b/", nullptr, 1, 0, " Failure: V'b'\n"},
    {"V/^/ holds only at the line start", "ab\n", "R\n%E\nV/^/", nullptr, 1, 1, " Failure: V'^'\n"},
    {"V/$/ holds at the line end", "ab\n", "R2\n%E\nV/$/S/!/", "ab!\n", 1, 3, ""},
    // F-: the match that starts nearest before the cursor.
    {"F- finds the nearest start", "a12 b34\n", "R*\n%E\nF-/[0-9]+/", nullptr, 1, 6, ""},
    {"F- never finds at the cursor", "xab\n", "%E\nF-/x/", nullptr, 1, 0, " Failure: F-'x'\n"},
    {"F- on earlier lines", "x1\nx2\nab\n", "M2\n%E\nF-/^x/", nullptr, 2, 0, ""},
    {"F- finds the end of the line before", "ab\ncd\n", "M\n%E\nF-/$/", nullptr, 1, 2, ""},
    {"F- scope", "x\na\nb\n", "M2\n%E\nF-2/x/", nullptr, 2, 0, " Failure: F-'x'\n"},
    {"F- repeated", "x x x\n", "R5\n%E\nF-/x/2", nullptr, 1, 2, ""},
    {"F- across the gap", "ab x\ncd\n", "M\nR\nI/z/\n%E\nF-/x|z/", "ab x\nczd\n", 2, 1, ""},
    {"F- across the gap to an earlier line", "ab x\ncd\n", "M\nR\nI/z/\nL\n%E\nF-/x/", "ab x\nczd\n", 1, 3,
     ""},
    // The gap inside the cursor's line: the text before the cursor is seen.
    {"a lookbehind sees text below the gap", "abcdef\n", "R2\nI/X/\n%E\nF/(?<=X)c/", "abXcdef\n", 1, 3, ""},
    {"nothing before the cursor is found", "abcdef\n", "R2\nI/X/\n%E\nF1/X/", "abXcdef\n", 1, 3,
     " Failure: F'X'\n"},
    {"^ does not match mid-line after an insertion", "abab\n", "R2\nI/X/\n%E\nF1/^ab/", "abXab\n", 1, 3,
     " Failure: F'^ab'\n"},
    {"\\b sees the character below the gap", "ab c\n", "R\nI/X/\n%E\nF1/\\bb/", "aXb c\n", 1, 2,
     " Failure: F'\\bb'\n"},
    {"\\B sees the character below the gap", "ab c\n", "R\nI/X/\n%E\nF/\\Bb/", "aXb c\n", 1, 2, ""},
    // Case: blind by default, exact after %U-; classes keep their case.
    {"letters match in either case", "xABC\n", "%E\nF/a.c/", nullptr, 1, 1, ""},
    {"%U- compares exactly", "ABC abc\n", "%U-\n%E\nF/a.c/", nullptr, 1, 4, ""},
    {"\\D is not \\d", "12a\n", "%E\nF/\\D/", nullptr, 1, 2, ""},
    {"%E- makes the texts literal again", "abc a.c\n", "%E\n%E-\nF/a.c/", nullptr, 1, 4, ""},
    {"bytes beyond ASCII are characters of their own", "\xC3\xA9\n", "%E\nF/\\xA9/", nullptr, 1, 1, ""},
};

TEST(PatternSearch, Bytes) { runLineCases(kPatternCases); }

// The same lines on the console: the text as in line mode, and after every
// line the window as a full redraw would draw it.
template <std::size_t N>
void runOnAScreen(const LineCase (&cases)[N], CharacterSet characters) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixtureOptions options;
    options.terminalKind = CONSOLETERM;
    options.characters = characters;
    EditorFixture editor(c.text, options);
    std::string lines = c.lines;
    for (std::size_t from = 0; from <= lines.size();) {
      std::size_t lf = std::min(lines.find('\n', from), lines.size());
      editor.command(lines.substr(from, lf - from));
      ASSERT_FALSE(editor.stopped()) << editor.errors();
      expectWindowAsFullRedraw(editor, lines.substr(0, lf) + "\n");
      from = lf + 1;
    }
    EXPECT_EQ(editor.text(), c.expectedText ? c.expectedText : c.text);
  }
}

TEST(PatternSearch, BytesOnAScreen) { runOnAScreen(kPatternCases, CharacterSet::bytes()); }

// UTF-8: characters, Unicode classes, malformed bytes, and case folding in
// both modes.
const LineCase kUtf8Cases[] = {
    {"\\w takes accented letters", "résumé x\n", "%E\nT/\\w+/", nullptr, 1, 8, ""},
    {". is one character", "日本語\n", "%E\nF/./2", nullptr, 1, 3, ""},
    {"F- steps back whole characters", "日本語\n", "R*\n%E\nF-/./", nullptr, 1, 6, ""},
    {"a malformed byte matches nothing",
     "a\xE6\x97"
     "b ab\n",
     "%E\nF/a.?b/", nullptr, 1, 5, ""},
    {"a search passes malformed bytes",
     "\xE6\x97\x80\xFF"
     "b\n",
     "%E\nF/b/", nullptr, 1, 4, ""},
    {"a pattern that is not UTF-8 does not compile", "ab\n", "%E\nF/\xFF/", nullptr, 1, 0,
     " Text for F? UTF-8 error: illegal byte (0xfe or 0xff)\n"},
    // Unicode simple case folding, literal and pattern alike.
    {"accented capitals find small letters", "cv: résumé\n", "F/RÉSUMÉ/", nullptr, 1, 4, ""},
    {"Greek", "η σοφια\n", "F/ΣΟΦΙΑ/", nullptr, 1, 3, ""},
    {"final sigma folds to sigma", "λογος\n", "F/ΛΟΓΟΣ/", nullptr, 1, 0, ""},
    {"Cyrillic", "в москве\n", "F/МОСКВЕ/", nullptr, 1, 3, ""},
    {"Cyrillic in a pattern", "в москве\n", "%E\nF/МОСКВ[ЕА]/", nullptr, 1, 3, ""},
    {"capital sharp s finds ß", "straße\n", "F/STRAẞE/", nullptr, 1, 0, ""},
    {"ß does not find ss", "strasse\n", "F/ß/", nullptr, 2, 0, " Failure: F'ß'\n"},
    {"dotless i does not find I", "I\n", "F/ı/", nullptr, 2, 0, " Failure: F'ı'\n"},
    {"dotted capital I does not find i", "i\n", "F/İ/", nullptr, 2, 0, " Failure: F'İ'\n"},
    {"k finds the Kelvin sign", "5 \u212A\n", "F/k/", nullptr, 1, 2, ""},
    {"s finds the long s", "\u017Fun\n", "F/sun/", nullptr, 1, 0, ""},
    {"the long s on a later line", "sux\n\u017Fun\n", "F/sun/", nullptr, 2, 0, ""},
    {"the Kelvin sign on an earlier line", "\u212Aelvin\nx\n", "M\nF-/kelvin/", nullptr, 1, 0, ""},
    {"the long s before a plain match", "x\n\u017Fun sun\n", "F/sun/", nullptr, 2, 0, ""},
    {"the long s after a plain match, backwards", "sun \u017Fun\nx\n", "M\nF-/sun/", nullptr, 1, 4, ""},
    {"T moves past a match longer than the text", "\u212Ax\n", "T/k/", nullptr, 1, 3, ""},
    {"a fold partner inside a later match", "ask\nx a\u017Fk\n", "R\nF/ask/", nullptr, 2, 2, ""},
    {"a quoted text folds alike", "x\n\u212Aelvin kelvin\n", "%E\nF/\\Qkelvin\\E/2", nullptr, 2, 9, ""},
    {"F- folds too", "résumé x RÉSUMÉ\n", "R*\nF-/résumé/", nullptr, 1, 11, ""},
    {"%U- compares exactly", "résumé\n", "%U-\nF/RÉSUMÉ/", nullptr, 2, 0, " Failure: F'RÉSUMÉ'\n"},
    {"pattern mode folds alike", "cv: résumé\n", "%E\nF/RÉS.MÉ/", nullptr, 1, 4, ""},
};

TEST(PatternSearch, Utf8) {
  Utf8Locale locale;
  runLineCases(kUtf8Cases, CharacterSet::utf8());
}

TEST(PatternSearch, Utf8OnAScreen) {
  Utf8Locale locale;
  runOnAScreen(kUtf8Cases, CharacterSet::utf8());
}

// A text with nothing beyond ASCII holds neither the long s nor the Kelvin
// sign: a case-blind s or k is found in UTF-8 where the C locale finds it.
TEST(PatternSearch, AsciiTextsAreFoundAsInTheCLocale) {
  const LineCase cases[] = {
      {"on the cursor's line", "task Ask\n", "R2\nF/ASK/", nullptr, 1, 5, ""},
      {"at the cursor", "x\nsky\nSKY\n", "M\nF/sky/", nullptr, 2, 0, ""},
      {"on a later line", "x\nsky\nSKY\n", "M\nF/sky/2", nullptr, 3, 0, ""},
      {"backwards", "SKY\nsky x\n", "M\nR4\nF-/sky/2", nullptr, 1, 0, ""},
      {"not found", "sk\nks\n", "F/ksk/", nullptr, 3, 0, " Failure: F'KSK'\n"},
      {"replaced throughout", "Ask\nx ask ASK\n", "(F/ask/S/k/)*", "k\nx k k\n", 3, 0, ""},
      {"a quoted text", "Desk\nx desk\n", "%E\nF/\\Qesk\\E/2", nullptr, 2, 3, ""},
      {"a quoted text backwards", "Desk\nx desk\n", "M*\n%E\nF-/\\QDESK\\E/2", nullptr, 1, 0, ""},
  };
  runLineCases(cases);
  Utf8Locale locale;
  runLineCases(cases, CharacterSet::utf8());
}

// In the C locale a to z alone fold, whatever the mode.
TEST(PatternSearch, TheCLocaleFoldsAToZOnly) {
  const LineCase cases[] = {
      {"literal", "é É\n", "F/É/", nullptr, 1, 3, ""},
      {"pattern", "é É\n", "%E\nF/É/", nullptr, 1, 3, ""},
      {"the Kelvin sign is three bytes", "\u212A\n", "F/k/", nullptr, 2, 0, " Failure: F'K'\n"},
  };
  runLineCases(cases);
}

// A pattern that does not compile is a syntax error: nothing of the line
// runs, and the report gives the library's reason.
TEST(PatternSearch, APatternThatDoesNotCompileStopsTheLine) {
  EngineRig rig("abc\n");
  EXPECT_EQ(rig.run("%E\nR F/a(b/ R"), " Text for F? missing closing parenthesis\n");
  EXPECT_EQ(rig.cursorColumn(), 0);
  EXPECT_EQ(rig.run("F-/[b/"), " Text for F-? missing terminating ] for character class\n");
}

// Running out of the engine's match limit is reported as such, even where a
// failure would be taken as the end of a repetition or absorbed.
TEST(PatternSearch, TheMatchLimitHasItsOwnReport) {
  std::string text(40, 'a');
  text += "!\n";
  for (const char* line : {"F/(a+)+$/", "(F/(a+)+$/)*", "F/(a+)+$/?", "R(F/(a+)+$/,R)"}) {
    SCOPED_TRACE(line);
    EngineRig rig(text);
    EXPECT_EQ(rig.run(std::string("%E\n") + line + " I/z/"), " Match limit: F'(a+)+$'\n");
    EXPECT_EQ(rig.text(), text);
  }
}

// An interrupt stops a long scan between its chunks, like the end of a scope.
TEST(PatternSearch, AnInterruptStopsALongScan) {
  std::string text;
  for (int k = 0; k < 400000; ++k) text += "line of text without the pattern\n";
  text += "x\n";
  EngineRig rig(text);
  rig.run("%E");
  noteSignal(Signal::Interrupt);
  EXPECT_EQ(rig.run("F/^x$/"), " Interrupted: F'^x$'\n");
  EXPECT_GT(rig.cursorLine(), 1);
  EXPECT_LT(rig.cursorLine(), 400000);
  EXPECT_EQ(rig.cursorColumn(), 0);
}

}  // namespace
}  // namespace toxan::test
