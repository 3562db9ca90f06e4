// Redirects the runtime streams for a test: console input from a string that
// can be extended, console output into a sink of the test's choice, and the
// error stream into a string. Restores the process streams afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/streams.h"

namespace toxan::test {

class StreamCapture {
 public:
  // `interactive`: an end of the typed input may be followed by more (as at
  // a terminal), so the reader's end-of-input trap retries.
  explicit StreamCapture(bool interactive = false);
  ~StreamCapture();
  void type(std::string_view input);
  std::string errors() const { return *errors_; }
  // Output stream 0 into a string (unless another sink is attached).
  std::string output() const { return *output_; }
  void clearErrors() { errors_->clear(); }
  // True when every typed byte has been handed to the input stream.
  bool drained() const { return *inputPosition_ == input_->size(); }

 private:
  std::shared_ptr<std::string> input_, errors_, output_;
  std::shared_ptr<std::size_t> inputPosition_;
};

}  // namespace toxan::test
