#include "command/failure_report.h"

#include "runtime/pstring.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kReportColumn = 40;
}

// " Failure: " with the failing command and its text in quotes.
void FailureReporter::reportFailure(int code, const std::optional<std::string>& text) {
  terminal_.AT(kReportColumn, terminal_.commandRow + 1);
  PRINTSTRING(makeString(" Failure: "));
  reader_.PRINTCODE(code);
  if (text) {
    printChar('\'');
    printText(*text);
    printChar('\'');
  }
  if (terminal_.terminalKind != NOSCREEN) {
    terminal_.CLEARLINE();
  } else {
    NEWLINE();
  }
  reader_.IGNORE();
}

}  // namespace toxan
