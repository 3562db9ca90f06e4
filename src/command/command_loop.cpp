#include "command/command_loop.h"

#include "command/paste.h"
#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kPromptCapacity = 15;
// Follows the first syntax report of a run typed at a terminal: what a
// newcomer who tried "q", "quit" or "help" needs to know.
constexpr const char* kLeavingHint = "  %C saves and leaves; Ctrl-C quits without saving; help: man toxan";
}  // namespace

CommandLoop::CommandLoop(const LoopParts& parts, LineAnalyser& analyser, ImmediateCommands& special,
                         Executor& executor)
    : parts_(parts),
      executor_(executor),
      immediate_(special),
      analyser_(analyser),
      reports_(parts.reader, parts.terminal),
      row_(parts.terminal, parts.window) {
  Terminal& terminal = parts.terminal;
  parts.reader.echo = [&terminal](int c) { terminal.writeMessageByte(static_cast<std::uint8_t>(c)); };
  runtimeStreams().setScreenSignalResponse([this] { respondToScreenSignals(); });
  runtimeStreams().setLineView(&row_);
}

CommandLoop::~CommandLoop() {
  runtimeStreams().setScreenSignalResponse(nullptr);
  runtimeStreams().setLineView(nullptr);
}

void CommandLoop::run() {
  while (turn()) {
  }
}

bool CommandLoop::turn() {
  Reader& reader = parts_.reader;
  setPrompt();
  reader.pendingSym = 0;
  parts_.window.forgetMark();
  bool inputLineEnded = reader.sym == LF;
  bool lineBegins = inputLineEnded || continueInputLine();
  if (lineBegins) showPosition();
  // A typed line, with all it makes happen, is one unit of the history. It
  // starts where the screen shows the editor standing (showing may count
  // the end line).
  if (inputLineEnded || reader.sym == LF) {
    parts_.store.startUnit();
    if (atFreshLine && reader.macroDepth() == 0 && runtimeStreams().consoleAtLineStart()) atFreshLine();
  }
  analyser_.startLine();
  reader.echoInput = false;
  awaitingCommandLine_ = lineBegins;
  if (lineBegins && takePaste()) return true;
  try {
    return performLine();
  } catch (const SyntaxError&) {
    errorProcedure();
    return true;
  }
}

void CommandLoop::setPrompt() {
  PString prompt;
  assignString(kPromptCapacity, parts_.terminal.commandPrompt(), prompt);
  if (parts_.store.secondaryActive()) appendString(kPromptCapacity, makeString(">"), prompt);
  toxan::setPrompt(prompt);
}

// The previous command line ended with its input line: bring the screen up
// to date and mark the position, or in line mode show the current line when
// the monitoring rule asks for it. A screen that the terminal's echo of the
// last typed line may have disturbed is drawn afresh.
void CommandLoop::showPosition() {
  Terminal& terminal = parts_.terminal;
  Window& window = parts_.window;
  const TextStore& store = parts_.store;
  if (terminal.terminalKind() == NOSCREEN) {
    bool lineChanged = window.monitorMode() == 0 && store.lineNumber() != window.shownLineNumber();
    bool positionChanged = window.monitorMode() == 1 && store.cursorStamp() != window.shownPosition();
    if (lineChanged || positionChanged) window.DISPLAY(1);
    return;
  }
  if (runtimeStreams().takeStrayEcho()) window.redrawScreenNext();
  window.MARKPOSITION();
  if (terminal.terminalKind() == CONSOLETERM) {
    terminal.AT(0, terminal.commandRow());
    terminal.CLEARLINE();
  }
}

// The previous command line ended at ";" or another control character: a
// line end right after it is swallowed, anything else is read again. On a
// screen the swallowed line end ends the input line like any other, so the
// next line is read at the command row with the position shown.
bool CommandLoop::continueInputLine() {
  Reader& reader = parts_.reader;
  reader.READSYM();
  if (reader.sym != LF) {
    reader.pendingSym = reader.sym;
    return false;
  }
  return parts_.terminal.terminalKind() != NOSCREEN;
}

bool CommandLoop::takePaste() {
  if (reader().pendingSym != 0 || reader().macroDepth() != 0) return false;
  const ConsoleEntry* entry = runtimeStreams().awaitCommandLine();
  if (entry == nullptr || entry->kind != ConsoleEntry::Kind::Paste) return false;
  awaitingCommandLine_ = false;
  pasteLines(entry->bytes, entry->lines);
  return true;
}

