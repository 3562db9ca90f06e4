/*
 * Holds an analysed command line as records and a text pool, both numbered from 1. A text
 * command's link is its text's position in the pool, and the text's length and pattern are kept
 * under that same position. Positions outside the capacity go to arrayBoundFault.
 */
#include "command/list/command_list.h"

#include <algorithm>
#include <string_view>

#include "command/list/command_table.h"
#include "runtime/events.h"

namespace toxan {

namespace {

ListCapacity bounded(ListCapacity capacity) {
  capacity.records = std::clamp(capacity.records, 4, CommandList::kMaxRecords);
  capacity.textPool = std::clamp(capacity.textPool, 3, CommandList::kMaxPool);
  capacity.lineItems = std::clamp(capacity.lineItems, 1, capacity.records - 4);
  return capacity;
}

bool isTextCommand(int code) { return textOfCode(code) != TextKind::None; }

}  // namespace

CommandList::CommandList(ListCapacity capacity) : capacity_(bounded(capacity)) {
  // record() checks against capacity_, so the bounds must be set first. The command loop later
  // rewrites this code as 'M' or, with 32 added, 'm'.
  CommandRecord& emptyLine = record(emptyLineIndex());
  emptyLine = {'M', 0, 0, 1};
  CommandRecord& emptyLineEnd = record(emptyLineIndex() + 1);
  emptyLineEnd = {']', 0, 0, kEmptyLineCount};
}

CommandRecord& CommandList::record(int position) {
  if (position < 1 || position > capacity_.records) arrayBoundFault(position);
  return records_[position];
}

std::uint8_t& CommandList::text(int position) {
  if (position < 1 || position > capacity_.textPool) arrayBoundFault(position);
  return pool_[position];
}

// The position just past the text must lie in the pool too: in a pool of 10, three bytes at 7 pass
// (7 + 3 = 10), at 8 they fault.
void CommandList::setTextLength(int position, int length) {
  text(position + length);  // checks that the text lies in the pool
  lengths_[position] = static_cast<std::uint8_t>(length);
}

int CommandList::textLength(int position) {
  text(position);
  return lengths_[position];
}

std::string CommandList::textAt(int position) {
  std::string result;
  for (int k = 0, length = textLength(position); k < length; ++k)
    result += static_cast<char>(text(position + k));
  return result;
}

void CommandList::setPattern(int position, std::shared_ptr<const TextPattern> pattern) {
  text(position);
  patterns_[position] = std::move(pattern);
}

// A position outside the pool, such as link 0, yields null here instead of a fault.
const TextPattern* CommandList::pattern(int position) const {
  if (position < 1 || position > capacity_.textPool) return nullptr;
  return patterns_[position].get();
}

std::string CommandList::dump() {
  // The command loop sets cmdIndex just before the empty line's pair to run it; otherwise the
  // analysed line is dumped, and listEnd 0 gives an empty string.
  if (cmdIndex == emptyLineIndex() - 1) return dump(emptyLineIndex(), emptyLineIndex() + 1);
  return dump(1, listEnd);
}

std::string CommandList::dump(int first, int last) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    const CommandRecord& r = record(i);
    out += std::to_string(i) + " " + static_cast<char>(r.code) + " link " + std::to_string(r.link);
    if (i != last) out += " scope " + std::to_string(r.scope);
    out += " count " + std::to_string(r.count);
    if (isTextCommand(r.code) && r.link != 0) out += " '" + textAt(r.link) + "'";
    out += "\n";
  }
  return out;
}

}  // namespace toxan
