// Taking back and putting back a unit of the history: the unit's records
// are read from the newest, each undone where the text now has it, and the
// inverse of each is written down as it goes, so that the inverse unit
// undoes the take-back again.
#include <algorithm>
#include <cstring>

#include "runtime/line_end.h"
#include "store/text_store.h"

namespace toxan {

namespace {
// The pieces the last match may lie in.
constexpr int kVisiblePiece = 0;
constexpr int kParkedPiece = 1;
}  // namespace

void TextStore::startUnit() {
  if (history_.held() && history_.unitOpen()) return;
  closeUnit();
  history_.open(placeNow());
}

void TextStore::closeUnit() {
  if (history_.unitOpen()) history_.close(placeNow());
}

// ------------------------------------------------------------ places --

std::uint64_t TextStore::readMarkOffset() const { return lowerLength() + readUpperLength(); }

// The saved text is the lower part, the bytes of the upper part already read
// (secondary current), and the rest of the main input.
std::int64_t TextStore::savedOffsetOf(Pos p) const {
  if (p == kNull) return -1;
  if (inLowerPart(p)) return static_cast<std::int64_t>(p - textStart_);
  std::uint64_t prefix = lowerLength();
  std::uint64_t read = readUpperLength();
  if (p >= gapEnd_ && p - gapEnd_ < read) return static_cast<std::int64_t>(prefix + (p - gapEnd_));
  prefix += read;
  Pos from = mainRestStart();
  Pos to = mainRestEnd();
  if (p >= from && p < to) return static_cast<std::int64_t>(prefix + (p - from));
  return -1;
}

Pos TextStore::savedPositionOf(std::int64_t offset) const {
  if (offset < 0) return kNull;
  auto s = static_cast<std::uint64_t>(offset);
  std::uint64_t lower = lowerLength();
  if (s < lower) return textStart_ + s;
  s -= lower;
  std::uint64_t read = readUpperLength();
  if (s < read) return gapEnd_ + s;
  s -= read;
  Pos from = mainRestStart();
  Pos to = mainRestEnd();
  return from + s < to ? from + s : kNull;
}

Place TextStore::placeNow() const {
  Place place;
  if (viewOnly()) return place;
  place.cursor = offsetOf(cursor_);
  place.readMark = secondaryActive_ ? readMarkOffset() : 0;
  place.secondaryActive = secondaryActive_;
  place.lineNumber = lineNumber_;
  place.endLineNumber = endLineNumber_;
  place.endLineCounted = endLineCounted_;
  place.numberedFromTop = numberedFromTop_;
  place.lineNumberFromTop = lineNumberFromTop_;
  place.endNumberFromTop = endNumberFromTop_;
  place.matchLength = matchLength_;
  if (matchStart_ != kNull) {
    bool parked = matchStart_ >= otherCursor_ && matchStart_ < otherEnd_;
    place.matchPiece = parked ? kParkedPiece : kVisiblePiece;
    place.matchOffset = parked ? matchStart_ - otherCursor_ : offsetOf(matchStart_);
  }
  place.addedLineEnd = savedOffsetOf(addedLineEnd_);
  return place;
}

// ------------------------------------------------------------ moving --

// Brings the gap to `offset` of the visible text; the cursor stands at the
// gap until the place is restored. While the secondary input is current,
// bytes carried down stay read (readEnd).
void TextStore::gapToOffset(std::uint64_t offset) {
  std::uint64_t lower = lowerLength();
  if (offset < lower) {
    carryGapDown(offset);
  } else if (offset > lower) {
    cursor_ = gapEnd_ + (offset - lower);
    carryUpToLowerPart();
    if (!hasRoom(0)) growRoom(0);
  }
  cursor_ = lineStart_ = lineEnd_ = gapEnd_;
}

// The bytes from `offset` on in the lower part go up; bytes read of the
// secondary input stay read.
void TextStore::carryGapDown(std::uint64_t offset) {
  if (offset >= lowerLength()) return;
  cursor_ = lineStart_ = lineEnd_ = gapEnd_;
  carryIntoUpperPart(textStart_ + offset);
  if (!hasRoom(0)) growRoom(0);
}

std::uint64_t TextStore::lineStartOffset(std::uint64_t offset) const {
  std::uint64_t lower = lowerLength();
  while (offset > 0) {
    Pos before = positionOf(offset - 1);
    if (byteAt(before) == LF) break;
    if (offset - 1 < lower) {
      // Within the lower part the line's head is found in one scan.
      const std::uint8_t* base = bytes(textStart_);
      const void* hit = memrchr(base, LF, static_cast<std::size_t>(offset - 1));
      return hit ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base) + 1 : 0;
    }
    --offset;
  }
  return offset;
}

