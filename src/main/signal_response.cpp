/*
 * Hooks the run's signal handling into the runtime streams for as long as the object lives. The
 * callback, respond(), deals with a terminating signal first: it puts a changed text into a rescue
 * file and throws EndBySignal. An interrupt either throws Interrupted out of a running command
 * line or is answered at the prompt, where warned_ remembers between calls that the warning has
 * been shown.
 */
#include "main/signal_response.h"

#include <csignal>
#include <string>

#include "main/save.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr const char* kInterruptWarning = " %C saves and ends; Ctrl-C again ends without saving";
}  // namespace

SignalResponse::SignalResponse(TextStore& store, Terminal& terminal, const Engine& engine,
                               const FileRecord& outputFile, const FileRecord& inputFile,
                               std::span<std::uint8_t> rescueBuffer)
    : store_(store),
      terminal_(terminal),
      engine_(engine),
      outputFile_(outputFile),
      inputFile_(inputFile),
      rescueBuffer_(rescueBuffer) {
  runtimeStreams().setSignalResponse([this] { respond(); });
}

SignalResponse::~SignalResponse() { runtimeStreams().setSignalResponse(nullptr); }

void SignalResponse::respond() {
  Signal which = Signal::HangUp;
  if (takeTerminatingSignal(which)) {
    // When the rescue fails the run still ends, but onTextSettled is not called, so the journal is
    // not given up.
    if (rescue() && onTextSettled) onTextSettled();
    endBy(signalNumber(which));
  }
  if (!signalPending(Signal::Interrupt)) return;
  // A line typed for a command is abandoned; the engine stops the line.
  if (engine_.executing()) throw Interrupted{};
  // Only the prompt takes the interrupt here; when Interrupted is thrown above, it is still
  // pending.
  takeSignal(Signal::Interrupt);
  interruptAtPrompt();
}

bool SignalResponse::rescue() {
  if (!store_.changed()) return true;
  OutputName target = outputTarget(outputFile_);
  TextPieces text = store_.savedPieces();
  if (inputFile_.endedWithoutLf) text.dropFinalLf();
  return !writeRescueFile(target.path, text, target.binary, "emergency", rescueBuffer_).empty();
}

void SignalResponse::endBy(int signal) {
  runtimeStreams().flushOutput();
  throw EndBySignal{signal};
}

void SignalResponse::interruptAtPrompt() {
  if (!store_.changed() || warned_) {
    if (onTextSettled) onTextSettled();
    endBy(SIGINT);
  }
  warned_ = true;
  sayOnReportRow(kInterruptWarning);
}

void SignalResponse::sayOnReportRow(std::string_view text) {
  runtimeStreams().showPromptAgain();
  if (terminal_.terminalKind() == NOSCREEN) {
    NEWLINE();
    printText(text);
    NEWLINE();
    return;
  }
  // The cursor must finish on the cleared command row, where the prompt comes again.
  terminal_.AT(0, terminal_.commandRow() + 1);
  terminal_.writeMessage(text);
  terminal_.CLEARLINE();
  terminal_.AT(0, terminal_.commandRow());
  terminal_.CLEARLINE();
}

}  // namespace toxan
