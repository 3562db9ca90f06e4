// Regular expressions (Perl-compatible syntax) and case-blind literals with
// Unicode case folding, matched by PCRE2 with its JIT compiler.
//
// Every line of the text is a subject of its own: a match never runs past a
// line end, ^ and $ are the line's start and end, and nothing outside the
// line is seen. The scans take runs of whole lines as they lie in memory (LF
// between lines) and hand the engine many lines at once where that gives
// each line the result it would get alone; patterns that could see past
// their line (lookaround, \A \z \Z \G, atomic groups, possessive
// quantifiers, backtracking verbs) are matched one line at a time. The
// scans look at the interrupt signal between chunks, so that Ctrl-C stops a
// long one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toxan {

struct PatternOptions {
  bool literal = false;    // the text stands for itself: no character is special
  bool caseBlind = false;  // letters match in either case (Unicode simple folding in UTF-8)
  bool utf8 = false;       // the text and the pattern are UTF-8 (else one byte, one character)
};

enum class ScanResult {
  Found,
  NotFound,
  Limit,        // the engine's match limit (or its stack) ran out
  Interrupted,  // an interrupt arrived during the scan
};

// Where a match lies, as pointers into the run that was scanned (or into the
// line handed to matchAt). Group 0 is the whole match; a group that took no
// part has null ends.
struct PatternMatch {
  static constexpr int kGroups = 10;
  struct Span {
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* end = nullptr;
  };
  std::array<Span, kGroups> groups;
  // Where a scan that did not finish stopped (a limit or an interrupt): the
  // start of the line it was on.
  const std::uint8_t* stoppedAt = nullptr;
  const std::uint8_t* start() const { return groups[0].begin; }
  std::size_t length() const { return static_cast<std::size_t>(groups[0].end - groups[0].begin); }
};

// The line a scan starts on. `subject` is where that line may be read from:
// its start, or (for a pattern that never looks before where it starts)
// `from` itself, which is then not taken for a line start.
struct ScanStart {
  const std::uint8_t* subject;
  const std::uint8_t* from;  // the first position a match may start at
  bool atLineStart;          // subject is the line's start
  bool notEmptyAtFrom;       // an empty match at `from` does not count
};

class TextPattern {
 public:
  // Compiles the text; null with the library's reason when it does not compile.
  static std::unique_ptr<TextPattern> compile(const std::uint8_t* text, std::size_t length,
                                              const PatternOptions& options, std::string& reason);
  ~TextPattern();
  TextPattern(const TextPattern&) = delete;
  TextPattern& operator=(const TextPattern&) = delete;

  // The pattern looks at nothing before where a match starts (no lookbehind,
  // \b, \B, \A or \G): a scan may start reading at `from`.
  bool needsNothingBefore() const { return lookbehind_ == 0 && !anchoredToStart_; }

  // The first match that starts in [start.from, end), line by line; the last
  // line ends at `end` (an LF or the end of the run).
  ScanResult findForward(const ScanStart& start, const std::uint8_t* end, PatternMatch& match) const;

  // The match with the last start in [runStart, before), where runStart is a
  // line start and `limit` ends the line the search starts on (a match may
  // reach past `before` up to it; `before` may be limit + 1, which makes the
  // line's end a place a match may start at).
  ScanResult findBackward(const std::uint8_t* runStart, const std::uint8_t* before, const std::uint8_t* limit,
                          PatternMatch& match) const;

  // A match that starts exactly at start.from on its line, which ends at `lineEnd`.
  ScanResult matchAt(const ScanStart& start, const std::uint8_t* lineEnd, PatternMatch& match) const;

  // Characters are UTF-8 sequences (else bytes).
  bool utf8() const { return utf8_; }

  // When every match begins with one of a few texts (one per alternative,
  // two bytes at least), those texts: a fast scan for them, with a to z
  // folded when case does not count, finds every place a match can start,
  // as long as none of foldPartners() stands in the text. Letters a to z
  // are given as capitals when case does not count. Empty when the pattern
  // has no such texts.
  const std::vector<std::string>& leadingTexts() const { return leadingTexts_; }
  // Characters beyond ASCII that Unicode folds to a letter of the leading
  // texts (the long s, the Kelvin sign), as UTF-8: where one stands, a
  // match may begin with it instead.
  const std::vector<std::string>& foldPartners() const { return foldPartners_; }
  // The pattern is its one leading text and nothing more (a literal, or a
  // pattern with no sign that has a meaning), and that text is ASCII: where
  // the fast scan finds it, that is the match, with no groups.
  bool plainText() const { return plainText_; }
  bool caseBlind() const { return caseBlind_; }

 private:
  struct Engine;
  explicit TextPattern(std::unique_ptr<Engine> engine, const PatternOptions& options);

  // One call of the engine (Found, NotFound or Limit).
  ScanResult run(const std::uint8_t* subject, std::size_t length, std::size_t offset, std::uint32_t flags,
                 PatternMatch& match) const;
  // The first match on one line alone, from start.from; the line ends at lineEnd.
  ScanResult firstInLine(const ScanStart& start, const std::uint8_t* lineEnd, PatternMatch& match) const;
  // The match with the last start before `before` on one line alone.
  ScanResult lastInLine(const std::uint8_t* lineStart, const std::uint8_t* before,
                        const std::uint8_t* lineEnd, PatternMatch& match) const;
  // The scans over one chunk of whole lines (the first one from start.from).
  ScanResult forwardChunk(const ScanStart& start, const std::uint8_t* chunkEnd, PatternMatch& match) const;
  ScanResult forwardByLines(ScanStart start, const std::uint8_t* chunkEnd, PatternMatch& match) const;
  ScanResult backwardChunk(const std::uint8_t* chunkStart, const std::uint8_t* chunkEnd,
                           PatternMatch& match) const;
  ScanResult backwardByLines(const std::uint8_t* chunkStart, const std::uint8_t* chunkEnd,
                             PatternMatch& match) const;
  const std::uint8_t* nextCharacter(const std::uint8_t* p, const std::uint8_t* end) const;

  std::unique_ptr<Engine> engine_;
  bool utf8_;
  bool lineLocal_;  // a run of lines gives each line its own result
  // The pattern may see more of its line than its lookbehind says (\A, \G,
  // and, to be safe, whatever keeps it from being matched over many lines).
  bool anchoredToStart_;
  std::uint32_t lookbehind_ = 0;
  bool caseBlind_ = false;
  bool plainText_ = false;
  std::vector<std::string> leadingTexts_;
  std::vector<std::string> foldPartners_;
};

// The texts every match of the pattern begins with (see leadingTexts), or
// none.
std::vector<std::string> leadingTextsOf(const std::uint8_t* text, std::size_t length,
                                        const PatternOptions& options);

// True when the pattern's text holds nothing that could see past its line or
// stop the engine from trying later lines (see the header's first comment).
bool patternIsLineLocal(const std::uint8_t* text, std::size_t length);

}  // namespace toxan
