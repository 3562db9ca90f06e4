// The text being edited: a lower part, a gap and an upper part in the main
// block, an optional secondary input read into the text at the cursor, the
// current position and line, and the primitives that move text across the
// gap. No move of the cursor changes the text, and moves within a line move
// no bytes; stepLeft at the upper part's start and the moves to a previous
// line may first CONSOLIDATE (the line's bytes cross the gap). The gap comes
// to the cursor (SPLIT) only when the text is about to change.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime/line_end.h"
#include "runtime/text_writer.h"
#include "store/history.h"
#include "store/memory.h"

namespace toxan {

struct StoreLimits {
  // Free bytes that must remain after every SPLIT (more than this many).
  std::uint64_t minimumRoom = 256;
  // The largest text the store may hold (the main block, with its room,
  // must fit its positions).
  std::uint64_t maximumText = kLargestBlock / 2;
  // The most memory the history keeps; 0 for the usual rule (64 MiB or a
  // quarter of the loaded text, whichever is larger).
  std::uint64_t historyBytes = 0;
};

// Line numbers that stand for "not known yet": the end-of-text line before
// it was reached, and the same after a switch of inputs.
constexpr std::int64_t kEndLineUnknown = 999999;
constexpr std::int64_t kEndLineUnknownAfterSwitch = 99999;
// linesRemoved after a switch of inputs: every line below the cursor changed.
constexpr std::int64_t kAllLinesChanged = 999;

// What a scan of the text looks for, in a run of bytes that lies whole in
// one part of the text (no gap inside it).
class RunMatcher {
 public:
  struct Match {
    const std::uint8_t* start = nullptr;  // null: no match
    std::size_t length = 0;
  };
  virtual ~RunMatcher() = default;
  // The first match that starts at or after `from` and ends by `end`.
  virtual Match first(const std::uint8_t* from, const std::uint8_t* end) const = 0;
  // The last match that starts at or after `from` and before `before`, and
  // ends by `limit` (at or after `before`).
  virtual Match last(const std::uint8_t* from, const std::uint8_t* before,
                     const std::uint8_t* limit) const = 0;
  // After a call that found nothing: null when the run was searched to its
  // end, else the start of the line where the matcher gave up (an interrupt,
  // or a limit of its own). The scan then fails there.
  virtual const std::uint8_t* stoppedAt() const { return nullptr; }
};

// What changed since its reader last cleared it, in text terms: where the
// lowest change lies in the text, and how the lines were renumbered. Growing
// the block changes none of it, nor does moving bytes across the gap, except
// that a change not yet drawn among bytes carried above the gap is then
// recorded from where they start. The store keeps one record for each
// reader (see addChangeReader) and adds every change to each of them.
class ChangeRecord {
 public:
  // Bytes of text before the lowest change; kNone while nothing changed.
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t lowestChange = kNone;
  // Bytes from the start of its line to the lowest change.
  std::uint64_t lowestColumn = 0;
  std::int64_t linesInserted = 0;
  // Lines removed at or below watchedLine (kAllLinesChanged after a switch).
  std::int64_t linesRemoved = 0;
  // A line number the reader of the record follows: removing a line above
  // it lowers it by one.
  std::int64_t watchedLine = 0;
  // The current line was given a number that was not counted from the line
  // before (a jump to the end whose number was not known, or back to the top
  // from lines numbered from the end): numbers before and after it disagree.
  bool renumbered = false;
  // JOIN cut short a last line that has no line end: that line changed,
  // though no line went.
  bool lastLineCut = false;

  bool any() const { return lowestChange != kNone; }

 private:
  friend class TextStore;
  // The current line's start where the store kept it when the lowest change
  // was made, for TextStore::changeLineIsCurrent alone. Bytes carried across
  // the gap, and growth, move it with them.
  Pos changeLine_ = kNull;
};

// A reader of the changes: the record the store keeps for it.
struct ChangeReader {
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t index = kNone;
};

class TextStore {
 public:
  explicit TextStore(Memory& memory, StoreLimits limits = {});

