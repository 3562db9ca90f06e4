/*
 * Gives the runtime streams string-backed ends for a test. StreamCapture attaches a source and two
 * sinks that share their strings with it, so text typed later reaches the source already attached,
 * and output can be read while the streams own the sinks. Its destructor flushes and resets the
 * streams.
 */
#include "support/stream_capture.h"

#include <cstring>

namespace toxan::test {

namespace {
class StringSource : public InputSource {
 public:
  StringSource(std::shared_ptr<std::string> text, std::shared_ptr<std::size_t> position, bool interactive)
      : text_(std::move(text)), position_(std::move(position)), interactive_(interactive) {}
  long read(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t available = text_->size() - *position_;
    // Zero means the end for now; a later type() makes bytes available again.
    if (available == 0) return 0;
    // One line at a time, as a terminal in line mode delivers it.
    std::size_t lineEnd = text_->find('\n', *position_);
    // "ab\ncd\n" comes as two reads of three bytes. A line longer than the buffer is cut, and the
    // next read goes on from there.
    std::size_t n = lineEnd == std::string::npos ? available : lineEnd + 1 - *position_;
    if (n > capacity) n = capacity;
    std::memcpy(buffer, text_->data() + *position_, n);
    *position_ += n;
    return static_cast<long>(n);
  }
  bool interactive() const override { return interactive_; }

 private:
  std::shared_ptr<std::string> text_;
  std::shared_ptr<std::size_t> position_;
  bool interactive_;
};

class StringSink : public OutputSink {
 public:
  explicit StringSink(std::shared_ptr<std::string> text) : text_(std::move(text)) {}
  void write(const char* bytes, std::size_t count) override { text_->append(bytes, count); }

 private:
  std::shared_ptr<std::string> text_;
};
}  // namespace

StreamCapture::StreamCapture(bool interactive)
    : input_(std::make_shared<std::string>()),
      errors_(std::make_shared<std::string>()),
      output_(std::make_shared<std::string>()),
      inputPosition_(std::make_shared<std::size_t>(0)) {
  Streams& streams = runtimeStreams();
  streams.reset();
  streams.attachConsoleInput(std::make_unique<StringSource>(input_, inputPosition_, interactive));
  streams.attachConsoleOutput(std::make_unique<StringSink>(output_));
  streams.attachErrorOutput(std::make_unique<StringSink>(errors_));
}

StreamCapture::~StreamCapture() {
  // The flush comes first, while the string sinks are still attached to take pending output.
  runtimeStreams().flushOutput();
  runtimeStreams().reset();
}

void StreamCapture::type(std::string_view input) { input_->append(input); }

}  // namespace toxan::test
