#include "store/text_store.h"

#include <cstring>

#include "runtime/events.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr std::uint8_t LF = '\n';
}

TextStore::TextStore(Memory& memory, StoreLimits limits) : memory_(memory), limits_(limits) {}

// ---------------------------------------------------------------- set-up --

void TextStore::setUp(const FileRecord& outputFile, const FileRecord& secondaryFile,
                      const FileRecord& inputFile) {
  textStart = gapStart = outputFile.dataStart;
  roomLimit = lowestChange = outputFile.dataEnd;
  cursor = gapEnd = lineStart = inputFile.dataStart;
  textEnd = inputFile.dataEnd;
  highEnd_ = inputFile.dataEnd;
  findLineEnd();
  secondaryActive = 0;
  otherCursor = secondaryFile.dataStart;
  otherEnd = secondaryFile.dataEnd;
  if (otherCursor == kNull) otherCursor = otherEnd = kSecondaryBase;  // a real empty input
  changeLine = kNull;
  matchStart = kNull;
  matchLength = 0;
  lineNumber = 1;
  endLineNumber = 999999;
  linesInserted = linesRemoved = 0;
  windowTopLine = -999;
}

void TextStore::handBack(FileRecord& outputFile, FileRecord& inputFile) {
  if (secondaryActive == 1) SWITCH();
  if (changeLine != kNull) outputFile.status = 1;
  if (textStart != kNull) outputFile.dataStart = textStart;
  outputFile.dataEnd = gapStart;
  inputFile.dataStart = gapEnd;
  inputFile.dataEnd = textEnd;
}

void TextStore::connectSecondary(const FileRecord& secondaryFile) {
  otherCursor = secondaryFile.dataStart;
  otherEnd = secondaryFile.dataEnd;
  if (matchStart != kNull && Memory::inSecondary(matchStart)) matchStart = kNull;
}

// ----------------------------------------------------------------- bytes --

Pos TextStore::findLf(Pos p, Pos end) const {
  if (p >= end) return end;
  const void* hit = std::memchr(bytes(p), LF, end - p);
  return hit ? p + (static_cast<const std::uint8_t*>(hit) - bytes(p)) : end;
}

// --------------------------------------------------------------- walking --

Pos TextStore::nextLineStart() const {
  Pos next = lineEnd + 1;
  return next == gapStart ? gapEnd : next;
}

void TextStore::findLineEnd() { lineEnd = findLf(cursor, cursorInLowerPart() ? gapStart : textEnd); }

void TextStore::startLineAtCursor() {
  lineStart = cursor;
  findLineEnd();
}

bool TextStore::previousLine() {
  if (!CONSOLIDATE()) return false;
  if (lineStart == textStart) return false;
  if (lineStart == gapEnd && gapStart == textStart) return false;
  if (lineStart == gapEnd) lineStart = gapStart;
  lineEnd = lineStart - 1;
  lineStart = lineEnd;
  while (lineStart != gapEnd && lineStart != textStart && byteAt(lineStart - 1) != LF) --lineStart;
  cursor = lineStart;
  return true;
}

Pos TextStore::topOfText() const { return gapStart == textStart ? gapEnd : textStart; }

// -------------------------------------------------------------- changing --

void TextStore::insertByte(std::uint8_t b) {
  *bytes(gapStart) = b;
  ++gapStart;
  --lineStart;
}

void TextStore::deleteAtCursor() {
  ++gapEnd;
  ++cursor;
  ++lineStart;
}

void TextStore::deleteBeforeCursor() {
  --gapStart;
  ++lineStart;
  if (gapStart < lowestChange) lowestChange = gapStart;
}

void TextStore::breakLine() {
  *bytes(gapStart) = LF;
  ++gapStart;
  lineStart = cursor;
  ++lineNumber;
  ++endLineNumber;
  ++linesInserted;
}

void TextStore::dropAtCursor(Pos n) {
  lineStart += n;
  cursor += n;
  gapEnd = cursor;
}

bool TextStore::hasRoom(std::uint64_t extra) const {
  return gapStart + extra + limits_.minimumRoom < roomBound();
}

void TextStore::reserve(std::uint64_t n) {
  if (viewOnly()) tooBig();
  if (!hasRoom(n)) growRoom(n);
}

// ------------------------------------------------------------ primitives --

void TextStore::MOVE(Pos destination, Pos source, std::int64_t count) {
  RoutineScope routine(Routine::MOVE);
  if (destination == source || count <= 0) return;
  std::memmove(bytes(destination), bytes(source), static_cast<std::size_t>(count));
  bytesMoved_ += static_cast<std::uint64_t>(count);
}

