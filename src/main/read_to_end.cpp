#include "main/read_to_end.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "runtime/signals.h"

namespace toxan {

namespace {

constexpr std::size_t kChunk = std::size_t{64} << 10;
// A writer that closes its end without writing wakes no wait on a FIFO, and
// a signal may come just before the wait begins; so a wait also ends after
// this long, to look again.
constexpr int kLookAgainMs = 200;

// Waits until `fd` may have data; false on a signal that ends or interrupts
// the run. Every handled signal ends a poll at once (it is never restarted),
// so the self-pipe of the console's reader is left alone.
bool waitForData(int fd) {
  pollfd wait{fd, POLLIN, 0};
  ::poll(&wait, 1, kLookAgainMs);
  return !stopSignalPending();
}

// Ctrl-C has done its work once it has ended the wait; a signal that ends
// the run stays for the run to end by.
ReadEnd interrupted() {
  takeSignal(Signal::Interrupt);
  return ReadEnd::Interrupted;
}

}  // namespace

ReadEnd readToEnd(int fd, bool fifo, std::size_t bound, std::string& into, int& error) {
  bool first = true;
  while (true) {
    std::size_t had = into.size();
    std::size_t chunk = std::min(kChunk, bound + 1 - std::min(bound, had));
    into.resize(had + chunk);
    ssize_t n = ::read(fd, into.data() + had, chunk);
    into.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
      if (into.size() > bound) return ReadEnd::PastBound;
    } else if (n == 0) {
      return fifo && first ? ReadEnd::NoWriter : ReadEnd::Ended;
    } else if (errno == EAGAIN || errno == EINTR) {
      if (errno == EAGAIN ? !waitForData(fd) : stopSignalPending()) return interrupted();
    } else {
      error = errno;
      return ReadEnd::Failed;
    }
    first = false;
  }
}

}  // namespace toxan
