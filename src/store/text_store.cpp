#include "store/text_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

#include "runtime/byte_scan.h"
#include "runtime/events.h"
#include "runtime/line_end.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
// Invariant 8 counts the line ends before the cursor after every operation,
// but only while they lie in this many bytes, so that checked builds stay
// usable on large texts.
constexpr std::uint64_t kMostCountedForCheck = std::uint64_t{1} << 18;

// No line is watched until the screen window names one: every removed line
// counts as removed at or below it.
constexpr std::int64_t kNoWatchedLine = std::numeric_limits<std::int64_t>::min();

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
  secondaryLoaded_ = otherCursor_ != kNull;
  if (otherCursor_ == kNull) otherCursor_ = otherEnd_ = kSecondaryBase;  // a real empty input
  matchStart_ = kNull;
  matchLength_ = 0;
  matchedBytes_.clear();
  bool lineEndAdded = inputFile.endedWithoutLf && textEnd_ != gapEnd_ && byteAt(textEnd_ - 1) == LF;
  addedLineEnd_ = lineEndAdded ? textEnd_ - 1 : kNull;
  lineNumber_ = 1;
  endLineNumber_ = kEndLineUnknown;
  endLineCounted_ = false;
  numberedFromTop_ = true;
  lineNumberFromTop_ = endNumberFromTop_ = true;
  for (ChangeRecord& record : records_) record = freshRecord();
  history_.reset();
  std::uint64_t loaded = textEnd_ - gapEnd_;
  history_.setCap(limits_.historyBytes != 0 ? limits_.historyBytes
                                            : std::max(History::kSmallestCap, loaded / 4));
  reloadShotValid_ = false;
}

void TextStore::handBack(FileRecord& outputFile, FileRecord& inputFile) {
  Operation op(*this);
  if (secondaryActive_ == 1) SWITCH();
  if (changed()) outputFile.status = 1;
  inputFile.endedWithoutLf = endsWithAddedLineEnd();
  if (textStart_ != kNull) outputFile.dataStart = textStart_;
  outputFile.dataEnd = gapStart_;
  inputFile.dataStart = gapEnd_;
  inputFile.dataEnd = textEnd_;
}

