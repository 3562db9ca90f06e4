// The syntax reports of the command language, all in one place. Each one ends
// in "?" (the history's reports excepted) and is written as one message: on the console kind on the report
// row, on the other kinds at the current output position, cut at the screen
// width. It then throws SyntaxError so that the command loop can run its
// error procedure.
#pragma once

#include <string>

#include "command/reader.h"
#include "display/terminal/terminal.h"

namespace toxan {

// A command line (or "%" command) was refused; the report is already written.
struct SyntaxError {};

class Reports {
 public:
  Reports(Reader& reader, Terminal& terminal) : reader_(reader), terminal_(terminal) {}

  // An item where a command must begin: " X?".
  [[noreturn]] void badItem(int sym) { end(" " + itemText(sym) + "?"); }
  // A changing command in view-only mode: " I when Showing?".
  [[noreturn]] void whenShowing(int code) { end(" " + reader_.codeText(code) + " when Showing?"); }
  // A text command without a proper text: " Text for F-?".
  [[noreturn]] void textFor(int code) { end(" Text for " + reader_.codeText(code) + "?"); }
  // An item that may not follow: " m /?" (the code as a plain character).
  [[noreturn]] void unexpectedItem(int code, int sym) {
    end(" " + std::string(1, static_cast<char>(code)) + " " + itemText(sym) + "?");
  }
  // A pattern that does not compile: " Text for F? " and the reason.
  [[noreturn]] void badPattern(int code, const std::string& reason) {
    end(" Text for " + reader_.codeText(code) + "? " + reason);
  }
  [[noreturn]] void brackets() { end(" Brackets?"); }
  [[noreturn]] void size() { end(" Size?"); }
  // A "%" command without what it needs.
  [[noreturn]] void query() { end("?"); }
  // A file that could not be taken up, with the loader's reason:
  // " notes.txt: No such file or directory?".
  [[noreturn]] void cannotLoad(const std::string& reason) { end(" " + reason + "?"); }
  // A letter after "%" that names no special command: " Q?".
  [[noreturn]] void noSpecialCommand(int code) { end(" " + itemText(code) + "?"); }
  // A macro letter followed by neither "=" nor the line end: " W /?".
  [[noreturn]] void macroSyntax(int letter, int sym) {
    end(" " + std::string(1, static_cast<char>(letter)) + " " + reader_.codeText(sym) + "?");
  }
  // %R and %R+ with no command line left to take back or put back, and %R
  // past the oldest line the history still keeps.
  [[noreturn]] void nothingToTakeBack() { end(" Nothing to take back"); }
  [[noreturn]] void nothingToPutBack() { end(" Nothing to put back"); }
  [[noreturn]] void historyGone() { end(" Older changes are no longer kept"); }

 private:
  // A byte of 128 or more has no command form and is shown as typed.
  std::string itemText(int c) {
    if (c >= 128) return std::string(1, static_cast<char>(c));
    return reader_.codeText(c);
  }
  [[noreturn]] void end(const std::string& text) {
    terminal_.startReport(0);
    terminal_.writeMessage(text);
    throw SyntaxError{};
  }

  Reader& reader_;
  Terminal& terminal_;
};

}  // namespace toxan
