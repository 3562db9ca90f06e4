#include "display/window/window.h"

#include <algorithm>
#include <climits>

#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr char ESC = '\x1b';
constexpr char DEL = '\x7f';
constexpr const char* kEndMarker = " **END**";

// A distance in the text as a screen column (lines longer than any screen
// are cut short, never wrapped round).
int asColumn(Pos distance) { return static_cast<int>(std::min<Pos>(distance, INT_MAX / 2)); }
}  // namespace

Window::Window(TextStore& store, Terminal& terminal)
    : store_(store),
      terminal_(terminal),
      places_(store, terminal.characters()),
      changeReader_(store.addChangeReader()) {}

void Window::setUp() {
  firstTextRow_ = terminal_.lastTextRow();
  windowSize_ = terminal_.screenHeight() - 2;
  store_.followChanges();
  setTopLine(kNoTopLine);
  drawnTopLine_ = kNoTopLine;
  redrawDue_ = false;
  clearDue_ = false;
  terminal_.forgetCursorRow();
  shownLineNumber_ = 0;
  shownPosition_ = 0;
  markedChar_ = LF;
  endShown_ = false;
  displayPointer_ = kNull;
  forgetShift();
  places_.countIn(terminal_.characters());
  places_.forget();
}

// The current line is in the window: its row.
int Window::rowOfCurrentLine() const {
  return static_cast<int>(store_.lineNumber() - windowTopLine_ + firstTextRow_);
}

void Window::setTopLine(std::int64_t line) {
  windowTopLine_ = line;
  store_.watchLine(changeReader_, line);
}

// ------------------------------------------------------------ drawing --

void Window::DISPLAYLINE(int flags) {
  RoutineScope routine(Routine::DISPLAYLINE);
  Terminal& t = terminal_;
  const TextStore& s = store_;
  if (t.leadingBlank() && t.screenColumn() == 0) {
    printChar(' ');
    t.setScreenColumn(1);
  }
  for (;;) {
    displayPointer_ = s.settled(displayPointer_);
    if (displayPointer_ == s.textEnd()) {
      if (!endShown_) showEndMarker();
      endShown_ = true;
      break;
    }
    if (t.screenColumn() >= t.screenWidth()) {
      // Nothing more of this line is shown: skip to its LF (or to the end of
      // this part) at once; the column stays past the width.
      Pos partEnd = s.partEnd(displayPointer_);
      displayPointer_ = s.lineEndAfter(displayPointer_);
      if (displayPointer_ == partEnd) continue;
    }
    if (t.characters().isUtf8()) {
      if (s.byteAt(displayPointer_) == LF) {
        ++displayPointer_;
        break;
      }
      LineCells cells = lineCells();
      Cluster cluster = cells.characters().clusterAt(displayPointer_);
      cells.drawInRow(cluster, t.screenColumn() - (t.leadingBlank() ? 1 : 0) + cellOffset_);
      displayPointer_ = cluster.end;
      continue;
    }
    std::uint8_t b = s.byteAt(displayPointer_++);
    if (b == LF) break;
    if (t.screenColumn() < t.screenWidth()) t.writeTextByte(b);
    t.advanceColumn(1);
  }
  if (flags & 1) t.CLEARLINE();
  if (flags & 2) t.VNEWLINE();
}

// In line mode the line shown is always the current one, so its number is
// the end line's; on a screen it follows from the row.
void Window::showEndMarker() {
  showMarker();
  if (terminal_.terminalKind() == NOSCREEN) {
    store_.setEndLineNumber(store_.lineNumber());
  } else {
    int row = scrollingIn_ ? terminal_.lastTextRow() : terminal_.screenRow();
    store_.setEndLineNumber(windowTopLine_ + row - firstTextRow_);
  }
}

// Like the text, the marker stops short of the last column, so the clear
// after it takes nothing back; what it fills counts.
void Window::showMarker() {
  Terminal& t = terminal_;
  for (const char* c = kEndMarker; *c != '\0'; ++c) {
    if (t.terminalKind() != NOSCREEN && t.screenColumn() >= t.screenWidth()) return;
    printChar(*c);
    t.advanceColumn(1);
  }
}