  // ---- set-up and hand-back -------------------------------------------
  void setUp(const FileRecord& outputFile, const FileRecord& secondaryFile, const FileRecord& inputFile);
  // Switches back to the main input and writes the text's extent into the
  // records; marks the output as changed when any change was made, and
  // whether the text still ends with the line end the loader added.
  void handBack(FileRecord& outputFile, FileRecord& inputFile);
  // Takes up a freshly loaded secondary text from its beginning.
  void connectSecondary(const FileRecord& secondaryFile);

  // Called before the run stops because the text cannot grow (writes the
  // recovery file); not called in view-only mode.
  void onTextTooBig(std::function<void()> hook) { tooBigHook_ = std::move(hook); }

  // ---- the variables (invariants as numbered in checkInvariants) --------
  Pos textStart() const { return textStart_; }
  Pos gapStart() const { return gapStart_; }
  Pos gapEnd() const { return gapEnd_; }
  Pos textEnd() const { return textEnd_; }
  Pos roomLimit() const { return roomLimit_; }
  Pos cursor() const { return cursor_; }
  // The first byte of the current line, where it lies (below the gap when
  // the line's head is in the lower part and the cursor above the gap).
  Pos lineStart() const;
  Pos lineEnd() const { return lineEnd_; }
  int secondaryActive() const { return secondaryActive_; }
  Pos matchStart() const { return matchStart_; }
  int matchLength() const { return matchLength_; }
  std::int64_t lineNumber() const { return lineNumber_; }
  std::int64_t endLineNumber() const { return endLineNumber_; }
  // The input not current holds no more text.
  bool parkedInputEmpty() const { return otherCursor_ == otherEnd_; }
  // Whether there is a second input to switch to: one is being edited, or
  // one has been loaded (even an empty one).
  bool secondaryLoaded() const { return secondaryActive_ == 1 || secondaryLoaded_; }
  // What changed since `reader` last cleared its record.
  const ChangeRecord& changes(ChangeReader reader) const { return records_[reader.index]; }
  // The text differs from the one set up (the output file is written): a
  // change is in effect that could be taken back, or one that no longer can.
  bool changed() const { return history_.textChanged(); }
  // The lowest change in `record` began on the current line, and the line's
  // head has not moved since (no byte was inserted or erased before the
  // cursor on it, the cursor did not leave it). The one test of a record
  // that compares places where the store keeps bytes: it is what decides
  // whether the window draws the changed line's row again from its start.
  bool changeLineIsCurrent(const ChangeRecord& record) const { return record.changeLine_ == lineStart_; }
  // The position `offset` bytes into the text, reached through the lower
  // part: at most the gap's start (where a change at the gap lies).
  Pos lowerPosition(std::uint64_t offset) const { return textStart_ + offset; }
  // The text as it would be saved ends with the line end that the loader
  // added to a last line without one (which the save leaves out again). It
  // belongs to that line: once the line is gone, or others follow it, the
  // text is saved with its own line ends.
  bool endsWithAddedLineEnd() const;
  // Counts the operations that stored or deleted bytes (or switched the
  // input): equal counts mean the text was not changed in between, even
  // where a change kept its size.
  std::uint64_t edits() const { return edits_; }
  // A digest of the bytes of the input being edited, from the text's start
  // to its end (the gap left out): equal digests at the same positions mean,
  // but for a one in 2^64 chance, that a run of edits put the text back as
  // it was. It reads the whole text, and the rest of the parked input.
  std::uint64_t contentDigest() const;

  // Everything a repetition of a command could depend on in the store: the
  // text's layout, the count of edits, the position and the last match.
  // Equal snapshots mean that nothing changed in between.
  struct Snapshot {
    Pos gapStart, gapEnd, textEnd, cursor, lineStart, lineEnd, matchStart;
    int matchLength, secondaryActive;
    std::int64_t lineNumber;
    std::uint64_t edits;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snapshot() const;
  // Changes whenever the cursor moves or the text before it changes in
  // size (also when the gap moves).
  std::uint64_t cursorStamp() const { return gapStart_ + cursor_; }

