// Reading a file whose size the system does not tell (a FIFO, a device, a
// file of /proc) to its end: with a bound, for a device that never ends, and
// without blocking for good, since a wait for a writer's data gives way to
// a signal that ends or interrupts the run.
#pragma once

#include <cstddef>
#include <string>

namespace toxan {

// The most a text of unknown size may have (64 MiB).
constexpr std::size_t kUnsizedLimit = std::size_t{64} << 20;

enum class ReadEnd {
  Ended,        // the end of the data came
  NoWriter,     // a FIFO that no program has open for writing: nothing to wait for
  PastBound,    // more than the bound came, and no end
  Interrupted,  // a signal came while the reading waited (a Ctrl-C is taken)
  Failed,       // a read failed (the error number is given)
};

// Appends what `fd` (opened with O_NONBLOCK) delivers to `into`, until its
// end or past `bound` bytes in all. `fifo`: a first read that finds neither
// data nor a writer is NoWriter rather than an empty text.
ReadEnd readToEnd(int fd, bool fifo, std::size_t bound, std::string& into, int& error);

}  // namespace toxan