void CommandLoop::pasteLines(std::string_view lines, std::size_t count) {
  Terminal& terminal = parts_.terminal;
  Window& window = parts_.window;
  // The position mark goes before the text changes under it.
  window.UNMARKPOSITION(false);
  PasteOutcome outcome = insertPastedLines(parts_.store, window, lines);
  // Rows opened one by one for more lines than the window has would cost
  // more than drawing the window afresh, which shows them all the same.
  if (count >= static_cast<std::size_t>(window.windowSize())) window.redrawAtNextDisplay();
  window.DISPLAY(1);
  terminal.startReport(0);
  terminal.writeMessage(pasteReport(outcome, count));
  terminal.endMessageLine();
}

void CommandLoop::respondToScreenSignals() {
  Terminal& terminal = parts_.terminal;
  Window& window = parts_.window;
  if (takeSignal(Signal::Suspend)) {
    terminal.lendScreen();
    stopUntilContinued();
    noteSignal(Signal::Continue);
  }
  bool resized = takeSignal(Signal::WindowChange);
  bool resumed = takeSignal(Signal::Continue);
  if (!resized && !resumed) return;
  if (resumed) terminal.takeScreenAgain();
  int oldCommandRow = terminal.commandRow();
  terminal.readGeometryAgain();
  window.fitToScreen(oldCommandRow);
  if (terminal.terminalKind() == NOSCREEN) return;
  if (window.typedLineRowOpen()) {
    window.reopenTypedLineRow();
    runtimeStreams().showPromptAgain();
    return;
  }
  if (!awaitingCommandLine_) return;
  window.forgetMark();
  showPosition();
  runtimeStreams().showPromptAgain();
}

bool CommandLoop::performLine() {
  Reader& reader = parts_.reader;
  reader.READITEM();
  awaitingCommandLine_ = false;
  while (reader.sym == '-') {
    emptyLineMinus ^= 32;
    reader.READITEM();
  }
  if (reader.itemClass == kLineEnd) {
    runEmptyLine();
  } else if (reader.itemClass == kNumber && parts_.list.listEnd != 0) {
    repeatLastLine();
  } else if (reader.sym == '%') {
    Pos cursor = parts_.store.cursor();
    if (immediate_.perform()) return false;
    // The mark shown for this line goes when the "%" command moved the
    // cursor away from it (taking up another input), or when the input line
    // goes on after the command and so the next turn shows nothing.
    if (reader.sym != LF || parts_.store.cursor() != cursor) parts_.window.UNMARKPOSITION(false);
  } else {
    analyseOrdinaryLine();
  }
  return true;
}

void CommandLoop::runEmptyLine() {
  CommandList& list = parts_.list;
  list.record(list.emptyLineIndex()).code = static_cast<std::uint8_t>('M' + emptyLineMinus);
  list.cmdIndex = list.emptyLineIndex() - 1;
  execute(false);
}

// A number alone runs the last analysed line again that many times.
void CommandLoop::repeatLastLine() {
  Reader& reader = parts_.reader;
  CommandList& list = parts_.list;
  list.record(list.listEnd).count = reader.itemValue;
  reader.READITEM();
  if (reader.itemClass != kLineEnd) reports_.unexpectedItem(analyser_.code, reader.sym);
  list.cmdIndex = 0;
  execute(false);
}

void CommandLoop::analyseOrdinaryLine() {
  Reader& reader = parts_.reader;
  Terminal& terminal = parts_.terminal;
  emptyLineMinus = 0;
  if (terminal.addressesByBytes()) {
    // The echo of the line, like every message, stops at the width.
    terminal.CLEARLINE();
    terminal.writeMessageByte('=');
    terminal.writeMessageByte(static_cast<std::uint8_t>(reader.sym));
    reader.echoInput = true;
  }
  analyser_.analyse();
  execute(true);
}

void CommandLoop::execute(bool newList) {
  parts_.window.UNMARKPOSITION(newList);
  executor_.execute();
  analyser_.code = executor_.lastCode();
}

void CommandLoop::errorProcedure() {
  CommandList& list = parts_.list;
  if (++syntaxErrors_ == 1 && runtimeStreams().typedInput()) parts_.terminal.writeMessage(kLeavingHint);
  parts_.terminal.endMessageLine();
  // Once the records or texts of the last line are overwritten, repeating it
  // would run a damaged line.
  if (list.cmdIndex > 1 || analyser_.touchedLastLine()) list.listEnd = 0;
  parts_.reader.IGNORE();
}

}  // namespace toxan
