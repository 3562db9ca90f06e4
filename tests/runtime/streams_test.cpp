/*
 * Checks the console streams by typing input into a capture object, reading or printing through
 * the runtime functions, and comparing the text that reached output and errors. Prompts go to the
 * error stream, so the input tests look for them in the captured errors. Each test builds its
 * capture before it touches the streams, and replacement sinks are attached after that.
 */
#include "runtime/streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/events.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

TEST(ConsoleInput, PromptOncePerLineJustBeforeItsFirstCharacter) {
  test::StreamCapture capture;
  capture.type("ab\ncd\n");
  EXPECT_EQ(capture.errors(), "");
  EXPECT_EQ(peekChar(), 'a');
  EXPECT_EQ(capture.errors(), "-> ");
  EXPECT_EQ(readChar(), 'a');  // the peeked character: no new read, no new prompt
  EXPECT_EQ(readChar(), 'b');
  EXPECT_EQ(readChar(), '\n');
  // Reading the line end does not prompt for the next line, so a prompt set between two lines
  // still applies to the second.
  EXPECT_EQ(capture.errors(), "-> ");
  setPrompt(makeString("Next: "));
  EXPECT_EQ(readChar(), 'c');
  EXPECT_EQ(capture.errors(), "-> Next: ");
  EXPECT_EQ(readChar(), 'd');
  EXPECT_EQ(capture.errors(), "-> Next: ");
}

TEST(ConsoleInput, PromptIsCutTo31Characters) {
  test::StreamCapture capture;
  // The text is 40 characters long; a cut in the wrong place would let digits through or lose a p.
  setPrompt(makeString(std::string(31, 'p') + "123456789"));
  capture.type("x");
  readChar();
  EXPECT_EQ(capture.errors(), std::string(31, 'p'));
}

// A pipe's last line without a line end gets one, once; then its end is
// the end of the run.
TEST(ConsoleInput, ExhaustedPipeEndsItsLastLineThenIsUnexpectedEndOfInputEvenInsideTheReader) {
  test::StreamCapture capture(/*interactive=*/false);
  capture.type("z");
  EXPECT_EQ(readChar(), 'z');
  EXPECT_EQ(readChar(), '\n');
  // The trap is requested here too, yet the end of a pipe must still arrive as StopRun and not as
  // EndOfInputTrap.
  RoutineScope reader(Routine::READSYM, RoutineScope::Traps::EndOfInput);
  try {
    readChar();
    ADD_FAILURE() << "the read returned";
  } catch (const StopRun& stop) {
    EXPECT_EQ(stop.status, 1);
  }
  EXPECT_NE(capture.errors().find("\nUnexpected end of input\nCalled from "), std::string::npos);
}

TEST(ConsoleInput, EndOfTypingAtATerminalIsTrappedByTheReader) {
  test::StreamCapture capture(/*interactive=*/true);
  RoutineScope reader(Routine::READSYM, RoutineScope::Traps::EndOfInput);
  EXPECT_THROW(readChar(), EndOfInputTrap);
  capture.type("q");
  EXPECT_EQ(readChar(), 'q');
  // The read that met the end and the one that got the q show one prompt between them.
  EXPECT_EQ(capture.errors(), "-> ");
}

// Output and errors into one string, to see their order.
class SharedSink : public OutputSink {
 public:
  explicit SharedSink(std::shared_ptr<std::string> text) : text_(std::move(text)) {}
  void write(const char* bytes, std::size_t count) override { text_->append(bytes, count); }

 private:
  std::shared_ptr<std::string> text_;
};

TEST(ConsoleOutput, ReachesTheTerminalBeforeAnythingOnTheErrorStream) {
  test::StreamCapture capture;
  // The streams own the two sinks, so the test shares the string to read it afterwards.
  auto both = std::make_shared<std::string>();
  runtimeStreams().attachConsoleOutput(std::make_unique<SharedSink>(both));
  runtimeStreams().attachErrorOutput(std::make_unique<SharedSink>(both));
  printText("screen");
  runtimeStreams().writeError("[error]");
  printText("more");
  capture.type("x");
  readChar();  // prompt: output first
  EXPECT_EQ(*both, "screen[error]more-> ");
}

TEST(ConsoleOutput, SpacesAndNewlinesIgnoreCountsBelowOne) {
  test::StreamCapture capture;
  SPACES(0);
  SPACES(-3);
  NEWLINES(0);
  NEWLINES(-1);
  SPACES(2);
  NEWLINES(2);
  runtimeStreams().flushOutput();
  EXPECT_EQ(capture.output(), "  \n\n");
}

TEST(OutputName, BinaryOnlyWhenLongerThanThreeCharacters) {
  struct Case {
    const char* name;
    const char* path;
    bool binary;
  };
  // "ab:B" has four characters and loses its suffix; "x:b" has three and stays whole. "a:bb" is
  // long enough, but two letters follow its colon.
  const Case cases[] = {
      {"abc:b", "abc", true},    {"ab:B", "ab", true},    {"x:b", "x:b", false},
      {"abc:c", "abc:c", false}, {"abc:", "abc:", false}, {"a:bb", "a:bb", false},
  };
  for (const Case& c : cases) {
    OutputName split = splitOutputName(c.name);
    EXPECT_EQ(split.path, c.path) << c.name;
    EXPECT_EQ(split.binary, c.binary) << c.name;
  }
}

}  // namespace
}  // namespace toxan
