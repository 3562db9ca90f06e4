#include "runtime/console_reader.h"

#include <algorithm>

#include "runtime/signals.h"
#include "runtime/streams.h"

namespace toxan {

namespace {
constexpr std::size_t kReadSize = 1 << 16;
constexpr std::string_view kEndMarker = kPasteEndMarker;
constexpr char kStartMarker[] = "\x1b[200~";

bool holdsLineEnd(std::string_view bytes) { return bytes.find_first_of("\r\n") != std::string_view::npos; }

// What a paste without line ends adds to the line: what typing its bytes
// would (a control byte other than TAB does nothing).
std::string asTyped(std::string_view pasted) {
  std::string typed;
  for (char c : pasted) {
    auto b = static_cast<std::uint8_t>(c);
    if (b >= 32 ? b != 127 : b == '\t') typed += c;
  }
  return typed;
}

// CR LF and a lone CR become LF; the last line gets one if it has none.
std::string asLines(std::string_view pasted, std::size_t& lines) {
  std::string text;
  text.reserve(pasted.size() + 1);
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    char c = pasted[i];
    if (c == '\r' && i + 1 < pasted.size() && pasted[i + 1] == '\n') continue;
    text += c == '\r' ? '\n' : c;
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return text;
}
}  // namespace

bool ConsoleLineReader::read(InputSource& source, LineView& view, std::string_view prompt,
                             LinePurpose purpose, const std::function<void()>& respond, ConsoleEntry& entry,
                             bool& ended) {
  line_.forgetRecall();
  redrawDue_ = true;
  for (;;) {
    if (next_ == raw_.size()) {
      if (redrawDue_ && !more(source)) {
        view.showLine(line_, prompt, purpose);
        redrawDue_ = false;
      }
      Fill filled = fill(source, respond);
      if (filled == Fill::Read) continue;
      ended = filled == Fill::Failed || !source.interactive();
      return false;
    }
    KeyPress key = keys_.feed(static_cast<std::uint8_t>(raw_[next_++]));
    if (key.key == Key::Enter) {
      entry = {ConsoleEntry::Kind::Line, line_.text() + '\n', 1};
      if (purpose == LinePurpose::CommandLine) history_.add(line_.text());
      view.endLine(line_, prompt, purpose);
      line_.clear();
      return true;
    }
    if (key.key == Key::PasteStart) {
      std::string pasted;
      if (!collectPaste(source, respond, pasted, ended)) return false;
      if (!holdsLineEnd(pasted)) {
        line_.insert(asTyped(pasted));
        redrawDue_ = true;
        continue;
      }
      finishPaste(std::move(pasted), purpose, entry);
      if (purpose == LinePurpose::TypedLine) view.endLine(line_, prompt, purpose);
      if (purpose == LinePurpose::TypedLine) line_.clear();
      return true;
    }
    if (answerKey(key, purpose, respond)) redrawDue_ = true;
  }
}

// The keys that are not the line editor's own; true when the row is to
// be drawn again.
bool ConsoleLineReader::answerKey(KeyPress key, LinePurpose purpose, const std::function<void()>& respond) {
  auto signal = [&](Signal which) {
    if (ignoredSinceStart(which)) return false;
    noteSignal(which);
    try {
      respond();
    } catch (...) {
      line_.clear();
      throw;
    }
    return true;
  };
  switch (key.key) {
    case Key::Up:
    case Key::Down:
      if (purpose != LinePurpose::CommandLine) return false;
      if (key.key == Key::Up) line_.recallOlder(history_);
      if (key.key == Key::Down) line_.recallNewer(history_);
      return true;
    case Key::Interrupt:
      // As the terminal does for its interrupt key, the line typed so far goes.
      if (ignoredSinceStart(Signal::Interrupt)) return false;
      line_.clear();
      return signal(Signal::Interrupt);
    case Key::Suspend:
      return signal(Signal::Suspend);
    case Key::Quit:
      return signal(Signal::Quit);
    default:
      return line_.apply(key);
  }
}

bool ConsoleLineReader::more(InputSource& source) const { return next_ < raw_.size() || source.ready(); }

ConsoleLineReader::Fill ConsoleLineReader::fill(InputSource& source, const std::function<void()>& respond) {
  if (next_ == raw_.size()) {
    raw_.clear();
    next_ = 0;
  }
  // What was drawn shows before the wait.
  runtimeStreams().flushOutput();
  std::size_t had = raw_.size();
  raw_.resize(had + kReadSize);
  long n = source.read(reinterpret_cast<std::uint8_t*>(raw_.data() + had), kReadSize);
  raw_.resize(had + static_cast<std::size_t>(std::max(n, 0L)));
  if (n == InputSource::kSignalled) {
    try {
      respond();
    } catch (...) {
      line_.clear();
      throw;
    }
    redrawDue_ = true;
    return Fill::Read;
  }
  if (n < 0) return Fill::Failed;
  return n == 0 ? Fill::Ended : Fill::Read;
}

// Everything up to the last end marker that the terminal sent with nothing
// right after it: an end marker that is part of the pasted text comes with
// the rest of the paste behind it. Bytes after the last marker are keys.
bool ConsoleLineReader::collectPaste(InputSource& source, const std::function<void()>& respond,
                                     std::string& pasted, bool& ended) {
  std::size_t endAt = std::string::npos;
  for (;;) {
    if (next_ == raw_.size()) {
      if (endAt != std::string::npos && !source.ready()) break;
      Fill filled = fill(source, respond);
      if (filled == Fill::Read) continue;
      if (endAt != std::string::npos) break;
      // The input ended inside the paste: it is read again from its start.
      raw_ = kStartMarker + pasted;
      next_ = 0;
      ended = filled == Fill::Failed || !source.interactive();
      return false;
    }
    pasted += raw_[next_++];
    if (pasted.size() >= kEndMarker.size() && pasted.ends_with(kEndMarker))
      endAt = pasted.size() - kEndMarker.size();
  }
  std::string after = pasted.substr(endAt + kEndMarker.size());
  pasted.resize(endAt);
  raw_ = after + raw_.substr(next_);
  next_ = 0;
  return true;
}

void ConsoleLineReader::finishPaste(std::string pasted, LinePurpose purpose, ConsoleEntry& entry) {
  entry.kind = ConsoleEntry::Kind::Paste;
  entry.bytes = asLines(pasted, entry.lines);
  if (purpose != LinePurpose::TypedLine) return;
  // The first pasted line ends the line being typed, at its cursor.
  std::size_t firstEnd = entry.bytes.find('\n');
  line_.insert(std::string_view(entry.bytes).substr(0, firstEnd));
  entry.bytes = line_.text() + entry.bytes.substr(firstEnd);
}

std::string ConsoleLineReader::takeUnread() {
  std::string unread = raw_.substr(next_);
  raw_.clear();
  next_ = 0;
  keys_.reset();
  std::replace(unread.begin(), unread.end(), '\r', '\n');
  return unread;
}

}  // namespace toxan
