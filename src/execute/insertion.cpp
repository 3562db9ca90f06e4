// Insertion and layout commands: I, S, B, G, A and @.
#include <algorithm>

#include "execute/engine.h"
#include "execute/matching.h"
#include "runtime/line_end.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr std::uint8_t kSpace = ' ';
constexpr std::int32_t kMostBreaks = 66;

// I, and S after its deletion: the text goes in before the cursor unless
// the cursor stands beyond the column limit or on the end-of-text line.
bool mayInsert(const TextStore& store, const TextCharacters& characters, const CommandText& text,
               int lineWidth) {
  return text.empty() || (characters.cursorWithin(lineWidth) && store.cursor() != store.textEnd());
}

Outcome insertText(TextStore& store, const TextCharacters& characters, const CommandText& text,
                   int lineWidth) {
  if (text.empty()) return Outcome::Success;
  if (!mayInsert(store, characters, text, lineWidth)) return Outcome::Failure;
  store.SPLIT();
  store.insertBytes(text.bytes, static_cast<std::size_t>(text.length));
  return Outcome::Success;
}

// A line that is empty or begins with a space starts a new paragraph; so
// does the end-of-text line.
bool startsParagraph(const TextStore& store, Pos start, Pos end) {
  return start == end || store.byteAt(start) == kSpace;
}

// The paragraph has ended before the line reached the limit: the cursor goes
// to the start of the next line, or stays at the end of a last line that
// has no line end.
void endParagraph(TextStore& store, TextWindow& window, bool onNextLine) {
  showLineChanges(window);
  if (onNextLine) {
    store.toNextLine();
  } else {
    store.toLineEnd();
  }
}

// Joins the lines that follow the current one into it, each line end turned
// into a space, until the line is longer than the limit (true) or the
// paragraph ends (false, the cursor moved on).
bool joinParagraph(TextStore& store, const TextCharacters& characters, TextWindow& window, int lineWidth) {
  while (characters.lineCells(lineWidth) <= lineWidth) {
    if (store.lineEnd() == store.textEnd()) {
      endParagraph(store, window, false);
      return false;
    }
    Pos next = store.nextLineStart();
    Pos nextEnd = store.findLf(next, store.partEnd(next));
    // The end-of-text line ends the paragraph; a last line without a line
    // end is joined like any other.
    if (startsParagraph(store, next, nextEnd)) {
      endParagraph(store, window, true);
      return false;
    }
    store.turnLineEndIntoSpace();
  }
  return true;
}

// The last space of the current line (which lies whole in one part) at a
// column from 1 to lineWidth; lineStart when there is none.
Pos lastSpaceWithin(const TextStore& store, const TextCharacters& characters, int lineWidth) {
  Pos cut = store.lineStart();
  if (characters.bytewise()) {
    for (cut += static_cast<Pos>(lineWidth); cut != store.lineStart(); --cut) {
      if (store.byteAt(cut) == kSpace) break;
    }
    return cut;
  }
  std::int64_t column = 0;
  for (Pos at = store.lineStart(); at != store.lineEnd() && column <= lineWidth;) {
    if (column > 0 && store.byteAt(at) == kSpace) cut = at;
    Cluster cluster = characters.clusterAt(at);
    column += cluster.cellsAt(column);
    at = cluster.end;
  }
  return cut;
}

// The break has taken the line's last character: the line end after it is
// the break, and the filling goes on with the next line, which would
// otherwise have been joined to an empty rest. Fails, as at any paragraph
// end, when no line of the paragraph follows.
Outcome continueOnNextLine(TextStore& store, TextWindow& window) {
  bool lastLine = store.lineEnd() == store.textEnd();
  endParagraph(store, window, !lastLine);
  if (lastLine || startsParagraph(store, store.cursor(), store.lineEnd())) return Outcome::Failure;
  return Outcome::Success;
}

// Breaks a line longer than the limit at its last space in columns 1 to
// lineWidth, which is deleted; fails when there is none. A break never
// leaves an empty rest.
Outcome breakAtLastSpace(TextStore& store, const TextCharacters& characters, TextWindow& window,
                         int lineWidth, bool& pastLineWidth) {
  store.CONSOLIDATE();
  Pos cut = lastSpaceWithin(store, characters, lineWidth);
  if (cut == store.lineStart()) {
    store.moveInLine(cut);
    pastLineWidth = true;
    return Outcome::Failure;
  }
  store.moveInLine(cut);
  store.SPLIT();
  store.eraseAfter(1);
  if (store.cursor() == store.lineEnd()) return continueOnNextLine(store, window);
  store.insertByte(LF);
  return Outcome::Success;
}

// Stores the typed line, whose first character is in sym, up to and with
// its LF before the cursor. The room is checked before every byte, so a
// line of any length fits or the run stops because the text is too big.
// Until the LF is stored the bytes count as the head of the current line.
void storeTypedLine(TextStore& store, TypedInput& input) {
  for (;;) {
    store.reserve(1);
    if (input.symbol() == LF) {
      store.insertUncountedLineEnd();
      return;
    }
    store.insertByte(static_cast<std::uint8_t>(input.symbol()));
    input.readSymbol();
  }
}

// The row for the next typed line is opened before the current line.
void openTypedLine(TextStore& store, TextWindow& window, std::int64_t workCount) {
  store.CONSOLIDATE();
  // What changed on this line is shown first: from here on the change
  // record says that lines come before the line, which itself stays.
  showLineChanges(window);
  store.moveInLine(store.lineStart());
  store.SPLIT();
  window.openTypedLineRow(workCount);
}

}  // namespace

