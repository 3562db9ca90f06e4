// A paste that holds line ends, at the command prompt: its lines go into
// the text before the current line, as G* would put typed lines there, and
// nothing of it runs. It is one change of the text, made by one call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "display/terminal/terminal.h"
#include "display/window/text_window.h"
#include "store/text_store.h"

namespace toxan {

enum class PasteOutcome { Inserted, ViewOnly, NotAtLineStart };

// `lines` is whole lines, each ended by an LF. Refused, as G is, in view-only
// mode and, while the secondary input is current, away from a line start.
PasteOutcome insertPastedLines(TextStore& store, TextWindow& window, std::string_view lines);

// What the report row says afterwards (" Pasted 2 lines", or why not).
std::string pasteReport(PasteOutcome outcome, std::size_t lines);

}  // namespace toxan
