// The character streams: the console reader with one character of lookahead
// and a prompt shown at the start of each console line, the console output
// and the error stream. The console output is buffered and flushed before
// anything goes to the error stream, before every blocking read of the
// console, and on every way out of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/console_journal.h"
#include "runtime/console_reader.h"
#include "runtime/key_sequences.h"
#include "runtime/pstring.h"
#include "runtime/terminal_mode.h"

namespace toxan {

// Where the bytes of an input stream come from.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // Returned by read when a signal came while it waited.
  static constexpr long kSignalled = -2;
  // Reads up to `capacity` bytes; 0 at the end of the data, -1 on an error
  // (for a terminal: it has hung up), kSignalled when a handled signal woke
  // the wait.
  virtual long read(std::uint8_t* buffer, std::size_t capacity) = 0;
  // True when an end of data may be followed by more (a terminal).
  virtual bool interactive() const = 0;
  // True (once) when a read found its line already typed: the terminal
  // echoed it while the program was busy, wherever the cursor was then.
  virtual bool takeTypedAhead() { return false; }
  // True when a read would not wait: bytes are there already.
  virtual bool ready() { return false; }
  // The terminal the bytes come from, or -1.
  virtual int terminalFd() const { return -1; }
};

// Where the bytes of an output stream go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void write(const char* bytes, std::size_t count) = 0;
  virtual void flush() {}
};

// Reads a file descriptor, waiting together with the signals' wake-up pipe.
// A terminal is interactive: an empty read (Ctrl-D) is ignored, and a
// terminal that has hung up is a read error.
class FdInputSource : public InputSource {
 public:
  explicit FdInputSource(int fd);
  long read(std::uint8_t* buffer, std::size_t capacity) override;
  bool interactive() const override;
  bool takeTypedAhead() override;
  bool ready() override;
  int terminalFd() const override { return terminal_ ? fd_ : -1; }

 private:
  // False when a signal came first.
  bool waitForInput() const;
  bool hungUp() const;

  int fd_;
  bool terminal_;
  bool typedAhead_ = false;
};

// Writes to a file descriptor; a failed write is remembered.
class FdOutputSink : public OutputSink {
 public:
  explicit FdOutputSink(int fd) : fd_(fd) {}
  void write(const char* bytes, std::size_t count) override;
  bool failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

// A name split by the output rule: a name longer than three characters that
// ends in ":b" or ":B" is written in binary mode without those two characters.
struct OutputName {
  std::string path;
  bool binary = false;
};
OutputName splitOutputName(std::string_view name);

class Streams {
 public:
  static constexpr int kPromptCapacity = 31;

  Streams();
  ~Streams();

  // Test and start-up wiring: replace the console's source or sink, the error sink.
  void attachConsoleInput(std::unique_ptr<InputSource> source);
  void attachConsoleOutput(std::unique_ptr<OutputSink> sink);
  void attachErrorOutput(std::unique_ptr<OutputSink> sink);
  // Back to the state at process start (tests).
  void reset();
  // The journal that the console input goes through (none: nullptr).
  void setJournal(ConsoleJournal* journal) { journal_ = journal; }
  // The bytes the console has delivered so far (escape sequences dropped by
  // the key filter, and pastes put into the text, included).
  unsigned long long consoleBytesTaken() const { return consoleTaken_; }
  // True when the console input stands at the start of a line: nothing is
  // held as lookahead, and the last character read was a line end (or
  // nothing has been read yet).
  bool consoleAtLineStart() const { return console_.lookahead < 0 && lastReadWasLineEnd_; }
  // While set, what goes to the console and the error stream is dropped
  // (a replay of command lines draws nothing until it is done).
  void discardOutput(bool discard);

  int peekChar();
  int readChar();
  void printChar(int c);
  void printBytes(const char* bytes, std::size_t count);

  void setPrompt(const PString& prompt);
  std::string prompt() const { return prompt_; }
  // A script run (input and output not terminals) reads its commands without
  // prompts; they are still kept and set, only not written.
  void showPrompts(bool shown) { promptsShown_ = shown; }

  // True when the console input is typed at a terminal.
  bool typedInput() const { return console_.source && console_.source->interactive(); }

  void writeError(std::string_view text);
  // While set, what would go to the error stream is appended to `*into`
  // instead (ErrorCapture below).
  void divertErrors(std::string* into) { diverted_ = into; }
  void flushOutput();
  // Writes to the console at once: its own sequences (taking and giving
  // back the screen).
  void writeConsole(std::string_view bytes);
  // While the display holds the terminal's screen: what gives it back. A
  // report that must stay readable after the run (a fault, the end of the
  // input) gives the screen back first.
  void setScreenRelease(std::function<void()> release) { screenRelease_ = std::move(release); }
  void releaseScreen();

  // What a wait for console input does, in the normal flow, when a signal
  // woke it or the console hung up (the HangUp flag is then set). It may
  // throw to leave the read; when it returns, the read goes on. Without one
  // set, an interrupt and the terminating signals end the run by the signal
  // (flags of other signals are left for their users).
  void setSignalResponse(std::function<void()> response) { signalResponse_ = std::move(response); }
  void respondToSignals();
  // The prompt is written again before the console is read next (after a
  // response has written on the screen).
  void showPromptAgain() { promptDue_ = true; }
  // What the display does first about a signal (a resize, a resume).
  void setScreenSignalResponse(std::function<void()> response) { screenResponse_ = std::move(response); }
  // Runs that response alone (Ctrl-Z between two commands of a line).
  void respondToScreenSignals() {
    if (screenResponse_) screenResponse_();
  }

