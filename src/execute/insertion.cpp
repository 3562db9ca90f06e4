// Insertion and layout commands: I, S, B, G, A and @.
#include <algorithm>

#include "execute/engine.h"
#include "execute/matching.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr std::uint8_t LF = '\n';
constexpr std::uint8_t kSpace = ' ';
constexpr std::int32_t kMostBreaks = 66;

// I, and S after its deletion: the text goes in before the cursor unless
// the cursor stands beyond the column limit or on the end-of-text line.
Outcome insertText(TextStore& store, const CommandText& text, int lineWidth) {
  if (text.empty()) return Outcome::Success;
  if (store.column() > lineWidth || store.cursor() == store.textEnd()) return Outcome::Failure;
  store.SPLIT();
  for (int k = 0; k < text.length; ++k) store.insertByte(text.bytes[k]);
  return Outcome::Success;
}

// The paragraph has ended before the line reached the limit: the cursor goes
// to the start of the next line, or stays at the end of a last line that
// has no line end.
void endParagraph(TextStore& store, Window& window, bool onNextLine) {
  window.UPDATE();
  if (onNextLine) {
    store.toNextLine();
  } else {
    store.toLineEnd();
  }
}

// Joins the lines that follow the current one into it, each line end turned
// into a space, until the line is longer than the limit (true) or the
// paragraph ends (false, the cursor moved on).
bool joinParagraph(TextStore& store, Window& window, int lineWidth) {
  while (store.lineEnd() - store.lineStart() <= static_cast<Pos>(lineWidth)) {
    if (store.lineEnd() == store.textEnd()) {
      endParagraph(store, window, false);
      return false;
    }
    Pos next = store.nextLineStart();
    Pos nextEnd = store.findLf(next, store.partEnd(next));
    // A line without a line end (the end-of-text line, or a last line that
    // lost its LF) is not joined: the paragraph ends there.
    if (next == nextEnd || nextEnd == store.textEnd() || store.byteAt(next) == kSpace) {
      endParagraph(store, window, true);
      return false;
    }
    store.turnLineEndIntoSpace();
  }
  return true;
}

// Breaks a line longer than the limit at its last space in columns 1 to
// lineWidth; false when there is none.
bool breakAtLastSpace(TextStore& store, int lineWidth) {
  if (!store.CONSOLIDATE()) return false;
  Pos cut = store.lineStart() + static_cast<Pos>(lineWidth) + 1;
  do {
    --cut;
    if (cut == store.lineStart()) {
      store.moveInLine(cut);
      return false;
    }
  } while (store.byteAt(cut) != kSpace);
  store.moveInLine(cut);
  store.SPLIT();
  store.deleteAtCursor();
  store.breakLine();
  return true;
}

// Opens a screen row for the line G reads, before the current line. Kinds
// that can insert rows open one; the others show a temporary empty line in
// the text, which the typed line then takes the place of.
void openTypedLineRow(EditorContext& context, std::int32_t workCount) {
  TextStore& store = context.store;
  Terminal& terminal = context.terminal;
  Window& window = context.window;
  if (terminal.terminalKind == NOSCREEN) return;
  if (terminal.negativeKind()) {
    window.DISPLAY(workCount);
    window.currentLineRow = store.lineNumber() - window.topLine() + window.firstTextRow;
    terminal.DELETELINE(terminal.commandRow);
    terminal.INSERTLINE(window.currentLineRow);
    return;
  }
  store.breakLine();
  window.UPDATE();
  store.enterOpenedLine();
  window.DISPLAY(workCount);
  window.currentLineRow = store.lineNumber() - window.topLine() + window.firstTextRow;
  store.closeOpenedLine();
  terminal.AT(0, window.currentLineRow);
}

// G was ended by ":": the rest of the typed line is thrown away and the
// opened row closed again.
void closeTypedLineRow(EditorContext& context) {
  Terminal& terminal = context.terminal;
  while (context.reader.sym != LF) context.reader.READSYM();
  if (terminal.negativeKind()) {
    terminal.DELETELINE(context.window.currentLineRow);
    terminal.INSERTLINE(terminal.commandRow);
  } else if (terminal.positiveKind()) {
    context.store.recordRowClosed();
  }
}

