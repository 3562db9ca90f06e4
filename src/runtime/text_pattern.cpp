#include "runtime/text_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/byte_scan.h"
#include "runtime/characters.h"
#include "runtime/signals.h"

namespace toxan {

namespace {
constexpr std::uint8_t kLf = '\n';
// How much text one call of the engine is given at most before the scan
// looks at the interrupt signal (rounded up to a line end).
constexpr std::ptrdiff_t kChunk = 4 << 20;
// The engine's own stack for the JIT code, for matches that need more than
// the default 32 KiB (deep nesting); running out of it is a limit like the
// match limit.
constexpr std::size_t kJitStackStart = 32 << 10;
constexpr std::size_t kJitStackMost = 4 << 20;

// The start of the line that p lies on, searching back no further than `from`.
const std::uint8_t* lineStartOf(const std::uint8_t* from, const std::uint8_t* p) {
  const std::uint8_t* lf = findByteBackward(from, p, kLf);
  return lf ? lf + 1 : from;
}

bool isNameStart(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The option letters that leave multi-line matching as it is.
bool isHarmlessOption(std::uint8_t c) { return c != 0 && std::strchr("insxUJ", c) != nullptr; }

// "(?" opens a group that changes nothing about where matches may lie: a
// plain or named capture, a branch reset, a comment, or options that turn
// nothing off (no "-", no "^") and leave multi-line matching alone (no "m").
bool harmlessGroup(const std::uint8_t* p, const std::uint8_t* end) {
  if (p == end) return false;
  std::uint8_t c = *p;
  if (c == ':' || c == '|' || c == '#' || c == '\'') return true;
  if (c == 'P' && p + 1 < end && p[1] == '<') return true;
  if (c == '<') return p + 1 < end && isNameStart(p[1]);
  while (p < end && isHarmlessOption(*p)) ++p;
  return p < end && (*p == ')' || *p == ':');
}
}  // namespace

bool patternIsLineLocal(const std::uint8_t* text, std::size_t length) {
  const std::uint8_t* end = text + length;
  bool afterQuantifier = false;
  for (const std::uint8_t* p = text; p < end; ++p) {
    std::uint8_t c = *p;
    if (c == '\\') {
      if (p + 1 < end && std::strchr("AzZGQ", p[1]) != nullptr && p[1] != 0) return false;
      ++p;
      afterQuantifier = false;
      continue;
    }
    if (c == '(' && p + 1 < end && p[1] == '*') return false;
    if (c == '(' && p + 1 < end && p[1] == '?' && !harmlessGroup(p + 2, end)) return false;
    // A possessive quantifier: "*+", "++", "?+", "}+".
    if (c == '+' && afterQuantifier) return false;
    afterQuantifier = c == '*' || c == '+' || c == '?' || c == '}';
  }
  return true;
}

namespace {
// The alternatives at the top level of a pattern, or none when it has a
// group construct that could change how its texts compare ("(?" options).
std::vector<std::string> topAlternatives(const std::uint8_t* text, std::size_t length) {
  std::vector<std::string> alternatives(1);
  int depth = 0;
  bool inClass = false;
  for (std::size_t k = 0; k < length; ++k) {
    std::uint8_t c = text[k];
    if (c == '\\' && k + 1 < length && text[k + 1] == 'Q') {
      // Quoted up to "\E" (or the end): nothing in it has a meaning.
      std::size_t quoteEnd = k + 2;
      while (quoteEnd < length &&
             !(text[quoteEnd] == '\\' && quoteEnd + 1 < length && text[quoteEnd + 1] == 'E')) {
        ++quoteEnd;
      }
      std::size_t next = std::min(length, quoteEnd + 2);
      alternatives.back().append(reinterpret_cast<const char*>(text + k), next - k);
      k = next - 1;
      continue;
    }
    if (c == '\\' && k + 1 < length) {
      alternatives.back() += static_cast<char>(c);
      alternatives.back() += static_cast<char>(text[++k]);
      continue;
    }
    if (!inClass && c == '(' && k + 1 < length && (text[k + 1] == '?' || text[k + 1] == '*')) return {};
    if (inClass) {
      inClass = c != ']';
    } else if (c == '[') {
      inClass = true;
      // "]" first in a class stands for itself.
      if (k + 1 < length && text[k + 1] == ']')
        alternatives.back() += static_cast<char>(text[++k]);
      else if (k + 2 < length && text[k + 1] == '^' && text[k + 2] == ']') {
        alternatives.back() += "^]";
        k += 2;
      }
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (c == '|' && depth == 0) {
      alternatives.emplace_back();
      continue;
    }
    alternatives.back() += static_cast<char>(c);
  }
  return alternatives;
}

bool isQuantifier(std::uint8_t c) { return c == '*' || c == '+' || c == '?' || c == '{'; }

// The literal text an alternative begins with (after a "^"): characters up
// to the first one with a meaning, less one that a quantifier follows.
// `whole` tells whether that text is all the alternative says.
std::string leadingLiteral(const std::string& alternative, bool& whole) {
  whole = false;
  std::string literal;
  std::size_t k = alternative[0] == '^' ? 1 : 0;
  while (k < alternative.size()) {
    auto c = static_cast<std::uint8_t>(alternative[k]);
    std::size_t next = k + 1;
    std::string piece(1, static_cast<char>(c));
    if (c == '\\' && next < alternative.size() && alternative[next] == 'Q') {
      // A quoted text, the last character of which a quantifier may take.
      std::size_t end = alternative.find("\\E", next + 1);
      std::string quoted =
          alternative.substr(next + 1, end == std::string::npos ? std::string::npos : end - next - 1);
      next = end == std::string::npos ? alternative.size() : end + 2;
      if (next < alternative.size() && isQuantifier(static_cast<std::uint8_t>(alternative[next]))) {
        // (a quantified character of several bytes is dropped whole)
        while (!quoted.empty() && isContinuationByte(static_cast<std::uint8_t>(quoted.back())))
          quoted.pop_back();
        if (!quoted.empty()) quoted.pop_back();
        return literal + quoted;
      }
      literal += quoted;
      k = next;
      continue;
    }
    if (c == '\\') {
      // An escaped sign stands for itself; an escaped letter or digit is a
      // class, an assertion or a reference.
      if (next == alternative.size()) break;
      auto escaped = static_cast<std::uint8_t>(alternative[next]);
      if (std::isalnum(escaped) || escaped >= 128) break;
      piece = std::string(1, static_cast<char>(escaped));
      ++next;
    } else if (std::strchr(".[()|*+?{^$", c) != nullptr) {
      break;
    } else {
      // A quantifier takes the whole of a character of several bytes.
      while (next < alternative.size() && isContinuationByte(static_cast<std::uint8_t>(alternative[next]))) {
        piece += alternative[next++];
      }
    }
    if (next < alternative.size() && isQuantifier(static_cast<std::uint8_t>(alternative[next]))) break;
    literal += piece;
    k = next;
  }
  whole = k == alternative.size() && alternative[0] != '^';
  return literal;
}
}  // namespace

namespace {
// The leading texts (see leadingTextsOf); `whole` tells whether the pattern
// is its one leading text and nothing more.
std::vector<std::string> findLeadingTexts(const std::uint8_t* text, std::size_t length,
                                          const PatternOptions& options, bool& whole) {
  std::vector<std::string> texts;
  whole = options.literal;
  if (options.literal) {
    texts.emplace_back(reinterpret_cast<const char*>(text), length);
  } else {
    std::vector<std::string> alternatives = topAlternatives(text, length);
    for (const std::string& alternative : alternatives) {
      if (alternative.empty()) return {};
      texts.push_back(leadingLiteral(alternative, whole));
    }
    whole = whole && alternatives.size() == 1;
  }
  for (std::string& t : texts) {
    if (t.size() < 2) return {};
    for (char& c : t) {
      auto b = static_cast<std::uint8_t>(c);
      // In UTF-8, Unicode folds letters beyond ASCII by its own tables.
      if (options.caseBlind && options.utf8 && b >= 128) return {};
      if (options.caseBlind && b >= 'a' && b <= 'z') c = static_cast<char>(b - 32);
    }
  }
  return texts;
}

// True when the text is ASCII: each of its bytes is a character of its own,
// in UTF-8 too.
bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<std::uint8_t>(c) < 128; });
}
}  // namespace

