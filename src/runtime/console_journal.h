// What the console delivers, as a journal sees it: every line the line
// editor hands over and every chunk read from the console as it comes are
// recorded before they are used; while a journal is replayed, the recorded
// input is delivered in their place. Implemented above the runtime.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/console_reader.h"

namespace toxan {

class ConsoleJournal {
 public:
  virtual ~ConsoleJournal() = default;

  // Live: an entry of the line editor, or bytes read from the console.
  virtual void recordEntry(const ConsoleEntry& entry) = 0;
  virtual void recordBytes(const std::uint8_t* bytes, std::size_t count) = 0;

  // While replaying, what the next read gets: recorded input (Data); a
  // signal that the journal has noted (Signalled: an interrupt that stopped
  // the line while it read, or a resize), to be answered before reading on;
  // or nothing more to replay (Live: the console is read from now on).
  enum class Next { Data, Signalled, Live };
  virtual bool replaying() const = 0;
  virtual Next replayEntry(ConsoleEntry& entry) = 0;
  virtual Next replayBytes(std::uint8_t* buffer, std::size_t capacity, std::size_t& count) = 0;
};

}  // namespace toxan
