// The reports of a command line that did not complete: a failure that no
// qualifier or alternative absorbed, or an interrupt, at column 40 of the
// last screen row; a repetition stopped by the pass limit at its start. The
// rest of the input line is dropped.
#pragma once

#include "command/list/executor.h"
#include "command/reader.h"
#include "display/terminal/terminal.h"

namespace toxan {

class FailureReporter final : public FailureReport {
 public:
  FailureReporter(Terminal& terminal, Reader& reader) : terminal_(terminal), reader_(reader) {}
  void reportFailure(int code, const std::optional<std::string>& text, int lineWidth) override;
  void reportInterrupt(int code, const std::optional<std::string>& text) override;
  void reportPassLimit(int passes) override;
  void reportMatchLimit(int code, const std::optional<std::string>& text) override;
  // True once a command line of the run has failed or was interrupted.
  bool anyFailed() const { return anyFailed_; }

 private:
  // `why` follows the command's text (what caused the failure, when known).
  void reportStop(const std::string& what, int code, const std::optional<std::string>& text,
                  const std::string& why = "");

  Terminal& terminal_;
  Reader& reader_;
  bool anyFailed_ = false;
};

}  // namespace toxan
