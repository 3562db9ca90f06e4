/*
 * These tests cover the filter that removes the byte sequences sent by special keys, its use in
 * console reading, and the cleaning of names before display. The filter is fed one byte at a time
 * and says whether to keep it, so it remembers where in a sequence it is. The console tests type
 * through a StreamCapture and read whole lines back.
 */
#include "runtime/key_sequences.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/events.h"
#include "runtime/streams.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

std::string kept(const std::string& typed) {
  // A new filter for each text, so a sequence left unfinished by one case cannot swallow the start
  // of the next.
  KeySequenceFilter filter;
  std::string text;
  for (char c : typed)
    if (filter.keep(static_cast<std::uint8_t>(c))) text += c;
  return text;
}

TEST(KeySequenceFilter, KeysSendNoText) {
  struct Case {
    const char* name;
    std::string typed, kept;
  };
  // A control byte inside a sequence ends it and is kept: in Esc [ 1 2 LF K the first four bytes
  // vanish, then LF and K pass. Brackets and letters count as part of a key only after an Esc.
  const Case cases[] = {
      {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", ""},
      {"cursor keys in application mode", "\x1bOA\x1bOB", ""},
      {"function and page keys", "\x1bOP\x1b[15~\x1b[6~\x1b[1;5C", ""},
      {"text around a key", "F/a/\x1b[BK\n", "F/a/K\n"},
      {"a lone Esc before the line end", "M\x1b\n", "M\n"},
      {"Esc before a letter keeps the letter", "\x1bx", "x"},
      {"a line end cuts a sequence short", "\x1b[12\nK", "\nK"},
      {"a control byte cuts a sequence short and stays", "\x1b[1\tK", "\tK"},
      {"Esc Esc [ A", "\x1b\x1b[A", ""},
      {"no sequence", "F/[O]/", "F/[O]/"},
  };
  for (const Case& c : cases) EXPECT_EQ(kept(c.typed), c.kept) << c.name;
}

std::string readLine() {
  std::string line;
  RoutineScope reader(Routine::READSYM);
  // The typed text must contain a line feed, which is read but not returned. The scope sets no
  // trap, so running out of input stops the run.
  for (int c = readChar(); c != '\n'; c = readChar()) line += static_cast<char>(c);
  return line;
}

TEST(ConsoleInput, KeySequencesAreDroppedOnlyAtATerminal) {
  {
    test::StreamCapture capture(/*interactive=*/true);
    capture.type("M\x1b[B\x1bOP\n");
    EXPECT_EQ(readLine(), "M");
  }
  {
    test::StreamCapture capture(/*interactive=*/false);
    capture.type("M\x1b[B\n");
    EXPECT_EQ(readLine(), "M\x1b[B");
  }
}

// The terminal's echo of a line is the prompt and the typed bytes (a TAB to
// the next stop, a control byte as ^X); past the width it wrapped.
TEST(ConsoleInput, AnEchoPastTheWidthIsTold) {
  test::StreamCapture capture(/*interactive=*/true);
  runtimeStreams().setConsoleWidth(10);
  setPrompt(makeString(">"));
  // With width 10 and a one-column prompt, nine digits end exactly at column 10 and do not count
  // as past it. Eight digits reach column 9 and the TAB jumps beyond the edge; five control bytes
  // shown as two columns each make 11.
  capture.type("123456789\n12345678\t\n\x01\x02\x03\x04\x05\n");
  readLine();
  EXPECT_FALSE(runtimeStreams().takeStrayEcho());
  readLine();
  EXPECT_TRUE(runtimeStreams().takeStrayEcho());
  // Taking the answer clears it, so one long line is told only once.
  EXPECT_FALSE(runtimeStreams().takeStrayEcho());
  readLine();
  EXPECT_TRUE(runtimeStreams().takeStrayEcho());
}

TEST(PrintableName, BytesThatCouldDriveATerminalBecomeQuestionMarks) {
  struct Case {
    std::string name, shown;
  };
  // Some literals are split because a hex escape takes in every hex digit after it: \x07 followed
  // directly by b would be one number. The two bytes C2 9B become a single question mark, while in
  // the cut sequence E2 stays and only 82 is replaced.
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"a\x1b]0;title\x07"
       "b",
       "a?]0;title?b"},
      {"tab\there\x7f", "tab?here?"},
      {"c1\x9b"
       "2J",
       "c1?2J"},
      {"utf8 \xc2\x9b"
       "2J",
       "utf8 ?2J"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {"cut \xe2\x82", "cut \xe2?"},
  };
  for (const Case& c : cases) EXPECT_EQ(printableName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace toxan
