#include "runtime/text_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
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
// The engine's own stack for the JIT code: deep nesting needs more than the
// default 32 KiB, and running out is a limit like the match limit.
constexpr std::size_t kJitStackStart = 32 << 10;
constexpr std::size_t kJitStackMost = 4 << 20;

// The start of the line that p lies on, searching back no further than `from`.
const std::uint8_t* lineStartOf(const std::uint8_t* from, const std::uint8_t* p) {
  const std::uint8_t* lf = findByteBackward(from, p, kLf);
  return lf ? lf + 1 : from;
}

bool isOptionLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "(?" opens a group that changes nothing about where matches may lie: a
// plain or named capture, a branch reset, a comment, or option letters
// other than those that turn multi-line off ("m" with "-", or "^").
bool harmlessGroup(const std::uint8_t* p, const std::uint8_t* end) {
  if (p == end) return false;
  std::uint8_t c = *p;
  if (c == ':' || c == '|' || c == '#' || c == '\'') return true;
  if (c == 'P' && p + 1 < end && p[1] == '<') return true;
  if (c == '<') return p + 1 < end && (isOptionLetter(p[1]) || p[1] == '_');
  for (; p < end && (isOptionLetter(*p) || *p == '-'); ++p) {
    if (*p == 'm' || *p == '-') return false;
  }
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

struct TextPattern::Engine {
  pcre2_code* code = nullptr;
  pcre2_match_data* data = nullptr;
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* stack = nullptr;

  ~Engine() {
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(context);
    pcre2_match_data_free(data);
    pcre2_code_free(code);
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
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto engine = std::make_unique<Engine>();
  engine->code = pcre2_compile(text, length, flags, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (!engine->code) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error, message, sizeof message);
    reason = reinterpret_cast<const char*>(message);
    return nullptr;
  }
  // Without the JIT (no executable memory) the interpreter matches the same.
  pcre2_jit_compile(engine->code, PCRE2_JIT_COMPLETE);
  engine->data = pcre2_match_data_create(PatternMatch::kGroups, nullptr);
  engine->context = pcre2_match_context_create(nullptr);
  engine->stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr);
  pcre2_jit_stack_assign(engine->context, nullptr, engine->stack);
  std::unique_ptr<TextPattern> pattern(new TextPattern(std::move(engine), options));
  pattern->lineLocal_ = options.literal || patternIsLineLocal(text, length);
  pcre2_pattern_info(pattern->engine_->code, PCRE2_INFO_MAXLOOKBEHIND, &pattern->lookbehind_);
  pattern->anchoredToStart_ = !pattern->lineLocal_;
  return pattern;
}

ScanResult TextPattern::run(const std::uint8_t* subject, std::size_t length, std::size_t offset,
                            std::uint32_t flags, PatternMatch& match) const {
  int rc = pcre2_match(engine_->code, subject, length, offset, flags, engine_->data, engine_->context);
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
