// Analysis of an ordinary command line into the command list.
#include "command/analysis.h"

#include "runtime/events.h"
#include "runtime/line_end.h"

namespace toxan {

LineAnalyser::LineAnalyser(const AnalysisParts& parts)
    : parts_(parts), reader_(parts.reader), list_(parts.list), reports_(parts.reader, parts.terminal) {}

void LineAnalyser::startLine() {
  list_.cmdIndex = 0;
  list_.patterns = parts_.modes.patterns;
  textTop_ = 0;
  bracketChain_ = 0;
  touched_ = false;
}

void LineAnalyser::analyse() {
  for (;;) {
    analyseItem();
    if (reader_.itemClass == kLineEnd) break;
  }
  closeLine();
}

// One item: checks, then the record built by the item's shape, then stored.
void LineAnalyser::analyseItem() {
  if (reader_.itemClass < kTextScoped) reports_.badItem(reader_.sym);
  const CommandShape& shape = *shapeOfSymbol(reader_.sym);
  if (shape.refusedWhenViewing && parts_.store.viewOnly()) reports_.whenShowing(reader_.sym);
  if (++list_.cmdIndex >= list_.fullLineEnd()) reports_.size();
  code = reader_.sym;
  building_ = {};
  reader_.READITEM();
  analyseByShape(shape);
  if (shape.count) takeCount();
  if (shape.itemClass == kCloseBracket) list_.record(building_.link).count = building_.count;
  storeRecord();
}

void LineAnalyser::analyseByShape(const CommandShape& shape) {
  switch (shape.itemClass) {
    case kOpenBracket:
    case kAlternative:
      chainRecord(shape.code);
      return;
    case kCloseBracket:
      analyseCloseBracket();
      return;
    case kQualifier:  // stored as typed
      return;
  }
  if (shape.minusForm) reader_.MINUS(code);
  switch (shape.text) {
    case TextKind::Search:
      building_.scope = shape.defaultScope;
      if (shape.scope) takeScope();
      if (reader_.itemClass != kDelimiter) reports_.textFor(code);
      readText(true);
      break;
    case TextKind::Insert:
      if (reader_.itemClass != kDelimiter) reports_.textFor(code);
      readText(false);
      break;
    case TextKind::None:
      if (reader_.itemClass == kDelimiter) reports_.unexpectedItem(code, reader_.sym);
      break;
  }
}

// D U T V F: an optional scope number before the text.
void LineAnalyser::takeScope() {
  if (reader_.itemClass != kNumber) return;
  building_.scope = reader_.itemValue;
  reader_.READITEM();
}

void LineAnalyser::analyseCloseBracket() {
  int open = UNCHAIN();
  if (open == 0) reports_.brackets();
  code = ']';
  building_.link = open;
}

// An open bracket or an alternative waits on the chain for its close bracket.
void LineAnalyser::chainRecord(int markCode) {
  code = markCode;
  building_.link = bracketChain_;
  bracketChain_ = list_.cmdIndex;
}

// Reads a text up to the delimiter just read. Strict texts (search texts)
// must be closed on the line and not empty, and their letters are folded
// with caseMask (not a pattern's: "\d" is not "\D"); loose texts
// (insertions) may end at the line end.
void LineAnalyser::readText(bool strict) {
  const int delimiter = reader_.sym;
  building_.link = ++textTop_;
  for (;;) {
    reader_.READSYM();
    int c = reader_.sym;
    if (c == delimiter) break;
    if (c == LF) {
      if (strict) reports_.textFor(code);
      reader_.pendingSym = LF;
      break;
    }
    if (textTop_ > list_.lastTextCharPosition()) reports_.size();
    if (strict && !list_.patterns && c >= 'a' && c <= 'z') c &= parts_.modes.caseMask;
    storeTextByte(textTop_++, c);
  }
  if (strict && textTop_ == building_.link) reports_.textFor(code);
  // An empty text right at the end of a full pool would put its zero byte
  // beyond the last position texts may use.
  if (textTop_ > list_.lastTextEndPosition()) reports_.size();
  storeTextByte(textTop_, 0);
  list_.setTextLength(building_.link, textTop_ - building_.link);
  list_.setPattern(building_.link, nullptr);
  if (strict) attachPattern();
  building_.count = 1;
  reader_.READITEM();
}

namespace {
// Letters that Unicode folds together with a character of another length
// (long s, the Kelvin sign), or a byte of a character beyond ASCII: the
// search text needs Unicode case folding; every other text compares as
// bytes with a to z folded, exactly as Unicode folding would compare it.
bool needsUnicodeFolding(const std::string& text) {
  for (char c : text) {
    if (static_cast<std::uint8_t>(c) >= 128 || c == 'S' || c == 's' || c == 'K' || c == 'k') return true;
  }
  return false;
}
}  // namespace

// The search text just read as a pattern (in pattern mode), or as a literal
// to be folded by Unicode (case-blind in a UTF-8 locale); otherwise it is
// compared byte by byte as stored.
void LineAnalyser::attachPattern() {
  const Modes& modes = parts_.modes;
  std::string text = list_.textAt(building_.link);
  PatternOptions options;
  options.literal = !list_.patterns;
  options.caseBlind = (modes.caseMask & 32) == 0;
  options.utf8 = modes.characters.isUtf8();
  if (options.literal && !(options.caseBlind && options.utf8 && needsUnicodeFolding(text))) return;
  std::string reason;
  auto pattern =
      TextPattern::compile(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), options, reason);
  // A literal that is not UTF-8 is compared as bytes.
  if (!pattern && options.literal) return;
  if (!pattern) reports_.badPattern(code, reason);
  list_.setPattern(building_.link, std::move(pattern));
}

void LineAnalyser::storeTextByte(int position, int byte) {
  list_.text(position) = static_cast<std::uint8_t>(byte);
  touched_ = true;
}

void LineAnalyser::takeCount() {
  if (reader_.itemClass != kNumber) return;
  building_.count = reader_.itemValue;
  reader_.READITEM();
}

void LineAnalyser::storeRecord() {
  CommandRecord& r = list_.record(list_.cmdIndex);
  r.code = static_cast<std::uint8_t>(code);
  r.link = static_cast<std::uint8_t>(building_.link);
  r.scope = building_.scope;
  r.count = building_.count;
  if (list_.cmdIndex == 1) touched_ = true;
}

// Links every record waiting on the chain up to the innermost open bracket
// forward to cmdIndex; returns that bracket's position, or 0 when none.
int LineAnalyser::UNCHAIN() {
  RoutineScope routine(Routine::UNCHAIN);
  for (;;) {
    int e = bracketChain_;
    if (e == 0) return 0;
    CommandRecord& waiting = list_.record(e);
    bracketChain_ = waiting.link;
    waiting.link = static_cast<std::uint8_t>(list_.cmdIndex);
    if (waiting.code == '[') return e;
  }
}

void LineAnalyser::closeLine() {
  list_.listEnd = ++list_.cmdIndex;
  code = ']';
  if (UNCHAIN() != 0) reports_.brackets();
  CommandRecord& closing = list_.record(list_.cmdIndex);
  closing.code = ']';
  closing.link = 0;
  closing.count = 1;
  list_.cmdIndex = 0;
}

}  // namespace toxan
