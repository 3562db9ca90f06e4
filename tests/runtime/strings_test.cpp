/*
 * These tests check the length limits and byte handling of PString, which holds at most 255 bytes.
 * Appending and assigning take the target's maximum first, and a result that does not fit raises
 * an event that ends in StopRun. Overflow cases run through stopStatusOf, which turns that
 * exception into a number, while a StreamCapture collects the messages. The rest covers
 * comparison, upper case and truncation.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/events.h"
#include "runtime/pstring.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

// A plain function pointer accepts only lambdas without captures, so each action builds its own
// strings. The result -1 means that the action returned without stopping.
int stopStatusOf(void (*action)()) {
  try {
    action();
  } catch (const StopRun& stop) {
    return stop.status;
  }
  return -1;
}

TEST(AppendString, FillsA255ByteStringExactly) {
  test::StreamCapture capture;
  PString text = makeString(std::string(250, 'a'));
  // A maximum of 0 stands for the full 255 bytes here: 250 + 5 just fits, while the sixth byte in
  // the next test does not.
  appendString(0, makeString("12345"), text);
  EXPECT_EQ(text.length(), 255);
  EXPECT_EQ(text.view().substr(250), "12345");
  EXPECT_EQ(capture.errors(), "");
}

TEST(AppendString, OneByteTooManyReportsBothMessagesAndStops) {
  test::StreamCapture capture;
  int status = stopStatusOf([] {
    PString text = makeString(std::string(250, 'a'));
    appendString(0, makeString("123456"), text);
  });
  EXPECT_EQ(status, 1);
  // The append's own message comes before the event report. No routine is active, so no call list
  // follows.
  EXPECT_EQ(capture.errors(), "String append overflow\n\nCapacity exceeded\n");
}

TEST(AppendString, HonoursASmallerDeclaredMaximum) {
  test::StreamCapture capture;
  PString text = makeString("0123456789");
  appendString(15, makeString("abcde"), text);
  EXPECT_EQ(text.view(), "0123456789abcde");
  EXPECT_EQ(stopStatusOf([] {
              PString full = makeString("0123456789abcde");
              // The target already holds 15 of its 15 bytes, so a single byte more stops the run,
              // although the string type itself has room.
              appendString(15, makeString("f"), full);
            }),
            1);
}

TEST(AssignString, SourceLongerThanTheMaximumIsCapacityExceeded) {
  test::StreamCapture capture;
  PString target;
  assignString(7, makeString("seven77"), target);
  EXPECT_EQ(target.view(), "seven77");
  EXPECT_EQ(stopStatusOf([] {
              PString small;
              assignString(7, makeString("eight888"), small);
            }),
            1);
  // An assignment reports only the event; unlike an append it adds no message of its own.
  EXPECT_EQ(capture.errors(), "\nCapacity exceeded\n");
}

TEST(CompareStrings, OrdersByUnsignedBytesThenLength) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // Bytes decide before length, so b comes after ab. The byte FF must sort above a; compared as
  // signed characters it would be negative and come first.
  const Case cases[] = {
      {"", "", 0}, {"a", "ab", -1}, {"b", "ab", 1}, {"abc", "abc", 0}, {"\xff", "a", 1}, {"A", "a", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareStrings(PString::truncated(c.a), PString::truncated(c.b)), c.expected)
        << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(ToUpper, TurnsOnlyLettersAToZ) {
  // The backquote and the brace are the neighbours of a and z in ASCII, so they catch a range that
  // is one too wide; the byte E4 must stay whatever the locale says.
  PString text = PString::truncated("nul:Az{`\xe4");
  TOUPPER(text);
  EXPECT_EQ(text.view(), "NUL:AZ{`\xe4");
}

TEST(Truncated, KeepsTheFirst255Bytes) {
  // All 304 bytes are offered, and the excess is dropped without raising an event.
  PString text = PString::truncated(std::string(300, 'x') + "tail");
  EXPECT_EQ(text.length(), 255);
}

}  // namespace
}  // namespace toxan
