// Command input: characters from the console or from macros (READSYM), items
// (READITEM: numbers, command characters, delimiters, the line end) with the
// character class table, the optional minus after a letter (MINUS), and the
// form in which a command code is written in messages (PRINTCODE).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command/list/command_table.h"
#include "command/list/executor.h"

namespace toxan {

// The class table byte of a character 32..95; 0x02 (no command) outside.
std::uint8_t charClassByte(int c);
inline int itemClassOf(int c) { return charClassByte(c) & 15; }
inline int specialClassOf(int c) { return (charClassByte(c) >> 4) & 7; }

// Four macro texts W X Y Z starting at 1, 65, 129 and 193, each running up to
// its first LF. The areas are not fenced: a long text runs on into the next.
class MacroStore {
 public:
  static constexpr int kSize = 256;
  static constexpr int kLastPosition = kSize - 1;
  MacroStore();
  std::uint8_t& at(int position);  // bounds-checked 0..255
  static int startOf(int letter) { return (letter - 87) * 64 + 1; }

 private:
  std::uint8_t bytes_[kSize];
};

class Reader final : public TypedInput {
 public:
  static constexpr int kMacroLevels = 4;

  // Reads the next character into sym: one held back, the next of a macro
  // being read, or the next typed.
  void READSYM();
  // Reads and drops the rest of the input line, up to its line end.
  void IGNORE();
  // Reads the next item (a number, with W X Y Z read as macros, a command
  // character, a delimiter or the line end) into itemClass, sym and itemValue.
  void READITEM();
  // Adds 32 to `code` when the item is "-", and reads the next item.
  void MINUS(int& code);
  // Writes a command code as messages show it (see below).
  void PRINTCODE(int c);
  // What PRINTCODE writes: a minus form (a code of 97 or more) as its
  // capital and "-", every other code as itself.
  static std::string codeText(int c);

  int sym = '\n';
  int pendingSym = 0;
  bool echoInput = false;
  // Writes back a character read from the console while echoInput is set
  // (when not given: straight to the current output).
  std::function<void(int)> echo;
  int itemClass = 0;
  std::int64_t itemValue = 0;
  MacroStore macros;

  int macroDepth() const { return depth_; }

  int symbol() const override { return sym; }
  void readSymbol() override { READSYM(); }
  void endLine() override { sym = '\n'; }
  std::uint64_t symbolsRead() const override { return symbolsRead_; }
  bool symbolFromPaste() const override;
  bool pastedLineFollows() const override;

 private:
  // Delivers the next macro character into sym; false once every level of
  // the macro stack has ended (or none was active).
  bool readFromMacro();
  void readConsole();
  void invokeMacro(int letter);
  void readNumber();

  int stack_[kMacroLevels] = {};  // reading positions, innermost at depth_ - 1
  int depth_ = 0;
  std::uint64_t symbolsRead_ = 0;  // symbols READSYM has delivered
  bool fromConsole_ = false;       // sym was read from the console
};

}  // namespace toxan