void Window::SCANBACK(int& n) {
  RoutineScope routine(Routine::SCANBACK);
  const TextStore& s = store_;
  while (n > 0) {
    if (s.settled(displayPointer_) == s.topOfText()) return;
    displayPointer_ = s.previousLineStart(displayPointer_);
    n -= 1;
  }
}

// Moves displayPointer_ past n lines; reaching the end of the text stops it
// there with the end marker counted as shown.
void Window::skipLines(int n) {
  const TextStore& s = store_;
  for (int i = 0; i < n; ++i) {
    for (;;) {
      displayPointer_ = s.settled(displayPointer_);
      if (displayPointer_ == s.textEnd()) {
        endShown_ = true;
        return;
      }
      if (s.byteAt(displayPointer_++) == LF) break;
    }
  }
}

// ------------------------------------------------------------- UPDATE --

void Window::UPDATE() {
  RoutineScope routine(Routine::UPDATE);
  store_.markChangesSeen();
  const TextStore& s = store_;
  const ChangeRecord& record = s.changes(changeReader_);
  ShiftedRowRedraw shiftedRow = ShiftedRowRedraw::None;
  if (record.any() || record.renumbered) {
    shiftedRow = followChangesInShift(record, s.lineNumber() - record.linesInserted);
  }
  // Lines removed above the window have lowered its top line's number.
  windowTopLine_ = record.watchedLine;
  if (terminal_.terminalKind() == NOSCREEN) return;
  if (record.renumbered) {
    // The rows are numbered differently from the current line now: where
    // its changes would go is not known, and the window is drawn afresh.
    redrawDue_ = true;
  } else if (!record.any()) {
    return;
  }
  if (clearDue_ || redrawDue_) {
    // The whole window (or screen) is drawn afresh next: nothing is drawn
    // now, also nothing that would show the end marker in a row whose
    // number is no longer known.
    drawnTopLine_ = windowTopLine_;
    store_.clearChanges(changeReader_);
    forgetShift();
    return;
  }
  bool linesMoved = record.linesInserted != 0 || record.linesRemoved != 0;
  // Lines that went above the window lowered windowTopLine behind its back.
  bool shiftedAbove = windowTopLine_ < drawnTopLine_;
  PendingChanges changes{s.lowerPosition(record.lowestChange),
                         s.lowerPosition(record.lowestChange - record.lowestColumn),
                         s.changeLineIsCurrent(record),
                         record.linesRemoved - record.linesInserted,
                         record.linesInserted,
                         record.lastLineCut,
                         shiftedRow};
  std::int64_t r = s.lineNumber() - windowTopLine_ + firstTextRow_ - record.linesInserted;
  if (shiftedAbove || (r < firstTextRow_ && linesMoved)) {
    // The change began above the window and moved the lines it shows: the
    // rows no longer hold the lines their numbers say.
    redrawDue_ = true;
  } else if (r >= firstTextRow_ && r < terminal_.commandRow()) {
    redrawChanges(static_cast<int>(r), changes);
    // A break at the start of the shifted line keeps its old row for the
    // rest of the line, which now begins at the cursor: drawn unshifted.
    int row = rowOfCurrentLine();
    if (shiftedRow == ShiftedRowRedraw::FromLineStart && row >= firstTextRow_ &&
        row <= terminal_.lastTextRow())
      showLine(s.lineStart(), row);
  }
  if (redrawDue_) forgetShift();
  drawnTopLine_ = windowTopLine_;
  store_.clearChanges(changeReader_);
}