std::vector<std::string> leadingTextsOf(const std::uint8_t* text, std::size_t length,
                                        const PatternOptions& options) {
  bool whole = false;
  return findLeadingTexts(text, length, options, whole);
}

std::vector<std::string> foldPartnersOf(const std::vector<std::string>& leadingTexts,
                                        const PatternOptions& options) {
  std::vector<std::string> partners;
  if (!options.caseBlind || !options.utf8) return partners;
  bool s = false, k = false;
  for (const std::string& t : leadingTexts) {
    s = s || t.find('S') != std::string::npos;
    k = k || t.find('K') != std::string::npos;
  }
  if (s) partners.emplace_back("\xC5\xBF");      // the long s
  if (k) partners.emplace_back("\xE2\x84\xAA");  // the Kelvin sign
  return partners;
}

struct TextPattern::Engine {
  std::vector<std::uint8_t> text;
  std::uint32_t flags = 0;
  pcre2_code* code = nullptr;
  int error = 0;  // why the text did not compile
  // Made at the first match: compiling the JIT code touches a few hundred
  // KiB of the library, which a search that never runs the engine (its fast
  // scan found the match) need not pay.
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  // Made when a match runs out of the 32 KiB the JIT code takes on the
  // machine stack by default; that match is then run again with it.
  pcre2_jit_stack* stack = nullptr;

