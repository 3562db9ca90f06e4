#include "execute/engine.h"

namespace toxan {
Outcome Engine::actionM() { return Outcome::Failure; }
Outcome Engine::actionMinusM() { return Outcome::Failure; }
Outcome Engine::actionP() { return Outcome::Failure; }
Outcome Engine::actionR() { return Outcome::Failure; }
Outcome Engine::actionL() { return Outcome::Failure; }
Outcome Engine::actionC() { return Outcome::Failure; }
Outcome Engine::actionE() { return Outcome::Failure; }
Outcome Engine::actionMinusE() { return Outcome::Failure; }
Outcome Engine::actionK() { return Outcome::Failure; }
Outcome Engine::actionJ() { return Outcome::Failure; }
Outcome Engine::actionSwitch() { return Outcome::Failure; }
}  // namespace toxan
