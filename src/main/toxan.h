// The main program: checks the command line, chooses the editing mode, loads
// the input, announces the mode, runs the editor and writes the result.
#pragma once

#include <vector>

#include "display/csupp/console.h"
#include "runtime/characters.h"
#include "runtime/pstring.h"

namespace toxan {

// `arguments[0]` is the program name; `characters` says what a character of
// the text is. Returns when the run ended normally; every stop throws
// StopRun (runtime/events.h).
void TOXAN(const std::vector<PString>& arguments, Console& console,
           CharacterSet characters = CharacterSet::bytes());

}  // namespace toxan