  // ---- positions --------------------------------------------------------
  // The text read as one run of bytes across the gap: where the lower part
  // ends, the text goes on at the upper part's first byte.
  //
  // p itself, or the upper part's first byte when p is where the lower part
  // ends (the one place the text has two positions for).
  Pos settled(Pos p) const { return p == gapStart_ ? gapEnd_ : p; }
  // The byte after the one at p, continuing after the gap.
  Pos following(Pos p) const { return p + 1 == gapStart_ ? gapEnd_ : p + 1; }
  // The byte before p (p is not the text's first), continuing before the gap.
  Pos preceding(Pos p) const { return p == gapEnd_ ? gapStart_ - 1 : p - 1; }
  // p is where the lower part ends.
  bool atGap(Pos p) const { return p == gapStart_; }
  // Bytes of text from `from` to `to` (to at or after from), not counting the gap.
  Pos distance(Pos from, Pos to) const {
    return from < gapStart_ && to >= gapEnd_ ? (gapStart_ - from) + (to - gapEnd_) : to - from;
  }
  // The byte `index` bytes from the current line's first, before the cursor.
  Pos lineByte(std::int64_t index) const;

  // ---- bytes ------------------------------------------------------------
  std::uint8_t byteAt(Pos p) const { return *memory_.at(p); }
  const std::uint8_t* bytes(Pos p) const { return memory_.at(p); }
  bool viewOnly() const { return textStart_ == kNull; }
  bool inLowerPart(Pos p) const { return textStart_ != kNull && textStart_ <= p && p < gapStart_; }
  bool cursorInLowerPart() const { return inLowerPart(cursor_); }
  // Bytes from the line's first to the cursor.
  std::int64_t column() const { return static_cast<std::int64_t>(cursor_ - lineStart_); }
  // The first LF at or after p, searching up to `end`; `end` when none.
  Pos findLf(Pos p, Pos end) const;
  // The end of the part that p lies in: gapStart in the lower part, else textEnd.
  Pos partEnd(Pos p) const { return inLowerPart(p) ? gapStart_ : textEnd_; }
  // Start of the next line: lineEnd + 1, continuing at gapEnd at the gap.
  Pos nextLineStart() const;
  // The first byte of the line that p lies on, p a position in the text (in
  // the lower part up to gapStart, or in the upper part): the current line's
  // start when p is on it, else found by a backward vector scan over the
  // bytes before p, which crosses the gap.
  Pos lineHeadOf(Pos p) const;
  // The start of the line before the one that starts at p (p is a line
  // start, not the top of the text).
  Pos previousLineStart(Pos p) const { return lineHeadOf(preceding(settled(p))); }
  // The first LF at or after p in p's part, or the part's end (as findLf),
  // without a scan when p is on the current line.
  Pos lineEndAfter(Pos p) const;
  Pos topOfText() const;
  // lineStart, counted back from the cursor, is the lower part's first
  // byte: the line is the text's first and the cursor is on it below the
  // gap (or no gap lies between).
  bool lineStartsLowerPart() const { return lineStart_ == textStart_; }
  // No line follows the current one: it is the end-of-text line, or the last
  // line has no line end (the text may end so after switching inputs).
  bool onLastLine() const { return cursor_ == textEnd_ || lineEnd_ == textEnd_; }

  // ---- walking (the text does not change) ----------------------------------
  // Puts the cursor at p in the current line, in the cursor's part, between
  // the line start and the line end.
  void moveInLine(Pos p);
  void stepRight() { moveInLine(cursor_ + 1); }
  void toLineEnd() { moveInLine(lineEnd_); }
  // Moves one byte left (the cursor is not at the line start); at gapEnd
  // the line is first made whole in one part.
  void stepLeft();
  // To the start of the next line (one must follow).
  void toNextLine();
  // Down by up to n lines (n >= 1; a line must follow) as n steps of
  // toNextLine would go, stopping at the last line; the line ends passed are
  // found by counting scans. Returns the number of lines gone down.
  std::int64_t toLinesBelow(std::int64_t n);
  // Up by up to n lines (n >= 1) as n steps of toPreviousLine would go,
  // stopping at the first line, to the start of the line reached; the line
  // ends passed are found by counting scans. Returns the number of lines
  // gone up (0 on the first line, which it leaves as toPreviousLine does).
  std::int64_t toLinesAbove(std::int64_t n);
  // To the end-of-text line, whose number becomes endLineNumber.
  void toEndOfText();
  // To the start of the text, line 1 (the cursor's line and the lower part
  // must end with a line end: after CONSOLIDATE).
  void toTopOfText();
  // To the start (or the LF ending) the previous line; false when there is
  // none. The lower part is first made to end with a line end.
  bool toPreviousLine();
  bool toPreviousLineEnd();

