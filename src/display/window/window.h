// The screen window: a run of consecutive text lines above the command row,
// kept consistent with the text store after every command. DISPLAY brings the
// current line into the window (scrolling or redrawing), UPDATE redraws what
// changed since the last update, MARKPOSITION and UNMARKPOSITION show the
// current position while a command line is typed. In line mode (NOSCREEN)
// DISPLAY prints the current line instead.
//
// A row shows its line from the first cell, cut at the screen width. Only
// the current line's row may show it shifted sideways: when the cell the
// position mark takes would reach the right edge, the row begins further
// along the line (in steps of half the width, so that moving or typing along
// the line redraws it only now and then), with the shift mark in the first
// column saying that the line goes on to the left. When the cursor leaves
// the line, or comes back within the width, the row is drawn from the
// line's first cell again.
#pragma once

#include <cstdint>

#include "display/terminal/terminal.h"
#include "display/window/line_cells.h"
#include "display/window/line_places.h"
#include "display/window/text_window.h"
#include "store/text_store.h"

namespace toxan {

class Window final : public TextWindow {
 public:
  static constexpr int topRow = 0;

  Window(TextStore& store, Terminal& terminal);

  // After the geometry is known: the window state's start values.
  void setUp();

  // flags: bit 0 = clear the rest of the row, bit 1 = newline after.
  void DISPLAYLINE(int flags);
  // Moves displayPointer back n lines; n returns the lines still to go.
  void SCANBACK(int& n);
  // Redraws what changed since the last update (see TextWindow).
  void UPDATE() override;
  // `workCount` is the working count of the command being executed: in line
  // mode the position mark is shown only when it is 1.
  void DISPLAY(std::int64_t workCount) override;
  // Steps of the command loop (not routines a fault report names): at the
  // start of a command line DISPLAY, then mark the current position;
  void MARKPOSITION();
  // before it runs, push the command row down (after a new list) and write
  // back what the mark covered.
  void UNMARKPOSITION(bool newList);

  // Kinds that can insert rows open one for the typed line; the others
  // show a temporary empty line in the text, which the typed line then takes
  // the place of (the text is as before once the row is open).
  void openTypedLineRow(std::int64_t workCount) override;
  void closeTypedLineRow() override;
  void scrollAfterTypedLine() override;
  // G waits for its line in the row it opened.
  bool typedLineRowOpen() const { return typedLineRowOpen_; }
  // After a resize or a resume while G waits: the window is drawn afresh
  // and the row for the typed line opened again in it.
  void reopenTypedLineRow();

  // The number of the line in the window's first text row.
  std::int64_t topLine() const { return windowTopLine_; }
  // The cell of the current line shown in the first column after the shift
  // mark; 0 while its row is not shifted.
  std::int64_t shift() const { return shift_; }
  // What the first column of a shifted row shows.
  static constexpr char kShiftMark = '<';
  // The next DISPLAY redraws the whole window (after the screen's geometry or
  // kind changed).
  void redrawAtNextDisplay() { setTopLine(kRedrawTopLine); }
  // The screen no longer shows what the window state says (the terminal was
  // resized or resumed, or the echo of a typed line went astray): the next
  // DISPLAY blanks every row and redraws the window in full.
  void redrawScreenNext() { clearDue_ = true; }
  // After the geometry changed: the window fits the new screen. A window
  // that filled the screen fills the new one; a smaller one keeps its size
  // as far as the new screen allows.
  void fitToScreen(int oldCommandRow);

  // The row of the window's first text line.
  // The store's record of the changes this window has not yet drawn.
  ChangeReader changeReader() const { return changeReader_; }
  int firstTextRow() const { return firstTextRow_; }
  // The rows the window may take (%D); 0 or less shows no window.
  int windowSize() const { return windowSize_; }
  void setWindowSize(int rows) { windowSize_ = rows; }
  // The current line's row, as the position mark and G last placed it.
  int currentLineRow() const { return currentLineRow_; }
  // In line mode: the line number and position DISPLAY last printed.
  std::int64_t shownLineNumber() const { return shownLineNumber_; }
  Pos shownPosition() const { return shownPosition_; }
  // When line mode prints the current line (%M): 0 when its number changed,
  // 1 when the position changed, -1 never.
  int monitorMode() const { return monitorMode_; }
  void setMonitorMode(int mode) { monitorMode_ = mode; }
  // The character the position mark covers, LF when no mark is drawn.
  int markedChar() const { return markedChar_; }
  // No mark is drawn for the coming line: UNMARKPOSITION writes nothing back.
  void forgetMark() { markedChar_ = '\n'; }

