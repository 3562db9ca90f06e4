// The special commands introduced by "%": acted on while they are read. They
// end the run, select the secondary input, set the modes and define or show
// the macros.
#pragma once

#include "command/context.h"
#include "command/reports.h"

namespace toxan {

class ImmediateCommands {
 public:
  // The longest secondary file name (the loader appends a zero byte).
  static constexpr int kMaxFileName = 254;

  explicit ImmediateCommands(EditorContext& context);
  // Called with reader.sym holding the "%". Returns true for the close
  // command (the text's extent has then been handed back to the records).
  // A faulty command is reported and thrown as SyntaxError; otherwise
  // reader.sym holds the character that ended the command.
  bool perform();

 private:
  void selectSecondary();
  void readSecondaryName();
  // Loads the named file into the secondary record; the reason for a failure.
  std::string loadSecondary();
  void setCaseMode();
  void setMonitorMode();
  void setTerminalKind();
  void setDisplaySize();
  void setLineWidth();
  void macro(int letter);
  void defineMacro(int position);
  void showMacro(int letter, int position);
  // Reads a number item; "?" when there is none.
  std::int32_t readNumber();

  EditorContext& context_;
  Reader& reader_;
  Reports reports_;
};

}  // namespace toxan
