#include "store/text_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr std::uint8_t LF = '\n';
// No line is watched until the screen window names one: every removed line
// counts as removed at or below it.
constexpr std::int32_t kNoWatchedLine = std::numeric_limits<std::int32_t>::min();

#ifdef TOXAN_STORE_CHECKS
constexpr bool kCheckInvariants = true;
#else
constexpr bool kCheckInvariants = false;
#endif
}  // namespace

class TextStore::Operation {
 public:
  explicit Operation(TextStore& store) : store_(store) {
    if constexpr (kCheckInvariants) ++store_.operationDepth_;
  }
  ~Operation() {
    if constexpr (kCheckInvariants) {
      if (--store_.operationDepth_ != 0 || std::uncaught_exceptions() != 0) return;
      std::string broken = store_.checkInvariants();
      if (broken.empty()) return;
      std::fprintf(stderr, "text store invariant %s\n", broken.c_str());
      std::abort();
    }
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  TextStore& store_;
};

TextStore::TextStore(Memory& memory, StoreLimits limits) : memory_(memory), limits_(limits) {}

// ---------------------------------------------------------------- set-up --

void TextStore::setUp(const FileRecord& outputFile, const FileRecord& secondaryFile,
                      const FileRecord& inputFile) {
  Operation op(*this);
  textStart_ = gapStart_ = outputFile.dataStart;
  roomLimit_ = outputFile.dataEnd;
  cursor_ = gapEnd_ = lineStart_ = inputFile.dataStart;
  textEnd_ = inputFile.dataEnd;
  highEnd_ = inputFile.dataEnd;
  findLineEnd();
  secondaryActive_ = 0;
  otherCursor_ = secondaryFile.dataStart;
  otherEnd_ = secondaryFile.dataEnd;
  if (otherCursor_ == kNull) otherCursor_ = otherEnd_ = kSecondaryBase;  // a real empty input
  matchStart_ = kNull;
  matchLength_ = 0;
  lineNumber_ = 1;
  endLineNumber_ = kEndLineUnknown;
  changes_ = ChangeRecord{};
  changes_.lowestChange = roomLimit_;
  changes_.watchedLine = kNoWatchedLine;
}

void TextStore::handBack(FileRecord& outputFile, FileRecord& inputFile) {
  Operation op(*this);
  if (secondaryActive_ == 1) SWITCH();
  if (changed()) outputFile.status = 1;
  if (textStart_ != kNull) outputFile.dataStart = textStart_;
  outputFile.dataEnd = gapStart_;
  inputFile.dataStart = gapEnd_;
  inputFile.dataEnd = textEnd_;
}

void TextStore::connectSecondary(const FileRecord& secondaryFile) {
  Operation op(*this);
  otherCursor_ = secondaryFile.dataStart;
  otherEnd_ = secondaryFile.dataEnd;
  if (matchStart_ != kNull && Memory::inSecondary(matchStart_)) matchStart_ = kNull;
}

// ----------------------------------------------------------------- bytes --

Pos TextStore::findLf(Pos p, Pos end) const {
  if (p >= end) return end;
  const void* hit = std::memchr(bytes(p), LF, end - p);
  return hit ? p + (static_cast<const std::uint8_t*>(hit) - bytes(p)) : end;
}

Pos TextStore::nextLineStart() const {
  Pos next = lineEnd_ + 1;
  return next == gapStart_ ? gapEnd_ : next;
}

Pos TextStore::topOfText() const { return gapStart_ == textStart_ ? gapEnd_ : textStart_; }

// --------------------------------------------------------------- walking --

void TextStore::findLineEnd() { lineEnd_ = findLf(cursor_, partEnd(cursor_)); }

void TextStore::moveInLine(Pos p) {
  Operation op(*this);
  cursor_ = p;
}

bool TextStore::stepLeft() {
  Operation op(*this);
  if (cursor_ == gapEnd_ && !CONSOLIDATE()) return false;
  --cursor_;
  return true;
}

void TextStore::toNextLine() {
  Operation op(*this);
  cursor_ = lineStart_ = nextLineStart();
  ++lineNumber_;
  findLineEnd();
}

void TextStore::toEndOfText() {
  Operation op(*this);
  cursor_ = lineStart_ = lineEnd_ = textEnd_;
  lineNumber_ = endLineNumber_;
}

void TextStore::toTopOfText() {
  Operation op(*this);
  cursor_ = lineStart_ = topOfText();
  lineNumber_ = 1;
  findLineEnd();
}

bool TextStore::toPreviousLine() { return moveToPreviousLine(false); }
bool TextStore::toPreviousLineEnd() { return moveToPreviousLine(true); }

bool TextStore::moveToPreviousLine(bool toItsEnd) {
  Operation op(*this);
  if (!CONSOLIDATE()) return false;
  if (lineStart_ == textStart_) return false;
  if (lineStart_ == gapEnd_ && gapStart_ == textStart_) return false;
  if (lineStart_ == gapEnd_) lineStart_ = gapStart_;
  lineEnd_ = lineStart_ - 1;
  lineStart_ = lineEnd_;
  while (lineStart_ != gapEnd_ && lineStart_ != textStart_ && byteAt(lineStart_ - 1) != LF) --lineStart_;
  cursor_ = toItsEnd ? lineEnd_ : lineStart_;
  --lineNumber_;
  return true;
}

void TextStore::moveToLine(Pos p, Pos lineStart, std::int32_t lineNumber) {
  Operation op(*this);
  cursor_ = p;
  lineStart_ = lineStart;
  lineNumber_ = lineNumber;
  findLineEnd();
}

void TextStore::recordMatch(Pos start, int length) {
  Operation op(*this);
  matchStart_ = start;
  matchLength_ = length;
}

// -------------------------------------------------------------- changing --

void TextStore::insertByte(std::uint8_t b) {
  Operation op(*this);
  ++edits_;
  *byteSlot(gapStart_) = b;
  ++gapStart_;
  --lineStart_;
}

void TextStore::deleteAtCursor() {
  Operation op(*this);
  ++edits_;
  ++gapEnd_;
  ++cursor_;
  ++lineStart_;
}

void TextStore::deleteBeforeCursor() {
  Operation op(*this);
  ++edits_;
  --gapStart_;
  ++lineStart_;
  if (gapStart_ < changes_.lowestChange) changes_.lowestChange = gapStart_;
}

void TextStore::breakLine() {
  Operation op(*this);
  breakShownLine();
  ++changes_.linesInserted;
}

void TextStore::breakShownLine() {
  Operation op(*this);
  ++edits_;
  *byteSlot(gapStart_) = LF;
  ++gapStart_;
  lineStart_ = cursor_;
  ++lineNumber_;
  ++endLineNumber_;
}

void TextStore::dropAtCursor(Pos n) {
  Operation op(*this);
  ++edits_;
  lineStart_ += n;
  cursor_ += n;
  gapEnd_ = cursor_;
}

void TextStore::replaceAtCursor(std::uint8_t b) {
  Operation op(*this);
  ++edits_;
  SPLIT();
  *byteSlot(gapStart_) = b;
  ++gapStart_;
  ++gapEnd_;  // the old byte drops into the gap
  ++cursor_;
}

// After SPLIT the head is the `column` bytes just below gapStart.
void TextStore::deleteLineHead() {
  Operation op(*this);
  ++edits_;
  Pos head = static_cast<Pos>(column());
  SPLIT();
  gapStart_ -= head;
  lineStart_ += head;
  if (gapStart_ < changes_.lowestChange) changes_.lowestChange = gapStart_;
}

// The cursor goes to the next line's start while lineStart stays: the LF
// between, just below gapStart after the SPLIT, is then a space inside the
// current line.
void TextStore::turnLineEndIntoSpace() {
  Operation op(*this);
  ++edits_;
  cursor_ = lineEnd_ + 1;
  if (cursor_ == gapStart_) {
    cursor_ = gapEnd_;
    lineStart_ += gapEnd_ - gapStart_;
  }
  findLineEnd();
  SPLIT();
  *byteSlot(gapStart_ - 1) = ' ';
  if (changes_.lowestChange >= gapStart_) changes_.lowestChange = gapStart_ - 1;
  ++changes_.linesRemoved;
  --endLineNumber_;
}

bool TextStore::hasRoom(std::uint64_t extra) const {
  return gapStart_ + extra + limits_.minimumRoom < roomBound();
}

void TextStore::reserve(std::uint64_t n) {
  Operation op(*this);
  if (viewOnly()) tooBig();
  if (!hasRoom(n)) growRoom(n);
}

// ------------------------------------------------- the opened empty line --

void TextStore::enterOpenedLine() {
  Operation op(*this);
  cursor_ = lineStart_ = lineEnd_ = gapStart_ - 1;
  --lineNumber_;
}

void TextStore::closeOpenedLine() {
  Operation op(*this);
  ++edits_;
  --gapStart_;
  cursor_ = lineStart_ = gapEnd_;
  findLineEnd();
  --endLineNumber_;
}

void TextStore::recordRowClosed() {
  Operation op(*this);
  changes_.lowestChange = gapStart_;
  changes_.changeLine = lineStart_;
  ++changes_.linesRemoved;
}

// ----------------------------------------------------- the change record --

void TextStore::clearChanges() {
  Operation op(*this);
  changes_.lowestChange = roomLimit_;
  changes_.linesInserted = 0;
  changes_.linesRemoved = 0;
}

void TextStore::countLineRemoved() {
  if (lineNumber_ >= changes_.watchedLine) {
    ++changes_.linesRemoved;
  } else {
    --changes_.watchedLine;
  }
}

// ------------------------------------------------------------ primitives --

void TextStore::MOVE(Pos destination, Pos source, std::int64_t count) {
  RoutineScope routine(Routine::MOVE);
  if (destination == source || count <= 0) return;
  std::memmove(byteSlot(destination), bytes(source), static_cast<std::size_t>(count));
  bytesMoved_ += static_cast<std::uint64_t>(count);
}

// Carries the bytes from the cursor to gapStart over to the upper part.
void TextStore::carryDownToUpperPart() {
  if (textEnd_ != roomLimit_) {
    // The current upper part is copied into the main block, ending at roomLimit.
    Pos n = textEnd_ - gapEnd_;
    if (!hasRoom(n)) growRoom(n);
    Pos newGapEnd = roomLimit_ - n;
    if (matchStart_ >= gapEnd_ && matchStart_ < textEnd_) matchStart_ = newGapEnd + (matchStart_ - gapEnd_);
    MOVE(newGapEnd, gapEnd_, static_cast<std::int64_t>(n));
    gapEnd_ = newGapEnd;
    textEnd_ = roomLimit_;
  }
  // The carried bytes are text already, not part of the secondary's rest.
  if (secondaryActive_ && (readEnd_ == kNull || readEnd_ < gapEnd_)) readEnd_ = gapEnd_;
  Pos n = gapStart_ - cursor_;
  Pos g = gapEnd_ - gapStart_;
  while (n != 0) {
    Pos m = n < g ? n : g;
    gapStart_ -= m;
    gapEnd_ -= m;
    MOVE(gapEnd_, gapStart_, static_cast<std::int64_t>(m));
    n -= m;
  }
  if (matchStart_ == cursor_) matchStart_ = gapEnd_;
  lineStart_ += g;
  lineEnd_ += g;
  cursor_ = gapEnd_;
}

// Carries the bytes from gapEnd to the cursor over to the lower part.
void TextStore::carryUpToLowerPart() {
  if (cursor_ > gapEnd_) {
    Pos n = cursor_ - gapEnd_;
    // Only while the upper part lies outside the room does carrying use room.
    if (textEnd_ != roomLimit_ && !hasRoom(n)) growRoom(n);
    MOVE(gapStart_, gapEnd_, static_cast<std::int64_t>(n));
    gapStart_ += n;
  } else {
    // The cursor stands at a virtual line start inside the gap (a line whose
    // head is in the lower part): the gap moves down over that head.
    gapStart_ -= gapEnd_ - cursor_;
  }
  gapEnd_ = cursor_;
}

void TextStore::SPLIT() {
  Operation op(*this);
  RoutineScope routine(Routine::SPLIT);
  if (viewOnly()) tooBig();
  if (cursorInLowerPart()) {
    carryDownToUpperPart();
  } else {
    carryUpToLowerPart();
  }
  if (gapStart_ < changes_.lowestChange) {
    changes_.lowestChange = gapStart_;
    changes_.changeLine = lineStart_;
  }
  if (!hasRoom(0)) growRoom(0);
}

bool TextStore::CONSOLIDATE() {
  Operation op(*this);
  RoutineScope routine(Routine::CONSOLIDATE);
  if (gapStart_ == textStart_ || byteAt(gapStart_ - 1) == LF) return true;
  Pos lf = findLf(gapEnd_, textEnd_);
  if (lf == textEnd_) return false;
  Pos count = lf + 1 - gapEnd_;
  // Unless the upper part is the one bounded by the gap, the copy makes the
  // lower part grow towards roomLimit.
  if (textEnd_ != roomLimit_ && !hasRoom(count)) growRoom(count);
  Pos oldGapEnd = gapEnd_;
  MOVE(gapStart_, gapEnd_, static_cast<std::int64_t>(count));
  if (cursor_ >= oldGapEnd && cursor_ < oldGapEnd + count) {
    // The cursor's line now lies in the lower part, at real addresses.
    Pos d = gapEnd_ - gapStart_;
    bool matchAtCursor = matchStart_ == cursor_;
    lineStart_ -= d;
    cursor_ -= d;
    lineEnd_ -= d;
    if (matchAtCursor) matchStart_ = cursor_;
  }
  gapStart_ += count;
  gapEnd_ += count;
  return true;
}

void TextStore::JOIN() {
  Operation op(*this);
  ++edits_;
  RoutineScope routine(Routine::JOIN);
  SPLIT();
  if (lineEnd_ == textEnd_) {
    // A last line without LF: only its rest goes; no line end is removed.
    lineStart_ += lineEnd_ - cursor_;
    cursor_ = lineEnd_;
    changes_.changeLine = lineStart_;
    gapEnd_ = cursor_;
    findLineEnd();
    return;
  }
  lineStart_ += lineEnd_ - cursor_ + 1;
  cursor_ = lineEnd_ + 1;
  changes_.changeLine = lineStart_;
  gapEnd_ = cursor_;
  countLineRemoved();
  --endLineNumber_;
  findLineEnd();
}

// Before the secondary input is parked, the cursor passes the bytes of its
// upper part that were text already, so that they stay in the text.
void TextStore::passReadBytes() {
  if (!secondaryActive_ || readEnd_ == kNull || cursor_ >= readEnd_) return;
  for (Pos p = cursor_; p < readEnd_; ++p) {
    if (byteAt(p) != LF) continue;
    ++lineNumber_;
    lineStart_ = p + 1;
  }
  cursor_ = readEnd_;
  SPLIT();
}

void TextStore::SWITCH() {
  Operation op(*this);
  ++edits_;
  RoutineScope routine(Routine::SWITCH);
  SPLIT();
  passReadBytes();
  readEnd_ = kNull;
  if (textEnd_ == roomLimit_) roomLimit_ = gapEnd_;
  std::swap(cursor_, otherCursor_);
  std::swap(textEnd_, otherEnd_);
  secondaryActive_ = 1 - secondaryActive_;
  // An empty input taken up gets the empty position of the secondary region:
  // its old place may lie inside room that the lower part has grown into.
  if (cursor_ == textEnd_) cursor_ = textEnd_ = kSecondaryBase;
  lineStart_ = lineStart_ - otherCursor_ + cursor_;
  gapEnd_ = cursor_;
  if (roomLimit_ == gapEnd_) roomLimit_ = textEnd_;
  lineEnd_ = findLf(cursor_, textEnd_);
  changes_.linesRemoved = kAllLinesChanged;
  endLineNumber_ = kEndLineUnknownAfterSwitch;
}

// ---------------------------------------------------------------- growth --

void TextStore::tooBig() {
  if (!viewOnly() && tooBigHook_) tooBigHook_();
  printText(" ** File too big ");
  stopRun();
}

// Grows the block so that `extra` more bytes fit with the minimum room to
// spare, moving the bytes above the room to its end: by doubling it, or
// where that much memory cannot be had, by an eighth (at least 64 KiB, so
// that near the limit a few inserted bytes do not move the whole text each
// time); when even that cannot be had, the text is too big. The room never
// lets the text grow past its largest size.
void TextStore::growRoom(std::uint64_t extra) {
  constexpr std::uint64_t kSmallestStep = std::uint64_t{1} << 16;
  constexpr std::uint64_t kFallbackFraction = 8;
  Pos bound = roomBound();
  std::uint64_t textBytes = (gapStart_ - textStart_) + (highEnd_ - bound);
  if (textBytes + extra > limits_.maximumText) tooBig();
  std::uint64_t free = bound - gapStart_;
  std::uint64_t needed = extra + limits_.minimumRoom + 1 - std::min(free, extra + limits_.minimumRoom);
  std::uint64_t mostUseful = limits_.maximumText - textBytes + limits_.minimumRoom + 1 - free;
  std::uint64_t oldSize = memory_.size(Region::Main);
  Pos boundOffset = bound - kMainBase, highOffset = highEnd_ - kMainBase;
  for (std::uint64_t step : {oldSize, oldSize / kFallbackFraction}) {
    std::uint64_t delta = std::min(std::max({step, needed, kSmallestStep}), std::max(mostUseful, needed));
    if (memory_.growMain(oldSize + delta, boundOffset, highOffset)) {
      rebaseAfterGrowth(bound, delta);
      return;
    }
  }
  tooBig();
}

void TextStore::rebaseAfterGrowth(Pos bound, Pos delta) {
  auto rebase = [&](Pos& p) {
    if (p != kNull && !Memory::inSecondary(p) && p >= bound) p += delta;
  };
  Pos columnNow = cursor_ - lineStart_;
  Pos oldLineStart = lineStart_;
  rebase(gapEnd_);
  rebase(textEnd_);
  rebase(roomLimit_);
  rebase(cursor_);
  rebase(lineEnd_);
  rebase(otherCursor_);
  rebase(otherEnd_);
  rebase(matchStart_);
  rebase(changes_.lowestChange);
  rebase(highEnd_);
  rebase(readEnd_);
  lineStart_ = cursor_ - columnNow;
  if (changes_.changeLine == oldLineStart) {
    changes_.changeLine = lineStart_;
  } else {
    rebase(changes_.changeLine);
  }
}

// ----------------------------------------------------------------- views --

std::string TextStore::visibleText() const {
  std::string text;
  if (textStart_ != kNull)
    text.append(reinterpret_cast<const char*>(bytes(textStart_)), gapStart_ - textStart_);
  text.append(reinterpret_cast<const char*>(bytes(gapEnd_)), textEnd_ - gapEnd_);
  return text;
}

TextPieces TextStore::savedPieces() const {
  auto piece = [this](Pos from, Pos to) {
    return std::string_view(reinterpret_cast<const char*>(bytes(from)), static_cast<std::size_t>(to - from));
  };
  TextPieces text;
  if (textStart_ != kNull) text.add(piece(textStart_, gapStart_));
  if (secondaryActive_ && readEnd_ != kNull && readEnd_ > gapEnd_) text.add(piece(gapEnd_, readEnd_));
  Pos from = secondaryActive_ ? otherCursor_ : gapEnd_;
  Pos to = secondaryActive_ ? otherEnd_ : textEnd_;
  text.add(piece(from, to));
  return text;
}

std::string TextStore::savedText() const {
  std::string text;
  // The pieces view into `parts`, which must outlive the loop.
  const TextPieces parts = savedPieces();
  for (std::string_view piece : parts.pieces()) text.append(piece);
  return text;
}

std::uint64_t TextStore::columnByWalking() const {
  std::uint64_t column = 0;
  Pos p = cursor_;
  bool crossed = cursorInLowerPart();
  for (;;) {
    if (!crossed && p == gapEnd_) {
      crossed = true;
      if (viewOnly() || gapStart_ == textStart_) break;
      p = gapStart_;
    }
    if (crossed && p == textStart_) break;
    if (byteAt(p - 1) == LF) break;
    --p;
    ++column;
  }
  return column;
}

std::string TextStore::checkInvariants() const {
  bool lowerValid = textStart_ != kNull;
  if (lowerValid && textStart_ > gapStart_) return "1: textStart > gapStart";
  if (gapEnd_ > textEnd_) return "1: gapEnd > textEnd";
  if (lowerValid && !Memory::inSecondary(gapEnd_) && gapStart_ > gapEnd_) return "1: gapStart > gapEnd";
  bool inLower = cursorInLowerPart();
  if (!inLower && !(gapEnd_ <= cursor_ && cursor_ <= textEnd_)) return "2: cursor outside both parts";
  if (inLower) {
    if (byteAt(gapStart_ - 1) != LF) return "3: lower part does not end with LF";
    if (!(textStart_ <= lineStart_ && lineEnd_ < gapStart_)) return "3: current line not in lower part";
  }
  Pos partEnd = inLower ? gapStart_ : textEnd_;
  if (findLf(cursor_, partEnd) != lineEnd_) return "4: lineEnd is not the first LF at or after cursor";
  if (lineStart_ > cursor_) return "5: lineStart after cursor";
  if (cursor_ - lineStart_ != columnByWalking()) return "5: cursor - lineStart is not the column";
  if (lowerValid && gapStart_ > roomBound()) return "6: lower part beyond the room";
  return "";
}

}  // namespace toxan
