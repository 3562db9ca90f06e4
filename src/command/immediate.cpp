#include "command/immediate.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr int kCaseBlind = -33;
constexpr int kExactCase = -1;
constexpr int kNarrowestLine = 5;
constexpr int kWidestLine = 256;
}  // namespace

ImmediateCommands::ImmediateCommands(EditorContext& context)
    : context_(context), reader_(context.reader), reports_(context.reader, context.terminal) {}

bool ImmediateCommands::perform() {
  reader_.READSYM();
  int letter = reader_.sym;
  if (letter < 'A') reports_.query();
  int code = letter & 95;
  reader_.READSYM();
  if (letter >= 128) reports_.noSpecialCommand(letter);
  switch (specialClassOf(code)) {
    case kSpecialClose:
      context_.store.handBack(context_.outputFile, context_.inputFile);
      return true;
    case kSpecialSelect:
      selectSecondary();
      break;
    case kSpecialCase:
      setCaseMode();
      break;
    case kSpecialMonitor:
      if (code == 'M')
        setMonitorMode();
      else
        setTerminalKind();
      break;
    case kSpecialDisplay:
      setDisplaySize();
      break;
    case kSpecialWidth:
      setLineWidth();
      break;
    case kSpecialMacro:
      macro(code);
      break;
    default:
      reports_.noSpecialCommand(code);
  }
  return false;
}

// %S and %S= name: takes up the secondary input from its beginning, after
// loading the named file into it.
void ImmediateCommands::selectSecondary() {
  TextStore& store = context_.store;
  // Without room for the text, switching inputs cannot work when viewing.
  if (store.viewOnly()) reports_.whenShowing('S');
  if (store.secondaryActive()) store.SWITCH();
  std::string reason;
  if (reader_.sym == '=') {
    readSecondaryName();
    context_.secondaryFile.status = 0;  // a secondary text gets no room
    reason = loadSecondary();
  }
  store.connectSecondary(context_.secondaryFile);
  if (store.parkedInputEmpty()) {
    if (!reason.empty()) reports_.cannotLoad(reason);
    reports_.query();
  }
  store.SWITCH();
}

// On a screen the loader's reason for a failure is returned, to be shown as
// the report; in line mode it goes to the error stream as it comes.
std::string ImmediateCommands::loadSecondary() {
  if (context_.terminal.terminalKind == NOSCREEN) {
    context_.connectInput(context_.secondaryFile);
    return {};
  }
  ErrorCapture capture;
  context_.connectInput(context_.secondaryFile);
  return capture.take();
}

void ImmediateCommands::readSecondaryName() {
  std::string name;
  for (;;) {
    reader_.READSYM();
    if (reader_.sym == ';' || reader_.sym == LF) break;
    if (static_cast<int>(name.size()) == kMaxFileName) reports_.size();
    name += static_cast<char>(reader_.sym);
  }
  context_.secondaryFile.name = makeString(name, kMaxFileName);
}

void ImmediateCommands::setCaseMode() {
  context_.modes.caseMask = kCaseBlind;
  if (reader_.sym != '-') return;
  context_.modes.caseMask = kExactCase;
  reader_.READSYM();
}

// "%M" shows the line when its number changed, "%M+" when the position
// changed, "%M-" never; the signs are applied in that order.
void ImmediateCommands::setMonitorMode() {
  Window& window = context_.window;
  window.monitorMode = 0;
  if (reader_.sym == '+') {
    window.monitorMode = 1;
    reader_.READSYM();
  }
  if (reader_.sym == '-') {
    window.monitorMode = -1;
    reader_.READSYM();
  }
}

// %V n: bits 0..2 of n give bits 0..2 of the kind, bits 2 and 3 bits 30, 31.
void ImmediateCommands::setTerminalKind() {
  reader_.pendingSym = reader_.sym;  // the number starts right after the letter
  auto n = static_cast<std::uint32_t>(readNumber());
  context_.terminal.terminalKind = static_cast<std::int32_t>(((n & 12u) << 28) + (n & 7u));
  context_.window.redrawAtNextDisplay();
}

void ImmediateCommands::setDisplaySize() {
  if (reader_.sym == '=') {
    std::int32_t n = readNumber();
    if (n > context_.terminal.commandRow) reports_.size();
    context_.window.windowSize = n;
    if (n <= 0) context_.terminal.terminalKind = NOSCREEN;
  }
  context_.window.redrawAtNextDisplay();
}

void ImmediateCommands::setLineWidth() {
  if (reader_.sym != '=') reports_.query();
  std::int32_t n = readNumber();
  if (n < kNarrowestLine || n > kWidestLine) reports_.size();
  context_.modes.lineWidth = n;
}

std::int32_t ImmediateCommands::readNumber() {
  reader_.READITEM();
  if (reader_.itemClass != kNumber) reports_.query();
  // The modes' numbers are far smaller: a larger one means as much as the largest.
  return static_cast<std::int32_t>(std::min<std::int64_t>(reader_.itemValue, INT32_MAX));
}

// %W= text defines the macro as the rest of the line; %W alone shows it.
void ImmediateCommands::macro(int letter) {
  int position = MacroStore::startOf(letter);
  if (reader_.sym == '=')
    defineMacro(position);
  else if (reader_.sym == LF)
    showMacro(letter, position);
  else
    reports_.macroSyntax(letter, reader_.sym);
}

// Characters beyond the store's last position overwrite it, so the final LF
// always ends up inside the store.
void ImmediateCommands::defineMacro(int position) {
  MacroStore& macros = reader_.macros;
  for (;;) {
    reader_.READSYM();
    macros.at(position) = static_cast<std::uint8_t>(reader_.sym);
    if (reader_.sym == LF) return;
    if (position != MacroStore::kLastPosition) ++position;
  }
}

void ImmediateCommands::showMacro(int letter, int position) {
  MacroStore& macros = reader_.macros;
  std::string shown{static_cast<char>(letter), '='};
  for (int p = position; macros.at(p) != LF; ++p) shown += static_cast<char>(macros.at(p));
  Terminal& terminal = context_.terminal;
  terminal.startReport(0);
  terminal.writeMessage(shown);
  context_.terminal.endMessageLine();
}

}  // namespace toxan
