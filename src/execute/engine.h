// The execution engine: walks the command list with counts, groups,
// alternatives and qualifiers, dispatching each record through a table
// indexed by its code; reports an unabsorbed failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/list/command_list.h"
#include "command/list/command_table.h"
#include "command/list/executor.h"
#include "command/list/modes.h"
#include "display/window/text_window.h"
#include "execute/pattern_search.h"
#include "store/text_characters.h"
#include "store/text_store.h"

namespace toxan {

// How an action ends.
enum class Outcome {
  Success,     // continue the repetition
  NextRecord,  // go on with the next record whatever the count
  Failure,
  ForcedFailure,  // workCount := 1, then failure
  // A search ran out of the pattern engine's match limit: it could not tell
  // whether there is a match, so the line ends with its own report (no
  // qualifier, alternative or repetition takes it as "not found").
  MatchLimit,
};

class Engine;
using Action = Outcome (Engine::*)();

// Brings the screen up to date with what changed on the current line. Every
// action calls it before the cursor leaves a line (a checked build stops the
// run when a line is left with changes not yet shown), and G before it opens
// the row of its typed line.
inline void showLineChanges(TextWindow& window) { window.UPDATE(); }

// What the actions work on, and no more: the text, the screen window's
// updates and typed-line row, the command list, the modes, the typed input
// (for G) and the failure report.
struct ActionParts {
  TextStore& store;
  TextWindow& window;
  CommandList& list;
  const Modes& modes;
  TypedInput& input;
  FailureReport& failures;
};

class Engine : public Executor {
 public:
  explicit Engine(const ActionParts& parts);
  // Runs the records after list.cmdIndex until the line is complete, a
  // failure ends it silently, or a failure is reported.
  void execute() override;
  int lastCode() const override { return code; }
  // True while a command line runs (a signal then stops the line).
  bool executing() const { return executing_; }

  // The working state of the record being executed.
  int code = 0;
  int link = 0;
  std::int64_t workCount = 0;

 private:
  friend struct ActionTable;

  // ---- the dispatch loop ------------------------------------------------
  void dispatchNextRecord();
  void performAction();
  void repeatOrContinue(bool madeProgress);
  void propagateFailure();
  // The text of the record being executed, for its report (none without one).
  std::optional<std::string> reportedText();
  void reportFailure();
  void reportInterrupt();
  void reportMatchLimit();
  // Answers INT, HUP, TERM and QUIT after an action: a terminating signal
  // ends the run (through the streams' signal response); an interrupt stops
  // the line as a failure of the command that ran (true then).
  bool answerSignals();

  // ---- marks --------------------------------------------------------------
  Outcome markOpenGroup();
  Outcome markCloseGroup();
  Outcome markAlternative();
  Outcome markAbsorb();
  Outcome markInvert();

  // ---- shared by the actions ---------------------------------------------
  TextStore& store() { return parts_.store; }
  const TextStore& store() const { return parts_.store; }
  // The text's characters as the character set reads them.
  TextCharacters characters() const { return TextCharacters(parts_.store, parts_.modes.characters); }
  TextWindow& window() { return parts_.window; }
  // The steps of M from the current line to the next one; with `jumpToEnd`
  // the move ends on the end-of-text line. Fails where no line follows.
  Outcome moveToNextLine(bool jumpToEnd);
  // Moves the cursor past the character at it, with the zero-width ones
  // drawn with it.
  void stepOverCharacter();
  // For the counted moves done in one step.
  void takeSteps(std::int64_t steps);
  Pos oneByteCharactersAhead() const;

  // Actions (search, movement, insertion and layout commands).
  Outcome actionM();
  Outcome actionMinusM();
  Outcome actionP();
  Outcome actionR();
  Outcome actionL();
  Outcome actionC();
  Outcome actionE();
  Outcome actionMinusE();
  Outcome actionK();
  Outcome actionJ();
  bool refusedByLineWidth(const CommandText& text);
  Outcome actionSwitch();
  Outcome actionV();
  Outcome actionF();
  Outcome actionT();
  Outcome actionD();
  Outcome actionU();
  Outcome actionMinusF();
  Outcome actionI();
  Outcome actionS();
  Outcome actionB();
  Outcome actionG();
  Outcome actionA();
  Outcome actionColumn();

  // What a further run of an action or pass of a group depends on: the
  // text (its parts' extent and the count of edits, which sees a change
  // that keeps the size), the position, the last match, the input in use
  // and what has been read. A repetition that leaves all of it as it was
  // would only do the same again.
  struct Footprint {
    TextStore::Snapshot store;
    std::uint64_t symbolsRead;
    bool operator==(const Footprint&) const = default;
    // Every position as in `other`: only the bytes may differ.
    bool samePlaces(const Footprint& other) const;
  };
  // The start of a group's pass: its footprint, and the text's digest when
  // the pass before it ended where it began.
  struct PassStart {
    Footprint footprint;
    std::optional<std::uint64_t> digest;
  };
  // Whether the pass that ends now, at `now`, changed nothing: the same
  // footprint, or the same places and the same text as the pass before it,
  // which also ended where it began (edits that cancel out, such as an
  // insertion and its erasure). A pass that changed nothing would repeat
  // itself exactly.
  bool passChangedNothing(PassStart& start, const Footprint& now);
  Footprint footprint() const;

  ActionParts parts_;
  MatchGroups groups_;  // of the last match a pattern found, for S
  // For each group (by the position of its "[", 0 for the whole line): the
  // footprint at the start of its current pass.
  std::vector<PassStart> passStart_;
  bool lineDone_ = false;          // the line has completed or its failure was handled
  bool lineReported_ = false;      // the line's failure or interrupt is reported
  bool passLimitReached_ = false;  // a repetition of the line ended at the pass limit
  bool pastLineWidth_ = false;     // the last action failed because of the line width (%L)
  bool executing_ = false;
};

}  // namespace toxan
