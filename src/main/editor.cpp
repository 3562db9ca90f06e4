#include "main/editor.h"

#include "main/journal.h"
#include "main/loader.h"
#include "main/save.h"
#include "runtime/events.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

Editor::Editor(std::int32_t terminalKind, FileRecord& outputFile, FileRecord& secondaryFile,
               FileRecord& inputFile, EditorEnvironment& environment)
    : store(environment.memory, environment.limits),
      terminal(environment.console),
      window(store, terminal),
      list(environment.capacity),
      analyser({reader, list, terminal, modes, store}),
      special({reader, terminal, window, modes, store,
               RunFiles{outputFile, secondaryFile, inputFile,
                        [&environment](FileRecord& record) {
                          CONNECTINPUT(record, environment.memory);
                          // What a replay must find again under the name.
                          if (environment.journal) environment.journal->secondaryLoaded(record.name.str());
                        }}}),
      failures(terminal, reader),
      engine(ActionParts{store, window, list, modes, reader, failures}),
      loop({reader, list, terminal, window, store}, analyser, special, engine),
      signals(store, terminal, engine, outputFile, inputFile, rescueBuffer.bytes()),
      close_(environment.close),
      journal_(environment.journal) {
  store.setUp(outputFile, secondaryFile, inputFile);
  // A redraw wipes the Ctrl-C warning off the screen: a Ctrl-C after it
  // warns again instead of ending the run.
  runtimeStreams().setScreenSignalResponse([this] {
    bool redrawn = signalPending(Signal::WindowChange) || signalPending(Signal::Continue) ||
                   signalPending(Signal::Suspend);
    loop.respondToScreenSignals();
    if (redrawn) signals.commandLineDone();
  });
  // When the text truly cannot grow, the edits are kept beside the output.
  // The recovery file holds the bytes the output file would have held.
  store.onTextTooBig([this, &outputFile, &inputFile] {
    OutputName target = outputTarget(outputFile);
    TextPieces text = store.savedPieces();
    if (inputFile.endedWithoutLf) text.dropFinalLf();
    writeRescueFile(target.path, text, target.binary, "recovery", rescueBuffer.bytes());
  });
  // The commands count characters and the screen shows them by one rule.
  modes.characters = environment.characters;
  terminal.setCharacters(environment.characters);
  terminal.setTerminalKind(terminalKind);
  terminal.setUpGeometry();
  window.setUp();
  if (journal_) {
    loop.atFreshLine = [this] { journalAtFreshLine(); };
    journal_->onReplayDone = [this] { replayDone(); };
    signals.onTextSettled = [this] {
      if (!journal_->replaying()) journal_->discard();
    };
  }
}

// Everything typed so far has been run: the journal marks it (or, while it
// replays, moves on to the next line).
void Editor::journalAtFreshLine() {
  std::uint64_t consumed = runtimeStreams().consoleBytesTaken();
  if (journal_->replaying()) {
    journal_->replayLineStart(consumed);
    return;
  }
  journal_->lineRun(consumed, interruptSeenAtLook());
  std::string report = journal_->takeReport();
  if (!report.empty()) signals.sayOnReportRow(report);
}

// The replayed lines drew nothing: the screen is drawn afresh at the size
// it has now, with the report of what was recovered.
void Editor::replayDone() {
  runtimeStreams().discardOutput(false);
  terminal.forgetCursorRow();
  noteSignal(Signal::WindowChange);
  loop.respondToScreenSignals();
  signals.sayOnReportRow(journal_->recoveryNotice(/*withTakeBack=*/true));
}

bool Editor::turn() {
  bool more = loop.turn();
  // A close that failed in the crashed run (it went back to the prompt) is
  // not tried again while replaying.
  if (!more && journal_ && journal_->replaying()) more = true;
  if (!more && close_) {
    std::string report = close_();
    if (!report.empty()) {
      signals.sayOnReportRow(report);
      more = true;
    }
  }
  signals.commandLineDone();
  return more;
}

void EDI(int /*screenWidth*/, int /*screenHeight*/, std::int32_t terminalKind, FileRecord& outputFile,
         FileRecord& secondaryFile, FileRecord& inputFile, EditorEnvironment& environment) {
  RoutineScope routine(Routine::EDI);
  Editor editor(terminalKind, outputFile, secondaryFile, inputFile, environment);
  editor.run();
  environment.troubleReported = editor.troubleReported();
}

}  // namespace toxan