// Redraws from the first changed byte, in row r, down through the changed
// lines, then opens or closes rows for the lines that came or went.
void Window::redrawChanges(int r, PendingChanges& changes) {
  const TextStore& s = store_;
  Terminal& t = terminal_;
  displayPointer_ = changes.lowestChange;
  endShown_ = false;
  Pos changedLineStart = changes.lineStart;
  int column = asColumn(displayPointer_ - changedLineStart);
  if (t.characters().isUtf8()) {
    TextCharacters::Placed first = firstChangedCharacter(changedLineStart, changes.lowestChange);
    displayPointer_ = first.cluster.start;
    column = asColumn(static_cast<Pos>(first.column));
  }
  bool fromLineStart = changes.shiftedRow == ShiftedRowRedraw::FromLineStart;
  if (fromLineStart) {
    // The shifted row's line was broken: its head is drawn from its first cell.
    displayPointer_ = changedLineStart;
    column = 0;
  }
  bool firstDrawn = false;
  if (changes.shiftedRow == ShiftedRowRedraw::Whole) {
    // The change is on the current line, whose row is drawn whole at the
    // shift it now takes.
    drawCurrentRow(r, wantedShift());
    r += 1;
    firstDrawn = true;
  } else {
    // Kinds with the leading blank show cell i of a line in column i + 1
    // (and a row drawn from its start draws that blank over the shift mark).
    t.AT(fromLineStart ? 0 : column + (t.leadingBlank() ? 1 : 0), r);
    // Lines came after the changed one, or the change is not at the start
    // of the current line: the changed line's row is drawn here. (The line
    // start recorded at the change may equal the current one's address by
    // chance after a break: the lines inserted tell.)
    if (changes.linesInserted != 0 || !changes.changeLineIsCurrent || displayPointer_ != changedLineStart ||
        changes.lastLineCut) {
      DISPLAYLINE(3);
      r += 1;
      firstDrawn = true;
    }
  }
  if (r == t.commandRow()) return;
  if (changes.linesRemoved < 0 && t.opensRows()) openRows(r, changes);
  while (t.screenRow() < t.commandRow() &&
         (s.inLowerPart(displayPointer_) || (s.atGap(displayPointer_) && firstDrawn))) {
    DISPLAYLINE(3);
    r += 1;
  }
  if (changes.linesRemoved == 0) return;
  std::int64_t k = t.commandRow() - r - changes.linesRemoved;
  if (k <= 0 || t.addressesByBytes()) {
    while (t.screenRow() < t.commandRow()) DISPLAYLINE(3);
    return;
  }
  // Both are less than the rows below r.
  closeRows(static_cast<int>(k), static_cast<int>(changes.linesRemoved));
}

// UTF-8 text: the first character whose cells the change at `changed` may
// have altered, with its column (counted no further than the screen width).
// A change can cut a sequence that began up to three bytes before it, and
// the character before the one it is in may have carried zero-width ones
// that now belong elsewhere, so the redraw starts one character earlier.
TextCharacters::Placed Window::firstChangedCharacter(Pos lineStart, Pos changed) const {
  const TextStore& s = store_;
  LineCells cells = lineCells();
  const TextCharacters& characters = cells.characters();
  Pos p = changed;
  for (int back = 0; back < CharacterSet::kLongestCharacter - 1 && p != lineStart && s.byteAt(p - 1) >= 0x80;
       ++back) {
    --p;
  }
  p = s.settled(p);
  TextCharacters::Placed first = characters.clusterCovering(lineStart, p, terminal_.screenWidth());
  Pos reach = characters.distance(first.cluster.start, first.cluster.end);
  bool atChange = characters.distance(first.cluster.start, p) <= reach;
  if (first.column == 0 || (first.column >= terminal_.screenWidth() && !atChange)) return first;
  return characters.clusterCovering(lineStart, characters.clusterStartBefore(first.cluster.start, lineStart),
                                    terminal_.screenWidth());
}

// More lines came than went: the window gives up its top rows (while free
// rows lie above it) or its bottom rows, and blank rows open at r.
void Window::openRows(int& r, PendingChanges& changes) {
  Terminal& t = terminal_;
  for (std::int64_t i = -changes.linesRemoved; i > 0; --i) {
    if (firstTextRow_ > topRow) {
      t.DELETELINE(topRow);
      firstTextRow_ -= 1;
      r -= 1;
    } else {
      t.DELETELINE(t.lastTextRow());
    }
  }
  while (changes.linesRemoved < 0) {
    t.INSERTLINE(r);
    changes.linesRemoved += 1;
  }
}

