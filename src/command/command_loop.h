// The command loop, the editor's only loop: show where the editor stands,
// read a command line and analyse it into the command list (or act on a "%"
// command at once), then hand the list to the execution engine.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "command/analysis.h"
#include "command/command_row.h"
#include "command/immediate.h"
#include "command/parts.h"

namespace toxan {

class CommandLoop {
 public:
  // The loop reads lines through `analyser` and `special` and runs them
  // with `executor`.
  CommandLoop(const LoopParts& parts, LineAnalyser& analyser, ImmediateCommands& special, Executor& executor);
  ~CommandLoop();
  CommandLoop(const CommandLoop&) = delete;
  CommandLoop& operator=(const CommandLoop&) = delete;
  // Runs turns until the close command.
  void run();
  // One turn of the loop; false once the close command has been given.
  bool turn();

  // A paste with line ends, read at the command prompt: `lines` (each
  // ended by an LF, `count` of them) go into the text before the current
  // line, and the report row says how many. One change, never a command.
  void pasteLines(std::string_view lines, std::size_t count);

  // 0 or 32: added to M for the command an empty line runs.
  int emptyLineMinus = 0;
  // Called where a fresh console line begins (after the position is shown,
  // before the line is read): everything typed before it has been read and
  // run.
  std::function<void()> atFreshLine;
  // True once a command line of the run has been refused with a syntax report.
  bool anySyntaxError() const { return syntaxErrors_ > 0; }

  // A resize or a resume: the screen is drawn afresh, at once when the
  // editor waits for a command line, else before the next one. Ctrl-Z
  // gives the user's screen back while the editor is stopped. The streams'
  // screen response unless the owner sets another that calls it.
  void respondToScreenSignals();

 private:
  void setPrompt();
  void showPosition();
  // True when the previous line's ";" (or control character) was the end of
  // its input line.
  bool continueInputLine();
  // At the start of a command line: true when the console reader brought
  // a paste instead, which has gone into the text.
  bool takePaste();
  // Decides by the first item; false after the close command.
  bool performLine();
  void runEmptyLine();
  void repeatLastLine();
  void analyseOrdinaryLine();
  void execute(bool newList);
  void errorProcedure();

  LoopParts parts_;
  Reader& reader() { return parts_.reader; }

  Executor& executor_;
  ImmediateCommands& immediate_;
  LineAnalyser& analyser_;
  Reports reports_;
  CommandRow row_;
  // The reader waits for the first character of a command line.
  bool awaitingCommandLine_ = false;
  int syntaxErrors_ = 0;
};

}  // namespace toxan