// Everything before `mark` is read; the rest of the secondary text is its
// unread rest, parked again by the next switch. With the cursor at `cursor`,
// at or past the mark, the read bytes lie below the gap, as the run that
// read them left them; a cursor before the mark stands in bytes carried up
// already read, which stay above the gap.
void TextStore::setReadMark(std::uint64_t mark, std::uint64_t cursor) {
  std::uint64_t lower = lowerLength();
  if (mark < lower) {
    carryGapDown(mark);
    readEnd_ = kNull;
    return;
  }
  if (mark > lower && cursor >= mark) {
    cursor_ = positionOf(mark);
    carryUpToLowerPart();
    if (!hasRoom(0)) growRoom(0);
    cursor_ = lineStart_ = lineEnd_ = gapEnd_;
    lower = lowerLength();
  }
  if (mark == lower) {
    readEnd_ = kNull;
    return;
  }
  if (textEnd_ != roomLimit_) {
    // Read bytes above the gap lie only in an upper part copied into the
    // main block, ending at roomLimit (a later copy would leave readEnd
    // behind).
    cursor_ = lineStart_ = lineEnd_ = gapEnd_;
    carryIntoUpperPart(gapStart_);
  }
  readEnd_ = gapEnd_ + (mark - lower);
}

void TextStore::restorePlace(const Place& place) {
  if (secondaryActive_) setReadMark(place.readMark, place.cursor);
  // A cursor below the gap needs its line whole in the lower part, which
  // must end with a line end: the rest of the gap's line comes down (one
  // line's bytes, wherever the gap is). While the secondary input is current
  // that would read more of it: the gap goes down to the cursor's line.
  if (place.cursor < lowerLength()) {
    if (secondaryActive_) {
      carryGapDown(lineStartOffset(place.cursor));
    } else {
      cursor_ = lineStart_ = lineEnd_ = gapEnd_;
      CONSOLIDATE();
    }
  }
  // The last match lies whole in one part.
  std::uint64_t lower = lowerLength();
  auto matchEnd = place.matchOffset + static_cast<std::uint64_t>(place.matchLength);
  if (place.matchPiece == kVisiblePiece && place.matchOffset < lower && matchEnd > lower)
    carryGapDown(lineStartOffset(std::min(place.cursor, place.matchOffset)));
  cursor_ = positionOf(place.cursor);
  lineStart_ = cursor_ - columnByWalking();
  lineEnd_ = findLf(cursor_, partEnd(cursor_));
  lineNumber_ = place.lineNumber;
  endLineNumber_ = place.endLineNumber;
  endLineCounted_ = place.endLineCounted;
  numberedFromTop_ = place.numberedFromTop;
  lineNumberFromTop_ = place.lineNumberFromTop;
  endNumberFromTop_ = place.endNumberFromTop;
  Pos match = kNull;
  if (place.matchPiece == kVisiblePiece) match = positionOf(place.matchOffset);
  if (place.matchPiece == kParkedPiece) match = otherCursor_ + place.matchOffset;
  recordMatch(match, place.matchLength);
  addedLineEnd_ = savedPositionOf(place.addedLineEnd);
  if (addedLineEnd_ != kNull && byteAt(addedLineEnd_) != LF) addedLineEnd_ = kNull;
  // The window draws everything again. The edits made to get here stood the
  // cursor at the gap without its line: their columns are found again.
  toEachRecord([this](ChangeRecord& r) {
    r.renumbered = true;
    if (r.any()) r.lowestColumn = lowerColumnAt(r.lowestChange);
  });
  recordChangeAtGap();
}

// ----------------------------------------------------------- applying --

Unit TextStore::reverseUnit(Unit& unit, FileRecord& secondaryFile) {
  ++edits_;
  history_.suspend(true);
  Unit inverse;
  inverse.before = unit.after;
  inverse.after = unit.before;
  inverse.changesText = unit.changesText;
  const std::vector<std::uint8_t>& log = unit.log;
  std::size_t end = log.size();
  while (end > 0) {
    auto kind = static_cast<LogRecord>(log[--end]);
    if (kind == LogRecord::Replace) {
      std::uint64_t offset = readBackNumber(log, end);
      std::uint64_t inserted = readBackNumber(log, end);
      std::uint64_t removed = readBackNumber(log, end);
      end -= removed;
      std::string_view bytes(reinterpret_cast<const char*>(log.data() + end), removed);
      reverseReplace(offset, bytes, inserted, inverse);
    } else if (kind == LogRecord::Exchange) {
      reverseExchange(readBackNumber(log, end), inverse);
    } else {
      reverseSecondary(unit.shots[readBackNumber(log, end)], secondaryFile, inverse);
    }
  }
  restorePlace(unit.before);
  history_.suspend(false);
  inverse.log.shrink_to_fit();
  return inverse;
}

