// The history of the run: what each command line changed, kept as the
// inverse of its changes in text terms (offsets into the text as the user
// sees it, never addresses), so that a line can be taken back and put back
// exactly. A unit is one typed line with everything it made happen; the
// command loop opens and closes units, the store records into the open one.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pstring.h"

namespace toxan {

// Where the editor stood, in text terms. Offsets count bytes of the visible
// text (the lower part and the current upper part).
struct Place {
  std::uint64_t cursor = 0;
  // While the secondary input is current: the offset up to which its text
  // is already part of the text (the rest is parked again by a switch).
  std::uint64_t readMark = 0;
  int secondaryActive = 0;
  std::int64_t lineNumber = 1;
  std::int64_t endLineNumber = 0;
  bool endLineCounted = false;
  bool numberedFromTop = true;
  // Which numbering the line and end numbers are counted in (the checks
  // read them).
  bool lineNumberFromTop = true;
  bool endNumberFromTop = true;
  // The last match: in which piece of the text (see TextStore) and where;
  // piece -1 when there is none.
  int matchPiece = -1;
  std::uint64_t matchOffset = 0;
  int matchLength = 0;
  // The line end the loader added, as an offset into the saved text; -1 when gone.
  std::int64_t addedLineEnd = -1;
  bool operator==(const Place&) const = default;
};

// The secondary input as a change replaces it: the loaded file (when the
// change loaded another) and the parked rest, as bytes.
struct SecondaryShot {
  bool fileChanged = false;
  std::string file;  // the whole loaded text, when fileChanged
  PString name;
  std::int32_t status = 0;
  std::string parked;   // the rest of the parked secondary input
  bool loaded = false;  // a secondary input had been loaded
};

// One unit's changes, encoded so that they are read from the end.
struct Unit {
  Place before;
  Place after;
  std::vector<std::uint8_t> log;
  std::vector<SecondaryShot> shots;
  // The unit changed the text (not only the parked secondary input).
  bool changesText = false;
  std::uint64_t bytes() const;
  // Append a record to the log: the bytes `removed` at `offset` gave way to
  // `inserted` new bytes; the inputs were exchanged at `offset`; the
  // secondary input was replaced (`shot` is what it was).
  void addReplace(std::uint64_t offset, std::string_view removed, std::uint64_t inserted);
  void addExchange(std::uint64_t offset);
  void addShot(SecondaryShot shot);
};

// The kinds of record in a unit's log.
enum class LogRecord : std::uint8_t { Replace = 1, Exchange = 2, Secondary = 3 };

// Appends and reads the log's numbers: each is written so that it is read
// backwards (its last byte first), which is the order a take-back reads in.
void writeBackNumber(std::vector<std::uint8_t>& log, std::uint64_t value);
std::uint64_t readBackNumber(const std::vector<std::uint8_t>& log, std::size_t& end);

class History {
 public:
  // The most memory the history keeps for the units that can be taken back.
  static constexpr std::uint64_t kSmallestCap = std::uint64_t{64} << 20;
  explicit History(std::uint64_t cap = kSmallestCap) : cap_(cap) {}
  void setCap(std::uint64_t cap) { cap_ = cap; }
  std::uint64_t cap() const { return cap_; }
  // Forgets everything (a fresh text).
  void reset();

  // ---- units (the command loop, through the store) -------------------
  bool unitOpen() const { return open_; }
  void open(const Place& before);
  // Keeps the unit if it changed anything; takes the put-backs away then.
  void close(const Place& after);
  // While held, the unit open stays open across the lines that follow
  // (several lines that arrive as one, such as a paste); holds nest.
  void hold() { ++holds_; }
  void release() {
    if (holds_ > 0) --holds_;
  }
  bool held() const { return holds_ > 0; }

  // ---- recording (the store, where it changes the text) ---------------
  bool recording() const { return open_ && !suspended_ && !lost_; }
  // The bytes `removed` at `offset` gave way to `inserted` new bytes.
  void replaced(std::uint64_t offset, std::string_view removed, std::uint64_t inserted) {
    if (!recording()) return noteUnrecorded();
    if (pendingValid_ && offset == pendingOffset_ + pendingInserted_) {
      pendingRemoved_.append(removed);
      pendingInserted_ += inserted;
    } else if (pendingValid_ && removed.size() <= pendingInserted_ && offset >= pendingOffset_ &&
               offset + removed.size() <= pendingOffset_ + pendingInserted_) {
      // Bytes this record inserted go again.
      pendingInserted_ += inserted - removed.size();
    } else if (pendingValid_ && offset + removed.size() == pendingOffset_) {
      pendingRemoved_.insert(0, removed);
      pendingOffset_ = offset;
      pendingInserted_ += inserted;
    } else {
      startPending(offset, removed, inserted);
    }
    if (pendingRemoved_.size() > kPendingFlush) flushPending();
  }
  // The inputs were exchanged with the text split at `offset`.
  void exchanged(std::uint64_t offset);
  // The secondary input was replaced; `before` is what it was.
  void secondaryReplaced(SecondaryShot before);

  // While a take-back or put-back applies a unit, nothing is recorded.
  void suspend(bool on) { suspended_ = on; }

  // ---- taking back and putting back --------------------------------
  bool canTakeBack() const { return !undo_.empty(); }
  bool canPutBack() const { return !redo_.empty(); }
  // Older units were dropped (by the cap, or a change made outside a unit).
  bool dropped() const { return dropped_; }
  Unit popTakeBack();
  Unit popPutBack();
  void pushPutBack(Unit unit);
  void pushTakeBack(Unit unit);
  std::size_t takeBacks() const { return undo_.size(); }
  std::size_t putBacks() const { return redo_.size(); }

  // The text differs from the loaded one: a change is in effect that could
  // be taken back, or one that can no longer be.
  bool textChanged() const {
    return textUnits_ > 0 || droppedText_ || (open_ && (lost_ || openUnitChangesText()));
  }
  // The open unit holds changes (that do not cancel out).
  bool openUnitChanged() const { return !unit_.log.empty() || pendingChanges(); }
  bool openUnitChangesText() const { return unit_.changesText || pendingChanges(); }
  // The memory the history holds now.
  std::uint64_t bytesHeld() const { return held_ + pendingRemoved_.size() + unit_.bytes(); }

 private:
  static constexpr std::size_t kPendingFlush = std::size_t{1} << 20;
  void noteUnrecorded();
  void startPending(std::uint64_t offset, std::string_view removed, std::uint64_t inserted);
  void flushPending();
  void keepWithinCap();
  void forgetAll();
  bool pendingChanges() const { return pendingValid_ && (pendingInserted_ != 0 || !pendingRemoved_.empty()); }
  void held(const Unit& unit, int sign);

  std::uint64_t cap_;
  bool open_ = false;
  bool suspended_ = false;
  int holds_ = 0;
  // The open unit outgrew the cap (its changes can then not be taken back,
  // nor anything before them).
  bool lost_ = false;
  bool dropped_ = false;
  // A dropped unit (or lost one) changed the text.
  bool droppedText_ = false;
  // Units that can be taken back and changed the text.
  std::size_t textUnits_ = 0;
  Unit unit_;
  // The open unit's newest record, not yet written, so that a run of
  // adjacent changes (typing, a line deleted byte by byte) is one record.
  bool pendingValid_ = false;
  std::uint64_t pendingOffset_ = 0;
  std::string pendingRemoved_;
  std::uint64_t pendingInserted_ = 0;
  std::deque<Unit> undo_;
  std::vector<Unit> redo_;
  std::uint64_t held_ = 0;  // bytes of the units in undo_ and redo_
};

}  // namespace toxan
