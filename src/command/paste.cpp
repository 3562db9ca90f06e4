#include "command/paste.h"

namespace toxan {

PasteOutcome insertPastedLines(TextStore& store, TextWindow& window, std::string_view lines) {
  if (store.viewOnly()) return PasteOutcome::ViewOnly;
  if (store.secondaryActive() == 1 && store.cursor() != store.lineStart())
    return PasteOutcome::NotAtLineStart;
  store.CONSOLIDATE();
  // What changed on this line is shown first; then the record says that
  // lines came before it.
  window.UPDATE();
  store.moveInLine(store.lineStart());
  store.SPLIT();
  // Every LF ends a line there, which the change record counts.
  store.insertBytes(reinterpret_cast<const std::uint8_t*>(lines.data()), lines.size());
  return PasteOutcome::Inserted;
}

std::string pasteReport(PasteOutcome outcome, std::size_t lines) {
  switch (outcome) {
    case PasteOutcome::ViewOnly:
      return " Nothing pasted when Showing";
    case PasteOutcome::NotAtLineStart:
      return " Nothing pasted: the cursor is not at a line start";
    case PasteOutcome::Inserted:
      break;
  }
  return " Pasted " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

}  // namespace toxan