// Lines went: their rows close, the k rows below move up unchanged, and the
// lines that move into the bottom of the window are drawn in opened rows.
void Window::closeRows(int k, int linesRemoved) {
  Terminal& t = terminal_;
  for (int i = 0; i < linesRemoved; ++i) t.DELETELINE(t.screenRow());
  skipLines(k);
  t.AT(0, t.commandRow() - linesRemoved);
  while (t.screenRow() < t.commandRow()) {
    t.INSERTLINE(t.screenRow());
    DISPLAYLINE(3);
  }
}

// ------------------------------------------------------------ DISPLAY --

void Window::DISPLAY(std::int64_t workCount) {
  RoutineScope routine(Routine::DISPLAY);
  const TextStore& s = store_;
  Terminal& t = terminal_;
  UPDATE();
  places_.countIn(t.characters());
  if (t.terminalKind() == NOSCREEN || clearDue_ || redrawDue_) {
    forgetShift();
  } else {
    unshiftLeftLine();
  }
  displayPointer_ = s.lineStart();
  endShown_ = false;
  if (t.terminalKind() == NOSCREEN) {
    showInLineMode(workCount);
    return;
  }
  bringCurrentLineIn();
  applyShift();
  drawnTopLine_ = windowTopLine_;
}

void Window::bringCurrentLineIn() {
  const TextStore& s = store_;
  if (clearDue_) {
    clearScreen();
    redrawWindow();
    return;
  }
  if (redrawDue_) {
    redrawWindow();
    return;
  }
  std::int64_t d = s.lineNumber() - windowTopLine_;
  std::int64_t e = d + firstTextRow_ - terminal_.commandRow();
  if (d <= -windowSize_ || e >= windowSize_) {
    redrawWindow();
  } else if (d < 0) {
    bringInFromAbove(static_cast<int>(d));
  } else if (e >= 0) {
    bringInFromBelow(static_cast<int>(e));
  }
}

void Window::showInLineMode(std::int64_t workCount) {
  const TextStore& s = store_;
  terminal_.setScreenColumn(0);
  shownLineNumber_ = s.lineNumber();
  shownPosition_ = s.cursorStamp();
  if (displayPointer_ != s.cursor() && workCount == 1) {
    LineCells cells = lineCells();
    for (;;) {
      displayPointer_ = s.settled(displayPointer_);
      if (displayPointer_ == s.cursor() || displayPointer_ == s.textEnd()) break;
      if (!terminal_.characters().isUtf8()) {
        terminal_.writeTextByte(s.byteAt(displayPointer_++));
        continue;
      }
      // A cursor inside a character (after a search) is shown after it.
      Cluster cluster = cells.characters().clusterAt(displayPointer_);
      cells.draw(cluster);
      bool holdsCursor = cells.characters().distance(displayPointer_, s.cursor()) <
                         cells.characters().distance(displayPointer_, cluster.end);
      displayPointer_ = cluster.end;
      if (holdsCursor) break;
    }
    printChar('^');
  }
  DISPLAYLINE(2);
}

// The current line lies -d lines above the window's first line.
void Window::bringInFromAbove(int d) {
  Terminal& t = terminal_;
  if (d <= -windowSize_ || (!t.opensRows() && firstTextRow_ + d < topRow)) {
    redrawWindow();
    return;
  }
  firstTextRow_ += d;
  while (firstTextRow_ < topRow) {
    t.DELETELINE(t.lastTextRow());
    t.INSERTLINE(topRow);
    firstTextRow_ += 1;
  }
  if (firstTextRow_ > topRow) drawSeparator();
  t.AT(0, firstTextRow_);
  for (int i = 0; i < -d; ++i) {
    if (i > 0) t.VNEWLINE();
    DISPLAYLINE(1);
  }
  setTopLine(store_.lineNumber());
}

