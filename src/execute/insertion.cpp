#include "execute/engine.h"

namespace toxan {
Outcome Engine::actionI() { return Outcome::Failure; }
Outcome Engine::actionS() { return Outcome::Failure; }
Outcome Engine::actionB() { return Outcome::Failure; }
Outcome Engine::actionG() { return Outcome::Failure; }
Outcome Engine::actionA() { return Outcome::Failure; }
Outcome Engine::actionColumn() { return Outcome::Failure; }
}  // namespace toxan