  // ---- scans that cross lines (the text does not move) ------------------
  // Both examine at most `scope` lines (0: no limit), count the line ends
  // they pass and set the position, the line and its number from them, and
  // record the match they stop on as the last match.
  //
  // The first match from the cursor on that ends before the scope's last
  // line end. Without one the cursor ends at the start of the last line
  // examined: `searchStart` (where the search began, at or before the
  // cursor) when that is the cursor's; searchStart returns where the last
  // line examined was entered. `beforeLeavingLine` is called once, before
  // the cursor first leaves its line.
  bool scanForward(const RunMatcher& matcher, std::int64_t scope, Pos& searchStart,
                   const std::function<void()>& beforeLeavingLine);
  // The nearest match that starts before the cursor, ending by the line end
  // of the line it starts on. Without one the cursor ends at the start of
  // the last line examined. Consolidates first.
  bool scanBackward(const RunMatcher& matcher, std::int64_t scope);
  // The last match: `length` bytes at `start`.
  void recordMatch(Pos start, int length);
  void forgetMatch() { recordMatch(kNull, matchLength_); }

  // ---- changing: the whole vocabulary ------------------------------------
  // Every change the text undergoes is one of these, and nothing else
  // changes it: insertBytes (insertByte), eraseBefore, eraseAfter,
  // replaceByte, turnLineEndIntoSpace, JOIN, SWITCH (which takes up or
  // parks the secondary input) and the two uncounted ones below,
  // insertUncountedLineEnd and eraseUncountedEmptyLine. Each works after SPLIT unless said
  // otherwise, and each makes room for what it stores itself: the minimum
  // room only spares growth, it keeps no insertion safe.
  //
  // Stores n bytes before the cursor; an LF among them ends the line there
  // (the cursor is then on the new line, one further down).
  void insertBytes(const std::uint8_t* bytes, std::size_t n);
  void insertByte(std::uint8_t b) { insertBytes(&b, 1); }
  // Erases the n bytes before the cursor on its line (n is at most the
  // column).
  void eraseBefore(Pos n);
  // Erases the n bytes from the cursor on its line (not its line end); the
  // column is unchanged.
  void eraseAfter(Pos n);
  // Replaces the byte at the cursor (not a line end) by b and steps over it.
  void replaceByte(std::uint8_t b);
  // Replaces the current line's end by a space: the next line (which must
  // exist) joins the current one and the cursor stands where that line
  // began (SPLITs itself).
  void turnLineEndIntoSpace();
  // JOIN (below) erases from the cursor through the line end.
  //
  // Makes sure that `n` more bytes can be stored at gapStart (growing the
  // room when needed) while more than the minimum room stays free. Not
  // needed for safety; it decides when the room grows.
  void reserve(std::uint64_t n);

  // ---- changes the change record does not count ---------------------------
  // For a reader that already shows the change (G's typed line: the screen
  // window opens its row before the line is read). On terminals that cannot
  // open rows the window opens it by drawing the text with an empty line in
  // it, and the bytes it sends depend on that drawing, so the empty line is
  // a brief change of the text, made and taken back through these.
  //
  // As insertByte(LF), but the record does not count the line it makes.
  void insertUncountedLineEnd();
  // After insertByte(LF) at a line start: the cursor goes onto the empty
  // line just made before the current one.
  void toEmptyLineBefore();
  // Erases the empty line the cursor is on (the LF just below the gap), not
  // counted in the record; the cursor goes to the line after it.
  void eraseUncountedEmptyLine();
  // The record shows a line removed at the cursor, though the text has none
  // fewer: its reader shows a line the text no longer holds.
  void recordLineRemovedAtCursor();

