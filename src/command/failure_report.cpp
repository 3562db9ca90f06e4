#include "command/failure_report.h"

#include <algorithm>
#include <string>

#include "runtime/pstring.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kReportColumn = 40;
}

void FailureReporter::reportFailure(int code, const std::optional<std::string>& text, int lineWidth) {
  std::string why;
  if (lineWidth > 0) why = " past the line width " + std::to_string(lineWidth) + " (%L)";
  reportStop(" Failure: ", code, text, why);
}

void FailureReporter::reportMatchLimit(int code, const std::optional<std::string>& text) {
  reportStop(" Match limit: ", code, text);
}

void FailureReporter::reportInterrupt(int code, const std::optional<std::string>& text) {
  reportStop(" Interrupted: ", code, text, "");
}

// The command and its text in quotes, on the report row: at column 40, or
// on a narrow screen at its middle, so that the report has room; cut at the
// screen width.
void FailureReporter::reportStop(const std::string& what, int code, const std::optional<std::string>& text,
                                 const std::string& why) {
  anyFailed_ = true;
  std::string report = what + Reader::codeText(code);
  if (text) report += "'" + *text + "'";
  int column = std::min(kReportColumn, (terminal_.screenWidth() + 1) / 2);
  // A report that says why starts further left where that lets it fit.
  if (!why.empty()) {
    report += why;
    int room = terminal_.screenWidth() - static_cast<int>(report.size());
    column = std::max(0, std::min(column, room));
  }
  terminal_.AT(column, terminal_.reportRow());
  terminal_.writeMessage(report);
  terminal_.endMessageLine();
  reader_.IGNORE();
}

// The line did all its passes allowed: say so from the row's start, where
// the report has room, and how to go on. The rest of the input line still
// runs, as after any line that completed.
void FailureReporter::reportPassLimit(int passes) {
  terminal_.AT(0, terminal_.reportRow());
  terminal_.writeMessage(" Stopped after " + std::to_string(passes) + " passes; * runs the line again");
  terminal_.endMessageLine();
}

}  // namespace toxan
