#include "command/reader.h"

namespace toxan {
std::uint8_t charClassByte(int) { return 2; }
MacroStore::MacroStore() : bytes_() {}
std::uint8_t& MacroStore::at(int position) { return bytes_[position]; }
void Reader::READSYM() {}
void Reader::IGNORE() {}
void Reader::READITEM() {}
void Reader::MINUS(int&) {}
void Reader::PRINTCODE(int) {}
}  // namespace toxan
