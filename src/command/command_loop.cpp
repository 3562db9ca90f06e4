#include "command/command_loop.h"

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kLf = '\n';
constexpr int kPromptCapacity = 15;
}  // namespace

CommandLoop::CommandLoop(EditorContext& context, Executor& executor)
    : context_(context),
      executor_(executor),
      immediate_(context),
      analyser_(context),
      reports_(context.reader, context.terminal) {
  Terminal& terminal = context.terminal;
  context.reader.echo = [&terminal](int c) { terminal.writeMessageByte(static_cast<std::uint8_t>(c)); };
}

void CommandLoop::run() {
  while (turn()) {
  }
}

bool CommandLoop::turn() {
  Reader& reader = context_.reader;
  setPrompt();
  reader.pendingSym = 0;
  context_.window.markedChar = kLf;
  if (reader.sym == kLf)
    showPosition();
  else
    continueInputLine();
  analyser_.startLine();
  reader.echoInput = false;
  try {
    return performLine();
  } catch (const SyntaxError&) {
    errorProcedure();
    return true;
  }
}

void CommandLoop::setPrompt() {
  PString prompt;
  assignString(kPromptCapacity, context_.terminal.commandPrompt, prompt);
  if (context_.store.secondaryActive()) appendString(kPromptCapacity, makeString(">"), prompt);
  toxan::setPrompt(prompt);
}

// The previous command line ended with its input line: bring the screen up
// to date and mark the position, or in line mode show the current line when
// the monitoring rule asks for it.
void CommandLoop::showPosition() {
  Terminal& terminal = context_.terminal;
  Window& window = context_.window;
  TextStore& store = context_.store;
  if (terminal.terminalKind == NOSCREEN) {
    bool lineChanged = window.monitorMode == 0 && store.lineNumber() != window.shownLineNumber;
    bool positionChanged =
        window.monitorMode == 1 && store.gapStart() + store.cursor() != window.shownPosition;
    if (lineChanged || positionChanged) window.DISPLAY(1);
    return;
  }
  window.MARKPOSITION();
  if (terminal.terminalKind == CONSOLETERM) {
    terminal.AT(0, terminal.commandRow);
    terminal.CLEARLINE();
  }
}

// The previous command line ended at ";" or another control character: a
// line end right after it is swallowed, anything else is read again.
void CommandLoop::continueInputLine() {
  Reader& reader = context_.reader;
  reader.READSYM();
  if (reader.sym != kLf) reader.pendingSym = reader.sym;
}

bool CommandLoop::performLine() {
  Reader& reader = context_.reader;
  reader.READITEM();
  while (reader.sym == '-') {
    emptyLineMinus ^= 32;
    reader.READITEM();
  }
  if (reader.itemClass == kLineEnd) {
    runEmptyLine();
  } else if (reader.itemClass == kNumber && context_.list.listEnd != 0) {
    repeatLastLine();
  } else if (reader.sym == '%') {
    return !immediate_.perform();
  } else {
    analyseOrdinaryLine();
  }
  return true;
}

void CommandLoop::runEmptyLine() {
  CommandList& list = context_.list;
  list.record(list.emptyLineIndex()).code = static_cast<std::uint8_t>('M' + emptyLineMinus);
  list.cmdIndex = list.emptyLineIndex() - 1;
  execute(false);
}

// A number alone runs the last analysed line again that many times.
void CommandLoop::repeatLastLine() {
  Reader& reader = context_.reader;
  CommandList& list = context_.list;
  list.record(list.listEnd).count = reader.itemValue;
  reader.READITEM();
  if (reader.itemClass != kLineEnd) reports_.unexpectedItem(analyser_.code, reader.sym);
  list.cmdIndex = 0;
  execute(false);
}

void CommandLoop::analyseOrdinaryLine() {
  Reader& reader = context_.reader;
  Terminal& terminal = context_.terminal;
  emptyLineMinus = 0;
  if (terminal.positiveKind()) {
    terminal.CLEARLINE();
    printChar('=');
    printChar(reader.sym);
    reader.echoInput = true;
  }
  analyser_.analyse();
  execute(true);
}

void CommandLoop::execute(bool newList) {
  context_.window.UNMARKPOSITION(newList);
  executor_.execute();
  analyser_.code = executor_.lastCode();
}

void CommandLoop::errorProcedure() {
  CommandList& list = context_.list;
  if (context_.terminal.terminalKind != NOSCREEN)
    context_.terminal.CLEARLINE();
  else
    NEWLINE();
  // Once the records or texts of the last line are overwritten, repeating it
  // would run a damaged line.
  if (list.cmdIndex > 1 || analyser_.touchedLastLine()) list.listEnd = 0;
  context_.reader.IGNORE();
}

}  // namespace toxan
