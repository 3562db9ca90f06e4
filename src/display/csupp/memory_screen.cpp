#include "display/csupp/memory_screen.h"

namespace toxan {
MemoryScreen::MemoryScreen(int width, int height) : width_(width), height_(height), cells_(width * height) {}
void MemoryScreen::console_setup() {}
void MemoryScreen::console_goto(int, int) {}
void MemoryScreen::console_clear_eol() {}
void MemoryScreen::console_insert_line() {}
void MemoryScreen::console_delete_line() {}
void MemoryScreen::console_window_size(int& width, int& height) {
  width = width_;
  height = height_;
}
void MemoryScreen::receive(const char*, std::size_t) {}
std::unique_ptr<OutputSink> MemoryScreen::sink() { return nullptr; }
std::vector<std::string> MemoryScreen::rows() const { return {}; }
std::string MemoryScreen::row(int) const { return {}; }
}  // namespace toxan
