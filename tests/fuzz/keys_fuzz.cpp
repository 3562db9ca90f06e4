// The console reader's line editor on arbitrary bytes from a terminal, cut
// into reads where the input's first byte says: no byte sequence faults, a
// line is its bytes and one line end, a paste is whole lines, and what the
// row shows of a line lies inside it with the cursor in the row.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "runtime/console_reader.h"
#include "runtime/signals.h"
#include "runtime/streams.h"
#include "support/character_locale.h"

namespace {

using namespace toxan;

constexpr std::size_t kMostInput = 8192;

class Reads : public InputSource {
 public:
  Reads(std::string bytes, std::size_t readSize) : bytes_(std::move(bytes)), readSize_(readSize) {}
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t n = std::min({capacity, readSize_, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<long>(n);
  }
  bool interactive() const override { return true; }
  bool ready() override { return at_ < bytes_.size() && readSize_ > 8; }

 private:
  std::string bytes_;
  std::size_t readSize_;
  std::size_t at_ = 0;
};

// Checks the layout of every line it is shown, at a width the input chose.
class CheckingView : public LineView {
 public:
  explicit CheckingView(int width) : width_(width) {}
  bool editsLines() const override { return true; }
  void showLine(const LineEditor& line, std::string_view, LinePurpose) override {
    LineEditor::Layout shown = line.layout(width_, viewStart_);
    if (shown.from > shown.to || shown.to > line.text().size() || viewStart_ > line.text().size())
      toxan::fuzz::finding("a view outside the line: " + toxan::fuzz::printable(line.text()));
    if (shown.cursorColumn < 0 || (width_ > 1 && shown.cursorColumn >= width_))
      toxan::fuzz::finding("the cursor outside the row: " + toxan::fuzz::printable(line.text()));
  }
  void endLine(const LineEditor&, std::string_view, LinePurpose) override {}

 private:
  int width_;
  std::size_t viewStart_ = 0;
};

void readAll(const std::string& bytes, std::size_t readSize, int width, CharacterSet characters,
             LinePurpose purpose) {
  Reads source(bytes, readSize);
  CheckingView view(width);
  ConsoleLineReader reader(characters);
  ConsoleEntry entry;
  bool ended = false;
  auto respond = [] {
    for (Signal s : {Signal::Interrupt, Signal::Suspend, Signal::Quit}) takeSignal(s);
  };
  while (reader.read(source, view, ">", purpose, respond, entry, ended)) {
    const std::string& b = entry.bytes;
    if (b.empty() || b.back() != '\n') toxan::fuzz::finding("an entry without its line end");
    std::size_t ends = static_cast<std::size_t>(std::count(b.begin(), b.end(), '\n'));
    bool line = entry.kind == ConsoleEntry::Kind::Line;
    if ((line && ends != 1) || (!line && ends != entry.lines))
      toxan::fuzz::finding("lines miscounted: " + toxan::fuzz::printable(b));
    if (b.find('\r') != std::string::npos)
      toxan::fuzz::finding("a CR in an entry: " + toxan::fuzz::printable(b));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMostInput) return 0;
  std::size_t readSize = 1 + data[0] % 64;
  int width = 1 + data[1] % 40;
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  readAll(bytes, readSize, width, CharacterSet::bytes(), LinePurpose::CommandLine);
  readAll(bytes, readSize, width, CharacterSet::bytes(), LinePurpose::TypedLine);
  toxan::test::Utf8Locale utf8;
  readAll(bytes, readSize, width, CharacterSet::utf8(), LinePurpose::CommandLine);
  return 0;
}
