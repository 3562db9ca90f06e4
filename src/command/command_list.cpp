/*
 * Hands out references into the records and the text pool, which callers fill in place.
 */
#include "command/command_list.h"

namespace toxan {
CommandList::CommandList(ListCapacity capacity) : capacity_(capacity) {}
// The position is used unchecked, so callers must bound it first.
CommandRecord& CommandList::record(int position) { return records_[position]; }
std::uint8_t& CommandList::text(int position) { return pool_[position]; }
int CommandList::textLength(int) { return 0; }
}  // namespace toxan
