// The text being edited: a lower part, a gap and an upper part in the main
// block, an optional secondary input read into the text at the cursor, the
// current position and line, and the primitives that move text across the
// gap. Cursor moves never move text; the gap comes to the cursor (SPLIT) only
// when the text is about to change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/text_writer.h"
#include "store/memory.h"

namespace toxan {

struct StoreLimits {
  // Free bytes that must remain after every SPLIT (more than this many).
  std::uint64_t minimumRoom = 256;
  // The largest text the store may hold.
  std::uint64_t maximumText = 0xFFFFFFFFull;
};

class TextStore {
 public:
  explicit TextStore(Memory& memory, StoreLimits limits = {});

  // ---- set-up and hand-back -------------------------------------------
  void setUp(const FileRecord& outputFile, const FileRecord& secondaryFile, const FileRecord& inputFile);
  // Switches back to the main input and writes the text's extent into the
  // records; marks the output as changed when any change was made.
  void handBack(FileRecord& outputFile, FileRecord& inputFile);
  // Takes up a freshly loaded secondary text from its beginning.
  void connectSecondary(const FileRecord& secondaryFile);

  // Called before the run stops because the text cannot grow (writes the
  // recovery file); not called in view-only mode.
  void onTextTooBig(std::function<void()> hook) { tooBigHook_ = std::move(hook); }

  // ---- the variables (invariants as numbered in checkInvariants) --------
  Pos textStart = kNull;     // first byte of the lower part; null when only viewing
  Pos gapStart = kNull;      // one past the lower part: where the next byte is stored
  Pos gapEnd = kNull;        // first byte of the current input's upper part
  Pos textEnd = kNull;       // one past the current input's upper part
  Pos roomLimit = kNull;     // bound of the room the lower part may grow into
  Pos cursor = kNull;        // the character the cursor stands on
  Pos lineStart = kNull;     // cursor minus the column (virtual when the head is below the gap)
  Pos lineEnd = kNull;       // the LF ending the current line, or textEnd
  Pos otherCursor = kNull;   // cursor of the parked input
  Pos otherEnd = kNull;      // textEnd of the parked input
  int secondaryActive = 0;   // 1 while the secondary input is current
  Pos matchStart = kNull;    // start of the last match, null when none
  int matchLength = 0;       // bytes of the last match
  Pos lowestChange = kNull;  // lowest gapStart since the last screen update; roomLimit when none
  Pos changeLine = kNull;    // lineStart at the lowest change; null until the first change
  std::int32_t lineNumber = 1;
  std::int32_t endLineNumber = 999999;
  // Window bookkeeping that the primitives keep up to date.
  std::int32_t windowTopLine = -999;
  std::int32_t linesInserted = 0;
  std::int32_t linesRemoved = 0;

  // ---- bytes ------------------------------------------------------------
  std::uint8_t byteAt(Pos p) const { return *memory_.at(p); }
  std::uint8_t* bytes(Pos p) { return memory_.at(p); }
  const std::uint8_t* bytes(Pos p) const { return memory_.at(p); }
  bool viewOnly() const { return textStart == kNull; }
  bool inLowerPart(Pos p) const { return textStart != kNull && textStart <= p && p < gapStart; }
  bool cursorInLowerPart() const { return inLowerPart(cursor); }
  std::int64_t column() const { return static_cast<std::int64_t>(cursor - lineStart); }
  // The first LF at or after p, searching up to `end`; `end` when none.
  Pos findLf(Pos p, Pos end) const;

  // ---- walking ----------------------------------------------------------
  // Start of the next line: lineEnd + 1, continuing at gapEnd at the gap.
  Pos nextLineStart() const;
  // lineEnd := the first LF at or after the cursor in its part, or textEnd.
  void findLineEnd();
  // The cursor has just been put at the start of a line.
  void startLineAtCursor();
  // Moves to the start of the previous line; false when there is none.
  bool previousLine();
  Pos topOfText() const;

  // ---- changing (after SPLIT) ---------------------------------------------
  void insertByte(std::uint8_t b);
  void deleteAtCursor();
  void deleteBeforeCursor();
  void breakLine();
  // Drops n bytes at the cursor into the gap; the column is unchanged.
  void dropAtCursor(Pos n);
  // Makes sure that `n` more bytes can be stored at gapStart (growing the
  // room when needed) while more than the minimum room stays free.
  void reserve(std::uint64_t n);

  // ---- primitives -------------------------------------------------------
  void MOVE(Pos destination, Pos source, std::int64_t count);
  void SPLIT();
  // False, and nothing moved, when the rest of the current input holds no LF
  // (a text whose last line has lost its line end through a switch).
  bool CONSOLIDATE();
  void JOIN();
  void SWITCH();

  // ---- checks and views -------------------------------------------------
  // Empty when invariants 1 to 6 hold, else a description of the first broken.
  std::string checkInvariants() const;
  // The text as the user sees it: the lower part and the current upper part.
  std::string visibleText() const;
  // The text as the close would hand it back: the lower part and the upper
  // part of the main input (the parked one while the secondary is current),
  // as pieces in place and as one copy.
  TextPieces savedPieces() const;
  std::string savedText() const;
  std::uint64_t bytesMovedForTest() const { return bytesMoved_; }

 private:
  std::uint64_t columnByWalking() const;
  Pos roomBound() const { return textEnd == roomLimit ? gapEnd : roomLimit; }
  bool hasRoom(std::uint64_t extra) const;
  [[noreturn]] void tooBig();
  void growRoom(std::uint64_t extra);
  void rebaseAfterGrowth(Pos bound, Pos delta);
  void carryDownToUpperPart();
  void carryUpToLowerPart();
  void passReadBytes();

  Memory& memory_;
  StoreLimits limits_;
  Pos highEnd_ = kNull;  // one past the highest byte in use in the main block
  // While the secondary input is current: the end of the bytes at the start
  // of its upper part that were already text (carried back there when the
  // cursor went back into the lower part); null when none. They stay in the
  // text when the input is parked.
  Pos readEnd_ = kNull;
  std::function<void()> tooBigHook_;
  std::uint64_t bytesMoved_ = 0;
};

}  // namespace toxan
