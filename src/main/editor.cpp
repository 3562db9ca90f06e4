#include "main/editor.h"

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
                        [&environment](FileRecord& record) { CONNECTINPUT(record, environment.memory); }}}),
      failures(terminal, reader),
      engine(ActionParts{store, window, list, modes, reader, failures}),
      loop({reader, list, terminal, window, store}, analyser, special, engine),
      signals(store, terminal, engine, outputFile, inputFile, rescueBuffer.bytes()),
      close_(environment.close) {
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
}

bool Editor::turn() {
  bool more = loop.turn();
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
