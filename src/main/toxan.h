// The main program: checks the command line, chooses the editing mode, loads
// the input, announces the mode, runs the editor and writes the result.
#pragma once

#include <vector>

#include "display/csupp/console.h"
#include "runtime/characters.h"
#include "runtime/pstring.h"

namespace toxan {

// `arguments[0]` is the program name; `characters` says what a character of
// the text is. Returns the exit status when the run ended normally: 0, or
// for a script (standard output not a terminal) 1 when a command line
// failed or was refused; every stop throws StopRun (runtime/events.h).
int TOXAN(const std::vector<PString>& arguments, Console& console,
          CharacterSet characters = CharacterSet::bytes());

}  // namespace toxan