// The current line lies e + 1 rows below the last text row: the window
// scrolls up by e + 1 rows, drawing the lines that come into it.
void Window::bringInFromBelow(int e) {
  Terminal& t = terminal_;
  int linesAbove = e;
  SCANBACK(linesAbove);
  if (t.addressesByBytes()) t.AT(0, t.commandRow());
  // Each line drawn takes the window's last row once the rows have moved
  // up (the byte-addressed kinds draw it below the window, and the
  // terminal's own scroll brings it up).
  scrollingIn_ = true;
  for (int pass = 0; pass <= e; ++pass) {
    t.DELETELINE(topRow);
    if (firstTextRow_ > topRow) {
      firstTextRow_ -= 1;
    } else {
      setTopLine(windowTopLine_ + 1);
    }
    t.INSERTLINE(t.lastTextRow());
    DISPLAYLINE(3);
  }
  scrollingIn_ = false;
  if (t.addressesByBytes()) printChar('\n');
}

// Full redraw: windowSize_ rows ending at lastTextRow, the current line in
// the middle, or in the last row at the end of the text.
void Window::redrawWindow() {
  const TextStore& s = store_;
  Terminal& t = terminal_;
  redrawDue_ = false;
  forgetShift();
  int n = windowSize_ - 1;
  if (s.cursor() != s.textEnd()) n = n / 2;
  std::int64_t top = s.lineNumber() - n;
  SCANBACK(n);
  setTopLine(top + n);
  firstTextRow_ = t.commandRow() - windowSize_;
  if (firstTextRow_ > topRow) {
    drawSeparator();
    t.VNEWLINE();
  } else {
    t.AT(0, topRow);
  }
  for (;;) {
    DISPLAYLINE(1);
    if (t.screenRow() >= t.lastTextRow()) break;
    t.VNEWLINE();
  }
}

// ------------------------------------------------------ the sideways shift --

// The changes UPDATE is about to draw began on line `changedLine`: the
// remembered places of the current line and the shifted row follow them.
// Returns what is drawn of the shifted row.
Window::ShiftedRowRedraw Window::followChangesInShift(const ChangeRecord& record, std::int64_t changedLine) {
  bool linesMoved = record.linesInserted != 0 || record.linesRemoved != 0;
  if (record.renumbered || linesMoved) {
    places_.forget();
  } else if (record.any()) {
    places_.follow(changedLine);
    places_.changedFrom(static_cast<std::int64_t>(record.lowestColumn));
  }
  if (shift_ == 0) return ShiftedRowRedraw::None;
  if (record.renumbered) {
    forgetShift();
  } else if (shiftedLine_ == changedLine) {
    if (record.linesInserted == 0) return ShiftedRowRedraw::Whole;
    forgetShift();
    return ShiftedRowRedraw::FromLineStart;
  } else if (shiftedLine_ > changedLine + record.linesRemoved && record.linesRemoved < kAllLinesChanged) {
    shiftedLine_ += record.linesInserted - record.linesRemoved;
  } else if (shiftedLine_ > changedLine) {
    // The line went, or every row below the change is drawn again.
    forgetShift();
  }
  return ShiftedRowRedraw::None;
}

// The shift the current line's row takes: none while the cell the position
// mark takes (its first for a TAB, one at the line end) ends before the
// right edge; else the least step of half the width that puts that cell
// after the shift mark and before the edge.
std::int64_t Window::wantedShift() {
  const TextStore& s = store_;
  const Terminal& t = terminal_;
  int lead = t.leadingBlank() ? 1 : 0;
  std::int64_t width = t.screenWidth();
  TextCharacters characters(s, t.characters());
  TextCharacters::Placed near = characters.clusterCovering(s.lineStart(), s.cursor(), width);
  auto marked = [](const Cluster& cluster) {
    return cluster.start == cluster.end || cluster.tab || cluster.placeholder ? 1 : cluster.width;
  };
  bool covers = near.cluster.start == near.cluster.end || characters.bytewise() ||
                characters.distance(near.cluster.start, s.cursor()) <
                    characters.distance(near.cluster.start, near.cluster.end);
  if (near.column < width && covers && near.column + lead + marked(near.cluster) <= width) return 0;
  places_.follow(s.lineNumber());
  LinePlaces::Place at = places_.cursorPlace();
  std::int64_t step = std::max<std::int64_t>(1, width / 2);
  std::int64_t beyond = at.cell + 1 + marked(at.cluster) - width;
  std::int64_t shift = std::max<std::int64_t>(step, (beyond + step - 1) / step * step);
  shift = std::min(shift, at.cell);
  return std::max<std::int64_t>(shift, 0);
}

