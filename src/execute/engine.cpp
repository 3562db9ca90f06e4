#include "execute/engine.h"

#include <limits>

#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

// The engine's routine for each action of the command table.
struct ActionTable {
  struct Row {
    ActionId id;
    Action action;
  };
  using enum ActionId;
  static constexpr Row kRows[] = {
      {None, nullptr},
      {OpenGroup, &Engine::markOpenGroup},
      {CloseGroup, &Engine::markCloseGroup},
      {Alternative, &Engine::markAlternative},
      {Absorb, &Engine::markAbsorb},
      {Invert, &Engine::markInvert},
      {Switch, &Engine::actionSwitch},
      {Column, &Engine::actionColumn},
      {A, &Engine::actionA},
      {B, &Engine::actionB},
      {C, &Engine::actionC},
      {D, &Engine::actionD},
      {E, &Engine::actionE},
      {MinusE, &Engine::actionMinusE},
      {F, &Engine::actionF},
      {MinusF, &Engine::actionMinusF},
      {G, &Engine::actionG},
      {I, &Engine::actionI},
      {J, &Engine::actionJ},
      {K, &Engine::actionK},
      {L, &Engine::actionL},
      {M, &Engine::actionM},
      {MinusM, &Engine::actionMinusM},
      {P, &Engine::actionP},
      {R, &Engine::actionR},
      {S, &Engine::actionS},
      {T, &Engine::actionT},
      {U, &Engine::actionU},
      {V, &Engine::actionV},
  };
  static constexpr bool inOrder() {
    if (std::size(kRows) != static_cast<std::size_t>(Count)) return false;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
      // A row left without its routine is not caught here: under GCC's
      // null-pointer sanitizer a member pointer cannot be compared with
      // null in a constant expression.
      if (kRows[i].id != static_cast<ActionId>(i)) return false;
    }
    return true;
  }
  // By code byte, from the command table's actions.
  constexpr ActionTable() {
    for (int code = 0; code < 256; ++code) entries[code] = kRows[static_cast<int>(actionOfCode(code))].action;
  }
  Action entries[256] = {};
};
static_assert(ActionTable::inOrder(), "one routine for every action, in the order of ActionId");

namespace {

constexpr ActionTable kActionTable{};

// The records that only steer the walk through the list. Signals wait for
// the next command: a run of marks alone ends soon (a pass of them changes
// nothing), and the report names a command.
bool isMark(int code) { return code == '[' || code == ']' || code == '^' || code == '?' || code == '\\'; }

// A group or repeated line whose pass counter reaches this ends.
constexpr std::int64_t kPassLimit = -10000;

}  // namespace

Engine::Engine(const ActionParts& parts)
    : parts_(parts), passStart_(static_cast<std::size_t>(parts.list.capacity().records) + 1) {}

Engine::Footprint Engine::footprint() const { return {parts_.store.snapshot(), parts_.input.symbolsRead()}; }

bool Engine::Footprint::samePlaces(const Footprint& other) const {
  Footprint same = other;
  same.store.edits = store.edits;
  return same == *this;
}

bool Engine::passChangedNothing(PassStart& start, const Footprint& now) {
  if (now == start.footprint) return true;
  std::optional<std::uint64_t> digest;
  if (now.samePlaces(start.footprint)) {
    digest = parts_.store.contentDigest();
    if (start.digest == digest) return true;
  }
  start = {now, digest};
  return false;
}

void Engine::execute() {
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(executing_);
  lineDone_ = lineReported_ = passLimitReached_ = false;
  // The closing record links to 0: the pass of the whole line starts here.
  passStart_[0] = {footprint(), std::nullopt};
  dispatchNextRecord();
  while (!lineDone_) performAction();
  if (passLimitReached_ && !lineReported_) parts_.failures.reportPassLimit(-kPassLimit);
}

void Engine::dispatchNextRecord() {
  CommandList& list = parts_.list;
  ++list.cmdIndex;
  const CommandRecord& record = list.record(list.cmdIndex);
  code = record.code;
  link = record.link;
  workCount = record.count;
}

void Engine::performAction() {
  Action action = kActionTable.entries[static_cast<std::uint8_t>(code)];
  Footprint before = footprint();
  Outcome outcome = Outcome::Failure;
  pastLineWidth_ = false;
  try {
    if (action) outcome = (this->*action)();
  } catch (const Interrupted&) {
    // A read for the command was abandoned: the interrupt is answered below.
  }
  // Signals are answered after a command, where the store is consistent,
  // and before the outcome moves on from it. Ctrl-Z stops the editor there
  // and the line goes on when it is continued.
  if (!isMark(code) && signalPending(Signal::Suspend)) runtimeStreams().respondToScreenSignals();
  if (!isMark(code) && stopSignalPending() && answerSignals()) return;
  switch (outcome) {
    case Outcome::Success:
      repeatOrContinue(footprint() != before);
      return;
    case Outcome::NextRecord:
      if (!lineDone_) dispatchNextRecord();
      return;
    case Outcome::ForcedFailure:
      workCount = 1;
      [[fallthrough]];
    case Outcome::Failure:
      propagateFailure();
      return;
    case Outcome::MatchLimit:
      reportMatchLimit();
      return;
  }
}