void TextStore::connectSecondary(const FileRecord& secondaryFile) {
  Operation op(*this);
  // Without secondaryReloading before a load, the rest parked in the block
  // just replaced is gone: it is kept only while its block still holds it.
  bool parkedHeld = !Memory::inSecondary(otherCursor_) ||
                    otherEnd_ <= Memory::base(Region::Secondary) + memory_.size(Region::Secondary);
  if (!reloadShotValid_) reloadShot_ = parkedHeld ? secondaryNow(nullptr) : SecondaryShot{};
  reloadShotValid_ = false;
  history_.secondaryReplaced(std::move(reloadShot_));
  reloadShot_ = SecondaryShot{};
  // The parked input is replaced: a match in it (in the secondary block, or
  // in its rest carried into the main block) is gone with it.
  forgetFollowedIn(otherCursor_, otherEnd_);
  if (matchStart_ != kNull && Memory::inSecondary(matchStart_)) matchStart_ = kNull;
  otherCursor_ = secondaryFile.dataStart;
  otherEnd_ = secondaryFile.dataEnd;
  secondaryLoaded_ = otherCursor_ != kNull;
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

Pos TextStore::lineByte(std::int64_t index) const {
  Pos p = lineStart_ + static_cast<Pos>(index);
  // Below the gap the head lies at its address less the gap's width.
  if (cursor_ >= gapEnd_ && p < gapEnd_) return gapStart_ - (gapEnd_ - p);
  return p;
}

Pos TextStore::lineStart() const { return lineByte(0); }

TextStore::Snapshot TextStore::snapshot() const {
  return {gapStart_,   gapEnd_,      textEnd_,         cursor_,     lineStart_, lineEnd_,
          matchStart_, matchLength_, secondaryActive_, lineNumber_, edits_};
}

bool TextStore::onCurrentLine(Pos p) const {
  // Positions in the text follow its order, the gap's two ends being one place.
  return lineStart() <= p && p <= lineEnd_;
}

Pos TextStore::lineHeadOf(Pos p) const {
  if (onCurrentLine(p)) return lineStart();
  bool inLower = textStart_ != kNull && textStart_ <= p && p <= gapStart_;
  if (!inLower) {
    if (const std::uint8_t* lf = findByteBackward(bytes(gapEnd_), bytes(p), LF)) {
      return p - static_cast<Pos>(bytes(p) - lf) + 1;
    }
    // The line begins in the upper part unless the lower part ends inside it.
    if (textStart_ == gapStart_ || byteAt(gapStart_ - 1) == LF) return gapEnd_;
    p = gapStart_;
  }
  const std::uint8_t* lf = findByteBackward(bytes(textStart_), bytes(p), LF);
  return lf ? p - static_cast<Pos>(bytes(p) - lf) + 1 : textStart_;
}

Pos TextStore::lineEndAfter(Pos p) const {
  if (!onCurrentLine(p)) return findLf(p, partEnd(p));
  // The current line's head in the lower part holds no LF.
  return partEnd(p) == partEnd(lineEnd_) ? lineEnd_ : gapStart_;
}

Pos TextStore::topOfText() const { return gapStart_ == textStart_ ? gapEnd_ : textStart_; }

// --------------------------------------------------------------- walking --

void TextStore::findLineEnd() { lineEnd_ = findLf(cursor_, partEnd(cursor_)); }

void TextStore::moveInLine(Pos p) {
  Operation op(*this);
  cursor_ = p;
}

void TextStore::stepLeft() {
  Operation op(*this);
  if (cursor_ == gapEnd_) CONSOLIDATE();
  --cursor_;
}

void TextStore::leavingLine(const char* move) const {
  if constexpr (kCheckInvariants) {
    if (!changesFollowed_ || edits_ == editsSeen_) return;
    std::fprintf(stderr, "text store: %s left a line whose changes were not yet shown\n", move);
    std::abort();
  }
}

void TextStore::toNextLine() {
  Operation op(*this);
  leavingLine("toNextLine");
  cursor_ = lineStart_ = nextLineStart();
  ++lineNumber_;
  findLineEnd();
}

std::int64_t TextStore::toLinesBelow(std::int64_t n) {
  Operation op(*this);
  leavingLine("toLinesBelow");
  // Each line gone down passes one line end, the current line's first. In
  // the lower part (which then ends with one) the lines go on in the upper.
  std::int64_t passed = 0;
  Pos from = lineEnd_;
  Pos start = lineStart_;
  for (;;) {
    Pos end = partEnd(from);
    auto wanted = static_cast<std::uint64_t>(n - passed);
    const std::uint8_t* lf = findNthByte(bytes(from), bytes(end), LF, wanted);
    if (lf != bytes(end)) {
      passed = n;
      start = following(from + static_cast<Pos>(lf - bytes(from)));
      break;
    }
    auto found = static_cast<std::int64_t>(countByte(bytes(from), bytes(end), LF));
    passed += found;
    if (const std::uint8_t* last = findByteBackward(bytes(from), bytes(end), LF)) {
      start = following(from + static_cast<Pos>(last - bytes(from)));
    }
    if (end != gapStart_ || gapEnd_ == textEnd_) break;
    from = gapEnd_;
  }
  cursor_ = lineStart_ = start;
  lineNumber_ += passed;
  findLineEnd();
  return passed;
}

std::int64_t TextStore::toLinesAbove(std::int64_t n) {
  Operation op(*this);
  CONSOLIDATE();
  if (lineStart_ == textStart_ || (lineStart_ == gapEnd_ && gapStart_ == textStart_)) return 0;
  leavingLine("toLinesAbove");
  // The line lies whole in its part, and the lower part ends with a line
  // end: going up passes the line ends before the line, in its part and
  // then, from the upper part's first line, in the lower part.
  std::int64_t passed = 0;
  Pos end = lineStart_ == gapEnd_ ? gapStart_ : lineStart_;
  Pos start = end;
  for (;;) {
    Pos from = inLowerPart(end - 1) ? textStart_ : gapEnd_;
    auto wanted = static_cast<std::uint64_t>(n - passed);
    // The line `wanted` up starts after the line end one further back.
    if (const std::uint8_t* lf = findNthByteBackward(bytes(from), bytes(end), LF, wanted + 1)) {
      start = from + static_cast<Pos>(lf - bytes(from)) + 1;
      passed = n;
      break;
    }
    passed += static_cast<std::int64_t>(countByte(bytes(from), bytes(end), LF));
    start = from;
    if (passed == n || from == textStart_ || gapStart_ == textStart_) break;
    end = gapStart_;
  }
  cursor_ = lineStart_ = start;
  lineNumber_ -= passed;
  findLineEnd();
  return passed;
}

// A last line without a line end is itself the end-of-text line: the
// cursor then stands at its end.
void TextStore::toEndOfText() {
  Operation op(*this);
  leavingLine("toEndOfText");
  cursor_ = lineEnd_ = textEnd_;
  lineStart_ = cursor_ - columnByWalking();
  lineNumber_ = endLineNumber_;
  if (!endLineCounted_) {
    toEachRecord([](ChangeRecord& r) { r.renumbered = true; });
    numberedFromTop_ = false;
  }
  // A number counted in the numbering from the end is kept after a jump
  // back to the top ended that numbering, and the lines are not renumbered:
  // they are then counted from neither end until the next jump to the top.
  lineNumberFromTop_ = endLineCounted_ && endNumberFromTop_;
  endNumberFromTop_ = lineNumberFromTop_;
  endLineCounted_ = true;
}

void TextStore::toTopOfText() {
  Operation op(*this);
  leavingLine("toTopOfText");
  cursor_ = lineStart_ = topOfText();
  lineNumber_ = 1;
  if (!numberedFromTop_) toEachRecord([](ChangeRecord& r) { r.renumbered = true; });
  numberedFromTop_ = true;
  lineNumberFromTop_ = true;
  findLineEnd();
}

bool TextStore::toPreviousLine() { return moveToPreviousLine(false); }
bool TextStore::toPreviousLineEnd() { return moveToPreviousLine(true); }

bool TextStore::moveToPreviousLine(bool toItsEnd) {
  Operation op(*this);
  CONSOLIDATE();
  if (lineStart_ == textStart_) return false;
  if (lineStart_ == gapEnd_ && gapStart_ == textStart_) return false;
  leavingLine("toPreviousLine");
  if (lineStart_ == gapEnd_) lineStart_ = gapStart_;
  lineEnd_ = lineStart_ - 1;
  // After CONSOLIDATE the lower part ends with a line end: a line in the
  // upper part begins there at the latest.
  Pos bound = lineEnd_ >= gapEnd_ ? gapEnd_ : textStart_;
  const std::uint8_t* lf = findByteBackward(bytes(bound), bytes(lineEnd_), LF);
  lineStart_ = lf ? lineEnd_ - static_cast<Pos>(bytes(lineEnd_) - lf) + 1 : bound;
  cursor_ = toItsEnd ? lineEnd_ : lineStart_;
  --lineNumber_;
  return true;
}

void TextStore::placeOnLine(Pos p, Pos lineStart, std::int64_t lineNumber) {
  cursor_ = p;
  lineStart_ = lineStart;
  lineNumber_ = lineNumber;
  findLineEnd();
}

// ----------------------------------------------------------------- scans --

namespace {
// The position in the text store of a byte of the run that starts at `origin`.
Pos positionIn(Pos origin, const std::uint8_t* base, const std::uint8_t* p) {
  return origin + static_cast<Pos>(p - base);
}
}  // namespace

bool TextStore::scanForward(const RunMatcher& matcher, std::int64_t scope, Pos& searchStart,
                            const std::function<void()>& beforeLeavingLine) {
  Operation op(*this);
  bool leftLine = false;
  for (;;) {
    PartScan result = scanPartForward(matcher, scope, searchStart, beforeLeavingLine, leftLine);
    if (result != PartScan::NextPart) return result == PartScan::Found;
  }
}

// One part, from the cursor: the first match before the scope's last line
// end, with the line ends before it counted in one pass.
TextStore::PartScan TextStore::scanPartForward(const RunMatcher& matcher, std::int64_t& scope,
                                               Pos& searchStart,
                                               const std::function<void()>& beforeLeavingLine,
                                               bool& leftLine) {
  Pos origin = cursor_;
  const std::uint8_t* base = bytes(origin);
  const std::uint8_t* end = base + (partEnd(origin) - origin);
  // Where the scope runs out: its last line end, when that lies in this part.
  const std::uint8_t* stop = scope > 0 ? findNthByte(base, end, LF, static_cast<std::uint64_t>(scope)) : end;
  RunMatcher::Match hit = matcher.first(base, stop);
  const std::uint8_t* stoppedAt = hit.start ? nullptr : matcher.stoppedAt();
  const std::uint8_t* reached = hit.start ? hit.start : stoppedAt ? stoppedAt : stop;
  std::uint64_t passed = countByte(base, reached, LF);
  bool crossesGap =
      !hit.start && !stoppedAt && stop == end && inLowerPart(origin) && end != base && end[-1] == LF;
  if (passed > 0) {
    if (!leftLine && beforeLeavingLine) beforeLeavingLine();
    leftLine = true;
    leavingLine("scanForward");
    searchStart = positionIn(origin, base, findByteBackward(base, reached, LF) + 1);
  }
  Pos lineStart = passed > 0 ? searchStart : lineStart_;
  auto lineNumber = static_cast<std::int64_t>(lineNumber_ + static_cast<std::int64_t>(passed));
  if (hit.start) {
    Pos at = positionIn(origin, base, hit.start);
    placeOnLine(at, lineStart, lineNumber);
    recordMatch(at, static_cast<int>(hit.length));
    return PartScan::Found;
  }
  if (crossesGap) {
    // The lower part ends with a line end: the next line starts the upper part.
    if (scope > 0) scope -= static_cast<std::int64_t>(passed);
    searchStart = gapEnd_;
    placeOnLine(searchStart, searchStart, lineNumber);
    return PartScan::NextPart;
  }
  placeOnLine(searchStart, lineStart, lineNumber);
  return PartScan::Failed;
}

bool TextStore::scanBackward(const RunMatcher& matcher, std::int64_t scope) {
  Operation op(*this);
  CONSOLIDATE();
  for (;;) {
    PartScan result = scanPartBackward(matcher, scope);
    if (result != PartScan::NextPart) return result == PartScan::Found;
    // On to the line that ends the lower part.
    if (--scope == 0 || !toPreviousLineEnd()) return false;
  }
}

// The cursor's part, back from the cursor: the nearest match that starts
// before it within the scope's lines, the line ends passed counted in one
// pass. Without a match the cursor ends at the start of the last line
// examined (NextPart: the part's first line, the scope not yet run out).
TextStore::PartScan TextStore::scanPartBackward(const RunMatcher& matcher, std::int64_t& scope) {
  Pos origin = cursorInLowerPart() ? textStart_ : gapEnd_;
  const std::uint8_t* base = bytes(origin);
  const std::uint8_t* at = base + (cursor_ - origin);
  const std::uint8_t* limit = base + (lineEnd_ - origin);
  const std::uint8_t* regionStart = base;
  bool scopeEnds = false;
  if (scope > 0) {
    const std::uint8_t* last = findNthByteBackward(base, at, LF, static_cast<std::uint64_t>(scope));
    if (last) {
      regionStart = last + 1;
      scopeEnds = true;
    }
  }
  RunMatcher::Match hit = matcher.last(regionStart, at, limit);
  const std::uint8_t* stoppedAt = hit.start ? nullptr : matcher.stoppedAt();
  const std::uint8_t* reached = hit.start ? hit.start : stoppedAt ? stoppedAt : regionStart;
  std::uint64_t passed = countByte(reached, at, LF);
  auto lineNumber = static_cast<std::int64_t>(lineNumber_ - static_cast<std::int64_t>(passed));
  Pos lineStart = lineStart_;
  if (passed > 0) {
    leavingLine("scanBackward");
    const std::uint8_t* before = findByteBackward(base, reached, LF);
    lineStart = positionIn(origin, base, before ? before + 1 : base);
  }
  if (hit.start) {
    Pos match = positionIn(origin, base, hit.start);
    placeOnLine(match, lineStart, lineNumber);
    recordMatch(match, static_cast<int>(hit.length));
    return PartScan::Found;
  }
  placeOnLine(lineStart, lineStart, lineNumber);
  if (scopeEnds || stoppedAt) return PartScan::Failed;
  if (scope > 0) scope -= static_cast<std::int64_t>(passed);
  return PartScan::NextPart;
}

void TextStore::recordMatch(Pos start, int length) {
  Operation op(*this);
  matchStart_ = start;
  matchLength_ = length;
  if constexpr (kCheckInvariants) {
    if (start != kNull) matchedBytes_.assign(reinterpret_cast<const char*>(bytes(start)), length);
  }
}

// ------------------------------------------------------ followed ranges --

void TextStore::relocateFollowed(Pos from, Pos n, Pos to) {
  if (n == 0 || from == to) return;
  auto follow = [&](Pos& start, Pos length) {
    if (start == kNull) return;
    Pos end = start + (length > 0 ? length : 1);
    if (start >= from && end <= from + n) {
      start = to + (start - from);
    } else if ((start < from + n && end > from) || (start < to + n && end > to)) {
      start = kNull;  // only part of it moved, or it was overwritten
    }
  };
  follow(matchStart_, static_cast<Pos>(matchLength_));
  follow(addedLineEnd_, 1);
}

void TextStore::forgetFollowedIn(Pos from, Pos to) {
  auto forget = [&](Pos& start, Pos length) {
    if (start != kNull && start < to && start + (length > 0 ? length : 1) > from) start = kNull;
  };
  forget(matchStart_, static_cast<Pos>(matchLength_));
  forget(addedLineEnd_, 1);
}

// The last byte of the text as savedPieces hands it over; null when empty.
Pos TextStore::lastSavedByte() const {
  Pos from = mainRestStart();
  Pos to = mainRestEnd();
  if (to != from) return to - 1;
  if (readUpperLength() != 0) return readEnd_ - 1;
  if (textStart_ != kNull && gapStart_ != textStart_) return gapStart_ - 1;
  return kNull;
}

bool TextStore::endsWithAddedLineEnd() const {
  return addedLineEnd_ != kNull && addedLineEnd_ == lastSavedByte();
}

// -------------------------------------------------------------- changing --

// Bytes go in before the cursor, which stays on the same byte: the
// column grows (lineStart, virtual once the head is below the gap, goes
// down with each byte) until an LF starts a new line at the cursor.
void TextStore::insertBytes(const std::uint8_t* bytes, std::size_t n) {
  Operation op(*this);
  if (n == 0) return;
  makeRoom(n);
  ++edits_;
  recordChange(lowerLength(), 0, 0, n);
  std::int64_t lineEnds = 0;
  for (std::size_t k = 0; k < n; ++k) {
    *byteSlot(gapStart_) = bytes[k];
    ++gapStart_;
    if (bytes[k] != LF) {
      --lineStart_;
      continue;
    }
    lineStart_ = cursor_;
    ++lineEnds;
  }
  lineNumber_ += lineEnds;
  endLineNumber_ += lineEnds;
  if (lineEnds != 0) toEachRecord([lineEnds](ChangeRecord& r) { r.linesInserted += lineEnds; });
}

void TextStore::insertUncountedLineEnd() {
  Operation op(*this);
  makeRoom(1);
  ++edits_;
  recordChange(lowerLength(), 0, 0, 1);
  *byteSlot(gapStart_) = LF;
  ++gapStart_;
  lineStart_ = cursor_;
  ++lineNumber_;
  ++endLineNumber_;
}

void TextStore::eraseBefore(Pos n) {
  Operation op(*this);
  ++edits_;
  recordChange(lowerLength() - n, gapStart_ - n, n, 0);
  gapStart_ -= n;
  forgetFollowedIn(gapStart_, gapStart_ + n);
  lineStart_ += n;
  lowerRecordsTo(lowerLength(), gapColumn());
}

void TextStore::eraseAfter(Pos n) {
  Operation op(*this);
  ++edits_;
  recordChange(lowerLength(), cursor_, n, 0);
  forgetFollowedIn(cursor_, cursor_ + n);
  lineStart_ += n;
  cursor_ += n;
  gapEnd_ = cursor_;
}

// The new byte goes below the gap and the old one drops into it.
void TextStore::replaceByte(std::uint8_t b) {
  Operation op(*this);
  makeRoom(1);
  ++edits_;
  recordChange(lowerLength(), gapEnd_, 1, 1);
  forgetFollowedIn(gapEnd_, gapEnd_ + 1);
  *byteSlot(gapStart_) = b;
  ++gapStart_;
  ++gapEnd_;
  ++cursor_;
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
  recordChange(lowerLength() - 1, gapStart_ - 1, 1, 1);
  forgetFollowedIn(gapStart_ - 1, gapStart_);
  *byteSlot(gapStart_ - 1) = ' ';
  // The space ends the lower part, on the gap's line.
  lowerRecordsTo(lowerLength() - 1, gapColumn() - 1);
  toEachRecord([](ChangeRecord& r) { ++r.linesRemoved; });
  --endLineNumber_;
}

bool TextStore::hasRoom(std::uint64_t extra) const {
  return gapStart_ + extra + limits_.minimumRoom < roomBound();
}

// Growth for an insertion that would not fit: where the callers reserve
// ahead (SPLIT keeps the minimum room free), it never happens.
void TextStore::makeRoom(std::uint64_t n) {
  if (gapStart_ + n > roomBound()) growRoom(n);
}

void TextStore::reserve(std::uint64_t n) {
  Operation op(*this);
  if (viewOnly()) tooBig();
  if (!hasRoom(n)) growRoom(n);
}

// ------------------------------------------------------ uncounted changes --

void TextStore::toEmptyLineBefore() {
  Operation op(*this);
  cursor_ = lineStart_ = lineEnd_ = gapStart_ - 1;
  --lineNumber_;
}

void TextStore::eraseUncountedEmptyLine() {
  Operation op(*this);
  ++edits_;
  recordChange(lowerLength() - 1, gapStart_ - 1, 1, 0);
  --gapStart_;
  forgetFollowedIn(gapStart_, gapStart_ + 1);
  cursor_ = lineStart_ = gapEnd_;
  findLineEnd();
  --endLineNumber_;
}

void TextStore::recordLineRemovedAtCursor() {
  Operation op(*this);
  std::uint64_t at = lowerLength();
  std::uint64_t column = gapColumn();
  toEachRecord([this, at, column](ChangeRecord& r) {
    r.lowestChange = at;
    r.lowestColumn = column;
    r.changeLine_ = lineStart_;
    ++r.linesRemoved;
  });
}

// ----------------------------------------------------- the change record --

ChangeRecord TextStore::freshRecord() {
  ChangeRecord record;
  record.watchedLine = kNoWatchedLine;
  return record;
}

ChangeReader TextStore::addChangeReader() {
  records_.push_back(freshRecord());
  return ChangeReader{records_.size() - 1};
}

void TextStore::clearChanges(ChangeReader reader) {
  Operation op(*this);
  ChangeRecord& record = records_[reader.index];
  record.lowestChange = ChangeRecord::kNone;
  record.linesInserted = 0;
  record.linesRemoved = 0;
  record.renumbered = false;
  record.lastLineCut = false;
}

// The change at the gap's start is the lowest one of a record that held none
// lower: the current line's start is then the changed line's.
void TextStore::recordChangeAtGap() {
  std::uint64_t at = lowerLength();
  toEachRecord([this, at](ChangeRecord& r) {
    if (at >= r.lowestChange) return;
    r.lowestChange = at;
    r.lowestColumn = gapColumn();
    r.changeLine_ = lineStart_;
  });
}

void TextStore::lowerRecordsTo(std::uint64_t at, std::uint64_t column) {
  toEachRecord([at, column](ChangeRecord& r) {
    if (at >= r.lowestChange) return;
    r.lowestChange = at;
    r.lowestColumn = column;
  });
}

// With the cursor at the gap's end its column is the gap's; else the lower
// part is searched back for the line end before the gap.
std::uint64_t TextStore::gapColumn() const {
  if (cursor_ == gapEnd_) return cursor_ - lineStart_;
  return lowerColumnAt(lowerLength());
}

std::uint64_t TextStore::lowerColumnAt(std::uint64_t offset) const {
  if (offset == 0) return 0;
  const std::uint8_t* base = bytes(textStart_);
  const void* hit = memrchr(base, LF, static_cast<std::size_t>(offset));
  return hit ? offset - static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base + 1) : offset;
}

