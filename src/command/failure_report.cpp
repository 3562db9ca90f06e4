#include "command/failure_report.h"

#include <algorithm>
#include <string>

#include "runtime/pstring.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kReportColumn = 40;
}

// " Failure: " with the failing command and its text in quotes, on the
// report row: at column 40, or on a narrow screen at its middle, so that the
// report has room; cut at the screen width.
void FailureReporter::reportFailure(int code, const std::optional<std::string>& text) {
  std::string report = " Failure: " + Reader::codeText(code);
  if (text) report += "'" + *text + "'";
  terminal_.AT(std::min(kReportColumn, (terminal_.screenWidth + 1) / 2), terminal_.reportRow());
  terminal_.writeMessage(report);
  terminal_.endMessageLine();
  reader_.IGNORE();
}

}  // namespace toxan