  // Only what was made is freed: even a call that frees nothing brings a
  // page of the library's code into memory.
  ~Engine() {
    if (stack) pcre2_jit_stack_free(stack);
    if (context) pcre2_match_context_free(context);
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }

  bool compile() {
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(text.data(), text.size(), flags, &error, &offset, context);
    pcre2_compile_context_free(context);
    return code != nullptr;
  }

  void prepare() {
    if (data) return;
    if (!code) compile();
    // Without the JIT (no executable memory) the interpreter matches the same.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    data = pcre2_match_data_create(PatternMatch::kGroups, nullptr);
    context = pcre2_match_context_create(nullptr);
  }

  int match(const std::uint8_t* subject, std::size_t length, std::size_t offset, std::uint32_t flags) {
    prepare();
    int rc = pcre2_match(code, subject, length, offset, flags, data, context);
    if (rc != PCRE2_ERROR_JIT_STACKLIMIT || stack) return rc;
    stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr);
    pcre2_jit_stack_assign(context, nullptr, stack);
    return pcre2_match(code, subject, length, offset, flags, data, context);
  }
};

TextPattern::TextPattern(std::unique_ptr<Engine> engine, const PatternOptions& options)
    : engine_(std::move(engine)), utf8_(options.utf8) {}

TextPattern::~TextPattern() = default;

std::unique_ptr<TextPattern> TextPattern::compile(const std::uint8_t* text, std::size_t length,
                                                  const PatternOptions& options, std::string& reason) {
  // A literal takes no options beyond case and UTF-8 (nor needs any).
  std::uint32_t flags = options.literal ? PCRE2_LITERAL : PCRE2_MULTILINE;
  if (options.caseBlind) flags |= PCRE2_CASELESS;
  if (options.utf8) {
    // Malformed bytes in the text are never matched and do not stop a scan.
    flags |= PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (!options.literal) flags |= PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
  } else if (!options.literal) {
    flags |= PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
  }
  auto engine = std::make_unique<Engine>();
  engine->text.assign(text, text + length);
  engine->flags = flags;
  bool whole = false;
  std::vector<std::string> leading = findLeadingTexts(text, length, options, whole);
  bool plain = whole && leading.size() == 1 && isAscii(leading[0]);
  // A plain text of ASCII always compiles; what the fast scan cannot settle
  // (a fold partner in the text) compiles it when first needed.
  if (!plain && !engine->compile()) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(engine->error, message, sizeof message);
    reason = reinterpret_cast<const char*>(message);
    return nullptr;
  }
  std::unique_ptr<TextPattern> pattern(new TextPattern(std::move(engine), options));
  pattern->lineLocal_ = options.literal || patternIsLineLocal(text, length);
  // (A plain text looks at nothing before its match.)
  if (!plain) pcre2_pattern_info(pattern->engine_->code, PCRE2_INFO_MAXLOOKBEHIND, &pattern->lookbehind_);
  pattern->anchoredToStart_ = !pattern->lineLocal_;
  pattern->caseBlind_ = options.caseBlind;
  pattern->leadingTexts_ = std::move(leading);
  pattern->plainText_ = plain;
  pattern->foldPartners_ = foldPartnersOf(pattern->leadingTexts_, options);
  return pattern;
}