void TextStore::setEndLineNumber(std::int64_t line) {
  endLineNumber_ = line;
  endLineCounted_ = true;
  // Counted from the current line or its row: in the current line's numbering.
  endNumberFromTop_ = lineNumberFromTop_;
}

void TextStore::countLineRemoved() {
  toEachRecord([this](ChangeRecord& r) {
    if (lineNumber_ >= r.watchedLine) {
      ++r.linesRemoved;
    } else {
      --r.watchedLine;
    }
  });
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
  carryIntoUpperPart(cursor_);
  Pos g = gapEnd_ - gapStart_;
  lineStart_ += g;
  lineEnd_ += g;
  cursor_ = gapEnd_;
}

// Carries the bytes from `from` to gapStart over to the upper part, first
// copying a current upper part that lies outside the main block into it,
// ending at roomLimit (a cursor in the upper part moves with it). A record
// whose lowest change is among the carried bytes then has it where they
// start, so that every lowest change stays at or before the gap (invariant
// 9), and its change line is no line's start as the store keeps it, so that
// the window draws that line from there even when they start the line.
void TextStore::carryIntoUpperPart(Pos from) {
  std::uint64_t fromOffset = from - textStart_;
  if (textEnd_ != roomLimit_) {
    Pos n = textEnd_ - gapEnd_;
    if (!hasRoom(n)) growRoom(n);
    Pos newGapEnd = roomLimit_ - n;
    relocateFollowed(gapEnd_, n, newGapEnd);
    if (!cursorInLowerPart()) {
      Pos column = cursor_ - lineStart_;
      cursor_ = newGapEnd + (cursor_ - gapEnd_);
      lineEnd_ = newGapEnd + (lineEnd_ - gapEnd_);
      lineStart_ = cursor_ - column;
    }
    MOVE(newGapEnd, gapEnd_, static_cast<std::int64_t>(n));
    gapEnd_ = newGapEnd;
    textEnd_ = roomLimit_;
  }
  // The carried bytes are text already, not part of the secondary's rest.
  if (secondaryActive_ && (readEnd_ == kNull || readEnd_ < gapEnd_)) readEnd_ = gapEnd_;
  // The pieces are at most a gap wide: an insertion that filled the room to
  // the last byte leaves none, and the room grows first.
  if (gapStart_ != from && gapEnd_ == gapStart_) growRoom(0);
  Pos n = gapStart_ - from;
  Pos g = gapEnd_ - gapStart_;
  relocateFollowed(from, n, from + g);
  while (n != 0) {
    Pos m = n < g ? n : g;
    gapStart_ -= m;
    gapEnd_ -= m;
    MOVE(gapEnd_, gapStart_, static_cast<std::int64_t>(m));
    n -= m;
  }
  toEachRecord([this, fromOffset](ChangeRecord& r) {
    if (!r.any() || r.lowestChange < fromOffset) return;
    r.lowestChange = fromOffset;
    r.lowestColumn = gapColumn();
    r.changeLine_ = gapStart_;
  });
}

