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
constexpr int kWidestLine = 65535;
}  // namespace

const ImmediateCommands::Row ImmediateCommands::kRows[] = {
    {'C', &ImmediateCommands::close},
    {'S', &ImmediateCommands::selectSecondary},
    {'U', &ImmediateCommands::setCaseMode},
    {'E', &ImmediateCommands::setPatternMode},
    {'M', &ImmediateCommands::setMonitorMode},
    {'V', &ImmediateCommands::setTerminalKind},
    {'D', &ImmediateCommands::setDisplaySize},
    {'L', &ImmediateCommands::setLineWidth},
    {'W', &ImmediateCommands::macro},
    {'X', &ImmediateCommands::macro},
    {'Y', &ImmediateCommands::macro},
    {'Z', &ImmediateCommands::macro},
    {'R', &ImmediateCommands::takeBackOrPutBack},
};

ImmediateCommands::ImmediateCommands(const SpecialParts& parts)
    : parts_(parts), reader_(parts.reader), reports_(parts.reader, parts.terminal) {}

bool ImmediateCommands::perform() {
  reader_.READSYM();
  int letter = reader_.sym;
  if (letter < 'A') reports_.query();
  int code = letter & 95;
  reader_.READSYM();
  if (letter >= 128) reports_.noSpecialCommand(letter);
  for (const Row& row : kRows) {
    if (row.letter != code) continue;
    (this->*row.perform)(code);
    return row.perform == &ImmediateCommands::close;
  }
  reports_.noSpecialCommand(code);
  return false;
}

// %C: the text's extent goes back to the file records and the run ends.
void ImmediateCommands::close(int /*letter*/) {
  parts_.store.handBack(parts_.files.output, parts_.files.input);
}

// %S and %S= name: takes up the secondary input from its beginning, after
// loading the named file into it.
void ImmediateCommands::selectSecondary(int /*letter*/) {
  TextStore& store = parts_.store;
  // Without room for the text, switching inputs cannot work when viewing.
  if (store.viewOnly()) reports_.whenShowing('S');
  if (store.secondaryActive()) store.SWITCH();
  std::string reason;
  if (reader_.sym == '=') {
    PString name = readSecondaryName();
    store.secondaryReloading(parts_.files.secondary);
    parts_.files.secondary.name = name;
    parts_.files.secondary.status = 0;  // a secondary text gets no room
    reason = loadSecondary();
  }
  store.connectSecondary(parts_.files.secondary);
  if (store.parkedInputEmpty()) {
    if (!reason.empty()) reports_.cannotLoad(reason);
    reports_.query();
  }
  store.SWITCH();
}

// On a screen the loader's reason for a failure is returned, to be shown as
// the report; in line mode it goes to the error stream as it comes.
std::string ImmediateCommands::loadSecondary() {
  if (parts_.terminal.terminalKind() == NOSCREEN) {
    parts_.files.connectInput(parts_.files.secondary);
    return {};
  }
  ErrorCapture capture;
  parts_.files.connectInput(parts_.files.secondary);
  return capture.take();
}

PString ImmediateCommands::readSecondaryName() {
  std::string name;
  for (;;) {
    reader_.READSYM();
    if (reader_.sym == ';' || reader_.sym == LF) break;
    if (static_cast<int>(name.size()) == kMaxFileName) reports_.size();
    name += static_cast<char>(reader_.sym);
  }
  return makeString(name, kMaxFileName);
}

// %R takes back the last command line that changed the text, %R+ puts back
// the last one taken back; "=n" does it n times ("=0" or "=*": all there
// are). The rest of the input line is dropped when fewer could be done.
void ImmediateCommands::takeBackOrPutBack(int /*letter*/) {
  TextStore& store = parts_.store;
  if (store.viewOnly()) reports_.whenShowing('R');
  bool putBack = reader_.sym == '+';
  if (putBack) reader_.READSYM();
  std::int64_t wanted = 1;
  if (reader_.sym == '=') {
    wanted = readNumber();
    if (reader_.sym == '*') reader_.READSYM();  // the character that ends the command
  } else if (reader_.sym != ';' && reader_.sym != LF) {
    reports_.macroSyntax('R', reader_.sym);
  }
  std::int64_t done = 0;
  while (wanted <= 0 || done < wanted) {
    bool moved = putBack ? store.putBack(parts_.files.secondary) : store.takeBack(parts_.files.secondary);
    if (!moved) break;
    ++done;
  }
  if (done > 0) parts_.window.redrawAtNextDisplay();
  if (done == wanted || (wanted <= 0 && done > 0)) return;
  if (putBack) reports_.nothingToPutBack();
  if (store.history().dropped()) reports_.historyGone();
  reports_.nothingToTakeBack();
}

void ImmediateCommands::setCaseMode(int /*letter*/) {
  parts_.modes.caseMask = kCaseBlind;
  if (reader_.sym != '-') return;
  parts_.modes.caseMask = kExactCase;
  reader_.READSYM();
}

// "%E": the texts of the searches are patterns; "%E-": literal again.
void ImmediateCommands::setPatternMode(int) {
  parts_.modes.patterns = reader_.sym != '-';
  if (reader_.sym == '-') reader_.READSYM();
}

// "%M" shows the line when its number changed, "%M+" when the position
// changed, "%M-" never; the signs are applied in that order.
void ImmediateCommands::setMonitorMode(int /*letter*/) {
  Window& window = parts_.window;
  window.setMonitorMode(0);
  if (reader_.sym == '+') {
    window.setMonitorMode(1);
    reader_.READSYM();
  }
  if (reader_.sym == '-') {
    window.setMonitorMode(-1);
    reader_.READSYM();
  }
}

// %V n: bits 0..2 of n give bits 0..2 of the kind, bits 2 and 3 bits 30, 31.
void ImmediateCommands::setTerminalKind(int /*letter*/) {
  reader_.pendingSym = reader_.sym;  // the number starts right after the letter
  auto n = static_cast<std::uint32_t>(readNumber());
  parts_.terminal.setTerminalKind(static_cast<std::int32_t>(((n & 12u) << 28) + (n & 7u)));
  parts_.window.redrawAtNextDisplay();
}

void ImmediateCommands::setDisplaySize(int /*letter*/) {
  if (reader_.sym == '=') {
    std::int32_t n = readNumber();
    if (n > parts_.terminal.commandRow()) reports_.size();
    parts_.window.setWindowSize(n);
    if (n <= 0) parts_.terminal.setTerminalKind(NOSCREEN);
  }
  parts_.window.redrawAtNextDisplay();
}

void ImmediateCommands::setLineWidth(int /*letter*/) {
  if (reader_.sym != '=') reports_.query();
  std::int32_t n = readNumber();
  if (n < kNarrowestLine || n > kWidestLine) reports_.size();
  parts_.modes.lineWidth = n;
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
  Terminal& terminal = parts_.terminal;
  terminal.startReport(0);
  terminal.writeMessage(shown);
  parts_.terminal.endMessageLine();
}

}  // namespace toxan
