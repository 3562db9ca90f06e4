// The syntax reports of the command language, all in one place. Each one is
// written at the current output position and ends in "?"; it then throws
// SyntaxError so that the command loop can run its error procedure.
#pragma once

#include "command/reader.h"
#include "runtime/streams.h"

namespace toxan {

// A command line (or "%" command) was refused; the report is already written.
struct SyntaxError {};

class Reports {
 public:
  explicit Reports(Reader& reader) : reader_(reader) {}

  // An item where a command must begin: " X?".
  [[noreturn]] void badItem(int sym) {
    printText(" ");
    itemChar(sym);
    end("?");
  }
  // A changing command in view-only mode: " I when Showing?".
  [[noreturn]] void whenShowing(int code) {
    printText(" ");
    reader_.PRINTCODE(code);
    end(" when Showing?");
  }
  // A text command without a proper text: " Text for F-?".
  [[noreturn]] void textFor(int code) {
    printText(" Text for ");
    reader_.PRINTCODE(code);
    end("?");
  }
  // An item that may not follow: " m /?" (the code as a plain character).
  [[noreturn]] void unexpectedItem(int code, int sym) {
    printText(" ");
    printChar(code);
    printText(" ");
    itemChar(sym);
    end("?");
  }
  [[noreturn]] void brackets() { end(" Brackets?"); }
  [[noreturn]] void size() { end(" Size?"); }
  // A "%" command without what it needs.
  [[noreturn]] void query() { end("?"); }
  // A letter after "%" that names no special command: " Q?".
  [[noreturn]] void noSpecialCommand(int code) {
    printText(" ");
    itemChar(code);
    end("?");
  }
  // A macro letter followed by neither "=" nor the line end: " W /?".
  [[noreturn]] void macroSyntax(int letter, int sym) {
    printText(" ");
    printChar(letter);
    printText(" ");
    reader_.PRINTCODE(sym);
    end("?");
  }

 private:
  // A byte of 128 or more has no command form and is shown as typed.
  void itemChar(int c) {
    if (c >= 128)
      printChar(c);
    else
      reader_.PRINTCODE(c);
  }
  [[noreturn]] void end(const char* text) {
    printText(text);
    throw SyntaxError{};
  }

  Reader& reader_;
};

}  // namespace toxan
