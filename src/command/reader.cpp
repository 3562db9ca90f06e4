#include "command/reader.h"

#include <limits>

#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/streams.h"

namespace toxan {

namespace {

constexpr std::uint8_t kOutsideTable = kNoCommand;

bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isMacroLetter(int c) { return c >= 'W' && c <= 'Z'; }

// Bytes 128..191 would fold below 32 and have no entry in the table; they
// stay as typed and are no command at all.
bool isUntabledHighByte(int c) { return c >= 128 && c < 192; }

}  // namespace

std::uint8_t charClassByte(int c) {
  if (c < kFirstTabled || c > kLastTabled) return kOutsideTable;
  return kCharClassTable[c - kFirstTabled];
}

MacroStore::MacroStore() : bytes_() {
  for (int letter = 'W'; letter <= 'Z'; ++letter) bytes_[startOf(letter)] = LF;
}

std::uint8_t& MacroStore::at(int position) {
  if (position < 0 || position >= kSize) arrayBoundFault(position);
  return bytes_[position];
}

// A text ends at its LF, or at the end of the store: a macro that rewrites
// the part of itself not yet read may have left none.
bool Reader::readFromMacro() {
  while (depth_ > 0) {
    int& position = stack_[depth_ - 1];
    int c = position <= MacroStore::kLastPosition ? macros.at(position) : LF;
    ++position;
    if (c != LF) {
      sym = c;
      return true;
    }
    --depth_;  // the text is over: resume after the invoking letter
  }
  return false;
}

bool Reader::symbolFromPaste() const { return fromConsole_ && runtimeStreams().lastByteFromPaste(); }
bool Reader::pastedLineFollows() const { return fromConsole_ && runtimeStreams().pastedLineFollows(); }

void Reader::readConsole() {
  sym = readChar();
  fromConsole_ = true;
  if (!echoInput || sym < 32) return;
  if (echo)
    echo(sym);
  else
    printChar(sym);
}

void Reader::READSYM() {
  RoutineScope routine(Routine::READSYM, RoutineScope::Traps::EndOfInput);
  ++symbolsRead_;
  fromConsole_ = false;
  for (;;) {
    if (pendingSym != 0) {
      sym = pendingSym;
      pendingSym = 0;
      return;
    }
    if (readFromMacro()) return;
    try {
      readConsole();
      return;
    } catch (const EndOfInputTrap&) {
      // The console may deliver more later: read again.
    }
  }
}

void Reader::IGNORE() {
  RoutineScope routine(Routine::IGNORE);
  echoInput = false;
  while (sym != LF) READSYM();
}

void Reader::invokeMacro(int letter) {
  if (depth_ == kMacroLevels) {
    depth_ = 0;  // nested too deep: all macro reading is abandoned
    return;
  }
  stack_[depth_++] = MacroStore::startOf(letter);
}

void Reader::readNumber() {
  constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  do {
    int digit = sym - '0';
    // Saturates instead of wrapping.
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
    READSYM();
  } while (isDigit(sym));
  itemValue = value;
  pendingSym = sym;
}

void Reader::READITEM() {
  RoutineScope routine(Routine::READITEM);
  for (;;) {
    itemClass = kLineEnd;
    do {
      READSYM();
    } while (sym == ' ');
    if (sym < 32) return;
    if (isUntabledHighByte(sym)) {
      itemClass = kNoCommand;
      return;
    }
    if (sym >= 96) sym &= 95;
    itemClass = itemClassOf(sym);
    if (itemClass != kNumber) return;
    if (!isMacroLetter(sym)) break;
    invokeMacro(sym);
  }
  itemValue = 0;
  if (sym == '*') return;
  readNumber();
}

void Reader::MINUS(int& code) {
  RoutineScope routine(Routine::MINUS);
  if (sym != '-') return;
  code += 32;
  READITEM();
}

void Reader::PRINTCODE(int c) {
  RoutineScope routine(Routine::PRINTCODE);
  printText(codeText(c));
}

std::string Reader::codeText(int c) {
  if (c >= 97) return {static_cast<char>(c - 32), '-'};
  return std::string(1, static_cast<char>(c));
}

}  // namespace toxan
