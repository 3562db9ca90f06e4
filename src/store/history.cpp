#include "store/history.h"

#include <utility>

namespace toxan {

namespace {
// What a unit costs beside its log: the unit itself and the deque's share.
constexpr std::uint64_t kUnitOverhead = sizeof(Unit) + 64;
}  // namespace

std::uint64_t Unit::bytes() const {
  // Units are shrunk to fit when they close; the open one may have up to
  // as much again spare while it grows.
  std::uint64_t total = kUnitOverhead + log.size();
  for (const SecondaryShot& shot : shots)
    total += sizeof(SecondaryShot) + shot.file.size() + shot.parked.size();
  return total;
}

// The groups of seven bits go highest first; every group but the highest
// carries the top bit, so that reading backwards stops at the highest.
void writeBackNumber(std::vector<std::uint8_t>& log, std::uint64_t value) {
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 127);
    value >>= 7;
  } while (value != 0);
  log.push_back(groups[n - 1]);
  for (int i = n - 2; i >= 0; --i) log.push_back(static_cast<std::uint8_t>(groups[i] | 128));
}

std::uint64_t readBackNumber(const std::vector<std::uint8_t>& log, std::size_t& end) {
  std::uint64_t value = 0;
  int shift = 0;
  for (;;) {
    std::uint8_t b = log[--end];
    value |= static_cast<std::uint64_t>(b & 127) << shift;
    if ((b & 128) == 0) return value;
    shift += 7;
  }
}

// A replace record is the removed bytes, then the numbers read backwards
// (the removed count, the inserted count, the offset), then the kind.
void Unit::addReplace(std::uint64_t offset, std::string_view removed, std::uint64_t inserted) {
  log.insert(log.end(), removed.begin(), removed.end());
  writeBackNumber(log, removed.size());
  writeBackNumber(log, inserted);
  writeBackNumber(log, offset);
  log.push_back(static_cast<std::uint8_t>(LogRecord::Replace));
}

void Unit::addExchange(std::uint64_t offset) {
  writeBackNumber(log, offset);
  log.push_back(static_cast<std::uint8_t>(LogRecord::Exchange));
}

void Unit::addShot(SecondaryShot shot) {
  writeBackNumber(log, shots.size());
  log.push_back(static_cast<std::uint8_t>(LogRecord::Secondary));
  shots.push_back(std::move(shot));
}

void History::reset() {
  forgetAll();
  unit_ = Unit{};
  open_ = suspended_ = lost_ = dropped_ = droppedText_ = false;
  pendingValid_ = false;
  holds_ = 0;
}

void History::forgetAll() {
  for (const Unit& u : undo_) droppedText_ = droppedText_ || u.changesText;
  if (!undo_.empty()) dropped_ = true;
  undo_.clear();
  redo_.clear();
  held_ = 0;
  textUnits_ = 0;
}

// Counts a unit into (or out of) the held units.
void History::held(const Unit& unit, int sign) {
  if (sign > 0) {
    held_ += unit.bytes();
  } else {
    held_ -= unit.bytes();
  }
}

void History::open(const Place& before) {
  unit_ = Unit{};
  unit_.before = before;
  open_ = true;
  lost_ = false;
  pendingValid_ = false;
}

void History::close(const Place& after) {
  if (!open_) return;
  flushPending();
  bool changedSomething = openUnitChanged();
  open_ = false;
  if (lost_) {
    // Its changes could not be kept: neither it nor anything before it can
    // be taken back.
    lost_ = false;
    forgetAll();
    dropped_ = droppedText_ = true;
    unit_ = Unit{};
    return;
  }
  if (!changedSomething) return;
  unit_.after = after;
  unit_.log.shrink_to_fit();
  for (Unit& u : redo_) held(u, -1);
  redo_.clear();
  pushTakeBack(std::move(unit_));
  unit_ = Unit{};
}

// A change made while no unit is open cannot be taken back, nor anything
// before it.
void History::noteUnrecorded() {
  if (suspended_ || lost_) return;
  forgetAll();
  dropped_ = droppedText_ = true;
}

void History::startPending(std::uint64_t offset, std::string_view removed, std::uint64_t inserted) {
  flushPending();
  pendingValid_ = true;
  pendingOffset_ = offset;
  pendingRemoved_.assign(removed);
  pendingInserted_ = inserted;
}

void History::flushPending() {
  if (!pendingValid_) return;
  pendingValid_ = false;
  if (pendingRemoved_.empty() && pendingInserted_ == 0) return;
  unit_.addReplace(pendingOffset_, pendingRemoved_, pendingInserted_);
  unit_.changesText = true;
  pendingRemoved_.clear();
  if (pendingRemoved_.capacity() > kPendingFlush) pendingRemoved_.shrink_to_fit();
  keepWithinCap();
}

void History::exchanged(std::uint64_t offset) {
  if (!recording()) return noteUnrecorded();
  flushPending();
  unit_.addExchange(offset);
  unit_.changesText = true;
}

void History::secondaryReplaced(SecondaryShot before) {
  if (!recording()) return noteUnrecorded();
  flushPending();
  unit_.addShot(std::move(before));
  keepWithinCap();
}

// The oldest units go first; when the open unit alone outgrows the cap, it
// is given up (and the history with it) and records nothing more.
void History::keepWithinCap() {
  while (bytesHeld() > cap_ && !undo_.empty()) {
    const Unit& oldest = undo_.front();
    held(oldest, -1);
    if (oldest.changesText) --textUnits_;
    droppedText_ = droppedText_ || oldest.changesText;
    dropped_ = true;
    undo_.pop_front();
  }
  while (bytesHeld() > cap_ && !redo_.empty()) {
    held(redo_.front(), -1);
    redo_.erase(redo_.begin());
  }
  if (open_ && bytesHeld() > cap_) {
    lost_ = true;
    pendingValid_ = false;
    pendingRemoved_.clear();
    pendingRemoved_.shrink_to_fit();
    unit_.log.clear();
    unit_.log.shrink_to_fit();
    unit_.shots.clear();
  }
}

Unit History::popTakeBack() {
  Unit unit = std::move(undo_.back());
  undo_.pop_back();
  held(unit, -1);
  if (unit.changesText) --textUnits_;
  return unit;
}

Unit History::popPutBack() {
  Unit unit = std::move(redo_.back());
  redo_.pop_back();
  held(unit, -1);
  return unit;
}

void History::pushPutBack(Unit unit) {
  held(unit, 1);
  redo_.push_back(std::move(unit));
  keepWithinCap();
}

void History::pushTakeBack(Unit unit) {
  held(unit, 1);
  if (unit.changesText) ++textUnits_;
  undo_.push_back(std::move(unit));
  keepWithinCap();
}

}  // namespace toxan
