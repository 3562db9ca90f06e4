// The whole editor running fuzzed command lines over a small fuzzed text, in
// line mode or on an in-memory screen. After every line the store's
// invariants hold and, on the console, the window shows what a full redraw
// would show; no line ends in a fault report. After a line that is %R,
// %R=n, %R+ or %R+=n alone, the whole state is what it was before (or after)
// the lines it took back (or put back).
//
// Input: one byte of options, the text up to the first byte 1, then the
// command lines, one a line (without a byte 1 the default text is used).
//   options bits 0-1: line mode, the console, a byte-addressed terminal, or a
//   kind that inserts and deletes rows; bit 2: a window of 5 rows instead of
//   22; bit 3: room for one 512-byte unit only, so that the store grows;
//   bit 4: pattern mode (%E) from the start; bit 5: UTF-8 characters.
// The screen is 200 columns wide, so that no failure report (at column 40)
// or echoed line runs past its right edge: the window is what is checked.
#include <clocale>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "display/editor_window_check.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/tamed_lines.h"
#include "support/history_oracle.h"

namespace {

using namespace toxan;
using namespace toxan::test;

constexpr std::size_t kMostInput = 8192;
constexpr std::size_t kMostTextBytes = 4096;
constexpr int kMostLines = 64;
constexpr std::size_t kMostLineBytes = 150;
constexpr int kScreenWidth = 200;
constexpr char kTextEnd = '\x01';
constexpr const char* kDefaultText = "abc def\nxyz\n\n  indented line\nlast\n";

const std::string& secondaryName() {
  static const std::string name = [] {
    std::string path = fuzz::scratchDirectory() + "/secondary.txt";
    std::ofstream(path, std::ios::binary) << "xy\nzw q\n";
    return path;
  }();
  return name;
}

EditorFixtureOptions optionsFrom(std::uint8_t bits) {
  static const std::int32_t kKinds[] = {NOSCREEN, CONSOLETERM, XYTERM,
                                        static_cast<std::int32_t>(0x80000000u)};
  EditorFixtureOptions options;
  options.terminalKind = kKinds[bits & 3];
  options.width = kScreenWidth;
  options.height = (bits & 4) ? 8 : 25;
  options.roomUnits = (bits & 8) ? 1 : 100;
  if (bits & 32) options.characters = CharacterSet::utf8();
  return options;
}

void checkAfterLine(EditorFixture& editor, const std::string& history) {
  if (editor.stopped()) {
    if (fuzz::stoppedByFault()) fuzz::finding("fault report after:\n" + history + editor.errors());
    return;
  }
  if (editor.closed()) return;
  Editor& e = editor.editor();
  std::string broken = e.store.checkInvariants();
  if (!broken.empty()) fuzz::finding("invariant " + broken + " after:\n" + history);
  // The in-memory screen follows the console operations, not a
  // byte-addressed terminal's bytes; the kinds that insert and delete rows
  // write some reports at the cursor, which may be in the window.
  if (e.terminal.terminalKind() != CONSOLETERM) return;
  WindowRows rows = windowAgainstFullRedraw(editor);
  if (rows.shown != rows.expected) {
    std::ostringstream report;
    report << "window differs from a full redraw after:\n" << history << "shown:\n";
    for (const std::string& row : rows.shown) report << "|" << row << "|\n";
    report << "expected:\n";
    for (const std::string& row : rows.expected) report << "|" << row << "|\n";
    fuzz::finding(report.str());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMostInput) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text = kDefaultText;
  std::size_t textEnd = input.find(kTextEnd);
  if (textEnd != std::string_view::npos) {
    text = std::string(input.substr(0, std::min(textEnd, kMostTextBytes)));
    if (!text.empty() && text.back() != '\n') text += '\n';  // as the loader completes a last line
    input.remove_prefix(textEnd + 1);
  }
  // UTF-8 characters take their widths from the C library's locale.
  std::setlocale(LC_CTYPE, (data[0] & 32) ? "C.UTF-8" : "C");
  EditorFixture editor(text, optionsFrom(data[0]));
  if (data[0] & 16) editor.command("%E");
  fuzz::LineTamer tamer(secondaryName());
  std::string history;
  HistoryModel model;
  // Until a line takes back in a way the model does not follow (after ";",
  // or when a G left lines that change the text on their own).
  bool modelFollows = true;
  // A line starts where the screen shows the editor, and showing may count
  // the end line: the console's window is shown after every line (and here
  // before the first), which makes the line numbers exact. On the other
  // kinds, or once a line has chosen another, they are not compared.
  bool exact = editor.editor().terminal.terminalKind() == CONSOLETERM;
  if (exact) windowAgainstFullRedraw(editor);
  for (int n = 0; n < kMostLines && !input.empty(); ++n) {
    std::size_t lf = input.find('\n');
    std::string line = tamer.tame(input.substr(0, std::min(lf, kMostLineBytes)));
    input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
    history += line + "\n";
    EditorState before = stateOf(editor.store());
    std::size_t unitsBefore = unitsHeld(editor.store());
    editor.command(line);
    EditorState after = stateOf(editor.store());
    exact = exact && editor.editor().terminal.terminalKind() == CONSOLETERM;
    checkAfterLine(editor, history);
    if (editor.stopped() || editor.closed()) break;
    bool putBack = false;
    int count = 1;
    if (modelFollows && historyLine(line, putBack, count)) {
      std::optional<EditorState> expected = model.history(putBack, count, before, "");
      if (expected && !exact) {
        after = after.withoutLineNumbers();
        expected = expected->withoutLineNumbers();
      }
      if (expected && !(after == *expected))
        fuzz::finding("state after a take-back differs after:\n" + history + "state:\n" + after.describe() +
                      "\nexpected:\n" + expected->describe());
    } else if (mentionsHistory(line) || unitsHeld(editor.store()) > unitsBefore + 1) {
      modelFollows = false;
    } else {
      model.ran(line, before, unitsHeld(editor.store()) == unitsBefore + 1, "");
    }
  }
  return 0;
}