// Carries the bytes from the cursor to gapStart over to the upper part.
void TextStore::carryDownToUpperPart() {
  if (textEnd != roomLimit) {
    // The current upper part is copied into the main block, ending at roomLimit.
    Pos n = textEnd - gapEnd;
    if (!hasRoom(n)) growRoom(n);
    Pos newGapEnd = roomLimit - n;
    if (matchStart >= gapEnd && matchStart < textEnd) matchStart = newGapEnd + (matchStart - gapEnd);
    MOVE(newGapEnd, gapEnd, static_cast<std::int64_t>(n));
    gapEnd = newGapEnd;
    textEnd = roomLimit;
  }
  // The carried bytes are text already, not part of the secondary's rest.
  if (secondaryActive && (readEnd_ == kNull || readEnd_ < gapEnd)) readEnd_ = gapEnd;
  Pos n = gapStart - cursor;
  Pos g = gapEnd - gapStart;
  while (n != 0) {
    Pos m = n < g ? n : g;
    gapStart -= m;
    gapEnd -= m;
    MOVE(gapEnd, gapStart, static_cast<std::int64_t>(m));
    n -= m;
  }
  if (matchStart == cursor) matchStart = gapEnd;
  lineStart += g;
  lineEnd += g;
  cursor = gapEnd;
}

// Carries the bytes from gapEnd to the cursor over to the lower part.
void TextStore::carryUpToLowerPart() {
  if (cursor > gapEnd) {
    Pos n = cursor - gapEnd;
    // Only while the upper part lies outside the room does carrying use room.
    if (textEnd != roomLimit && !hasRoom(n)) growRoom(n);
    MOVE(gapStart, gapEnd, static_cast<std::int64_t>(n));
    gapStart += n;
  } else {
    // The cursor stands at a virtual line start inside the gap (a line whose
    // head is in the lower part): the gap moves down over that head.
    gapStart -= gapEnd - cursor;
  }
  gapEnd = cursor;
}

void TextStore::SPLIT() {
  RoutineScope routine(Routine::SPLIT);
  if (viewOnly()) tooBig();
  if (cursorInLowerPart()) {
    carryDownToUpperPart();
  } else {
    carryUpToLowerPart();
  }
  if (gapStart < lowestChange) {
    lowestChange = gapStart;
    changeLine = lineStart;
  }
  if (!hasRoom(0)) growRoom(0);
}

bool TextStore::CONSOLIDATE() {
  RoutineScope routine(Routine::CONSOLIDATE);
  if (gapStart == textStart || byteAt(gapStart - 1) == LF) return true;
  Pos lf = findLf(gapEnd, textEnd);
  if (lf == textEnd) return false;
  Pos count = lf + 1 - gapEnd;
  // Unless the upper part is the one bounded by the gap, the copy makes the
  // lower part grow towards roomLimit.
  if (textEnd != roomLimit && !hasRoom(count)) growRoom(count);
  Pos oldGapEnd = gapEnd;
  MOVE(gapStart, gapEnd, static_cast<std::int64_t>(count));
  if (cursor >= oldGapEnd && cursor < oldGapEnd + count) {
    // The cursor's line now lies in the lower part, at real addresses.
    Pos d = gapEnd - gapStart;
    bool matchAtCursor = matchStart == cursor;
    lineStart -= d;
    cursor -= d;
    lineEnd -= d;
    if (matchAtCursor) matchStart = cursor;
  }
  gapStart += count;
  gapEnd += count;
  return true;
}

void TextStore::JOIN() {
  RoutineScope routine(Routine::JOIN);
  SPLIT();
  if (lineEnd == textEnd) {
    // A last line without LF: only its rest goes; no line end is removed.
    lineStart += lineEnd - cursor;
    cursor = lineEnd;
    changeLine = lineStart;
    gapEnd = cursor;
    return;
  }
  lineStart += lineEnd - cursor + 1;
  cursor = lineEnd + 1;
  changeLine = lineStart;
  gapEnd = cursor;
  if (lineNumber >= windowTopLine) {
    ++linesRemoved;
  } else {
    --windowTopLine;
  }
  --endLineNumber;
}

// Before the secondary input is parked, the cursor passes the bytes of its
// upper part that were text already, so that they stay in the text.
void TextStore::passReadBytes() {
  if (!secondaryActive || readEnd_ == kNull || cursor >= readEnd_) return;
  for (Pos p = cursor; p < readEnd_; ++p) {
    if (byteAt(p) != LF) continue;
    ++lineNumber;
    lineStart = p + 1;
  }
  cursor = readEnd_;
  SPLIT();
}

void TextStore::SWITCH() {
  RoutineScope routine(Routine::SWITCH);
  SPLIT();
  passReadBytes();
  readEnd_ = kNull;
  if (textEnd == roomLimit) roomLimit = gapEnd;
  std::swap(cursor, otherCursor);
  std::swap(textEnd, otherEnd);
  secondaryActive = 1 - secondaryActive;
  // An empty input taken up gets the empty position of the secondary region:
  // its old place may lie inside room that the lower part has grown into.
  if (cursor == textEnd) cursor = textEnd = kSecondaryBase;
  lineStart = lineStart - otherCursor + cursor;
  gapEnd = cursor;
  if (roomLimit == gapEnd) roomLimit = textEnd;
  lineEnd = findLf(cursor, textEnd);
  linesRemoved = 999;
  endLineNumber = 99999;
}