  // At a terminal the reader edits the line itself (ConsoleLineReader),
  // drawn by `view` whenever the view says it can (else the terminal's own
  // line editing reads it, as it does for every other input); the history
  // is kept in `historyFile` (none when empty). The terminal's settings
  // are the user's again whenever the screen is given back.
  void enableLineEditing(CharacterSet characters, const std::string& historyFile);
  void setLineView(LineView* view) { lineView_ = view; }
  // The command loop, before the first character of a command line: reads
  // it when the line editor is to (nothing is buffered, no macro or
  // handed-back character is pending). Returns what was read: a line,
  // whose bytes the reader then delivers, or a paste with line ends, which
  // the command loop puts into the text; nullptr when nothing was read.
  const ConsoleEntry* awaitCommandLine();
  // The last byte read came from a paste, and another pasted line follows
  // the LF that was read last.
  bool lastByteFromPaste() const { return lastFromPaste_; }
  bool pastedLineFollows() const;
  // The screen is taken (the editor reads key by key while it holds it) or
  // given back (the user's settings come back).
  void consoleHeld(bool held);

  // The terminal's width, against which the echo of typed lines is measured.
  void setConsoleWidth(int columns) { consoleWidth_ = columns; }
  // True (once) when the terminal's own echo of a typed line may have gone
  // past the right edge, or was made while the program was still drawing.
  bool takeStrayEcho();

 private:
  struct Input {
    std::unique_ptr<InputSource> source;
    std::uint8_t buffer[4096];
    std::size_t next = 0, filled = 0;
    int lookahead = -1;
    bool lineOpen = false;  // bytes have been read since the last line end
    // Bytes the line editor handed over, delivered before any new read.
    std::string held;
    std::size_t heldNext = 0;
    bool heldIsPaste = false;
  };
  struct Output {
    std::unique_ptr<OutputSink> sink;
    std::string pending;
  };
  int fetchByte(bool& ended);
  void measureEcho(std::uint8_t c);
  bool lineEditingNow() const;
  bool heldBytesLeft() const { return console_.heldNext < console_.held.size(); }
  void hold(std::string bytes, bool paste);
  // Reading mode (true) or running mode, while the screen is held.
  void setConsoleMode(bool reading);
  // Reads one entry with the line editor; false when the input ended.
  bool readEntry(LinePurpose purpose, bool& ended);
  // The console's bytes: read, or replayed from the journal.
  long readSource(std::uint8_t* buffer, std::size_t capacity);
  // The next entry from the journal's replay; false when the replay is over.
  bool replayedEntry();

  Input console_;
  Output output_;
  std::unique_ptr<OutputSink> error_;
  std::string* diverted_ = nullptr;
  std::string prompt_ = "-> ";
  bool promptDue_ = true;
  bool promptsShown_ = true;
  std::function<void()> signalResponse_;
  std::function<void()> screenRelease_;
  std::function<void()> screenResponse_;
  // Typed input at a terminal: key sequences dropped, the echo measured.
  KeySequenceFilter keys_;
  int consoleWidth_ = 0;
  ConsoleJournal* journal_ = nullptr;
  unsigned long long consoleTaken_ = 0;
  bool lastReadWasLineEnd_ = true;
  bool discarding_ = false;
  int echoColumn_ = 0;
  bool strayEcho_ = false;
  std::unique_ptr<ConsoleLineReader> lineReader_;
  LineView* lineView_ = nullptr;
  TerminalMode consoleMode_;
  ConsoleEntry entry_;
  // A paste read where no command line could take it: it waits for the next.
  bool pasteWaiting_ = false;
  ConsoleEntry waitingPaste_;
  bool lastFromPaste_ = false;
  bool consoleHeld_ = false;
  // A command line is awaited (its read was begun and not finished).
  bool commandLineDue_ = false;
};

// The response without one set: INT, HUP, TERM and QUIT end the run by the
// signal (EndBySignal is thrown).
void endRunOnStopSignals();

// The process-wide streams.
Streams& runtimeStreams();

// Keeps what is written to the error stream while it lives, for the display
// to show as a report of its own. What is still kept when an exception
// leaves its scope (a fault report) goes to the error stream after all.
class ErrorCapture {
 public:
  ErrorCapture() { runtimeStreams().divertErrors(&kept_); }
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  // What was kept, without a final line end; the error stream is itself again.
  std::string take();

 private:
  std::string kept_;
  bool taken_ = false;
};

inline int peekChar() { return runtimeStreams().peekChar(); }
inline int readChar() { return runtimeStreams().readChar(); }
inline void printChar(int c) { runtimeStreams().printChar(c); }
inline void setPrompt(const PString& prompt) { runtimeStreams().setPrompt(prompt); }

// A name as messages on the error stream show it: every byte that could
// control a terminal (C0 controls, DEL, a C1 control as a single byte or in
// its two-byte UTF-8 form) becomes "?"; well-formed UTF-8 stays.
std::string printableName(std::string_view name);

// Writes a string through the current output.
void PRINTSTRING(const PString& text);
// Writes plain program text (message literals) through the current output.
void printText(std::string_view text);
// Writes n spaces.
void SPACES(int n);
// Ends the printed line.
void NEWLINE();
// Ends n printed lines.
void NEWLINES(int n);

}  // namespace toxan