// The cursor left the shifted line: its row shows the line from its first
// cell again.
void Window::unshiftLeftLine() {
  if (shift_ == 0 || shiftedLine_ == store_.lineNumber()) return;
  std::int64_t row = shiftedLine_ - windowTopLine_ + firstTextRow_;
  if (row >= firstTextRow_ && row <= terminal_.lastTextRow()) {
    showLine(startOfLine(shiftedLine_), static_cast<int>(row));
  }
  forgetShift();
}

// The current line is in the window: its row takes the shift the cursor
// wants, drawn again only when that differs from what the row shows.
void Window::applyShift() {
  std::int64_t wanted = wantedShift();
  if (shift_ == 0 && wanted == 0) return;
  if (shift_ != 0 && shiftedLine_ == store_.lineNumber() && wanted == shift_) return;
  int row = rowOfCurrentLine();
  drawCurrentRow(row, wanted);
  displayPointer_ = store_.lineStart();
  endShown_ = false;
}

LineCells::Origin Window::rowOrigin() {
  const TextStore& s = store_;
  if (shift_ == 0) return {};
  LinePlaces::Place first = places_.placeOfCell(shift_);
  if (first.cell < shift_ && !first.atLineEnd()) {
    std::int64_t next = first.cell + first.cells();
    return {s.settled(first.cluster.end), static_cast<int>(1 + next - shift_), next, kShiftMark};
  }
  return {s.settled(first.cluster.start), 1, first.cell, kShiftMark};
}

void Window::drawCurrentRow(int row, std::int64_t shift) {
  Terminal& t = terminal_;
  const TextStore& s = store_;
  shift_ = shift;
  shiftedLine_ = s.lineNumber();
  endShown_ = false;
  t.AT(0, row);
  if (shift == 0) {
    displayPointer_ = s.lineStart();
    DISPLAYLINE(3);
    return;
  }
  printChar(kShiftMark);
  t.setScreenColumn(1);
  places_.follow(s.lineNumber());
  LineCells::Origin origin = rowOrigin();
  // A character cut by the left edge is blanked.
  for (; t.screenColumn() < origin.column && t.screenColumn() < t.screenWidth(); t.advanceColumn(1))
    printChar(' ');
  t.setScreenColumn(origin.column);
  displayPointer_ = origin.at;
  cellOffset_ = origin.cell - (origin.column - (t.leadingBlank() ? 1 : 0));
  DISPLAYLINE(3);
  cellOffset_ = 0;
}

Pos Window::startOfLine(std::int64_t line) const {
  const TextStore& s = store_;
  Pos p = s.lineStart();
  for (std::int64_t n = s.lineNumber(); n > line && s.settled(p) != s.topOfText(); --n)
    p = s.previousLineStart(p);
  for (std::int64_t n = s.lineNumber(); n < line;) {
    p = s.settled(p);
    if (p == s.textEnd()) break;
    Pos end = s.lineEndAfter(p);
    if (end == s.partEnd(p) && end != s.textEnd()) {
      p = end;
      continue;
    }
    if (end == s.textEnd()) break;
    p = s.following(end);
    ++n;
  }
  return p;
}

// ------------------------------------------------------- the typed line --

