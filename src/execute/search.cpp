#include "execute/engine.h"

namespace toxan {
Outcome Engine::actionV() { return Outcome::Failure; }
Outcome Engine::actionF() { return Outcome::Failure; }
Outcome Engine::actionT() { return Outcome::Failure; }
Outcome Engine::actionD() { return Outcome::Failure; }
Outcome Engine::actionU() { return Outcome::Failure; }
Outcome Engine::actionMinusF() { return Outcome::Failure; }
}  // namespace toxan
