#include "execute/engine.h"

namespace toxan {
Engine::Engine(EditorContext& context) : context_(context) {}
void Engine::execute() {}
}  // namespace toxan
