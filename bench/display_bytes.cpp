// Bytes sent to the terminal for typical edits: the incremental window update
// against a full redraw of the window after every command line. Console
// operations are counted at the length of their VT sequences. Not a timed
// test: it prints a table.
#include <cstdio>
#include <string>

#include "support/editor_fixture.h"
#include "terminal_bytes.h"

namespace {

using toxan::test::EditorFixture;

using toxan::bench::terminalBytes;

std::string text(int lines) {
  std::string t;
  for (int i = 1; i <= lines; ++i) t += "This is line " + std::to_string(i) + " of a longer text to edit\n";
  return t;
}

void measure(const char* name, const char* setUp, const char* edit) {
  EditorFixture editor(text(500));
  editor.command(setUp);
  toxan::Editor& e = editor.editor();
  e.window.DISPLAY(1);
  toxan::runtimeStreams().flushOutput();
  editor.screen().clearLog();
  editor.command(edit);
  e.window.DISPLAY(1);  // what the next command line's mark does first
  toxan::runtimeStreams().flushOutput();
  std::size_t incremental = terminalBytes(editor.screen());
  editor.screen().clearLog();
  e.window.redrawAtNextDisplay();
  e.window.DISPLAY(1);
  toxan::runtimeStreams().flushOutput();
  std::size_t full = terminalBytes(editor.screen());
  std::printf("%-28s %10zu %10zu\n", name, incremental, full);
}

}  // namespace

int main() {
  std::printf("%-28s %10s %10s\n", "edit (80x25, 500 lines)", "update", "redraw");
  measure("insert a word", "M100", "R5 I/word /");
  measure("delete a character", "M100", "E");
  measure("break a line", "M100", "R8 B");
  measure("join two lines", "M100", "J");
  measure("kill a line", "M100", "K");
  measure("kill five lines", "M100", "K5");
  measure("move one line down", "M100", "M");
  measure("scroll one row", "M100", "M12");
  measure("move a page down", "M100", "M23");
  measure("substitute in a line", "M100", "F/line/ S/LINE/");
  return 0;
}