  // ---- the change records --------------------------------------------------
  // A new reader of the changes, its record empty.
  ChangeReader addChangeReader();
  // A reader now follows the changes (the screen window): from here on a
  // checked build stops the run when a move leaves a line whose changes the
  // reader has not yet been shown.
  void followChanges() { changesFollowed_ = true; }
  // The reader has been shown every change made so far.
  void markChangesSeen() { editsSeen_ = edits_; }
  // The reader has drawn its record's changes: the record starts afresh.
  void clearChanges(ChangeReader reader);
  // The line number that the reader's watchedLine follows from now on.
  void watchLine(ChangeReader reader, std::int64_t line) { records_[reader.index].watchedLine = line; }
  // The end-of-text line has been counted: its number is `line`.
  void setEndLineNumber(std::int64_t line);

  // ---- primitives -------------------------------------------------------
  // Brings the gap to the cursor, before a change there: the bytes between
  // move across it, and more than the minimum room is then free.
  void SPLIT();
  // Makes the lower part end with a line end, so that the current line lies
  // whole in one part with lineStart its real start: the rest of the line
  // comes down from the upper part, or, when no LF follows (a last line
  // without one), its head goes up.
  void CONSOLIDATE();
  // Deletes from the cursor through the line end (after the cursor moved
  // to where the deletion starts); the cursor's line end is then found.
  void JOIN();
  // Parks the current input and takes up the other (the main input and the
  // secondary one), the cursor where that one's was (SPLITs first).
  void SWITCH();

  // ---- the history -------------------------------------------------------
  // Every operation of the vocabulary above records its inverse in the open
  // unit of the history, in text terms (store/history.h).
  //
  // A new typed line begins: the unit of the line before is closed and one
  // opened for this line (unless a hold keeps the open unit going).
  void startUnit();
  void closeUnit();
  const History& history() const { return history_; }
  History& history() { return history_; }
  // Where the editor stands, in text terms.
  Place placeNow() const;
  // Takes back the last unit, or puts back the last one taken back: the
  // text, both inputs and the place become what they were. False when there
  // is none. The secondary file's record follows a secondary input loaded
  // or taken up by the unit.
  bool takeBack(FileRecord& secondaryFile);
  bool putBack(FileRecord& secondaryFile);
  // The secondary file is about to be loaded again (before the loader
  // releases it): what it held is kept for a take-back.
  void secondaryReloading(const FileRecord& secondaryFile);

  // ---- checks and views -------------------------------------------------
  // Empty when invariants 1 to 9 hold, else a description of the first
  // broken. Invariant 8: while lines are numbered and counted from the
  // top, lineNumber is one more than the line ends before the cursor.
  // Invariant 9: each change record's lowest change lies at or before the
  // gap's start (every change is made there), in the column it records
  // (checked while its line's head lies within 256 KiB).
  std::string checkInvariants() const;
  // The text as the user sees it: the lower part and the current upper part.
  std::string visibleText() const;
  // The text as the close would hand it back: the lower part and the upper
  // part of the main input (the parked one while the secondary is current),
  // as pieces in place and as one copy.
  TextPieces savedPieces() const;
  std::string savedText() const;
  // The rest of the parked input.
  std::string parkedText() const;
  std::uint64_t bytesMovedForTest() const { return bytesMoved_; }