ScanResult TextPattern::run(const std::uint8_t* subject, std::size_t length, std::size_t offset,
                            std::uint32_t flags, PatternMatch& match) const {
  int rc = engine_->match(subject, length, offset, flags);
  if (rc == PCRE2_ERROR_NOMATCH) return ScanResult::NotFound;
  // Running out of the match, depth or heap limit, the JIT stack or memory,
  // and any other error: the search cannot say there is no match.
  if (rc < 0) {
    match.stoppedAt = subject;
    return ScanResult::Limit;
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(engine_->data);
  for (int k = 0; k < PatternMatch::kGroups; ++k) {
    PCRE2_SIZE begin = ovector[2 * k];
    PCRE2_SIZE end = ovector[2 * k + 1];
    // rc == 0: more groups than the match data holds, all of them filled in.
    bool set = k < rc || rc == 0;
    if (!set || begin == PCRE2_UNSET || begin > end) {
      match.groups[k] = {};
    } else {
      match.groups[k] = {subject + begin, subject + end};
    }
  }
  return ScanResult::Found;
}

const std::uint8_t* TextPattern::nextCharacter(const std::uint8_t* p, const std::uint8_t* end) const {
  if (!utf8_ || p >= end) return p + 1;
  return p + CharacterSet::utf8().decode(p, static_cast<std::size_t>(end - p)).length;
}

ScanResult TextPattern::firstInLine(const ScanStart& start, const std::uint8_t* lineEnd,
                                    PatternMatch& match) const {
  std::uint32_t flags = 0;
  if (!start.atLineStart) flags |= PCRE2_NOTBOL;
  if (start.notEmptyAtFrom) flags |= PCRE2_NOTEMPTY_ATSTART;
  return run(start.subject, static_cast<std::size_t>(lineEnd - start.subject),
             static_cast<std::size_t>(start.from - start.subject), flags, match);
}

// Many lines in one call. A match that runs over a line end is not one: its
// line is matched again alone, and the scan goes on after it.
ScanResult TextPattern::forwardChunk(const ScanStart& start, const std::uint8_t* chunkEnd,
                                     PatternMatch& match) const {
  auto length = static_cast<std::size_t>(chunkEnd - start.subject);
  // After the first line, `from` is always a line start.
  ScanStart at = start;
  for (;;) {
    std::uint32_t flags = start.atLineStart ? 0 : PCRE2_NOTBOL;
    if (at.notEmptyAtFrom) flags |= PCRE2_NOTEMPTY_ATSTART;
    ScanResult result =
        run(start.subject, length, static_cast<std::size_t>(at.from - start.subject), flags, match);
    // Paths through line ends may cost more than each line alone does.
    if (result == ScanResult::Limit) return forwardByLines(at, chunkEnd, match);
    if (result == ScanResult::NotFound) return result;
    const std::uint8_t* lineEnd = findByte(match.start(), chunkEnd, kLf);
    if (match.groups[0].end <= lineEnd) return result;
    const std::uint8_t* lineStart = lineStartOf(at.subject, match.start());
    ScanStart alone = lineStart <= at.from ? at : ScanStart{lineStart, lineStart, true, false};
    result = firstInLine(alone, lineEnd, match);
    if (result != ScanResult::NotFound || lineEnd == chunkEnd) return result;
    at = {lineEnd + 1, lineEnd + 1, true, false};
  }
}

ScanResult TextPattern::forwardByLines(ScanStart start, const std::uint8_t* chunkEnd,
                                       PatternMatch& match) const {
  for (;;) {
    const std::uint8_t* lineEnd = findByte(start.from, chunkEnd, kLf);
    ScanResult result = firstInLine(start, lineEnd, match);
    if (result != ScanResult::NotFound || lineEnd == chunkEnd) return result;
    if (stopSignalPending()) {
      match.stoppedAt = lineEnd + 1;
      return ScanResult::Interrupted;
    }
    start = {lineEnd + 1, lineEnd + 1, true, false};
  }
}

ScanResult TextPattern::findForward(const ScanStart& start, const std::uint8_t* end,
                                    PatternMatch& match) const {
  ScanStart at = start;
  for (;;) {
    const std::uint8_t* chunkEnd = end - at.from > kChunk ? findByte(at.from + kChunk, end, kLf) : end;
    ScanResult result = lineLocal_ ? forwardChunk(at, chunkEnd, match) : forwardByLines(at, chunkEnd, match);
    if (result != ScanResult::NotFound || chunkEnd == end) return result;
    if (stopSignalPending()) {
      match.stoppedAt = chunkEnd + 1;
      return ScanResult::Interrupted;
    }
    at = {chunkEnd + 1, chunkEnd + 1, true, false};
  }
}

ScanResult TextPattern::lastInLine(const std::uint8_t* lineStart, const std::uint8_t* before,
                                   const std::uint8_t* lineEnd, PatternMatch& match) const {
  PatternMatch latest;
  bool found = false;
  auto length = static_cast<std::size_t>(lineEnd - lineStart);
  for (const std::uint8_t* from = lineStart; from <= lineEnd && from < before;) {
    ScanResult result = run(lineStart, length, static_cast<std::size_t>(from - lineStart), 0, latest);
    if (result == ScanResult::Limit) {
      match.stoppedAt = lineStart;
      return result;
    }
    if (result == ScanResult::NotFound || latest.start() >= before) break;
    match = latest;
    found = true;
    from = nextCharacter(latest.start(), lineEnd);
  }
  return found ? ScanResult::Found : ScanResult::NotFound;
}

// The last match in the whole lines [chunkStart, chunkEnd]: the engine finds
// the lines that hold a match, and each of them is searched alone for its
// last one.
ScanResult TextPattern::backwardChunk(const std::uint8_t* chunkStart, const std::uint8_t* chunkEnd,
                                      PatternMatch& match) const {
  if (!lineLocal_) return backwardByLines(chunkStart, chunkEnd, match);
  auto length = static_cast<std::size_t>(chunkEnd - chunkStart);
  bool found = false;
  PatternMatch candidate;
  for (const std::uint8_t* from = chunkStart; from <= chunkEnd;) {
    ScanResult result = run(chunkStart, length, static_cast<std::size_t>(from - chunkStart), 0, candidate);
    if (result == ScanResult::Limit) return backwardByLines(chunkStart, chunkEnd, match);
    if (result == ScanResult::NotFound) break;
    const std::uint8_t* lineStart = lineStartOf(chunkStart, candidate.start());
    const std::uint8_t* lineEnd = findByte(candidate.start(), chunkEnd, kLf);
    result = lastInLine(lineStart, lineEnd + 1, lineEnd, candidate);
    if (result == ScanResult::Limit) return backwardByLines(chunkStart, chunkEnd, match);
    if (result == ScanResult::Found) {
      match = candidate;
      found = true;
    }
    from = lineEnd + 1;
  }
  return found ? ScanResult::Found : ScanResult::NotFound;
}

ScanResult TextPattern::backwardByLines(const std::uint8_t* chunkStart, const std::uint8_t* chunkEnd,
                                        PatternMatch& match) const {
  for (const std::uint8_t* lineEnd = chunkEnd;;) {
    const std::uint8_t* lineStart = lineStartOf(chunkStart, lineEnd);
    ScanResult result = lastInLine(lineStart, lineEnd + 1, lineEnd, match);
    if (result != ScanResult::NotFound || lineStart == chunkStart) return result;
    if (stopSignalPending()) {
      match.stoppedAt = lineStart;
      return ScanResult::Interrupted;
    }
    lineEnd = lineStart - 1;
  }
}

ScanResult TextPattern::findBackward(const std::uint8_t* runStart, const std::uint8_t* before,
                                     const std::uint8_t* limit, PatternMatch& match) const {
  const std::uint8_t* lineStart = lineStartOf(runStart, std::min(before, limit));
  ScanResult result = lastInLine(lineStart, before, limit, match);
  for (;;) {
    if (result != ScanResult::NotFound || lineStart == runStart) return result;
    if (stopSignalPending()) {
      match.stoppedAt = lineStart;
      return ScanResult::Interrupted;
    }
    // Chunks of whole lines, each ending at the line end before the last.
    const std::uint8_t* chunkEnd = lineStart - 1;
    lineStart = chunkEnd - runStart > kChunk ? lineStartOf(runStart, chunkEnd - kChunk) : runStart;
    result = backwardChunk(lineStart, chunkEnd, match);
  }
}

ScanResult TextPattern::matchAt(const ScanStart& start, const std::uint8_t* lineEnd,
                                PatternMatch& match) const {
  std::uint32_t flags = PCRE2_ANCHORED | (start.atLineStart ? 0 : PCRE2_NOTBOL);
  return run(start.subject, static_cast<std::size_t>(lineEnd - start.subject),
             static_cast<std::size_t>(start.from - start.subject), flags, match);
}

}  // namespace toxan