 private:
  int firstTextRow_ = 22;
  int windowSize_ = 23;
  int currentLineRow_ = 0;
  Pos displayPointer_ = kNull;
  bool endShown_ = false;
  std::int64_t shownLineNumber_ = 0;
  Pos shownPosition_ = 0;
  int monitorMode_ = 1;
  int markedChar_ = '\n';
  // Top line numbers no line has: before the first drawing, and after a
  // redraw was asked for.
  static constexpr std::int64_t kNoTopLine = -999;
  static constexpr std::int64_t kRedrawTopLine = -99;

  // What UPDATE draws of the shifted row when the change is on its line:
  // the row whole again at the shift it now takes; or, the line broken, its
  // head from the first cell.
  enum class ShiftedRowRedraw { None, Whole, FromLineStart };

  // The changes not yet shown, as UPDATE takes them from the store.
  struct PendingChanges {
    Pos lowestChange;
    Pos lineStart;  // of the lowest change's line
    bool changeLineIsCurrent;
    std::int64_t linesRemoved;  // less the lines inserted
    std::int64_t linesInserted;
    bool lastLineCut;
    ShiftedRowRedraw shiftedRow;
  };

  void setTopLine(std::int64_t line);
  int rowOfCurrentLine() const;
  void showEndMarker();
  void showMarker();
  void skipLines(int n);
  void redrawChanges(int r, PendingChanges& changes);
  void openRows(int& r, PendingChanges& changes);
  void closeRows(int k, int linesRemoved);
  void showInLineMode(std::int64_t workCount);
  void bringCurrentLineIn();
  void bringInFromAbove(int d);
  void bringInFromBelow(int e);
  void redrawWindow();
  void clearScreen();
  // Draws the line that starts at `start` in `row`, from its first byte.
  void showLine(Pos start, int row);
  void drawSeparator();
  int coveredByte(int column) const;
  // The row cells of the current line, as the character set fills them.
  LineCells lineCells() const { return LineCells(store_, terminal_); }
  void markCharacter();
  void writeByteAddressedMark();
  TextCharacters::Placed firstChangedCharacter(Pos lineStart, Pos changed) const;

  // The sideways shift of the current line's row.
  std::int64_t wantedShift();
  ShiftedRowRedraw followChangesInShift(const ChangeRecord& record, std::int64_t changedLine);
  void unshiftLeftLine();
  void applyShift();
  void forgetShift() { shift_ = 0; }
  // Draws the current line in `row` shifted by `shift` cells (0: from its
  // first cell), through its end.
  void drawCurrentRow(int row, std::int64_t shift);
  // The start of the line numbered `line`, found from the current line.
  Pos startOfLine(std::int64_t line) const;
  // The origin of the current row's cells as drawn.
  LineCells::Origin rowOrigin();

  TextStore& store_;
  Terminal& terminal_;
  // The number of the line in row firstTextRow; lines removed above it
  // (which the store's change record counts against it) lower it.
  std::int64_t windowTopLine_ = kNoTopLine;
  // windowTopLine as the window last left it.
  std::int64_t drawnTopLine_ = kNoTopLine;
  // bringInFromBelow is drawing the lines that scroll into the last row.
  bool scrollingIn_ = false;
  // A change moved the lines the window shows: the next DISPLAY redraws.
  bool redrawDue_ = false;
  // The screen is not known: the next DISPLAY blanks it and redraws.
  bool clearDue_ = false;
  bool typedLineRowOpen_ = false;
  // Where the position mark was drawn (a "%" command may move the cursor
  // before the mark is taken away): the column sent, and with UTF-8 text
  // the cells it was drawn over.
  int markColumn_ = 0;
  CoveredCells covered_;
  // Cells of the line passed over by the shift of the row being drawn: the
  // line cell shown in a screen column is the column (less the leading
  // blank) plus this; 0 but while a shifted row is drawn.
  std::int64_t cellOffset_ = 0;
  // Cells of the current line from remembered points.
  LinePlaces places_;
  // The record of the changes this window has not yet drawn.
  ChangeReader changeReader_;
  // The row of line shiftedLine_ shows it from cell shift_ on (after the
  // shift mark); shift_ 0: no row is shifted.
  std::int64_t shift_ = 0;
  std::int64_t shiftedLine_ = 0;
};

}  // namespace toxan
