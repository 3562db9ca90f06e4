// The console reader's line editor as a unit: the bytes a terminal sends
// for keys, read in non-canonical mode, and the line (or paste) they give;
// and what the row shows of a line wider than it.
#include "runtime/console_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "runtime/line_history.h"
#include "runtime/signals.h"
#include "runtime/streams.h"
#include "support/character_locale.h"

namespace toxan {
namespace {

// Each chunk is what one read returns; nothing is ready between reads.
class Chunks : public InputSource {
 public:
  explicit Chunks(std::vector<std::string> chunks) : chunks_(chunks.begin(), chunks.end()) {}
  // A chunk must fit into `capacity`, because what is left of a longer one is discarded with it.
  // When the chunks have run out, 0 tells the reader that the input has ended.
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    if (chunks_.empty()) return 0;
    std::string chunk = chunks_.front();
    chunks_.pop_front();
    std::size_t n = std::min(capacity, chunk.size());
    std::memcpy(buffer, chunk.data(), n);
    return static_cast<long>(n);
  }
  bool interactive() const override { return true; }

 private:
  std::deque<std::string> chunks_;
};

// Says that lines are edited, so that the reader handles the keys itself, and draws nothing; the
// tests look only at the entries that come back.
class SilentView : public LineView {
 public:
  bool editsLines() const override { return true; }
  void showLine(const LineEditor&, std::string_view, LinePurpose) override {}
  void endLine(const LineEditor&, std::string_view, LinePurpose) override {}
};

// Every entry the bytes give, as "line" or "paste(N):lines", until they run out.
std::vector<std::string> entries(ConsoleLineReader& reader, std::vector<std::string> chunks,
                                 LinePurpose purpose = LinePurpose::CommandLine,
                                 std::string* signals = nullptr) {
  Chunks source(std::move(chunks));
  SilentView view;
  // Writes down which signals the reader raised for keys. Without a string to write to it returns
  // before taking any, so a test that types signal keys must pass one.
  auto respond = [signals] {
    if (signals == nullptr) return;
    if (takeSignal(Signal::Interrupt)) *signals += "INT ";
    if (takeSignal(Signal::Suspend)) *signals += "TSTP ";
    if (takeSignal(Signal::Quit)) *signals += "QUIT ";
  };
  std::vector<std::string> found;
  ConsoleEntry entry;
  bool ended = false;
  // The caller owns the reader, so history lasts from one call of this function to the next, while
  // the source and the view are new each time.
  while (reader.read(source, view, ">", purpose, respond, entry, ended)) {
    std::string bytes = entry.bytes;
    if (entry.kind == ConsoleEntry::Kind::Line) {
      // The bytes of a line entry include its line end, which is cut off here; an empty line thus
      // becomes an empty string and still counts as an entry.
      found.push_back(bytes.substr(0, bytes.size() - 1));
    } else {
      // A paste keeps its line ends, so that a test can see how CR, LF and CR LF were converted.
      found.push_back("paste(" + std::to_string(entry.lines) + "):" + bytes);
    }
  }
  return found;
}

using Lines = std::vector<std::string>;

TEST(ConsoleLineReader, KeysGiveTheLine) {
  struct Case {
    const char* name;
    std::string typed;
    Lines lines;
  };
  // The expected line shows where the cursor stood. In "ac", Left twice and Right once put it
  // between the letters, so b gives "abc". In the application mode case it goes left twice, b is
  // typed in front, two Rights reach the end and d gives "bacd". Some literals are split in two
  // because a hex escape takes in every hex digit behind it: "\x06b" would be one escape, not
  // Ctrl-F and the letter b.
  const Case cases[] = {
      {"plain text, CR or LF ends it", "abc\rde\n", {"abc", "de"}},
      {"Left and Right", "ac\x1b[D\x1b[D\x1b[Cb\r", {"abc"}},
      {"Left and Right in application mode, with modifiers",
       "ac\x1bOD\x1b[1;5Db\x1b[1;2C\x1b[Cd\r",
       {"bacd"}},
      {"Ctrl-B and Ctrl-F",
       "ac\x02\x02\x06"
       "b\r",
       {"abc"}},
      {"Home and End, in their forms",
       "bc\x1b[Ha\x1b[F!\x1bOH<\x1bOF>\x1b[1~[\x1b[4~]\x1b[7~(\x1b[8~)\r",
       {"([<abc!>])"}},
      {"Ctrl-A and Ctrl-E",
       "b\x01"
       "a\x05"
       "c\r",
       {"abc"}},
      {"Backspace as DEL or BS, at the start nothing",
       "abx\x7f\x08"
       "b\x01\x7f\r",
       {"ab"}},
      {"Delete, at the end nothing", "axb\x1b[D\x1b[D\x1b[3~\x1b[F\x1b[3~\r", {"ab"}},
      {"Ctrl-U deletes to the start", "junk\x15keep\r", {"keep"}},
      {"Ctrl-U in the middle", "junkkeep\x1b[D\x1b[D\x1b[D\x1b[D\x15\r", {"keep"}},
      {"Ctrl-K deletes to the end", "keepjunk\x1b[D\x1b[D\x1b[D\x1b[D\x0b\r", {"keep"}},
      {"Ctrl-W deletes the blanks and the word before the cursor", "one two  \x17three\r", {"one three"}},
      {"Ctrl-W at the start deletes nothing", "ab\x01\x17\r", {"ab"}},
      {"TAB is text", "a\tb\r", {"a\tb"}},
      {"Esc alone does nothing, the byte after it counts",
       "a\x1b"
       "b\x1b\r",
       {"ab"}},
      {"function keys and unknown sequences do nothing",
       "a\x1bOP\x1b[15~\x1b[6~\x1b[2~\x1b[99;9zb\r",
       {"ab"}},
      {"a control byte cuts a sequence short and counts", "a\x1b[1\rb\r", {"a", "b"}},
      {"Ctrl-D and other controls do nothing",
       "a\x04\x07\x0c\x1f"
       "b\r",
       {"ab"}},
      {"a stray paste end marker does nothing", "a\x1b[201~b\r", {"ab"}},
      {"keys split over several reads", "a\x1b", {"a"}},
  };
  for (const Case& c : cases) {
    // A new reader for each case, so that no history or unfinished line carries over.
    ConsoleLineReader reader(CharacterSet::bytes());
    std::vector<std::string> chunks{c.typed};
    // The table holds one string per case, but this one needs the escape sequence torn apart over
    // four reads, so its chunks are set here. Put together they are Left, which moves before the
    // a, and then x, which gives "xa".
    if (std::string(c.name) == "keys split over several reads") chunks = {"a\x1b", "[", "D", "x\r"};
    Lines expected = std::string(c.name) == "keys split over several reads" ? Lines{"xa"} : c.lines;
    EXPECT_EQ(entries(reader, chunks), expected) << c.name;
  }
}

TEST(ConsoleLineReader, Utf8LineEditedInTheMiddle) {
  test::Utf8Locale locale;
  struct Case {
    const char* name;
    std::string typed;
    std::string line;
  };
  // The deletions must take all bytes of a character. In the first case two Lefts go back over b
  // and the three-byte character, and Backspace removes both bytes of the accented letter before
  // them. In the third, Delete at the start removes the letter with its accent, three bytes, and
  // leaves "x".
  const Case cases[] = {
      {"Backspace takes a whole character", "a\u00e9\u20acb\x1b[D\x1b[D\x7f\r", "a\u20acb"},
      {"a wide character is one step", "\u4e2d\u4e2dx\x1b[D\x1b[D\x7fy\r", "y\u4e2dx"},
      {"a letter and its combining accent are one step", "e\u0301x\x01\x1b[3~\r", "x"},
      {"Ctrl-W takes whole characters", "ab \u00e9\u00e9\x17\r", "ab "},
      {"a malformed byte is a character of its own",
       "a\xff"
       "b\x1b[D\x7f\r",
       "ab"},
  };
  for (const Case& c : cases) {
    ConsoleLineReader reader(CharacterSet::utf8());
    EXPECT_EQ(entries(reader, {c.typed}), Lines{c.line}) << c.name;
  }
}

TEST(ConsoleLineReader, APasteIsTextAndWithLineEndsComesWhole) {
  struct Case {
    const char* name;
    // Where the chunks are divided matters: an end marker ends the paste if no later one came with
    // the same read. The same marker followed by more text and another marker is taken as part of
    // the pasted text.
    std::vector<std::string> chunks;
    LinePurpose purpose;
    Lines entries;
  };
  // The markers a terminal puts around pasted text in bracketed paste mode.
  const std::string start = "\x1b[200~", end = "\x1b[201~";
  // A paste without line ends joins the line being typed: in "I//" with the cursor before the last
  // slash it gives "I/xyz/", and its Esc and Ctrl-C bytes are dropped. With line ends it becomes
  // an entry of its own. CR LF, CR and LF each end one line, and a last line without an end gets
  // one, which makes four lines of the second case; the typed K is still there for the CR that
  // follows. For a typed line, "y" goes between x and z and the pasted line end completes "xyz".
  const Case cases[] = {
      {"without line ends: into the line at the cursor, controls left out",
       {"I//\x1b[D" + start + "x\x1by\x03z" + end + "\r"},
       LinePurpose::CommandLine,
       {"I/xyz/"}},
      {"with line ends at the prompt: the lines, and the typed line stays",
       {"K" + start + "a\r\nb\rc\n\td" + end + "\r"},
       LinePurpose::CommandLine,
       {"paste(4):a\nb\nc\n\td\n", "K"}},
      {"an end marker with the rest of the paste behind it is text",
       {start + "a" + end +
        "b\x03"
        "c\r" +
        end},
       LinePurpose::CommandLine,
       {"paste(1):a" + end +
        "b\x03"
        "c\n"}},
      {"the last end marker the terminal sent ends it; keys after it are keys",
       {start + "a\r" + end + "x" + end + "K\r"},
       LinePurpose::CommandLine,
       {"paste(2):a\n" + end + "x\n", "K"}},
      {"an end marker with nothing right after it ends it",
       {start + "a\r" + end, "b" + end + "\r"},
       LinePurpose::CommandLine,
       {"paste(1):a\n", "b"}},
      {"a paste over several reads",
       {start + "one\r", "two", "\r" + end},
       LinePurpose::CommandLine,
       {"paste(2):one\ntwo\n"}},
      {"for a typed line the first pasted line ends the line at its cursor",
       {"xz\x1b[D" + start + "y\rp2\r" + end},
       LinePurpose::TypedLine,
       {"paste(2):xyz\np2\n"}},
  };
  for (const Case& c : cases) {
    ConsoleLineReader reader(CharacterSet::bytes());
    EXPECT_EQ(entries(reader, c.chunks, c.purpose), c.entries) << c.name;
  }
}

TEST(ConsoleLineReader, SignalKeysAreAnsweredAndCtrlCDropsTheLine) {
  ConsoleLineReader reader(CharacterSet::bytes());
  std::string signals;
  EXPECT_EQ(entries(reader,
                    {"abc\x03"
                     "d\x1a"
                     "e\x1c\r"},
                    LinePurpose::CommandLine, &signals),
            Lines{"de"});
  EXPECT_EQ(signals, "INT TSTP QUIT ");
}

TEST(ConsoleLineReader, UpAndDownRecallCommandLinesOnly) {
  // One reader serves the whole test, so each step builds on the history the steps before it left;
  // their order can't be changed freely.
  ConsoleLineReader reader(CharacterSet::bytes());
  const std::string up = "\x1b[A", down = "\x1b[B";
  EXPECT_EQ(entries(reader, {"one\rtwo\r\rtwo\r"}), (Lines{"one", "two", "", "two"}));
  // Empty lines and repeats are not kept.
  EXPECT_EQ(reader.history().size(), 2u);
  // The first Up recalls "two", which is a repeat when entered and so is not kept. Then three Ups
  // go to "two", to "one" and stay there, as it is the oldest, and the edited "one!" is added as a
  // third line.
  EXPECT_EQ(entries(reader, {up + "\r" + up + up + up + "!\r"}), (Lines{"two", "one!"}));
  // Going down past the newest line brings back the unfinished text that was there before the
  // first Up.
  EXPECT_EQ(entries(reader, {"draft" + up + up + down + down + "\r"}), Lines{"draft"});
  // Edits of a recalled line last until the next recall.
  EXPECT_EQ(entries(reader, {up + "x" + up + down + "\r"}), Lines{"draft"});
  // A line typed for a command is no history, and Up does nothing there.
  EXPECT_EQ(entries(reader, {"typed" + up + "\r"}, LinePurpose::TypedLine), Lines{"typed"});
  // The four are "one", "two", "one!" and "draft". Entering the recalled "draft" again was a
  // repeat, and "typed" was not a command line.
  EXPECT_EQ(reader.history().size(), 4u);
  EXPECT_EQ(reader.history().line(3), "draft");
}

// What the row shows: "<" and ">" where the line goes on, "|" at the cursor.
std::string shown(const std::string& text, std::size_t cursor, int width, std::size_t& viewStart,
                  CharacterSet characters = CharacterSet::bytes()) {
  LineEditor line(characters);
  line.insert(text);
  // Inserting leaves the cursor at the end, and one Left is sent per byte. With multibyte
  // characters these are more than needed: five three-byte characters get 15 Lefts to reach 0, and
  // the surplus ones must do nothing at the start.
  for (std::size_t i = text.size(); i > cursor; --i) line.apply({Key::Left, 0});
  // `viewStart` goes in as the old scroll position and comes back as the new one, which the
  // callers check.
  LineEditor::Layout layout = line.layout(width, viewStart);
  std::string row = std::string(layout.moreBefore ? "<" : "") +
                    text.substr(layout.from, layout.to - layout.from) + (layout.moreAfter ? ">" : "");
  // The cursor column counts the "<" mark as a cell: with the view at 16 and the cursor at 20 it
  // is 1 + 4 = 5.
  return row + " @" + std::to_string(layout.cursorColumn);
}

TEST(LineEditorLayout, AWideLineScrollsWithinTheRow) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t cursor, viewStart;
    int width;
    std::string row;
    std::size_t viewAfter;
  };
  const std::string digits = "0123456789abcdefghij";
  // The cursor needs a cell of its own, so a width of 10 holds nine characters with the cursor
  // after them, and a tenth makes the line scroll. Marks take cells as well: with the view at 8,
  // "<" and ">" leave eight, for 8 to f. A view is kept while the cursor lies in it; otherwise it
  // moves, as from 0 to 14 for a cursor at 17, which then stands in column 17 - 14 + 1 = 4.
  const Case cases[] = {
      {"a short line fits", "abc", 3, 0, 10, "abc @3", 0},
      {"a line that fills the row with the cursor after it", "abcdefghi", 9, 0, 10, "abcdefghi @9", 0},
      {"one more and it scrolls", "abcdefghij", 10, 0, 10, "<ghij @5", 6},
      {"at the start the end is marked", digits, 0, 0, 10, "012345678> @0", 0},
      {"at the end the cursor comes to the middle", digits, 20, 0, 10, "<ghij @5", 16},
      {"a view that holds the cursor stays", digits, 12, 8, 10, "<89abcdef> @5", 8},
      {"a cursor left of the view brings it back", digits, 3, 8, 10, "012345678> @3", 0},
      {"a cursor right of the view moves it on", digits, 17, 0, 10, "<efghij @4", 14},
      {"a width of one shows the cursor alone", "abc", 1, 0, 1, "<> @1", 1},
  };
  for (const Case& c : cases) {
    // A copy, because the layout changes it and the cases are constant.
    std::size_t viewStart = c.viewStart;
    EXPECT_EQ(shown(c.text, c.cursor, c.width, viewStart), c.row) << c.name;
    EXPECT_EQ(viewStart, c.viewAfter) << c.name;
  }
}

TEST(LineEditorLayout, WideCharactersAreNeverCut) {
  test::Utf8Locale locale;
  std::size_t viewStart = 0;
  // Five two-cell characters in six cells: two fit before the end mark.
  EXPECT_EQ(shown("\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d", 0, 6, viewStart, CharacterSet::utf8()),
            "\u4e2d\u4e2d> @0");
}

}  // namespace
}  // namespace toxan
