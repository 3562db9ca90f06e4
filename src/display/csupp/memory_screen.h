// An in-memory screen for tests: a grid of cells with reverse-video and
// underline attributes, driven both by the console operations and by the
// bytes written to output stream 0 (printable bytes, LF, the attribute
// sequences and the byte sequences of the byte-addressed terminal kinds). It
// keeps one ordered log of operations and bytes. With the UTF-8 character set it decodes the
// bytes as a UTF-8 terminal does: a wide character fills two cells, a
// zero-width one joins the cell before it, writing over half of a wide
// character blanks the other half, and a malformed byte shows as U+FFFD.
//
// It behaves as a VT terminal does where that matters to the editor: with
// automatic margins on, a character written in the last column leaves the
// cursor there and the next one first wraps to the next row; a line feed or
// a wrap on the bottom row scrolls the screen. Taking the screen switches
// margins off (unless the screen is told to ignore that, as some terminals
// do) and keeps the user's screen aside until it is given back. A resize
// keeps the top left of the picture and the cursor's row in view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/csupp/console.h"
#include "runtime/characters.h"
#include "runtime/streams.h"

namespace toxan {

class MemoryScreen : public Console {
 public:
  struct Cell {
    // The bytes shown: one character with the zero-width ones drawn with it;
    // empty in the right half of a wide character.
    std::string glyph = " ";
    bool reverse = false;
    bool underline = false;
    bool rightHalf() const { return glyph.empty(); }
  };

  MemoryScreen(int width, int height, CharacterSet characters = CharacterSet::bytes());

  // Console operations (each first flushes output stream 0).
  void console_setup() override;
  void read_screenbuf() override {}
  void console_goto(int column, int row) override;
  void console_clear_eol() override;
  void console_insert_line() override;
  void console_delete_line() override;
  void console_window_size(int& width, int& height) override;
  void console_take_screen() override;
  void console_release_screen() override;

  // The user changes the terminal's size; the editor sees it when it next
  // reads the screen size.
  void resize(int width, int height);
  // A terminal that keeps automatic margins on whatever it is told.
  void ignoreMarginsOff() { honoursMarginsOff_ = false; }
  bool console_screen_held() const override { return held_; }
  void console_wrap_lines(bool wrap) override;

  // What no editor output should cause: a wrap past the right edge, a scroll
  // of the whole screen, a character in the bottom right cell.
  int wraps() const { return wraps_; }
  int scrolls() const { return scrolls_; }
  int bottomRightWrites() const { return bottomRightWrites_; }

  // Bytes written through output stream 0.
  void receive(const char* bytes, std::size_t count);
  // An output sink that feeds this screen; attach it to stream 0.
  std::unique_ptr<OutputSink> sink();

  // The picture: each row as text (trailing blanks kept; a wide character's
  // bytes once for its two cells), one cell, the cursor.
  std::vector<std::string> rows() const;
  std::string row(int r) const;
  // The rows joined by LF (for failure messages).
  std::string picture() const;
  const Cell& cell(int column, int row) const { return rows_[row][column]; }
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // Every operation and byte in order: operations as "<goto c,r>", "<clear>",
  // "<insert>", "<delete>"; bytes as they came.
  const std::string& log() const { return log_; }
  void clearLog() {
    log_.clear();
    bytes_ = 0;
  }
  // Bytes written since the log was last cleared (operations not counted).
  std::size_t bytesWritten() const { return bytes_; }

 private:
  void put(const std::string& glyph, int width);
  void attachToPreviousCell(const std::string& glyph);
  void blankPartnerOf(int column);
  void receiveUtf8(char c);
  void abandonSequence();
  void showCharacter(const std::string& bytes);
  void newline();
  void scrollUp();
  void insertRowAt(int r);
  void deleteRowAt(int r);
  void clearToEndOfRow();
  void interpret(char c);
  void interpretEscape(char c);
  void finishControlSequence();
  Cell& at(int column, int row) { return rows_[row][column]; }
  using Rows = std::vector<std::vector<Cell>>;
  static Rows blankRows(int width, int height);

  int width_, height_;
  // By row, so that inserting or deleting a row moves rows, not cells.
  Rows rows_;
  int column_ = 0, row_ = 0;
  bool reverse_ = false, underline_ = false;
  // A character written in the last column leaves the cursor there; the
  // next one wraps to the next row first (as a VT terminal does), unless
  // automatic margins are off.
  bool wrapPending_ = false;
  bool autowrap_ = true;
  bool honoursMarginsOff_ = true;
  // While the editor holds the screen: the user's screen kept aside.
  bool held_ = false;
  Rows userRows_;
  int userWidth_ = 0, userColumn_ = 0, userRow_ = 0;
  int wraps_ = 0, scrolls_ = 0, bottomRightWrites_ = 0;
  std::string escape_;  // an escape sequence being received
  CharacterSet characters_;
  std::string sequence_;  // the bytes of a UTF-8 sequence being received
  std::string log_;
  std::size_t bytes_ = 0;
};

}  // namespace toxan