 private:
  // Runs checkInvariants when the outermost public operation ends (only in
  // builds with TOXAN_STORE_CHECKS) and stops the program if one is broken.
  class Operation;
  void findLineEnd();
  bool onCurrentLine(Pos p) const;
  bool moveToPreviousLine(bool toItsEnd);
  enum class PartScan { Found, Failed, NextPart };
  PartScan scanPartForward(const RunMatcher& matcher, std::int64_t& scope, Pos& searchStart,
                           const std::function<void()>& beforeLeavingLine, bool& leftLine);
  PartScan scanPartBackward(const RunMatcher& matcher, std::int64_t& scope);
  // Puts the cursor at p on the line that starts at `lineStart` and has the
  // number `lineNumber`, both in p's part; the line end is found.
  void placeOnLine(Pos p, Pos lineStart, std::int64_t lineNumber);
  std::int64_t lineEndsBeforeCursor() const;
  // Called by each move that leaves the current line (see followChanges).
  void leavingLine(const char* move) const;
  std::uint64_t textBeforeCursor() const;
  // Copies count bytes within the main block (the ranges may overlap).
  void MOVE(Pos destination, Pos source, std::int64_t count);
  void countLineRemoved();
  // Adds a change to every reader's record.
  template <typename Change>
  void toEachRecord(Change change) {
    for (ChangeRecord& record : records_) change(record);
  }
  // A change at the gap's start: each record's lowest change is at most there.
  void recordChangeAtGap();
  // Each record's lowest change is at most `at`, in column `column` of its line.
  void lowerRecordsTo(std::uint64_t at, std::uint64_t column);
  // Bytes from the start of the gap's line to the gap.
  std::uint64_t gapColumn() const;
  // Bytes from the start of its line to `offset`, a place in the lower part.
  std::uint64_t lowerColumnAt(std::uint64_t offset) const;
  bool recordedColumnHolds(const ChangeRecord& record) const;
  static ChangeRecord freshRecord();
  std::uint64_t columnByWalking() const;
  Pos roomBound() const { return textEnd_ == roomLimit_ ? gapEnd_ : roomLimit_; }
  bool hasRoom(std::uint64_t extra) const;
  void makeRoom(std::uint64_t n);
  [[noreturn]] void tooBig();
  void growRoom(std::uint64_t extra);
  void rebaseAfterGrowth(Pos bound, Pos delta);
  void carryDownToUpperPart();
  void carryIntoUpperPart(Pos from);
  void carryUpToLowerPart();
  void raiseLineHead();
  // The byte ranges the store follows while bytes move: the last match and
  // the line end the loader added. Bytes [from, from + n) have moved to `to`;
  // bytes [from, to) have been deleted or overwritten (a range that loses a
  // byte is forgotten).
  void relocateFollowed(Pos from, Pos n, Pos to);
  void forgetFollowedIn(Pos from, Pos to);
  Pos lastSavedByte() const;
  std::string followedRangeProblem() const;
  void passReadBytes();

  // Bytes of the lower part: the offset of the gap in the visible text.
  std::uint64_t lowerLength() const { return textStart_ == kNull ? 0 : gapStart_ - textStart_; }
  // The rest of the main input, as the saved text has it after the read
  // bytes: the upper part, or parked while the secondary input is current.
  Pos mainRestStart() const { return secondaryActive_ ? otherCursor_ : gapEnd_; }
  Pos mainRestEnd() const { return secondaryActive_ ? otherEnd_ : textEnd_; }
  // Bytes of the upper part already read while the secondary input is
  // current (part of the saved text): from gapEnd up to readEnd.
  std::uint64_t readUpperLength() const {
    return secondaryActive_ && readEnd_ != kNull && readEnd_ > gapEnd_ ? readEnd_ - gapEnd_ : 0;
  }
  std::uint64_t offsetOf(Pos p) const {
    return inLowerPart(p) ? p - textStart_ : lowerLength() + (p - gapEnd_);
  }
  Pos positionOf(std::uint64_t offset) const {
    std::uint64_t lower = lowerLength();
    return offset < lower ? textStart_ + offset : gapEnd_ + (offset - lower);
  }
  std::string bytesAt(Pos from, Pos count) const {
    return std::string(reinterpret_cast<const char*>(bytes(from)), static_cast<std::size_t>(count));
  }
  // Records, for the history, `count` bytes removed from `from` at the gap
  // (its offset `offset`) and `inserted` bytes stored there.
  void recordChange(std::uint64_t offset, Pos from, Pos count, std::uint64_t inserted) {
    std::string_view removed;
    if (count != 0) removed = std::string_view(reinterpret_cast<const char*>(bytes(from)), count);
    history_.replaced(offset, removed, inserted);
  }
  // Applying a unit (store/text_store_history.cpp).
  std::uint64_t readMarkOffset() const;
  Unit reverseUnit(Unit& unit, FileRecord& secondaryFile);
  void reverseReplace(std::uint64_t offset, std::string_view removed, std::uint64_t inserted, Unit& inverse);
  void reverseExchange(std::uint64_t offset, Unit& inverse);
  void reverseSecondary(const SecondaryShot& shot, FileRecord& secondaryFile, Unit& inverse);
  void gapToOffset(std::uint64_t offset);
  void carryGapDown(std::uint64_t offset);
  void restorePlace(const Place& place);
  void setReadMark(std::uint64_t mark, std::uint64_t cursor);
  std::uint64_t lineStartOffset(std::uint64_t offset) const;
  SecondaryShot secondaryNow(const FileRecord* secondaryFile) const;
  std::string secondaryFileText(const FileRecord& secondaryFile) const;
  std::int64_t savedOffsetOf(Pos p) const;
  Pos savedPositionOf(std::int64_t offset) const;

