/*
 * Moves console bytes between the program and its descriptors. Input passes from a journal's
 * replay, the line editor or a descriptor through fetchByte into one character of lookahead, which
 * peekChar fills and readChar empties. Output gathers in a pending buffer, and writeError flushes
 * that buffer first so that both streams appear in the order written. Signals are answered inside
 * the input waits, where a response may throw to abandon the read, so state that must outlive a
 * read is set before it. The free functions at the end print through the single Streams object
 * that runtimeStreams returns.
 */
#include "runtime/streams.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/characters.h"
#include "runtime/events.h"
#include "runtime/signals.h"
#include "runtime/text_writer.h"

namespace toxan {

namespace {
// 65536 bytes. Shorter output stays pending until something flushes it; the append that reaches
// this size sends the whole buffer, so one piece of 70000 bytes goes out undivided.
constexpr std::size_t kFlushThreshold = 1 << 16;

}  // namespace

FdInputSource::FdInputSource(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

// Returns only with data, an end, an error or kSignalled; a terminal's empty read goes round the
// loop again.
long FdInputSource::read(std::uint8_t* buffer, std::size_t capacity) {
  if (terminal_) {
    pollfd ready{fd_, POLLIN, 0};
    // The zero timeout makes this a look, not a wait: input that is there before the program waits
    // was typed while it was busy. The flag stays set until takeTypedAhead clears it.
    if (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN)) typedAhead_ = true;
  }
  for (;;) {
    if (!waitForInput()) return kSignalled;
    ssize_t n = ::read(fd_, buffer, capacity);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) {
      // With the handlers installed an interrupted read goes back to the caller, which answers the
      // signal. Without them nobody would look at a flag, so the read is simply tried again.
      if (signalWakeFd() >= 0) return kSignalled;
      continue;
    }
    if (n < 0 && errno == EAGAIN) continue;
    if (n < 0) return -1;
    if (!terminal_) return 0;
    // A terminal gives an empty read for Ctrl-D, which is ignored, and for
    // ever once it has hung up.
    if (hungUp()) return -1;
  }
}

