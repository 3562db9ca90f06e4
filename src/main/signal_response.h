// What the editor does about the signals that end or interrupt a run, in
// the program's normal flow: while it waits for a command line, and (through
// the engine) between the actions of a command line.
//
// HUP, TERM, QUIT, and the console hanging up: a changed text is kept in an
// emergency file beside the output, then the run ends by the signal (a
// hang-up seen by the reader counts as HUP). INT while a command line runs
// stops the line (the engine's part); INT at the prompt ends an unchanged
// run at once, but with a changed text it first says how to save and ends
// only when it comes again at the same prompt.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "display/terminal/terminal.h"
#include "execute/engine.h"
#include "store/memory.h"
#include "store/text_store.h"

namespace toxan {

class SignalResponse {
 public:
  SignalResponse(TextStore& store, Terminal& terminal, const Engine& engine, const FileRecord& outputFile,
                 const FileRecord& inputFile, std::span<std::uint8_t> rescueBuffer);
  // Becomes the console's response to signals until destroyed.
  ~SignalResponse();
  SignalResponse(const SignalResponse&) = delete;
  SignalResponse& operator=(const SignalResponse&) = delete;

  // A command line has been read and run, or the screen has been drawn
  // afresh (without the warning): a later interrupt at the prompt warns
  // again first.
  void commandLineDone() { warned_ = false; }
  // The response itself.
  void respond();
  // Writes the emergency file when the text has changed; false when it
  // could not be written anywhere.
  bool rescue();
  // Called when the run ends with its text safe or given up on purpose (the
  // journal of the run is then no longer needed).
  std::function<void()> onTextSettled;
  // Shows a report on the row of the failure reports (a line of its own in
  // line mode); the prompt is then shown again on the command row.
  void sayOnReportRow(std::string_view text);

 private:
  [[noreturn]] void endBy(int signal);
  void interruptAtPrompt();

  TextStore& store_;
  Terminal& terminal_;
  const Engine& engine_;
  const FileRecord& outputFile_;
  const FileRecord& inputFile_;
  std::span<std::uint8_t> rescueBuffer_;
  bool warned_ = false;
};

}  // namespace toxan