// ---------------------------------------------------------------- growth --

void TextStore::tooBig() {
  if (!viewOnly() && tooBigHook_) tooBigHook_();
  printText(" ** File too big ");
  stopRun();
}

// Moves the bytes above the room to the end of a block with at least twice
// the room, so that `extra` more bytes fit with the minimum room to spare.
void TextStore::growRoom(std::uint64_t extra) {
  Pos bound = roomBound();
  std::uint64_t lowBytes = gapStart - textStart;
  std::uint64_t highBytes = highEnd_ - bound;
  std::uint64_t needed = extra + limits_.minimumRoom + 1;
  if (lowBytes + highBytes + extra > limits_.maximumText) tooBig();
  std::uint64_t oldSize = memory_.size(Region::Main);
  std::uint64_t doubled = oldSize + (oldSize > needed ? oldSize : needed);
  std::uint64_t newSize = doubled;
  Pos boundOffset = bound - kMainBase, highOffset = highEnd_ - kMainBase;
  if (!memory_.growMain(newSize, lowBytes, boundOffset, highOffset)) {
    newSize = oldSize + needed;
    if (!memory_.growMain(newSize, lowBytes, boundOffset, highOffset)) tooBig();
  }
  rebaseAfterGrowth(bound, newSize - oldSize);
}

void TextStore::rebaseAfterGrowth(Pos bound, Pos delta) {
  auto rebase = [&](Pos& p) {
    if (p != kNull && !Memory::inSecondary(p) && p >= bound) p += delta;
  };
  Pos columnNow = cursor - lineStart;
  Pos oldLineStart = lineStart;
  rebase(gapEnd);
  rebase(textEnd);
  rebase(roomLimit);
  rebase(cursor);
  rebase(lineEnd);
  rebase(otherCursor);
  rebase(otherEnd);
  rebase(matchStart);
  rebase(lowestChange);
  rebase(highEnd_);
  rebase(readEnd_);
  lineStart = cursor - columnNow;
  if (changeLine == oldLineStart) {
    changeLine = lineStart;
  } else {
    rebase(changeLine);
  }
}

// ----------------------------------------------------------------- views --

std::string TextStore::visibleText() const {
  std::string text;
  if (textStart != kNull) text.append(reinterpret_cast<const char*>(bytes(textStart)), gapStart - textStart);
  text.append(reinterpret_cast<const char*>(bytes(gapEnd)), textEnd - gapEnd);
  return text;
}

TextPieces TextStore::savedPieces() const {
  auto piece = [this](Pos from, Pos to) {
    return std::string_view(reinterpret_cast<const char*>(bytes(from)), static_cast<std::size_t>(to - from));
  };
  TextPieces text;
  if (textStart != kNull) text.add(piece(textStart, gapStart));
  if (secondaryActive && readEnd_ != kNull && readEnd_ > gapEnd) text.add(piece(gapEnd, readEnd_));
  Pos from = secondaryActive ? otherCursor : gapEnd;
  Pos to = secondaryActive ? otherEnd : textEnd;
  text.add(piece(from, to));
  return text;
}

std::string TextStore::savedText() const {
  std::string text;
  for (std::string_view piece : savedPieces().pieces()) text.append(piece);
  return text;
}

std::uint64_t TextStore::columnByWalking() const {
  std::uint64_t column = 0;
  Pos p = cursor;
  bool crossed = cursorInLowerPart();
  for (;;) {
    if (!crossed && p == gapEnd) {
      crossed = true;
      if (viewOnly() || gapStart == textStart) break;
      p = gapStart;
    }
    if (crossed && p == textStart) break;
    if (byteAt(p - 1) == LF) break;
    --p;
    ++column;
  }
  return column;
}

std::string TextStore::checkInvariants() const {
  bool lowerValid = textStart != kNull;
  if (lowerValid && textStart > gapStart) return "1: textStart > gapStart";
  if (gapEnd > textEnd) return "1: gapEnd > textEnd";
  if (lowerValid && !Memory::inSecondary(gapEnd) && gapStart > gapEnd) return "1: gapStart > gapEnd";
  bool inLower = cursorInLowerPart();
  if (!inLower && !(gapEnd <= cursor && cursor <= textEnd)) return "2: cursor outside both parts";
  if (inLower) {
    if (byteAt(gapStart - 1) != LF) return "3: lower part does not end with LF";
    if (!(textStart <= lineStart && lineEnd < gapStart)) return "3: current line not in lower part";
  }
  Pos partEnd = inLower ? gapStart : textEnd;
  if (findLf(cursor, partEnd) != lineEnd) return "4: lineEnd is not the first LF at or after cursor";
  if (lineStart > cursor) return "5: lineStart after cursor";
  if (cursor - lineStart != columnByWalking()) return "5: cursor - lineStart is not the column";
  if (lowerValid && gapStart > roomBound()) return "6: lower part beyond the room";
  return "";
}

}  // namespace toxan