void Window::openTypedLineRow(std::int64_t workCount) {
  Terminal& t = terminal_;
  if (t.terminalKind() == NOSCREEN) {
    // nothing to open: the line is read below the last one printed
  } else if (t.opensRows()) {
    DISPLAY(workCount);
    currentLineRow_ = rowOfCurrentLine();
    t.DELETELINE(t.commandRow());
    t.INSERTLINE(currentLineRow_);
  } else {
    // The row is opened by drawing the text with an empty line before the
    // current one, which goes again once drawn (uncounted: the row stays).
    store_.insertByte(LF);
    UPDATE();
    store_.toEmptyLineBefore();
    DISPLAY(workCount);
    currentLineRow_ = rowOfCurrentLine();
    store_.eraseUncountedEmptyLine();
    t.AT(0, currentLineRow_);
  }
  setPrompt(t.getPrompt());
  typedLineRowOpen_ = t.terminalKind() != NOSCREEN;
  // The typed line is echoed where the cursor stands.
  t.forgetCursorRow();
}

void Window::reopenTypedLineRow() {
  Terminal& t = terminal_;
  if (!typedLineRowOpen_ || !t.opensRows()) return;
  DISPLAY(1);
  currentLineRow_ = rowOfCurrentLine();
  t.DELETELINE(t.commandRow());
  t.INSERTLINE(currentLineRow_);
  t.forgetCursorRow();
}

void Window::closeTypedLineRow() {
  Terminal& t = terminal_;
  typedLineRowOpen_ = false;
  if (t.opensRows()) {
    t.DELETELINE(currentLineRow_);
    t.INSERTLINE(t.commandRow());
  } else if (t.addressesByBytes()) {
    store_.recordLineRemovedAtCursor();
  }
}

// The terminal echoed the typed line where the cursor stood when it was
// typed, which is not its row when it was typed ahead: it is drawn there.
void Window::scrollAfterTypedLine() {
  Terminal& t = terminal_;
  typedLineRowOpen_ = false;
  if (t.terminalKind() == NOSCREEN) return;
  const TextStore& s = store_;
  displayPointer_ = s.lineStart();
  int lines = 1;
  SCANBACK(lines);
  showLine(displayPointer_, currentLineRow_);
  if (!t.opensRows() || currentLineRow_ != t.lastTextRow()) return;
  t.DELETELINE(topRow);
  if (firstTextRow_ > topRow) {
    --firstTextRow_;
  } else {
    setTopLine(windowTopLine_ + 1);
  }
  t.INSERTLINE(t.commandRow());
}

void Window::fitToScreen(int oldCommandRow) {
  Terminal& t = terminal_;
  if (windowSize_ >= oldCommandRow || windowSize_ > t.commandRow()) windowSize_ = t.commandRow();
  firstTextRow_ = t.lastTextRow();
  redrawScreenNext();
}

// Every row blank: rows above the window keep nothing of an old picture.
void Window::clearScreen() {
  Terminal& t = terminal_;
  clearDue_ = false;
  for (int row = 0; row < t.screenHeight(); ++row) {
    t.AT(0, row);
    t.CLEARLINE();
  }
}

void Window::showLine(Pos start, int row) {
  displayPointer_ = start;
  endShown_ = false;
  terminal_.AT(0, row);
  DISPLAYLINE(1);
}

void Window::drawSeparator() {
  terminal_.AT(0, firstTextRow_ - 1);
  printChar('=');
  terminal_.CLEARLINE();
}

// ------------------------------------------------------- the position mark --

void Window::MARKPOSITION() {
  const TextStore& s = store_;
  Terminal& t = terminal_;
  if (t.terminalKind() == NOSCREEN) return;
  DISPLAY(1);
  currentLineRow_ = rowOfCurrentLine();
  if (t.characters().isUtf8()) {
    markCharacter();
    printChar('\n');
    return;
  }
  int column = asColumn(static_cast<Pos>(s.column()));
  if (shift_ != 0) column = asColumn(static_cast<Pos>(s.column() - shift_ + 1));
  markColumn_ = column;
  t.AT(column, currentLineRow_);
  if (t.addressesByBytes()) {
    writeByteAddressedMark();
  } else {
    bool bar = s.cursor() == s.lineEnd() || s.byteAt(s.cursor()) == ' ';
    t.write(t.highlightOn());
    t.writeTextByte(bar ? '|' : s.byteAt(s.cursor()));
    t.write(t.highlightOff());
  }
  markedChar_ = coveredByte(column);
  printChar('\n');
  // The line feed left the cursor at the start of the next row.
  t.setScreenColumn(0);
}