// Stores the typed line, whose first character is in sym, up to and with
// its LF before the cursor. The room is checked before every byte, so a
// line of any length fits or the run stops because the text is too big.
// Until the LF is stored the bytes count as the head of the current line.
void storeTypedLine(TextStore& store, Reader& reader) {
  for (;;) {
    store.reserve(1);
    if (reader.sym == LF) {
      store.breakShownLine();
      return;
    }
    store.insertByte(static_cast<std::uint8_t>(reader.sym));
    reader.READSYM();
  }
}

}  // namespace

Outcome Engine::actionG() {
  TextStore& store = context_.store;
  Reader& reader = context_.reader;
  if (store.secondaryActive() == 1 && store.cursor() != store.lineStart()) return Outcome::Failure;
  if (!store.CONSOLIDATE()) return Outcome::Failure;
  store.moveInLine(store.lineStart());
  store.SPLIT();
  openTypedLineRow(context_, workCount);
  setPrompt(context_.terminal.getPrompt);
  try {
    reader.READSYM();
  } catch (const Interrupted&) {
    // Nothing was typed: the opened row closes again and G fails.
    reader.sym = LF;
    context_.terminal.screenRow = 999;
    closeTypedLineRow(context_);
    throw;
  }
  context_.terminal.screenRow = 999;
  if (reader.sym == ':') {
    closeTypedLineRow(context_);
    return Outcome::Failure;
  }
  storeTypedLine(store, reader);
  context_.window.scrollAfterTypedLine();
  return Outcome::Success;
}

Outcome Engine::actionI() {
  return insertText(context_.store, CommandText(context_.list, link), context_.modes.lineWidth);
}

Outcome Engine::actionS() {
  TextStore& store = context_.store;
  if (store.cursor() != store.matchStart()) return Outcome::Failure;
  // A last match left behind by a change must not reach past the line.
  if (store.lineEnd() - store.cursor() < static_cast<Pos>(store.matchLength())) return Outcome::Failure;
  store.SPLIT();
  store.dropAtCursor(static_cast<Pos>(store.matchLength()));
  store.forgetMatch();  // the matched text is gone
  return insertText(store, CommandText(context_.list, link), context_.modes.lineWidth);
}

Outcome Engine::actionB() {
  if (workCount == 0 || workCount > kMostBreaks) workCount = kMostBreaks;
  context_.store.SPLIT();
  context_.store.breakLine();
  return Outcome::Success;
}

Outcome Engine::actionA() {
  TextStore& store = context_.store;
  Window& window = context_.window;
  int lineWidth = context_.modes.lineWidth;
  // An empty line: the steps of M, without its jump to the end.
  if (store.lineEnd() == store.lineStart()) return moveToNextLine(false);
  if (!store.CONSOLIDATE()) return Outcome::Failure;
  if (!joinParagraph(store, window, lineWidth)) return Outcome::Failure;
  return breakAtLastSpace(store, lineWidth) ? Outcome::Success : Outcome::Failure;
}

Outcome Engine::actionColumn() {
  TextStore& store = context_.store;
  if (store.lineEnd() == store.textEnd()) return Outcome::ForcedFailure;
  std::int64_t rest = static_cast<std::int64_t>(store.lineEnd() - store.cursor());
  std::int64_t target = std::min<std::int64_t>(context_.list.record(context_.list.cmdIndex).count,
                                               context_.modes.lineWidth - rest);
  std::int64_t d = store.column() - target;
  if (d == 0) return Outcome::NextRecord;
  store.SPLIT();
  for (; d < 0; ++d) store.insertByte(kSpace);
  for (; d > 0; --d) {
    if (store.cursor() == store.lineStart() || store.byteAt(store.gapStart() - 1) != kSpace) {
      return Outcome::ForcedFailure;
    }
    store.deleteBeforeCursor();
  }
  return Outcome::NextRecord;
}

}  // namespace toxan
