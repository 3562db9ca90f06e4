// The report of a failure that no qualifier or alternative absorbed, at
// column 40 of the last screen row; the rest of the input line is dropped.
#pragma once

#include "command/list/executor.h"
#include "command/reader.h"
#include "display/terminal/terminal.h"

namespace toxan {

class FailureReporter final : public FailureReport {
 public:
  FailureReporter(Terminal& terminal, Reader& reader) : terminal_(terminal), reader_(reader) {}
  void reportFailure(int code, const std::optional<std::string>& text) override;

 private:
  Terminal& terminal_;
  Reader& reader_;
};

}  // namespace toxan
