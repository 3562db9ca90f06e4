// Terminal control: the terminal kind, the screen geometry, the tracked
// cursor and the four terminal strings, and the five operations that move
// the cursor, clear and open or close rows by the kind's means.
#pragma once

#include <cstdint>

#include "display/csupp/console.h"
#include "runtime/characters.h"
#include "runtime/pstring.h"

namespace toxan {

constexpr std::int32_t NOSCREEN = 0;
constexpr std::int32_t XYTERM = 1;
constexpr std::int32_t CONSOLETERM = static_cast<std::int32_t>(0xC0000005u);

class Terminal {
 public:
  explicit Terminal(Console& console);

  // Sets up the console back end and returns the kind to use (CONSOLETERM).
  std::int32_t TERMTYPE();
  // Geometry from the console window size; the strings; the cursor unknown.
  void setUpGeometry();

  void AT(int column, int row);
  void CLEARLINE();
  void VNEWLINE();
  void INSERTLINE(int row);
  void DELETELINE(int row);

  // The three tests on the kind's raw value.
  bool negativeKind() const { return terminalKind < 0; }
  bool positiveKind() const { return terminalKind > 0; }
  bool leadingBlank() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(terminalKind) << 1) > 0;
  }

  // Writes one byte of the text being edited: a control byte (below 32, or
  // 127) shows as one reverse-video "?" cell, so the text cannot drive the
  // terminal; every other byte goes out unchanged.
  void writeTextByte(std::uint8_t b);
  // Writes a string through the output stream.
  void write(const PString& text);

  Console& console() { return console_; }

  // screenRow when the cursor's row is not known (after input was echoed).
  static constexpr int kRowUnknown = 999;
  void forgetCursorRow() { screenRow = kRowUnknown; }

  // What a character of the text is and how many cells it takes.
  CharacterSet characters = CharacterSet::bytes();

  std::int32_t terminalKind = CONSOLETERM;
  int screenWidth = 79;
  int screenHeight = 25;
  int commandRow = 23;
  int lastTextRow = 22;
  int screenRow = 999;
  int screenColumn = 0;
  PString commandPrompt;
  PString getPrompt;
  PString highlightOn;
  PString highlightOff;

 private:
  // The XYTERM byte for a row or column: clamped so it never wraps.
  static int addressByte(int value);
  // Shared first steps of INSERTLINE and DELETELINE; false when the kind
  // cannot open or close rows.
  bool openRow(int row);
  Console& console_;
};

}  // namespace toxan
