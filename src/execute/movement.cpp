// Movement and deletion commands: M, M-, P, R, L, C, E, E-, K, J and $.
#include <algorithm>

#include "execute/engine.h"
#include "runtime/byte_scan.h"

namespace toxan {

namespace {
constexpr std::uint8_t kCaseBit = 0x20;
constexpr std::uint8_t kLetterFold = 0xA0;  // bits 5 and 7

// True for A..Z, a..z and the byte values 193..218 and 225..250: with bits 5
// and 7 cleared they are capital letters.
bool hasCase(std::uint8_t b) {
  std::uint8_t folded = static_cast<std::uint8_t>(b & ~kLetterFold);
  return folded >= 'A' && folded <= 'Z';
}

// In UTF-8 text only a to z and A to Z change case: the bytes above 127
// belong to multi-byte characters.
bool hasCase(std::uint8_t b, const CharacterSet& characters) {
  if (!characters.isUtf8()) return hasCase(b);
  std::uint8_t folded = static_cast<std::uint8_t>(b & ~kCaseBit);
  return folded >= 'A' && folded <= 'Z';
}

}  // namespace

Outcome Engine::moveToNextLine(bool jumpToEnd) {
  TextStore& s = store();
  if (s.onLastLine()) return Outcome::Failure;
  showLineChanges(window());
  if (jumpToEnd) {
    s.toEndOfText();
  } else {
    s.toNextLine();
  }
  return Outcome::Success;
}

// M* and M0 make one step and then jump to the end-of-text line. A count
// goes down that many lines in one scan, as far as there are lines; the
// count left over then fails as the steps would have.
Outcome Engine::actionM() {
  TextStore& s = store();
  if (workCount <= 1 || code != 'M' || s.onLastLine()) return moveToNextLine(workCount == 0 && code == 'M');
  showLineChanges(window());
  takeSteps(s.toLinesBelow(workCount));
  return Outcome::Success;
}

// `steps` runs of the action were done at once: the count says so, less
// the one that the success takes off.
void Engine::takeSteps(std::int64_t steps) { workCount -= steps - 1; }

// M- forgets the last match whether it moves or fails at the top line.
// M-* on the first line goes to its start and succeeds, wherever the line's
// bytes lie (as M* on the end-of-text line succeeds without moving).
Outcome Engine::actionMinusM() {
  TextStore& s = store();
  if (s.secondaryActive() == 1) return Outcome::Failure;
  if (s.lineStartsLowerPart() && workCount != 0) {
    s.forgetMatch();
    return Outcome::Failure;
  }
  showLineChanges(window());
  s.CONSOLIDATE();
  s.forgetMatch();
  if (workCount == 0) {
    // M-* goes to the top in one step and ends the repetition there.
    s.toTopOfText();
    workCount = 1;
    return Outcome::Success;
  }
  if (workCount == 1) return s.toPreviousLine() ? Outcome::Success : Outcome::Failure;
  // A count goes up that many lines in one scan, as far as there are lines;
  // the count left over then fails at the first line as the steps would.
  std::int64_t passed = s.toLinesAbove(workCount);
  if (passed == 0) return Outcome::Failure;
  takeSteps(passed);
  return Outcome::Success;
}

// Shows the current line (or the window); a repeated P moves on like M
// between the showings.
Outcome Engine::actionP() {
  window().DISPLAY(workCount);
  if (workCount == 1) return Outcome::Success;
  return moveToNextLine(false);
}

// The cursor's line lies in its part from the cursor to the line end, so
// the character never reaches past the gap.
void Engine::stepOverCharacter() {
  TextStore& s = store();
  if (characters().bytewise()) {
    s.stepRight();
  } else {
    s.moveInLine(characters().clusterAt(s.cursor()).end);
  }
}

// A count steps over a run of one-byte characters at once.
Outcome Engine::actionR() {
  TextStore& s = store();
  if (s.cursor() == s.lineEnd()) return Outcome::Failure;
  Pos run = workCount > 1 ? oneByteCharactersAhead() : 0;
  if (run < 2) {
    stepOverCharacter();
    return Outcome::Success;
  }
  Pos steps = std::min(run, static_cast<Pos>(workCount));
  s.moveInLine(s.cursor() + steps);
  takeSteps(static_cast<std::int64_t>(steps));
  return Outcome::Success;
}

// How many characters from the cursor on are one byte each (the cursor's
// line lies in its part up to the line end). In UTF-8 text those are the
// bytes below 128 but the last before any other, which may carry
// zero-width characters.
Pos Engine::oneByteCharactersAhead() const {
  const TextStore& s = store();
  if (characters().bytewise()) return s.lineEnd() - s.cursor();
  const std::uint8_t* from = s.bytes(s.cursor());
  const std::uint8_t* end = from + (s.lineEnd() - s.cursor());
  const std::uint8_t* other = findByteAbove(from, end, 0x7F);
  return other == end ? static_cast<Pos>(end - from)
                      : static_cast<Pos>(std::max<std::ptrdiff_t>(other - from - 1, 0));
}

Outcome Engine::actionL() {
  TextStore& s = store();
  if (s.cursor() == s.lineStart() || s.secondaryActive() == 1) return Outcome::Failure;
  if (characters().bytewise()) {
    // The characters to the left lie in the lower part: the line moves down
    // into it with the cursor.
    s.stepLeft();
  } else {
    Pos start = characters().clusterStartBefore(s.cursor(), characters().lineHead());
    // A character that begins below the gap: the line moves down into the
    // lower part with the cursor first.
    if (!s.cursorInLowerPart() && s.inLowerPart(start)) {
      s.CONSOLIDATE();
      start = characters().clusterStartBefore(s.cursor(), characters().lineHead());
    }
    s.moveInLine(start);
  }
  s.forgetMatch();
  return Outcome::Success;
}

// A letter's zero-width marks stay with it: the cursor passes them too.
Outcome Engine::actionC() {
  TextStore& s = store();
  if (s.cursor() == s.lineEnd()) return Outcome::Failure;
  std::uint8_t b = s.byteAt(s.cursor());
  if (!hasCase(b, parts_.modes.characters)) {
    stepOverCharacter();
    return Outcome::Success;
  }
  Pos marks = characters().distance(s.cursor(), characters().clusterAt(s.cursor()).end) - 1;
  s.SPLIT();
  s.replaceByte(static_cast<std::uint8_t>(b ^ kCaseBit));
  if (marks > 0) s.moveInLine(s.cursor() + marks);
  return Outcome::Success;
}

Outcome Engine::actionE() {
  TextStore& s = store();
  if (s.cursor() == s.lineEnd()) return Outcome::Failure;
  s.SPLIT();
  s.eraseAfter(characters().distance(s.cursor(), characters().clusterAt(s.cursor()).end));
  return Outcome::Success;
}

Outcome Engine::actionMinusE() {
  TextStore& s = store();
  if (s.cursor() == s.lineStart()) return Outcome::Failure;
  s.SPLIT();
  Pos start = characters().clusterStartBefore(s.cursor(), characters().lineHead());
  s.eraseBefore(characters().distance(start, s.cursor()));
  return Outcome::Success;
}

// The whole line goes, however wide its head in the lower part: the head is
// dropped, then JOIN deletes from the line start through the line end.
Outcome Engine::actionK() {
  TextStore& s = store();
  if (s.cursor() == s.textEnd()) return Outcome::Failure;
  s.SPLIT();
  s.eraseBefore(static_cast<Pos>(s.column()));
  s.JOIN();
  return Outcome::Success;
}

// Joins the next line at the end of the current one. There is nothing to
// join on the end-of-text line, nor on the last line (its line end is the
// last byte of the text, which must stay a whole line).
Outcome Engine::actionJ() {
  TextStore& s = store();
  s.toLineEnd();
  if (s.onLastLine() || s.nextLineStart() == s.textEnd()) return Outcome::Failure;
  pastLineWidth_ = !characters().cursorWithin(parts_.modes.lineWidth);
  if (pastLineWidth_) return Outcome::Failure;
  s.JOIN();
  return Outcome::Success;
}

// With no second input loaded there is nothing to take up: "$" fails.
Outcome Engine::actionSwitch() {
  if (!store().secondaryLoaded()) return Outcome::Failure;
  store().SWITCH();
  return Outcome::NextRecord;
}

}  // namespace toxan
