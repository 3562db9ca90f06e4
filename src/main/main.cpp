// Process entry: arguments become strings of at most 255 bytes (a file name
// that does not fit is refused, never cut), the standard streams become
// streams 0, and the main program runs; every way out flushes the output and
// ends with the run's status.
#include <termios.h>
#include <unistd.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "display/csupp/csupp.h"
#include "main/file_names.h"
#include "main/invocation.h"
#include "main/toxan.h"
#include "runtime/characters.h"
#include "runtime/events.h"
#include "runtime/signals.h"
#include "runtime/streams.h"

int main(int argc, char** argv) {
  using namespace toxan;
  std::vector<std::string_view> given(argv, argv + argc);
  if (!fileNamesFit(given)) return 1;
  std::vector<PString> arguments;
  for (std::string_view argument : given) arguments.push_back(PString::truncated(argument));
  int status = 0;
  int endingSignal = 0;
  if (answerInformationRequest(arguments)) return 0;
  prepareScriptedRun();
  installSignalHandlers();
  try {
    // What a character of the text is comes from the locale, once.
    CharacterSet characters = CharacterSet::fromLocale();
    TerminalConsole console;
    status = TOXAN(arguments, console, characters);
    // An interrupt that came while the text was being saved asked for
    // nothing that has not happened: the run ended as the user wanted. A
    // terminating signal still ends it by that signal.
    takeSignal(Signal::Interrupt);
    endRunOnStopSignals();
  } catch (const StopRun& stop) {
    status = stop.status;
  } catch (const EndBySignal& end) {
    // The console is already restored (its destructor has run).
    endingSignal = end.signal;
  } catch (const std::exception& failure) {
    // Memory ran out outside the text store: end with a report, not an abort.
    runtimeStreams().writeError(std::string("\n") + failure.what() + "\n");
    status = 1;
  }
  runtimeStreams().flushOutput();
  // What was typed or pasted ahead and not read was meant for the editor,
  // not for the shell that reads the terminal next.
  if (::isatty(STDIN_FILENO) == 1) ::tcflush(STDIN_FILENO, TCIFLUSH);
  if (endingSignal != 0) endBySignal(endingSignal);
  return status;
}