bool FdInputSource::waitForInput() const {
  int wake = signalWakeFd();
  if (wake < 0) return true;
  pollfd waits[2] = {{fd_, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    int n = ::poll(waits, 2, -1);
    if (n < 0 && errno == EINTR) return false;
    if (n < 0) return true;  // let the read report the fault
    // The pipe is looked at before the input, so a signal wins when both are ready. The input is
    // not lost: it is still there for the next read. Draining comes before the caller tests the
    // flags, so a signal that arrives in between leaves a new byte and wakes the next wait.
    if (waits[1].revents != 0) {
      drainSignalWake();
      return false;
    }
    if (waits[0].revents != 0) return true;
  }
}

bool FdInputSource::hungUp() const {
  pollfd probe{fd_, POLLIN, 0};
  // poll reports these three conditions although only POLLIN is asked for. They tell a terminal
  // that is gone from one where Ctrl-D gave an empty read.
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool FdInputSource::ready() {
  pollfd probe{fd_, POLLIN, 0};
  return ::poll(&probe, 1, 0) > 0 && (probe.revents & POLLIN);
}

bool FdInputSource::interactive() const { return terminal_; }

bool FdInputSource::takeTypedAhead() {
  bool typed = typedAhead_;
  typedAhead_ = false;
  return typed;
}

void FdOutputSink::write(const char* bytes, std::size_t count) {
  TextPieces piece(std::string_view(bytes, count));
  // The failure flag is never cleared here, and later writes are still tried after a failure.
  if (writeText(fd_, piece, /*binary=*/true, ::write, {}) != 0) failed_ = true;
}

OutputName splitOutputName(std::string_view name) {
  OutputName result{std::string(name), false};
  std::size_t n = name.size();
  // "ab:b" gives the path "ab" in binary mode, while "a:b" has only three characters and stays a
  // whole name.
  if (n > 3 && name[n - 2] == ':' && (name[n - 1] == 'b' || name[n - 1] == 'B')) {
    result.path = std::string(name.substr(0, n - 2));
    result.binary = true;
  }
  return result;
}

Streams::Streams() { reset(); }
Streams::~Streams() { flushOutput(); }

// Also serves the constructor. Pending output is dropped, not flushed, and line editing stays off
// until enableLineEditing is called again.
void Streams::reset() {
  console_ = {};
  output_ = {};
  console_.source = std::make_unique<FdInputSource>(0);
  output_.sink = std::make_unique<FdOutputSink>(1);
  error_ = std::make_unique<FdOutputSink>(2);
  prompt_ = "-> ";
  promptDue_ = true;
  promptsShown_ = true;
  signalResponse_ = nullptr;
  screenRelease_ = nullptr;
  screenResponse_ = nullptr;
  keys_.reset();
  consoleWidth_ = echoColumn_ = 0;
  journal_ = nullptr;
  consoleTaken_ = 0;
  lastReadWasLineEnd_ = true;
  discarding_ = false;
  strayEcho_ = false;
  diverted_ = nullptr;
  consoleMode_.restore();
  lineReader_.reset();
  consoleHeld_ = false;
  lineView_ = nullptr;
  pasteWaiting_ = false;
  lastFromPaste_ = false;
  commandLineDue_ = false;
}

void Streams::discardOutput(bool discard) {
  // Output printed earlier but not yet flushed is dropped as well; call flushOutput first if it
  // must be seen.
  if (discard) output_.pending.clear();
  discarding_ = discard;
}

void Streams::attachConsoleInput(std::unique_ptr<InputSource> source) {
  // Replacing the whole Input also drops the old source's buffered, held and lookahead bytes, and
  // the count of bytes taken starts again at 0.
  console_ = {};
  console_.source = std::move(source);
  consoleTaken_ = 0;
  lastReadWasLineEnd_ = true;
}
void Streams::attachConsoleOutput(std::unique_ptr<OutputSink> sink) {
  // What is pending belongs to the old sink and must reach it before the exchange.
  flushOutput();
  output_.sink = std::move(sink);
}
void Streams::attachErrorOutput(std::unique_ptr<OutputSink> sink) { error_ = std::move(sink); }

void Streams::enableLineEditing(CharacterSet characters, const std::string& historyFile) {
  lineReader_ = std::make_unique<ConsoleLineReader>(characters);
  lineReader_->history().useFile(historyFile);
  // The terminal is taken from the source attached at this moment, so attach the console input
  // before enabling line editing.
  if (console_.source) consoleMode_.attach(console_.source->terminalFd());
}

void Streams::consoleHeld(bool held) {
  consoleHeld_ = held;
  if (!held) {
    consoleMode_.restore();
  } else if (lineReader_) {
    consoleMode_.forget();
    consoleMode_.running();
  }
}

// Only while the screen is held: once it is given back (for a report on
// the way out, or a stop) the user's settings stay.
void Streams::setConsoleMode(bool reading) {
  if (!consoleHeld_) return;
  if (reading) {
    consoleMode_.reading();
  } else {
    consoleMode_.running();
  }
}

// Asked afresh before each read, because the view's answer can change between two lines; fetchByte
// then changes to the other way of reading.
bool Streams::lineEditingNow() const {
  return lineReader_ && lineView_ && console_.source && console_.source->interactive() &&
         lineView_->editsLines();
}

void Streams::hold(std::string bytes, bool paste) {
  console_.held = std::move(bytes);
  console_.heldNext = 0;
  console_.heldIsPaste = paste;
}

bool Streams::pastedLineFollows() const {
  return lastFromPaste_ && console_.lookahead < 0 && heldBytesLeft() && console_.heldIsPaste;
}

const ConsoleEntry* Streams::awaitCommandLine() {
  if (!lineEditingNow() || console_.lookahead >= 0 || heldBytesLeft()) return nullptr;
  // A paste set aside by fetchByte comes before any new read, which keeps the order in which
  // things were typed. Its bytes are counted only now, when they are handed over.
  if (pasteWaiting_) {
    pasteWaiting_ = false;
    entry_ = std::move(waitingPaste_);
    consoleTaken_ += entry_.bytes.size();
    return &entry_;
  }
  bool ended = false;
  // Set before the read and cleared only after it succeeds. If a signal response throws out of
  // readEntry, the flag stays, and fetchByte still asks for a command line and not for a typed
  // line.
  commandLineDue_ = true;
  if (!readEntry(LinePurpose::CommandLine, ended)) return nullptr;
  commandLineDue_ = false;
  // The line is copied, so the returned entry keeps its bytes too. They are not counted here,
  // because fetchByte counts each one as it delivers it.
  if (entry_.kind == ConsoleEntry::Kind::Line) hold(entry_.bytes, false);
  // A paste goes into the text whole: its bytes are taken at once.
  if (entry_.kind == ConsoleEntry::Kind::Paste) consoleTaken_ += entry_.bytes.size();
  return &entry_;
}

bool Streams::replayedEntry() {
  for (;;) {
    switch (journal_->replayEntry(entry_)) {
      case ConsoleJournal::Next::Data:
        promptDue_ = false;
        return true;
      case ConsoleJournal::Next::Signalled:
        respondToSignals();
        continue;
      case ConsoleJournal::Next::Live:
        return false;
    }
  }
}

bool Streams::readEntry(LinePurpose purpose, bool& ended) {
  // A replayed entry needs neither the terminal nor a new journal record. When the replay is over
  // the same call goes on to read live.
  if (journal_ && journal_->replaying() && replayedEntry()) return true;
  flushOutput();
  setConsoleMode(true);
  // A key typed while a command line runs waits unechoed for the next read.
  struct BackToRunning {
    // A destructor does this so that running mode also returns when a signal response throws out
    // of the read.
    Streams& streams;
    ~BackToRunning() { streams.setConsoleMode(false); }
  } back{*this};
  auto respond = [this] {
    respondToSignals();
    // The response may have left another mode in force, and the line editor goes on reading after
    // it returns.
    setConsoleMode(true);
  };
  bool got = lineReader_->read(*console_.source, *lineView_, prompt_, purpose, respond, entry_, ended);
  promptDue_ = false;
  // On disk before the editor acts on it.
  if (got && journal_) journal_->recordEntry(entry_);
  // A terminal's input that has ended counts as a hang-up. If the response returns instead of
  // throwing, the caller still gets false with `ended` set.
  if (!got && ended && console_.source->interactive()) {
    noteSignal(Signal::HangUp);
    respondToSignals();
  }
  return got;
}

// Sources are tried in a fixed order: held bytes, a new entry from the line editor, keys that the
// editor read but did not use, then the source's own buffer. Returns -1 when there is nothing to
// deliver, and `ended` then tells whether the input is over for good.
int Streams::fetchByte(bool& ended) {
  Input& input = console_;
  lastFromPaste_ = false;
  // Runs again after a paste is set aside, and also after an entry without bytes, since that
  // leaves nothing held.
  while (!heldBytesLeft() && lineEditingNow()) {
    LinePurpose purpose = commandLineDue_ ? LinePurpose::CommandLine : LinePurpose::TypedLine;
    if (!readEntry(purpose, ended)) return -1;
    bool paste = entry_.kind == ConsoleEntry::Kind::Paste;
    if (paste && purpose == LinePurpose::CommandLine) {
      // Read where the command loop could not take it: it goes into the
      // text before the next command line, and never runs.
      pasteWaiting_ = true;
      waitingPaste_ = std::move(entry_);
      continue;
    }
    commandLineDue_ = false;
    hold(entry_.bytes, paste);
  }
  if (heldBytesLeft()) {
    lastFromPaste_ = input.heldIsPaste;
    ++consoleTaken_;
    return static_cast<std::uint8_t>(input.held[input.heldNext++]);
  }
  // The terminal's own line editing takes over: keys already read come first.
  if (lineReader_ && input.next == input.filled) {
    std::string unread = lineReader_->takeUnread();
    if (!unread.empty()) {
      // These keys reached the editor without becoming an entry, so they are recorded here as
      // plain bytes; a replay would lack them otherwise.
      if (journal_)
        journal_->recordBytes(reinterpret_cast<const std::uint8_t*>(unread.data()), unread.size());
      hold(std::move(unread), false);
      ++consoleTaken_;
      return static_cast<std::uint8_t>(input.held[input.heldNext++]);
    }
    consoleMode_.restore();
  }
  // A signal does not end the read: after the response the loop waits again. The prompt is
  // repeated only if the response made it due.
  while (input.next == input.filled) {
    flushOutput();
    long n = readSource(input.buffer, sizeof input.buffer);
    if (n == InputSource::kSignalled) {
      respondToSignals();
      if (promptDue_) {
        promptDue_ = false;
        writeError(prompt_);
      }
      continue;
    }
    if (n < 0) {
      noteSignal(Signal::HangUp);
      respondToSignals();
    }
    if (n <= 0) {
      // A file's 0 sets `ended`, and so does an error on any source. A 0 from an interactive
      // source leaves it false, since more may follow.
      ended = n < 0 || !input.source->interactive();
      return -1;
    }
    input.next = 0;
    input.filled = static_cast<std::size_t>(n);
  }
  ++consoleTaken_;
  return input.buffer[input.next++];
}

void Streams::respondToSignals() {
  if (screenResponse_) screenResponse_();
  if (signalResponse_) {
    signalResponse_();
  } else {
    endRunOnStopSignals();
  }
}

// The terminating signals go before an interrupt. `which` is changed only when one of them is
// taken, so otherwise it still names Interrupt, which is the right number for the second test.
void endRunOnStopSignals() {
  Signal which = Signal::Interrupt;
  if (takeTerminatingSignal(which) || takeSignal(Signal::Interrupt)) throw EndBySignal{signalNumber(which)};
}

long Streams::readSource(std::uint8_t* buffer, std::size_t capacity) {
  // The source is not touched during a replay. Live is reported as a signal too, so that fetchByte
  // goes round its loop and asks again.
  if (journal_ && journal_->replaying()) {
    std::size_t count = 0;
    switch (journal_->replayBytes(buffer, capacity, count)) {
      case ConsoleJournal::Next::Data:
        return static_cast<long>(count);
      case ConsoleJournal::Next::Signalled:
      case ConsoleJournal::Next::Live:  // the prompt is shown again for the first typed line
        return InputSource::kSignalled;
    }
  }
  long n = console_.source->read(buffer, capacity);
  // On disk before the editor acts on it.
  if (n > 0 && journal_) journal_->recordBytes(buffer, static_cast<std::size_t>(n));
  return n;
}

// Repeated calls return the same character until readChar takes it. A prompt is written only when
// a byte must really be fetched; the line editor gets the prompt as an argument instead and draws
// it itself.
int Streams::peekChar() {
  Input& input = console_;
  if (!input.source) endOfInput();
  if (input.lookahead >= 0) return input.lookahead;
  bool editing = lineEditingNow();
  if (promptDue_ && !editing && !heldBytesLeft()) {
    promptDue_ = false;
    if (promptsShown_) writeError(prompt_);
    echoColumn_ = static_cast<int>(prompt_.size());
  }
  bool ended = false;
  // At a terminal the keys' escape sequences are dropped (the line editor
  // has read them as keys).
  bool typed = input.source->interactive() && !editing && !heldBytesLeft();
  int c = fetchByte(ended);
  while (typed && c >= 0 && !keys_.keep(static_cast<std::uint8_t>(c))) c = fetchByte(ended);
  // A file that ends without a line end after its last line (a script whose
  // last line is "%C") has that line ended as a line end would; then an
  // input that can never deliver more ends the run instead of spinning.
  if (c < 0 && ended && input.lineOpen && !input.source->interactive()) c = '\n';
  // An end that is final is not trappable; an empty read from an interactive source is.
  if (c < 0) endOfInput(/*trappable=*/!ended);
  input.lookahead = c;
  input.lineOpen = c != '\n';
  if (c == '\n') promptDue_ = true;
  if (typed) measureEcho(static_cast<std::uint8_t>(c));
  return c;
}

void Streams::measureEcho(std::uint8_t c) {
  if (c == '\n') {
    // With a width of 80 and the prompt "-> " the count starts at 3. If each key takes one column,
    // 77 keys reach 80 and still fit, and the 78th makes 81, which marks the echo as stray once
    // the line ends.
    if (consoleWidth_ > 0 && echoColumn_ > consoleWidth_) strayEcho_ = true;
    echoColumn_ = 0;
    return;
  }
  echoColumn_ += echoColumns(c, echoColumn_);
}

// Both marks are cleared even when line editing makes the answer false, so an old one cannot show
// up later.
bool Streams::takeStrayEcho() {
  bool typedAhead = console_.source && console_.source->takeTypedAhead();
  bool stray = strayEcho_ || typedAhead;
  strayEcho_ = false;
  // The line editor echoes nothing itself: the screen is as it was drawn.
  return stray && !lineEditingNow();
}

int Streams::readChar() {
  int c = peekChar();
  console_.lookahead = -1;
  lastReadWasLineEnd_ = c == '\n';
  return c;
}

void Streams::printChar(int c) {
  char byte = static_cast<char>(c);
  printBytes(&byte, 1);
}

void Streams::printBytes(const char* bytes, std::size_t count) {
  if (!output_.sink || discarding_) return;
  output_.pending.append(bytes, count);
  if (output_.pending.size() >= kFlushThreshold) flushOutput();
}

void Streams::setPrompt(const PString& prompt) {
  // Cuts without an error: a prompt of 40 bytes keeps its first 31.
  prompt_ = std::string(prompt.view().substr(0, kPromptCapacity));
}

void Streams::writeError(std::string_view text) {
  // Diverted text never reaches the terminal, so the pending output need not be flushed for it.
  if (diverted_) {
    diverted_->append(text);
    return;
  }
  flushOutput();
  if (error_ && !discarding_) {
    error_->write(text.data(), text.size());
    error_->flush();
  }
}

void Streams::flushOutput() {
  if (output_.sink && !output_.pending.empty())
    output_.sink->write(output_.pending.data(), output_.pending.size());
  output_.pending.clear();
  if (output_.sink) output_.sink->flush();
}

void Streams::releaseScreen() {
  if (!screenRelease_) return;
  // The function is moved out and the member cleared before the call, so it runs once even if it
  // leads back here. Flushing first sends pending output while the screen is still held.
  std::function<void()> release = std::move(screenRelease_);
  screenRelease_ = nullptr;
  flushOutput();
  release();
}

void Streams::writeConsole(std::string_view bytes) {
  // Does not look at discarding_, so these sequences go out even while ordinary output is dropped.
  output_.pending.append(bytes);
  flushOutput();
}

Streams& runtimeStreams() {
  static Streams streams;
  return streams;
}

std::string printableName(std::string_view name) {
  std::string shown;
  std::size_t i = 0;
  while (i < name.size()) {
    auto b = static_cast<std::uint8_t>(name[i]);
    auto length = static_cast<std::size_t>(utf8SequenceLength(b));
    bool whole = length > 1 && i + length <= name.size();
    for (std::size_t k = 1; whole && k < length; ++k)
      whole = isContinuationByte(static_cast<std::uint8_t>(name[i + k]));
    // C2 followed by a byte below A0 is a C1 control in UTF-8: C2 9B becomes a single "?" and both
    // bytes are skipped, while C3 A9 is copied unchanged.
    bool c1 = whole && b == 0xC2 && static_cast<std::uint8_t>(name[i + 1]) < 0xA0;
    if (whole && !c1) {
      shown.append(name.substr(i, length));
      i += length;
      continue;
    }
    // Bytes that form no whole sequence are judged one at a time. For a name cut off after E2 82,
    // E2 is copied as it is and 82 becomes "?".
    bool control = b < 32 || (b >= 127 && b < 160) || c1;
    shown += control ? '?' : static_cast<char>(b);
    i += c1 ? 2 : 1;
  }
  return shown;
}

void PRINTSTRING(const PString& text) {
  RoutineScope routine(Routine::PRINTSTRING);
  runtimeStreams().printBytes(reinterpret_cast<const char*>(text.view().data()), text.view().size());
}

void printText(std::string_view text) { runtimeStreams().printBytes(text.data(), text.size()); }

// A count of zero or less prints nothing.
void SPACES(int n) {
  RoutineScope routine(Routine::SPACES);
  for (int i = 0; i < n; ++i) printChar(' ');
}

void NEWLINE() {
  RoutineScope routine(Routine::NEWLINE);
  printChar('\n');
}

void NEWLINES(int n) {
  RoutineScope routine(Routine::NEWLINES);
  for (int i = 0; i < n; ++i) printChar('\n');
}

ErrorCapture::~ErrorCapture() {
  if (taken_) return;
  // The diversion must end first, or writeError would append the kept text to itself instead of
  // showing it. It ends with nullptr, not with an earlier target, so captures do not nest.
  runtimeStreams().divertErrors(nullptr);
  if (!kept_.empty()) runtimeStreams().writeError(kept_);
}

std::string ErrorCapture::take() {
  // Tells the destructor that the text has been handed over and that the diversion is no longer
  // its to end.
  taken_ = true;
  runtimeStreams().divertErrors(nullptr);
  while (!kept_.empty() && kept_.back() == '\n') kept_.pop_back();
  return std::move(kept_);
}

}  // namespace toxan
