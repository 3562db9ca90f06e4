// Terminal control: the terminal kind, the screen geometry, the tracked
// cursor and the four terminal strings, and the five operations that move
// the cursor, clear and open or close rows by the kind's means.
#pragma once

#include <cstddef>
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

  // The least screen the layout needs: one text row, the command row and
  // the report row; one text column and the last column, which is kept
  // free. A smaller terminal is drawn as if it had this size (it cuts off
  // what does not fit) until it grows again.
  static constexpr int kLeastWidth = 2;
  static constexpr int kLeastHeight = 3;

  // Sets up the console back end and returns the kind to use (CONSOLETERM).
  std::int32_t TERMTYPE();
  // Geometry from the console window size; the strings; the cursor unknown.
  void setUpGeometry();
  // The terminal may have changed its size: reads it again and recomputes
  // the geometry; true when it differs from what it was.
  bool readGeometryAgain();
  // The program is about to stop (Ctrl-Z): the user's screen comes back
  // while it is stopped.
  void lendScreen();
  // After the program was stopped and resumed (the shell used the terminal
  // in between): the editor's screen is set up afresh.
  void takeScreenAgain();

  // Puts the cursor at (column, row), by the kind's means.
  void AT(int column, int row);
  // Blanks the rest of the cursor's row.
  void CLEARLINE();
  // Moves to the start of the next row (a line feed in line mode).
  void VNEWLINE();
  // Opens a blank row at `row`, pushing the rows below it down (kinds that
  // open rows only; the others do nothing).
  void INSERTLINE(int row);
  // Closes `row`, pulling the rows below it up (as INSERTLINE).
  void DELETELINE(int row);
  // Ends a message: on a screen the rest of the row is cleared; in line mode
  // the printed line ends.
  void endMessageLine();

  // What the kind can do, read from its raw value (the sign and bit 30).
  // It opens and closes rows (INSERTLINE and DELETELINE act): the console.
  bool opensRows() const { return terminalKind_ < 0; }
  // It is driven by bytes of its own: the cursor is put by address bytes,
  // a row the window needs is opened in the text, and the position mark is
  // its own byte sequence.
  bool addressesByBytes() const { return terminalKind_ > 0; }
  // It shows cell i of a line in column i + 1.
  bool leadingBlank() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(terminalKind_) << 1) > 0;
  }

  // Writes one byte of the text being edited: a byte that could control the
  // terminal shows as the placeholder, one underlined "?" cell (unlike the
  // position mark, which is reverse video, so the mark on a control byte is
  // both); every other byte goes out unchanged.
  void writeTextByte(std::uint8_t b);
  // The one cell shown for a byte or character that cannot be shown as it is.
  void writePlaceholder();
  // Writes the bytes of one printable UTF-8 character of the text as they are.
  void writeCharacterBytes(const std::uint8_t* bytes, std::size_t count);
  // Writes a string through the output stream (the terminal strings).
  void write(const PString& text);

  // Writes a message (a report, an echo, a shown macro, a name): bytes that
  // could control the terminal as the placeholder, and on a screen nothing
  // at or beyond screenWidth, so that it can neither wrap nor scroll. The
  // column is tracked as DISPLAYLINE tracks it.
  void writeMessage(std::string_view text);
  void writeMessageByte(std::uint8_t b);
  // Where a report of the command loop begins: on the console kind the
  // report row (the last row) at `column`; the other kinds keep the cursor
  // where their own design has it.
  void startReport(int column);
  // The row below the command row: the command line while it runs, and the
  // reports.
  int reportRow() const { return commandRow_ + 1; }

  Console& console() { return console_; }

  // screenRow when the cursor's row is not known (after input was echoed).
  static constexpr int kRowUnknown = 999;
  void forgetCursorRow() { screenRow_ = kRowUnknown; }

  // What a character of the text is and how many cells it takes.
  const CharacterSet& characters() const { return characters_; }
  void setCharacters(CharacterSet characters) { characters_ = characters; }
  std::int32_t terminalKind() const { return terminalKind_; }
  // Into line mode (NOSCREEN) a held screen wraps long lines, and out of it
  // no longer does.
  void setTerminalKind(std::int32_t kind);
  // The geometry (setUpGeometry and readGeometryAgain compute it).
  int screenWidth() const { return screenWidth_; }
  int screenHeight() const { return screenHeight_; }
  int commandRow() const { return commandRow_; }
  int lastTextRow() const { return lastTextRow_; }
  // Where the cursor is as far as the terminal knows (screenRow is
  // kRowUnknown after input was echoed).
  int screenRow() const { return screenRow_; }
  int screenColumn() const { return screenColumn_; }
  // What is drawn went to `column` by other means than this class's writes
  // (by the window's own counting of the cells a line takes).
  void setScreenColumn(int column) { screenColumn_ = column; }
  void advanceColumn(int cells) { screenColumn_ += cells; }
  // The terminal strings: the prompts and the highlight.
  const PString& commandPrompt() const { return commandPrompt_; }
  const PString& getPrompt() const { return getPrompt_; }
  void setGetPrompt(const PString& prompt) { getPrompt_ = prompt; }
  const PString& highlightOn() const { return highlightOn_; }
  const PString& highlightOff() const { return highlightOff_; }

 private:
  CharacterSet characters_ = CharacterSet::bytes();
  std::int32_t terminalKind_ = CONSOLETERM;
  int screenWidth_ = 79;
  int screenHeight_ = 25;
  int commandRow_ = 23;
  int lastTextRow_ = 22;
  int screenRow_ = kRowUnknown;
  int screenColumn_ = 0;
  PString commandPrompt_;
  PString getPrompt_;
  PString highlightOn_;
  PString highlightOff_;
  // The XYTERM byte for a row or column: clamped so it never wraps.
  static int addressByte(int value);
  // True when the byte, after those before it, could control the terminal.
  bool controlsTerminal(std::uint8_t b);
  void computeGeometry(int width, int height);
  // UTF-8 text: the last lead byte and how many continuation bytes it wants.
  std::uint8_t lead_ = 0;
  // The screen was given back for a stop and is to be taken again.
  bool lent_ = false;
  int continuationsDue_ = 0;
  // UTF-8 text in messages: the bytes of a character not yet whole, and
  // whether the last character written was a printable one, which a
  // zero-width character joins.
  void writeMessageUtf8(std::uint8_t b);
  void writeMessageCharacter(std::string_view bytes);
  void endMessageCharacter();
  std::string messageCharacter_;
  bool messageJoinable_ = false;
  // Shared first steps of INSERTLINE and DELETELINE; false when the kind
  // cannot open or close rows.
  bool openRow(int row);
  Console& console_;
};

// Holds the terminal's screen for an editing run: taken at construction
// (when `take` is set), given back by release() or at the latest by the
// destructor, so on every way out. While it is held, a fault report gives it
// back before it is written, so that the report stays readable.
class HeldScreen {
 public:
  HeldScreen(Console& console, bool take);
  ~HeldScreen() { release(); }
  HeldScreen(const HeldScreen&) = delete;
  HeldScreen& operator=(const HeldScreen&) = delete;
  void release();
  bool held() const { return held_; }

 private:
  Console& console_;
  bool held_ = false;
};

}  // namespace toxan
