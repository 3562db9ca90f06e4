#include "display/terminal/terminal.h"

namespace toxan {
Terminal::Terminal(Console& console) : console_(console) {}
std::int32_t Terminal::TERMTYPE() { return CONSOLETERM; }
void Terminal::setUpGeometry() {}
void Terminal::AT(int, int) {}
void Terminal::CLEARLINE() {}
void Terminal::VNEWLINE() {}
void Terminal::INSERTLINE(int) {}
void Terminal::DELETELINE(int) {}
void Terminal::writeTextByte(std::uint8_t) {}
void Terminal::write(const PString&) {}
int Terminal::addressByte(int value) { return value; }
}  // namespace toxan
