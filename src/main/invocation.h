// What the way the program is started asks for beyond the file names: the
// --help and --version answers, and line mode for scripts (standard output
// not a terminal) and for terminals that take no screen control.
#pragma once

#include <vector>

#include "runtime/pstring.h"

namespace toxan {

// Prints the help or the version when it is the one argument, --help or
// --version; true when it did (the run then ends with status 0, no file read
// or written).
bool answerInformationRequest(const std::vector<PString>& arguments);

// Standard output is not a terminal (`toxan f < script > log`): the editor
// works in line mode and writes its text to standard output. When standard
// input is no terminal either, the prompts are not written.
bool scriptedRun();
void prepareScriptedRun();

// The terminal says it cannot be driven (TERM is "dumb", empty or not set:
// an editor's shell buffer, a serial line): line mode, as for a script.
bool lineModeTerminal();

}  // namespace toxan
