#include "display/window/window.h"

namespace toxan {
Window::Window(TextStore& store, Terminal& terminal) : store_(store), terminal_(terminal) {}
void Window::setUp() {}
void Window::DISPLAYLINE(int) {}
void Window::SCANBACK(int&) {}
void Window::UPDATE() {}
void Window::DISPLAY(int) {}
void Window::MARKPOSITION() {}
void Window::UNMARKPOSITION(bool) {}
}  // namespace toxan
