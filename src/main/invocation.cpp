/*
 * Answers the two information options, and tells from the standard streams and TERM how the run
 * should behave. The two tests, scriptedRun and lineModeTerminal, only report; prepareScriptedRun
 * also changes the runtime streams, which the rest of the program shares.
 */
#include "main/invocation.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "runtime/streams.h"

#ifndef TOXAN_VERSION
// Must be a string literal, as kVersion joins it to its neighbours at compile time.
#define TOXAN_VERSION "unknown"
#endif

namespace toxan {

namespace {

constexpr std::string_view kHelp =
    "Usage: toxan FILE [OUTFILE]\n"
    "A full-screen context editor: type command lines at the '>' prompt.\n"
    "\n"
    "  toxan notes.txt          edit notes.txt; written back with CR LF line ends\n"
    "  toxan notes.txt:b        edit notes.txt, keeping its LF line ends\n"
    "  toxan old.txt new.txt    read old.txt, write the edited text to new.txt\n"
    "  toxan nul new.txt        create new.txt\n"
    "  toxan notes.txt nul      view notes.txt without changing it\n"
    "\n"
    "Line ends: a written file gets CR LF line ends unless the output name ends\n"
    "in :b, which writes LF and is itself left out of the name. Reading always\n"
    "turns CR LF into LF, so :b is no way to copy a binary file unchanged.\n"
    "\n"
    "Most used commands (one or more on a line, then Enter):\n"
    "  Enter, M, M-, M5   next line, next, previous, five lines on\n"
    "  R  L  R10          right, left, ten right\n"
    "  F/word/  F-/word/  find forwards, backwards (case-blind until %U-)\n"
    "  S/new/             replace what was just found: F/cat/S/dog/\n"
    "  I/text/            insert text before the cursor\n"
    "  E  K  B  J         erase a character, kill the line, break, join lines\n"
    "  G                  insert a line typed next, before the current line\n"
    "  3                  a number alone runs the last line again 3 times\n"
    "  %C                 close: save the file and leave\n"
    "To leave without saving: Ctrl-C at the prompt (twice once the text has changed).\n"
    "\n"
    "More: man toxan (the whole command language, messages and exit status).\n";

constexpr std::string_view kVersion = "toxan " TOXAN_VERSION "\n";

void printOnStandardOutput(std::string_view text) {
  printText(text);
  runtimeStreams().flushOutput();
}

}  // namespace

// The count includes the program's name, so an option given together with a second name is not
// answered here and false is returned.
bool answerInformationRequest(const std::vector<PString>& arguments) {
  if (arguments.size() != 2) return false;
  std::string_view argument = arguments[1].view();
  if (argument == "--help") {
    printOnStandardOutput(kHelp);
    return true;
  }
  if (argument == "--version") {
    printOnStandardOutput(kVersion);
    return true;
  }
  return false;
}

// isatty gives 0 on an error too, so a closed standard output also counts as scripted.
bool scriptedRun() { return ::isatty(STDOUT_FILENO) != 1; }

bool lineModeTerminal() {
  const char* term = std::getenv("TERM");
  // The null test has to come first: neither the dereference nor string_view accepts a null
  // pointer.
  return term == nullptr || *term == '\0' || std::string_view(term) == "dumb";
}

void prepareScriptedRun() {
  // Both ends must be something other than a terminal: with output sent to a log but commands
  // typed at the keyboard, the prompts stay on.
  if (scriptedRun() && ::isatty(STDIN_FILENO) != 1) runtimeStreams().showPrompts(false);
}

}  // namespace toxan