// A line typed after the command line goes in before the current line; a
// line that begins with ":" is thrown away. A paste's lines all go in, as
// they are: a pasted ":" ends nothing.
Outcome Engine::actionG() {
  TextStore& store = parts_.store;
  TypedInput& input = parts_.input;
  if (store.secondaryActive() == 1 && store.cursor() != store.lineStart()) return Outcome::Failure;
  openTypedLine(store, parts_.window, workCount);
  try {
    input.readSymbol();
  } catch (const Interrupted&) {
    // Nothing was typed: the opened row closes again and G fails.
    input.endLine();
    parts_.window.closeTypedLineRow();
    throw;
  }
  if (input.symbol() == ':' && !input.symbolFromPaste()) {
    while (input.symbol() != LF) input.readSymbol();
    parts_.window.closeTypedLineRow();
    return Outcome::Failure;
  }
  storeTypedLine(store, input);
  parts_.window.scrollAfterTypedLine();
  // A paste's further lines go in one by one, as if typed each for a G.
  while (input.pastedLineFollows()) {
    openTypedLine(store, parts_.window, workCount);
    input.readSymbol();
    storeTypedLine(store, input);
    parts_.window.scrollAfterTypedLine();
  }
  return Outcome::Success;
}

Outcome Engine::actionI() {
  CommandText text(parts_.list, link);
  if (refusedByLineWidth(text)) return Outcome::Failure;
  return insertText(parts_.store, characters(), text, parts_.modes.lineWidth);
}

// Text to go in where the cursor stands beyond the line width: the failure
// is the width's.
bool Engine::refusedByLineWidth(const CommandText& text) {
  pastLineWidth_ = !text.empty() && !characters().cursorWithin(parts_.modes.lineWidth);
  return pastLineWidth_;
}

// A failing S changes nothing: the insertion is tested before the match
// is deleted (the column does not change with the deletion).
Outcome Engine::actionS() {
  TextStore& store = parts_.store;
  CommandText text(parts_.list, link);
  int lineWidth = parts_.modes.lineWidth;
  if (store.cursor() != store.matchStart()) return Outcome::Failure;
  // A last match left behind by a change must not reach past the line.
  if (store.lineEnd() - store.cursor() < static_cast<Pos>(store.matchLength())) return Outcome::Failure;
  if (!parts_.list.patterns) {
    if (refusedByLineWidth(text) || !mayInsert(store, characters(), text, lineWidth)) return Outcome::Failure;
    store.SPLIT();
    store.eraseAfter(static_cast<Pos>(store.matchLength()));
    store.forgetMatch();  // the matched text is gone
    return insertText(store, characters(), text, lineWidth);
  }
  // What S left after its replacement is no match to replace.
  if (groups_.replacementEnd() && store.matchLength() == 0) return Outcome::Failure;
  auto length = static_cast<std::size_t>(store.matchLength());
  std::string replacement = groups_.expand(text, store.bytes(store.cursor()), length);
  bool inserts = !replacement.empty();
  pastLineWidth_ = inserts && !characters().cursorWithin(lineWidth);
  if (pastLineWidth_ || (inserts && store.cursor() == store.textEnd())) return Outcome::Failure;
  store.SPLIT();
  store.eraseAfter(static_cast<Pos>(length));
  if (inserts)
    store.insertBytes(reinterpret_cast<const std::uint8_t*>(replacement.data()), replacement.size());
  // An empty match just after the replacement is not the next one (as in
  // "abc" with x* replaced by "-" everywhere: "-a-b-c-").
  store.recordMatch(store.cursor(), 0);
  groups_.markReplacementEnd();
  return Outcome::Success;
}

Outcome Engine::actionB() {
  if (workCount == 0 || workCount > kMostBreaks) workCount = kMostBreaks;
  parts_.store.SPLIT();
  parts_.store.insertByte(LF);
  return Outcome::Success;
}

Outcome Engine::actionA() {
  TextStore& store = parts_.store;
  TextWindow& window = parts_.window;
  int lineWidth = parts_.modes.lineWidth;
  // An empty line: the steps of M, without its jump to the end.
  if (store.lineEnd() == store.lineStart()) return moveToNextLine(false);
  store.CONSOLIDATE();
  if (!joinParagraph(store, characters(), window, lineWidth)) return Outcome::Failure;
  return breakAtLastSpace(store, characters(), window, lineWidth, pastLineWidth_);
}

Outcome Engine::actionColumn() {
  TextStore& store = parts_.store;
  if (store.lineEnd() == store.textEnd()) return Outcome::ForcedFailure;
  int lineWidth = parts_.modes.lineWidth;
  // Beyond lineWidth cells the rest's exact width makes no difference: the
  // target is below column 0 either way.
  std::int64_t column = characters().cursorColumn(TextCharacters::kWholeLine);
  std::int64_t rest = characters().cellsToLineEnd(store.cursor(), column, lineWidth);
  std::int64_t target =
      std::min<std::int64_t>(parts_.list.record(parts_.list.cmdIndex).count, lineWidth - rest);
  std::int64_t d = column - target;
  if (d == 0) return Outcome::NextRecord;
  store.SPLIT();
  for (; d < 0; ++d) store.insertByte(kSpace);
  for (; d > 0; --d) {
    if (store.cursor() == store.lineStart() || store.byteAt(store.preceding(store.cursor())) != kSpace) {
      return Outcome::ForcedFailure;
    }
    store.eraseBefore(1);
  }
  return Outcome::NextRecord;
}

}  // namespace toxan
