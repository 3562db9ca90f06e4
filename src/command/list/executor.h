// What the command language hands to execution, and what execution may ask
// of the command language in return: the executor that runs the command
// list, the typed input (G reads a line; a failure drops the rest of the
// input line) and the failure report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace toxan {

// Runs the command list from the record after list.cmdIndex.
class Executor {
 public:
  virtual ~Executor() = default;
  virtual void execute() = 0;
  // The code of the record executed last (normally the closing "]"); the
  // report of a faulty repeat number names it.
  virtual int lastCode() const { return ']'; }
};

// The characters typed (or taken from a macro) after the command line.
class TypedInput {
 public:
  virtual ~TypedInput() = default;
  // The character read last.
  virtual int symbol() const = 0;
  virtual void readSymbol() = 0;
  // The rest of the input line counts as read: the line end is the symbol.
  virtual void endLine() = 0;
  // How many symbols have been read: a command that reads (G) does not do
  // the same when run again.
  virtual std::uint64_t symbolsRead() const = 0;
  // The symbol read last came from a paste: it is text, never a command.
  virtual bool symbolFromPaste() const { return false; }
  // After the LF of a pasted line: another line of the same paste follows.
  virtual bool pastedLineFollows() const { return false; }
};

// How a command line that did not complete is reported; after any of them
// the rest of the input line is not executed.
class FailureReport {
 public:
  virtual ~FailureReport() = default;
  // " Failure: " with the failing command and its text; `lineWidth` is the
  // line width (%L) when the command failed because of it, else 0.
  virtual void reportFailure(int code, const std::optional<std::string>& text, int lineWidth) = 0;
  // An interrupt stopped the line while the command ran: " Interrupted: ".
  virtual void reportInterrupt(int code, const std::optional<std::string>& text) = 0;
  // A repetition ended because it reached the pass limit, not because a
  // command failed: what it did is kept, but it may not be all.
  virtual void reportPassLimit(int passes) = 0;
  // " Match limit: " with the command and its text: a search could not tell
  // whether its pattern matches within the engine's limits.
  virtual void reportMatchLimit(int code, const std::optional<std::string>& text) = 0;
};

}  // namespace toxan