// After a success: the count is used up, or the action runs again. A run
// that changed nothing ends the repetition, counted or not, with the result
// all the others would have had: each would find the same text at the same
// place and do the same.
void Engine::repeatOrContinue(bool madeProgress) {
  if (workCount > std::numeric_limits<std::int64_t>::min()) --workCount;
  if (workCount == 0 || !madeProgress) dispatchNextRecord();
}

// Carries a failure forwards: absorbed by the end of an indefinite
// repetition, by a qualifier right after the failing command or group, or by
// the next alternative; a failed group is itself a failure of the record
// after its "]"; at the line's closing record it ends the line.
void Engine::propagateFailure() {
  CommandList& list = parts_.list;
  for (;;) {
    if (workCount <= 0) {
      dispatchNextRecord();
      return;
    }
    ++list.cmdIndex;
    std::uint8_t next = list.record(list.cmdIndex).code;
    if (next == '\\' || next == '?') {
      dispatchNextRecord();
      return;
    }
    for (;;) {
      const CommandRecord& record = list.record(list.cmdIndex);
      if (record.code == ']') break;
      if (record.code == '^') {
        dispatchNextRecord();
        return;
      }
      if (record.code == '[') list.cmdIndex = record.link;
      ++list.cmdIndex;
    }
    workCount = list.record(list.cmdIndex).count;
    if (list.cmdIndex >= list.listEnd) {
      if (workCount > 0) reportFailure();
      lineDone_ = true;
      return;
    }
  }
}

bool Engine::answerSignals() {
  if (terminatingSignalPending()) runtimeStreams().respondToSignals();
  if (!takeSignal(Signal::Interrupt)) return false;
  reportInterrupt();
  lineDone_ = true;
  return true;
}

std::optional<std::string> Engine::reportedText() {
  if (link == 0) return std::nullopt;
  return parts_.list.textAt(link);
}

void Engine::reportFailure() {
  parts_.failures.reportFailure(code, reportedText(), pastLineWidth_ ? parts_.modes.lineWidth : 0);
  lineReported_ = true;
}

void Engine::reportInterrupt() {
  parts_.failures.reportInterrupt(code, reportedText());
  lineReported_ = true;
}

void Engine::reportMatchLimit() {
  parts_.failures.reportMatchLimit(code, reportedText());
  lineDone_ = true;
}

// ------------------------------------------------------------------ marks --

// Entering a group re-arms its pass counter from the group's count.
Outcome Engine::markOpenGroup() {
  parts_.list.record(link).count = workCount;
  passStart_[static_cast<std::size_t>(parts_.list.cmdIndex)] = {footprint(), std::nullopt};
  return Outcome::NextRecord;
}

// The end of a pass: another pass starts at the group's first record (or at
// record 1 for a repeated line) until the counter reaches 0 or the limit,
// or a pass has changed nothing (every further one would do the same).
Outcome Engine::markCloseGroup() {
  CommandList& list = parts_.list;
  --workCount;
  Footprint now = footprint();
  PassStart& passStart = passStart_[static_cast<std::size_t>(link)];
  bool atLimit = workCount == kPassLimit;
  bool changedSomething = !(now == passStart.footprint);
  if (workCount == 0 || atLimit || passChangedNothing(passStart, now)) {
    // A pass that still changed something would have had more to do; the
    // empty line's closing record starts next to the limit to run once.
    bool emptyLine = list.cmdIndex == list.emptyLineIndex() + 1;
    if (atLimit && changedSomething && !emptyLine) passLimitReached_ = true;
    if (list.cmdIndex >= list.listEnd) lineDone_ = true;
    return Outcome::NextRecord;
  }
  list.record(list.cmdIndex).count = workCount;
  list.cmdIndex = link;
  return Outcome::NextRecord;
}

// An alternative that has succeeded completes the pass: its "]" is next.
Outcome Engine::markAlternative() {
  parts_.list.cmdIndex = link - 1;
  return Outcome::NextRecord;
}

Outcome Engine::markAbsorb() { return Outcome::NextRecord; }

// Reached only after a success, which it turns into a failure.
Outcome Engine::markInvert() { return Outcome::Failure; }

}  // namespace toxan
