// The special commands introduced by "%": acted on while they are read. They
// end the run, select the secondary input, take back and put back command
// lines, set the modes and define or show the macros. Each is a row of the
// table in immediate.cpp (its letter and its routine); a new one is a row
// there and a routine here.
#pragma once

#include "command/parts.h"
#include "command/reports.h"

namespace toxan {

class ImmediateCommands {
 public:
  // The longest secondary file name (the loader appends a zero byte).
  static constexpr int kMaxFileName = 254;

  explicit ImmediateCommands(const SpecialParts& parts);
  // Called with reader.sym holding the "%". Returns true for the close
  // command (the text's extent has then been handed back to the records).
  // A faulty command is reported and thrown as SyntaxError; otherwise
  // reader.sym holds the character that ended the command.
  bool perform();

 private:
  // A row of the table: the letter after "%" (a capital; the small letter
  // means the same) and what it does, given that letter.
  struct Row {
    char letter;
    void (ImmediateCommands::*perform)(int letter);
  };
  static const Row kRows[];

  void close(int letter);
  void selectSecondary(int letter);
  PString readSecondaryName();
  void takeBackOrPutBack(int letter);
  // Loads the named file into the secondary record; the reason for a failure.
  std::string loadSecondary();
  void setCaseMode(int letter);
  void setPatternMode(int letter);
  void setMonitorMode(int letter);
  void setTerminalKind(int letter);
  void setDisplaySize(int letter);
  void setLineWidth(int letter);
  void macro(int letter);
  void defineMacro(int position);
  void showMacro(int letter, int position);
  // Reads a number item; "?" when there is none.
  std::int32_t readNumber();

  SpecialParts parts_;
  Reader& reader_;
  Reports reports_;
};

}  // namespace toxan