  std::uint8_t* byteSlot(Pos p) { return memory_.at(p); }

  Memory& memory_;
  StoreLimits limits_;
  Pos textStart_ = kNull;  // first byte of the lower part; null when only viewing
  Pos gapStart_ = kNull;   // one past the lower part: where the next byte is stored
  Pos gapEnd_ = kNull;     // first byte of the current input's upper part
  Pos textEnd_ = kNull;    // one past the current input's upper part
  Pos roomLimit_ = kNull;  // bound of the room the lower part may grow into
  Pos cursor_ = kNull;     // the character the cursor stands on
  // cursor minus the column: an address inside the gap or below it, not the
  // line's first byte, while the line's head is in the lower part and the
  // cursor above the gap (lineStart() gives where the head lies)
  Pos lineStart_ = kNull;
  Pos lineEnd_ = kNull;       // the LF ending the current line, or textEnd
  Pos otherCursor_ = kNull;   // cursor of the parked input
  Pos otherEnd_ = kNull;      // textEnd of the parked input
  int secondaryActive_ = 0;   // 1 while the secondary input is current
  Pos matchStart_ = kNull;    // start of the last match, null when none; whole in one part
  int matchLength_ = 0;       // bytes of the last match
  std::string matchedBytes_;  // what was matched (kept only when the invariants are checked)
  Pos addedLineEnd_ = kNull;  // the LF the loader added to a last line without one, or null
  std::int64_t lineNumber_ = 1;
  std::int64_t endLineNumber_ = kEndLineUnknown;

  bool secondaryLoaded_ = false;  // a second input has been loaded (by the set-up or %S)
  // endLineNumber agrees with lineNumber: the end line was counted, or
  // reached by a jump that took its number (not after a switch of inputs).
  bool endLineCounted_ = false;
  // lineNumber counts from the first line (until a jump to an end line whose
  // number was not counted numbers the lines from there).
  bool numberedFromTop_ = true;
  // lineNumber is one more than the line ends before the cursor (invariant
  // 8); endLineNumber, once counted, is the end line's number so counted.
  // Only the checks read them.
  bool lineNumberFromTop_ = true;
  bool endNumberFromTop_ = true;
  std::vector<ChangeRecord> records_;  // one for each reader
  int operationDepth_ = 0;
  Pos highEnd_ = kNull;  // one past the highest byte in use in the main block
  // While the secondary input is current: the end of the bytes at the start
  // of its upper part that were already text (carried back there when the
  // cursor went back into the lower part); null when none. They stay in the
  // text when the input is parked.
  Pos readEnd_ = kNull;
  std::function<void()> tooBigHook_;
  std::uint64_t bytesMoved_ = 0;
  std::uint64_t edits_ = 0;       // see edits()
  std::uint64_t editsSeen_ = 0;   // edits when the reader was last shown the changes
  bool changesFollowed_ = false;  // see followChanges()
  History history_;
  // What the secondary input held before a reload, until it is taken up.
  bool reloadShotValid_ = false;
  SecondaryShot reloadShot_;
};

}  // namespace toxan