void Window::UNMARKPOSITION(bool newList) {
  Terminal& t = terminal_;
  if (newList) {
    if (t.terminalKind() == CONSOLETERM) t.AT(0, t.commandRow());
    t.INSERTLINE(t.commandRow());
  }
  if (markedChar_ == LF) return;
  if (t.characters().isUtf8()) {
    t.AT(covered_.column, currentLineRow_);
    lineCells().writeBack(covered_);
    t.advanceColumn(covered_.cells);
    return;
  }
  t.AT(markColumn_, currentLineRow_);
  t.writeTextByte(static_cast<std::uint8_t>(markedChar_));
  t.advanceColumn(1);
}

// The byte-addressed kinds mark the position with their own bytes instead
// of a highlighted character.
void Window::writeByteAddressedMark() {
  if (terminal_.terminalKind() == XYTERM) {
    const char mark[] = {ESC, DEL};
    runtimeStreams().printBytes(mark, sizeof mark);
  } else {
    printChar('^');
  }
}

// UTF-8 text: the mark covers every cell of the character at the cursor (a
// bar at the line end and on a blank, and where the character cannot be
// drawn whole before the screen width); what it covers is kept to be
// written back.
void Window::markCharacter() {
  const TextStore& s = store_;
  Terminal& t = terminal_;
  LineCells cells = lineCells();
  const TextCharacters& characters = cells.characters();
  TextCharacters::Placed at;
  int column = 0;
  if (shift_ != 0) {
    LinePlaces::Place place = places_.cursorPlace();
    at = {place.cluster, place.cell};
    column = asColumn(static_cast<Pos>(place.cell - shift_ + 1));
    cells.startAt(rowOrigin());
  } else {
    at = characters.clusterCovering(characters.lineHead(), s.cursor(), t.screenWidth());
    column = asColumn(static_cast<Pos>(at.column));
  }
  // Beyond the screen width the mark stands in the last cell.
  Cluster shown = at.cluster;
  if (column >= t.screenWidth() && s.cursor() != s.lineEnd()) shown = characters.clusterAt(s.cursor());
  int cell = std::min(column, t.screenWidth() - 1);
  t.AT(column, currentLineRow_);
  int marked = 1;
  if (t.addressesByBytes()) {
    writeByteAddressedMark();
  } else {
    bool bar = s.cursor() == s.lineEnd() || s.byteAt(shown.start) == ' ' || shown.tab ||
               cell + shown.width > t.screenWidth();
    t.write(t.highlightOn());
    if (bar) {
      printChar('|');
    } else {
      cells.draw(shown);
      marked = shown.width;
    }
    t.write(t.highlightOff());
  }
  covered_ = cells.covered(cell, marked);
  markedChar_ = ' ';
}

// The byte that the current line shows in the cell where AT(column) puts the
// cursor: the column sent is clamped to the screen, and kinds with the
// leading blank show byte i of the line in column i + 1. A cell past the
// line's end shows a blank.
int Window::coveredByte(int column) const {
  const TextStore& s = store_;
  const Terminal& t = terminal_;
  int cell = column >= t.screenWidth() ? t.screenWidth() - 1 : column;
  std::int64_t index = cell - (t.leadingBlank() ? 1 : 0);
  // A shifted row shows byte shift_ of the line after the shift mark.
  if (shift_ != 0) index = cell == 0 ? -1 : shift_ + cell - 1;
  std::int64_t cursorColumn = s.column();
  if (index < 0) return shift_ != 0 ? kShiftMark : ' ';
  if (index >= cursorColumn) {
    Pos p = s.cursor() + static_cast<Pos>(index - cursorColumn);
    return p < s.lineEnd() ? s.byteAt(p) : ' ';
  }
  return s.byteAt(s.lineByte(index));
}

}  // namespace toxan