// Carries the bytes from gapEnd to the cursor over to the lower part.
void TextStore::carryUpToLowerPart() {
  if (cursor_ > gapEnd_) {
    Pos n = cursor_ - gapEnd_;
    // Only while the upper part lies outside the room does carrying use room.
    if (textEnd_ != roomLimit_ && !hasRoom(n)) growRoom(n);
    relocateFollowed(gapEnd_, n, gapStart_);
    MOVE(gapStart_, gapEnd_, static_cast<std::int64_t>(n));
    gapStart_ += n;
  } else {
    // The cursor stands at a virtual line start inside the gap (a line whose
    // head is in the lower part): the gap moves down over that head.
    gapStart_ -= gapEnd_ - cursor_;
    forgetFollowedIn(gapStart_, gapStart_ + (gapEnd_ - cursor_));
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
  recordChangeAtGap();
  if (!hasRoom(0)) growRoom(0);
}

void TextStore::CONSOLIDATE() {
  Operation op(*this);
  RoutineScope routine(Routine::CONSOLIDATE);
  if (gapStart_ == textStart_ || byteAt(gapStart_ - 1) == LF) return;
  Pos lf = findLf(gapEnd_, textEnd_);
  if (lf == textEnd_) {
    raiseLineHead();
    return;
  }
  Pos count = lf + 1 - gapEnd_;
  // Unless the upper part is the one bounded by the gap, the copy makes the
  // lower part grow towards roomLimit.
  if (textEnd_ != roomLimit_ && !hasRoom(count)) growRoom(count);
  Pos oldGapEnd = gapEnd_;
  relocateFollowed(gapEnd_, count, gapStart_);
  MOVE(gapStart_, gapEnd_, static_cast<std::int64_t>(count));
  if (cursor_ >= oldGapEnd && cursor_ < oldGapEnd + count) {
    // The cursor's line now lies in the lower part, at real addresses.
    Pos d = gapEnd_ - gapStart_;
    lineStart_ -= d;
    cursor_ -= d;
    lineEnd_ -= d;
  }
  gapStart_ += count;
  gapEnd_ += count;
}

// The current line's head ends the lower part, and no LF follows it in the
// upper part (a last line without one): the head goes up to the rest, and
// the line lies whole in the upper part. The cursor, in the upper part,
// keeps its place. A pending change in the head is then shown from the
// line's start.
void TextStore::raiseLineHead() {
  Pos head = gapStart_;
  while (head != textStart_ && byteAt(head - 1) != LF) --head;
  Pos column = cursor_ - lineStart_;
  carryIntoUpperPart(head);
  lineStart_ = cursor_ - column;
}

void TextStore::JOIN() {
  Operation op(*this);
  ++edits_;
  RoutineScope routine(Routine::JOIN);
  SPLIT();
  Pos joinEnd = lineEnd_ == textEnd_ ? lineEnd_ : lineEnd_ + 1;
  recordChange(lowerLength(), cursor_, joinEnd - cursor_, 0);
  forgetFollowedIn(cursor_, joinEnd);
  if (lineEnd_ == textEnd_) {
    // A last line without LF: only its rest goes; no line end is removed.
    lineStart_ += lineEnd_ - cursor_;
    cursor_ = lineEnd_;
    toEachRecord([this](ChangeRecord& r) {
      r.changeLine_ = lineStart_;
      r.lastLineCut = true;
    });
    gapEnd_ = cursor_;
    findLineEnd();
    return;
  }
  lineStart_ += lineEnd_ - cursor_ + 1;
  cursor_ = lineEnd_ + 1;
  toEachRecord([this](ChangeRecord& r) { r.changeLine_ = lineStart_; });
  gapEnd_ = cursor_;
  countLineRemoved();
  --endLineNumber_;
  findLineEnd();
}

// Before the secondary input is parked, the cursor passes the bytes of its
// upper part that were text already, so that they stay in the text. The
// change just recorded lies on the line the cursor leaves: each line passed
// counts as inserted, so that the screen window finds that line's row.
void TextStore::passReadBytes() {
  if (!secondaryActive_ || readEnd_ == kNull || cursor_ >= readEnd_) return;
  for (Pos p = cursor_; p < readEnd_; ++p) {
    if (byteAt(p) != LF) continue;
    ++lineNumber_;
    toEachRecord([](ChangeRecord& r) { ++r.linesInserted; });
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
  history_.exchanged(lowerLength());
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
  toEachRecord([](ChangeRecord& r) { r.linesRemoved = kAllLinesChanged; });
  endLineNumber_ = kEndLineUnknownAfterSwitch;
  endLineCounted_ = false;
}

// --------------------------------------------------------------- history --

bool TextStore::takeBack(FileRecord& secondaryFile) {
  Operation op(*this);
  closeUnit();
  bool any = history_.canTakeBack();
  if (any) {
    Unit unit = history_.popTakeBack();
    history_.pushPutBack(reverseUnit(unit, secondaryFile));
  }
  history_.open(placeNow());
  return any;
}

bool TextStore::putBack(FileRecord& secondaryFile) {
  Operation op(*this);
  closeUnit();
  bool any = history_.canPutBack();
  if (any) {
    Unit unit = history_.popPutBack();
    history_.pushTakeBack(reverseUnit(unit, secondaryFile));
  }
  history_.open(placeNow());
  return any;
}

// ---------------------------------------------------------------- growth --

void TextStore::tooBig() {
  // What the run says on its way out is read after it, on the user's screen.
  runtimeStreams().releaseScreen();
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
  rebase(addedLineEnd_);
  rebase(highEnd_);
  rebase(readEnd_);
  lineStart_ = cursor_ - columnNow;
  toEachRecord([&](ChangeRecord& r) {
    if (r.changeLine_ == oldLineStart) {
      r.changeLine_ = lineStart_;
    } else {
      rebase(r.changeLine_);
    }
  });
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
  if (readUpperLength() != 0) text.add(piece(gapEnd_, readEnd_));
  Pos from = mainRestStart();
  Pos to = mainRestEnd();
  text.add(piece(from, to));
  return text;
}

std::uint64_t TextStore::contentDigest() const {
  // FNV-1a over the two parts, one after the other.
  std::uint64_t digest = 0xcbf29ce484222325u;
  auto add = [&digest, this](Pos from, Pos to) {
    if (from == kNull) return;
    for (const std::uint8_t *p = bytes(from), *end = p + (to - from); p != end; ++p) {
      digest = (digest ^ *p) * 0x100000001b3u;
    }
  };
  if (textStart_ != kNull) add(textStart_, gapStart_);
  add(gapEnd_, textEnd_);
  // The parked input is text too: a pass may change only it.
  digest = (digest ^ 0xff) * 0x100000001b3u;
  add(otherCursor_, otherEnd_);
  return digest;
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

// The record's column is the distance back to the line end before its lowest
// change, looked for within the last 256 KiB (a longer head is not checked).
bool TextStore::recordedColumnHolds(const ChangeRecord& record) const {
  std::uint64_t at = record.lowestChange;
  std::uint64_t from = at > kMostCountedForCheck ? at - kMostCountedForCheck : 0;
  if (at == from) return record.lowestColumn == 0;
  const std::uint8_t* base = bytes(textStart_ + from);
  const void* hit = memrchr(base, LF, static_cast<std::size_t>(at - from));
  if (!hit) return from != 0 || record.lowestColumn == at;
  auto head = from + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - base + 1);
  return record.lowestColumn == at - head;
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
  std::string followed = followedRangeProblem();
  if (!followed.empty()) return followed;
  if (lineNumberFromTop_ && textBeforeCursor() <= kMostCountedForCheck &&
      lineNumber_ != 1 + lineEndsBeforeCursor()) {
    return "8: lineNumber is not one more than the line ends before the cursor";
  }
  for (const ChangeRecord& record : records_) {
    if (!record.any()) continue;
    if (record.lowestChange > lowerLength()) return "9: a lowest change lies past the gap";
    if (!recordedColumnHolds(record)) return "9: a lowest change is not in the column recorded";
  }
  return "";
}

std::uint64_t TextStore::textBeforeCursor() const {
  if (cursorInLowerPart()) return cursor_ - textStart_;
  return (textStart_ == kNull ? 0 : gapStart_ - textStart_) + (cursor_ - gapEnd_);
}

std::int64_t TextStore::lineEndsBeforeCursor() const {
  auto lineEnds = [this](Pos from, Pos to) {
    return from == kNull || to <= from
               ? 0
               : static_cast<std::int64_t>(countByte(bytes(from), bytes(from) + (to - from), LF));
  };
  if (cursorInLowerPart()) return lineEnds(textStart_, cursor_);
  return lineEnds(textStart_, gapStart_) + lineEnds(gapEnd_, cursor_);
}

// Invariant 7: the last match and the added line end lie whole in one part
// of the text (the lower part, the current upper part, or the rest of the
// parked input) and still hold what was matched or added.
std::string TextStore::followedRangeProblem() const {
  auto inOnePart = [this](Pos start, Pos length) {
    auto within = [&](Pos from, Pos to) { return from != kNull && start >= from && start + length <= to; };
    return within(textStart_, gapStart_) || within(gapEnd_, textEnd_) || within(otherCursor_, otherEnd_);
  };
  if (matchStart_ != kNull) {
    if (!inOnePart(matchStart_, static_cast<Pos>(matchLength_)))
      return "7: the last match is not whole in the text";
    bool recorded = kCheckInvariants && matchedBytes_.size() == static_cast<std::size_t>(matchLength_);
    if (recorded && std::memcmp(bytes(matchStart_), matchedBytes_.data(), matchedBytes_.size()) != 0) {
      return "7: the bytes of the last match are not those matched";
    }
  }
  if (addedLineEnd_ != kNull && (!inOnePart(addedLineEnd_, 1) || byteAt(addedLineEnd_) != LF)) {
    return "7: the added line end is not an LF in the text";
  }
  return "";
}

}  // namespace toxan
