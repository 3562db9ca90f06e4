#include "display/terminal/terminal.h"

#include <algorithm>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr char ESC = '\x1b';
// Row and column bytes carry the value plus 32 and must fit one byte.
constexpr int kAddressOffset = 32;
constexpr int kLargestAddress = 255 - kAddressOffset;

void writeBytes(std::initializer_list<char> bytes) {
  runtimeStreams().printBytes(bytes.begin(), bytes.size());
}
}  // namespace

Terminal::Terminal(Console& console) : console_(console) {}

std::int32_t Terminal::TERMTYPE() {
  RoutineScope routine(Routine::TERMTYPE);
  console_.console_setup();
  return CONSOLETERM;
}

void Terminal::setUpGeometry() {
  int width = 0, height = 0;
  console_.console_window_size(width, height);
  screenWidth = width - 1;
  screenHeight = height;
  commandRow = screenHeight - 2;
  lastTextRow = screenHeight - 3;
  forgetCursorRow();
  screenColumn = 0;
  commandPrompt = makeString(">", 15);
  getPrompt = makeString("", 15);
  highlightOn = makeString("\x1b[7m", 7);
  highlightOff = makeString("\x1b[0m", 7);
}

void Terminal::AT(int column, int row) {
  RoutineScope routine(Routine::AT);
  if (terminalKind == NOSCREEN) return;
  screenRow = row;
  screenColumn = column;
  if (column >= screenWidth) column = screenWidth - 1;
  if (terminalKind == CONSOLETERM) {
    console_.console_goto(column, row);
    return;
  }
  writeBytes(
      {ESC, 'X', static_cast<char>(addressByte(row)), ESC, 'Y', static_cast<char>(addressByte(column))});
}

void Terminal::CLEARLINE() {
  RoutineScope routine(Routine::CLEARLINE);
  if (terminalKind == NOSCREEN || screenColumn >= screenWidth) return;
  if (terminalKind == CONSOLETERM) {
    console_.console_clear_eol();
    return;
  }
  writeBytes({ESC, 'I', '\0'});
}

void Terminal::VNEWLINE() {
  RoutineScope routine(Routine::VNEWLINE);
  screenRow += 1;
  screenColumn = 0;
  printChar('\n');
}

void Terminal::INSERTLINE(int row) {
  RoutineScope routine(Routine::INSERTLINE);
  if (!openRow(row)) return;
  if (terminalKind == CONSOLETERM) {
    console_.console_insert_line();
    return;
  }
  writeBytes({ESC, 'L'});
}

void Terminal::DELETELINE(int row) {
  RoutineScope routine(Routine::DELETELINE);
  if (!openRow(row)) return;
  if (terminalKind == CONSOLETERM) {
    console_.console_delete_line();
    return;
  }
  writeBytes({ESC, 'M'});
}

// The common start of INSERTLINE and DELETELINE: only negative kinds act;
// the cursor goes to the row unless the tracked row is that row already.
bool Terminal::openRow(int row) {
  if (terminalKind >= 0) return false;
  if (screenRow != row) AT(0, row);
  screenColumn = 0;
  return true;
}

void Terminal::writeTextByte(std::uint8_t b) {
  if (b < 32 || b == 127) {
    write(highlightOn);
    printChar('?');
    write(highlightOff);
    return;
  }
  printChar(b);
}

void Terminal::write(const PString& text) {
  runtimeStreams().printBytes(text.view().data(), text.view().size());
}

// Rows and columns past the largest that a byte can carry are sent as the
// largest one, never as a wrapped byte; negative ones as 0.
int Terminal::addressByte(int value) { return std::clamp(value, 0, kLargestAddress) + kAddressOffset; }

}  // namespace toxan