// The `inserted` bytes at `offset` go and the `removed` ones come back.
void TextStore::reverseReplace(std::uint64_t offset, std::string_view removed, std::uint64_t inserted,
                               Unit& inverse) {
  gapToOffset(offset);
  inverse.addReplace(offset, std::string_view(reinterpret_cast<const char*>(bytes(gapEnd_)), inserted),
                     removed.size());
  forgetFollowedIn(gapEnd_, gapEnd_ + inserted);
  gapEnd_ += inserted;
  cursor_ = lineStart_ = lineEnd_ = gapEnd_;
  if (!hasRoom(removed.size())) growRoom(removed.size());
  std::memcpy(byteSlot(gapStart_), removed.data(), removed.size());
  gapStart_ += removed.size();
}

// An exchange at `offset` is undone by another there: the text before it
// stays, and the rest and the parked input trade places again.
void TextStore::reverseExchange(std::uint64_t offset, Unit& inverse) {
  gapToOffset(offset);
  readEnd_ = kNull;
  SWITCH();
  cursor_ = lineStart_ = lineEnd_ = gapEnd_;
  inverse.addExchange(offset);
}

SecondaryShot TextStore::secondaryNow(const FileRecord* secondaryFile) const {
  SecondaryShot shot;
  shot.loaded = secondaryLoaded_;
  shot.parked = parkedText();
  if (secondaryFile == nullptr) return shot;
  shot.fileChanged = true;
  shot.file = secondaryFileText(*secondaryFile);
  shot.name = secondaryFile->name;
  shot.status = secondaryFile->status;
  return shot;
}

std::string TextStore::secondaryFileText(const FileRecord& secondaryFile) const {
  if (secondaryFile.dataStart == kNull || secondaryFile.dataEnd <= secondaryFile.dataStart) return "";
  return bytesAt(secondaryFile.dataStart, secondaryFile.dataEnd - secondaryFile.dataStart);
}

void TextStore::secondaryReloading(const FileRecord& secondaryFile) {
  reloadShot_ = secondaryNow(&secondaryFile);
  reloadShotValid_ = true;
}

// The secondary input becomes what the shot holds: one block with the file's
// text followed by the parked rest (which the file's text is read from
// again by a later %S).
void TextStore::reverseSecondary(const SecondaryShot& shot, FileRecord& secondaryFile, Unit& inverse) {
  SecondaryShot now = secondaryNow(shot.fileChanged ? &secondaryFile : nullptr);
  std::string file = shot.fileChanged ? shot.file : secondaryFileText(secondaryFile);
  forgetFollowedIn(otherCursor_, otherEnd_);
  if (matchStart_ != kNull && Memory::inSecondary(matchStart_)) matchStart_ = kNull;
  std::size_t size = file.size() + shot.parked.size();
  Pos first = kNull;
  if (size == 0 || !memory_.allocate(Region::Secondary, size, first)) {
    if (size != 0) tooBig();
    memory_.release(Region::Secondary);
    secondaryFile.block = secondaryFile.dataStart = secondaryFile.dataEnd = kNull;
    otherCursor_ = otherEnd_ = kSecondaryBase;
  } else {
    std::memcpy(byteSlot(first), file.data(), file.size());
    std::memcpy(byteSlot(first + file.size()), shot.parked.data(), shot.parked.size());
    secondaryFile.block = secondaryFile.dataStart = file.empty() ? kNull : first;
    secondaryFile.dataEnd = file.empty() ? kNull : first + file.size();
    otherCursor_ = first + file.size();
    otherEnd_ = first + size;
  }
  if (shot.fileChanged) {
    secondaryFile.name = shot.name;
    secondaryFile.status = shot.status;
  }
  secondaryLoaded_ = shot.loaded;
  inverse.addShot(std::move(now));
}

std::string TextStore::parkedText() const {
  if (otherEnd_ <= otherCursor_) return "";
  return bytesAt(otherCursor_, otherEnd_ - otherCursor_);
}

}  // namespace toxan
