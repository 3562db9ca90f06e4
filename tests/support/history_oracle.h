// The whole state a take-back must restore, and a fresh run to compare it
// with: after %R (or %R+) the editor must stand exactly where a new editor
// stands after the command lines that survive, run from the loaded text.
#pragma once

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
inline EditorState freshRun(std::string_view text, const std::vector<std::string>& lines,
                            const EditorFixtureOptions& options) {
  EditorFixture editor(text, options);
  editor.editor().window.setMonitorMode(-1);
  for (const std::string& line : lines) editor.command(line);
  return stateOf(editor.store());
}

}  // namespace toxan::test
