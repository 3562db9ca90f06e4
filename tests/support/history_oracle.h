// The whole state a take-back must restore, and a fresh run to compare it
// with: after %R (or %R+) the editor must stand exactly where a new editor
// stands after the command lines that survive, run from the loaded text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/editor_fixture.h"

namespace toxan::test {

struct EditorState {
  std::string visible;  // the text as shown, the secondary's rest included
  std::string saved;    // the text %C would write
  std::string parked;   // the rest of the input not current
  Place place;          // cursor, line numbers, secondary position, last match
  bool endsWithAddedLineEnd = false;
  bool operator==(const EditorState&) const = default;

  // On a screen, what the window happened to show decides when the end
  // line's number became known (and so how lines are numbered after a jump
  // to the end): a fresh run need not agree on the numbers, only on where
  // the cursor is in the text.
  EditorState withoutLineNumbers() const {
    EditorState s = *this;
    s.place.lineNumber = s.place.endLineNumber = 0;
    s.place.endLineCounted = s.place.numberedFromTop = false;
    s.place.lineNumberFromTop = s.place.endNumberFromTop = false;
    return s;
  }

  std::string describe() const {
    auto quoted = [](const std::string& s) {
      return "\"" + (s.size() > 200 ? s.substr(0, 200) + "..." : s) + "\"";
    };
    return std::to_string(visible.size()) + " bytes visible " + quoted(visible) + "\nsaved " + quoted(saved) +
           "\nparked " + quoted(parked) + "\ncursor " + std::to_string(place.cursor) + " line " +
           std::to_string(place.lineNumber) + " end line " + std::to_string(place.endLineNumber) +
           (place.endLineCounted ? " counted" : "") + (place.numberedFromTop ? " from top" : "") +
           " secondary " + std::to_string(place.secondaryActive) + " read to " +
           std::to_string(place.readMark) + " match " + std::to_string(place.matchPiece) + ":" +
           std::to_string(place.matchOffset) + "+" + std::to_string(place.matchLength) + " added LF " +
           std::to_string(place.addedLineEnd) + (endsWithAddedLineEnd ? " (last)" : "");
  }
};

inline EditorState stateOf(const TextStore& store) {
  return {store.visibleText(), store.savedText(), store.parkedText(), store.placeNow(),
          store.endsWithAddedLineEnd()};
}

// A new editor on `text` runs `lines` (each with its LF) and is asked for
// its state. Only one editor may exist at a time (they share the streams).
// In line mode what is shown may count the end line: the monitoring mode
// must be the one the editor compared with had.
inline EditorState freshRun(std::string_view text, const std::vector<std::string>& lines,
                            const EditorFixtureOptions& options, int monitorMode = 1) {
  EditorFixture editor(text, options);
  editor.editor().window.setMonitorMode(monitorMode);
  for (const std::string& line : lines) editor.command(line);
  return stateOf(editor.store());
}

// What the lines of a session did, as the history should know it: the
// state before and after each line that changed the text, and the lines a
// fresh run needs to stand where the editor stands (each unit with the
// lines that ran between it and the unit before).
class HistoryModel {
 public:
  struct Unit {
    EditorState before, after;
    std::vector<std::string> linesBefore;  // since the unit before
    std::string modesBefore;               // %L and %U giving the modes it ran with
    std::string line;
  };

  // A line other than %R ran from `before`. A unit's state after it is the
  // state the next line starts from (whatever the screen did in between).
  void ran(const std::string& line, const EditorState& before, bool isUnit, const std::string& modesBefore) {
    settleLastUnit(before);
    if (!isUnit) {
      trailing_.push_back(line);
      return;
    }
    undo_.push_back({before, before, trailing_, modesBefore, line});
    lastUnitOpen_ = true;
    trailing_.clear();
    redo_.clear();
  }
  // %R or %R+ n times (0: all); the state it should leave, none when there
  // is nothing to do. The modes stay as they are now.
  std::optional<EditorState> history(bool putBack, int n, const EditorState& now,
                                     const std::string& modesNow) {
    settleLastUnit(now);
    std::optional<EditorState> expected;
    for (int done = 0; n == 0 || done < n; ++done) {
      if (putBack ? redo_.empty() : undo_.empty()) break;
      std::vector<Unit>& from = putBack ? redo_ : undo_;
      Unit unit = from.back();
      from.pop_back();
      expected = putBack ? unit.after : unit.before;
      trailing_ = putBack ? std::vector<std::string>{} : unit.linesBefore;
      trailing_.push_back(modesNow);
      (putBack ? undo_ : redo_).push_back(std::move(unit));
    }
    return expected;
  }
  // The state the editor stands in now: the last unit's after.
  void settleLastUnit(const EditorState& now) {
    if (lastUnitOpen_) undo_.back().after = now;
    lastUnitOpen_ = false;
  }
  std::vector<std::string> surviving() const {
    std::vector<std::string> lines;
    for (const Unit& unit : undo_) {
      lines.insert(lines.end(), unit.linesBefore.begin(), unit.linesBefore.end());
      lines.push_back(unit.modesBefore);
      lines.push_back(unit.line);
    }
    lines.insert(lines.end(), trailing_.begin(), trailing_.end());
    return lines;
  }

 private:
  std::vector<Unit> undo_, redo_;
  std::vector<std::string> trailing_;  // lines since the last unit in effect
  bool lastUnitOpen_ = false;          // the last unit's after is still to come
};

inline std::string modesLine(const Editor& editor) {
  return "%L=" + std::to_string(editor.modes.lineWidth) + (editor.modes.caseMask == -1 ? ";%U-" : ";%U");
}

// The units that can be taken back, the open one included when it changed
// the text.
inline std::size_t unitsHeld(const TextStore& store) {
  return store.history().takeBacks() +
         (store.history().unitOpen() && store.history().openUnitChanged() ? 1 : 0);
}

// The line is exactly %R, %R=n, %R+ or %R+=n: whether it puts back, and n
// (1 without "=", 0 for all).
inline bool historyLine(const std::string& line, bool& putBack, int& n) {
  if (line.rfind("%R", 0) != 0) return false;
  std::size_t at = 2;
  putBack = at < line.size() && line[at] == '+';
  if (putBack) ++at;
  n = 1;
  if (at == line.size()) return true;
  if (line[at] != '=' || at + 1 == line.size() || line.size() - at > 4) return false;
  n = 0;
  for (std::size_t k = at + 1; k < line.size(); ++k) {
    if (line[k] == '*' && k + 1 == line.size() && k == at + 1) return true;
    if (line[k] < '0' || line[k] > '9') return false;
    n = n * 10 + (line[k] - '0');
  }
  return true;
}

// The line may take back or put back where it is not one of those alone.
inline bool mentionsHistory(const std::string& line) {
  for (std::size_t k = 0; k + 1 < line.size(); ++k) {
    if (line[k] == '%' && (line[k + 1] == 'R' || line[k + 1] == 'r')) return true;
  }
  return false;
}

}  // namespace toxan::test
