// The command table: one row per character that is a command, a mark or a
// macro letter, holding everything the reader, the analyser and the engine
// need to know of it. The reader's character class table is generated from
// it; the analyser builds records by its columns; the engine finds each
// record's action in it.
#pragma once

#include <array>
#include <cstdint>

namespace toxan {

// Item classes (the low four bits of a character class byte).
enum ItemClass : int {
  kNumber = 0,
  kLineEnd = 1,
  kNoCommand = 2,
  kDelimiter = 3,
  kTextScoped = 4,     // D U
  kInsertText = 5,     // I S
  kMinusCommand = 6,   // E
  kPlainChanging = 7,  // $ @ A B C G J K
  kFind = 8,           // F
  kTextViewing = 9,    // T V
  kMoveCommand = 10,   // M
  kPlainViewing = 11,  // L P R
  kOpenBracket = 12,
  kAlternative = 13,
  kCloseBracket = 14,
  kQualifier = 15,
};

// Special-command classes (bits 4..6 of the class byte): the letters after
// "%" as the class bytes have always marked them. Nothing dispatches on
// them: the "%" commands are found by letter in their own table
// (command/immediate.cpp), so a new "%" letter needs no class here and every
// class byte stays as it is.
enum SpecialClass : int {
  kNoSpecial = 0,
  kSpecialClose = 1,    // C
  kSpecialSelect = 2,   // S
  kSpecialCase = 3,     // U
  kSpecialMonitor = 4,  // M and V
  kSpecialDisplay = 5,  // D
  kSpecialWidth = 6,    // L
  kSpecialMacro = 7,    // W X Y Z
};

// The text a command takes after its delimiter.
enum class TextKind : std::uint8_t {
  None,
  Search,  // must be closed on the line and not empty; letters folded by the case mode
  Insert,  // may run to the line end, taken as typed
};

// What the engine does for a record, by name; the engine holds one routine
// per name.
enum class ActionId : std::uint8_t {
  None,
  OpenGroup,
  CloseGroup,
  Alternative,
  Absorb,
  Invert,
  Switch,
  Column,
  A,
  B,
  C,
  D,
  E,
  MinusE,
  F,
  MinusF,
  G,
  I,
  J,
  K,
  L,
  M,
  MinusM,
  P,
  R,
  S,
  T,
  U,
  V,
  Count,
};

struct CommandShape {
  char symbol = 0;  // as typed (letters in capitals)
  char code = 0;    // the record's code: the symbol, or the mark it stands for
  int itemClass = kNoCommand;
  int special = kNoSpecial;
  TextKind text = TextKind::None;
  bool minusForm = false;  // a "-" after it makes the minus form (code + 32)
  bool scope = false;      // an optional scope number comes before the text
  std::int64_t defaultScope = 1;
  bool count = false;               // a repeat count may follow
  bool refusedWhenViewing = false;  // changes the text: refused while only viewing
  ActionId action = ActionId::None;
  ActionId minusAction = ActionId::None;
};

namespace command_table_rows {
// Row builders, so that each row below reads as the command's description.
constexpr CommandShape changing(char symbol, int itemClass, ActionId action) {
  CommandShape s;
  s.symbol = s.code = symbol;
  s.itemClass = itemClass;
  s.count = true;
  s.refusedWhenViewing = true;
  s.action = action;
  return s;
}
constexpr CommandShape viewing(char symbol, int itemClass, ActionId action) {
  CommandShape s = changing(symbol, itemClass, action);
  s.refusedWhenViewing = false;
  return s;
}
constexpr CommandShape withMinus(CommandShape s, ActionId minusAction) {
  s.minusForm = true;
  s.minusAction = minusAction;
  return s;
}
constexpr CommandShape withText(CommandShape s, TextKind text, bool scope = false,
                                std::int64_t defaultScope = 1) {
  s.text = text;
  s.scope = scope;
  s.defaultScope = defaultScope;
  return s;
}
constexpr CommandShape special(CommandShape s, int specialClass) {
  s.special = specialClass;
  return s;
}
constexpr CommandShape mark(char symbol, char code, int itemClass, ActionId action, bool count = false) {
  CommandShape s;
  s.symbol = symbol;
  s.code = code;
  s.itemClass = itemClass;
  s.count = count;
  s.action = action;
  return s;
}
// W X Y Z: read like the start of a number until READITEM expands them.
constexpr CommandShape macroLetter(char symbol) {
  CommandShape s;
  s.symbol = s.code = symbol;
  s.itemClass = kNumber;
  s.special = kSpecialMacro;
  return s;
}

using enum ActionId;
constexpr TextKind kSearch = TextKind::Search;
constexpr TextKind kInsert = TextKind::Insert;

inline constexpr CommandShape kRows[] = {
    special(withText(changing('D', kTextScoped, D), kSearch, true), kSpecialDisplay),
    special(withText(changing('U', kTextScoped, U), kSearch, true), kSpecialCase),
    withText(changing('I', kInsertText, I), kInsert),
    special(withText(changing('S', kInsertText, S), kInsert), kSpecialSelect),
    withMinus(changing('E', kMinusCommand, E), MinusE),
    changing('$', kPlainChanging, Switch),
    changing('@', kPlainChanging, Column),
    changing('A', kPlainChanging, A),
    changing('B', kPlainChanging, B),
    special(changing('C', kPlainChanging, C), kSpecialClose),
    changing('G', kPlainChanging, G),
    changing('J', kPlainChanging, J),
    changing('K', kPlainChanging, K),
    withText(withMinus(viewing('F', kFind, F), MinusF), kSearch, true, 0),
    withText(viewing('T', kTextViewing, T), kSearch, true),
    special(withText(viewing('V', kTextViewing, V), kSearch, true), kSpecialMonitor),
    special(withMinus(viewing('M', kMoveCommand, M), MinusM), kSpecialMonitor),
    special(viewing('L', kPlainViewing, L), kSpecialWidth),
    viewing('P', kPlainViewing, P),
    viewing('R', kPlainViewing, R),
    mark('(', '[', kOpenBracket, OpenGroup),
    mark('[', '[', kOpenBracket, OpenGroup),
    mark(',', '^', kAlternative, Alternative),
    mark(')', ']', kCloseBracket, CloseGroup, true),
    mark(']', ']', kCloseBracket, CloseGroup, true),
    mark('?', '?', kQualifier, Absorb),
    mark('\\', '\\', kQualifier, Invert),
    macroLetter('W'),
    macroLetter('X'),
    macroLetter('Y'),
    macroLetter('Z'),
};
}  // namespace command_table_rows

inline constexpr auto& kCommandTable = command_table_rows::kRows;

// The characters 32..95 that are no row of the table: numbers, the line end
// and the delimiters; every other one is no command.
inline constexpr char kNumberChars[] = "0123456789*";
inline constexpr char kLineEndChars[] = ";";
inline constexpr char kDelimiterChars[] = " !\"#&'+./:^_";

constexpr int kFirstTabled = 32;
constexpr int kLastTabled = 95;

namespace command_table_detail {
constexpr bool contains(const char* chars, int c) {
  for (; *chars; ++chars) {
    if (*chars == c) return true;
  }
  return false;
}

// The index of the row of a symbol, or -1. Works by index rather than by
// pointer because GCC's null-pointer sanitizer makes a pointer test in a
// constant expression non-constant.
constexpr int rowIndexOf(int symbol) {
  for (std::size_t i = 0; i < std::size(kCommandTable); ++i) {
    if (kCommandTable[i].symbol == symbol) return static_cast<int>(i);
  }
  return -1;
}

constexpr const CommandShape* rowOf(int symbol) {
  int index = rowIndexOf(symbol);
  return index < 0 ? nullptr : &kCommandTable[index];
}

constexpr std::uint8_t classByteOf(int c) {
  if (int index = rowIndexOf(c); index >= 0) {
    const CommandShape& row = kCommandTable[index];
    return static_cast<std::uint8_t>((row.special << 4) | row.itemClass);
  }
  if (contains(kNumberChars, c)) return kNumber;
  if (contains(kLineEndChars, c)) return kLineEnd;
  if (contains(kDelimiterChars, c)) return kDelimiter;
  return kNoCommand;
}

// The row index of each record code (the minus forms included), or -1.
struct ShapeByCode {
  std::array<std::int8_t, 256> rows{};
  constexpr ShapeByCode() {
    rows.fill(-1);
    for (std::size_t i = 0; i < std::size(kCommandTable); ++i) {
      const CommandShape& row = kCommandTable[i];
      if (row.action == ActionId::None) continue;
      auto code = static_cast<unsigned char>(row.code);
      rows[code] = static_cast<std::int8_t>(i);
      if (row.minusForm) rows[code + 32] = static_cast<std::int8_t>(i);
    }
  }
};

constexpr bool rowsAreConsistent() {
  for (std::size_t i = 0; i < std::size(kCommandTable); ++i) {
    const CommandShape& a = kCommandTable[i];
    if (a.minusForm != (a.minusAction != ActionId::None)) return false;
    for (std::size_t j = 0; j < std::size(kCommandTable); ++j) {
      const CommandShape& b = kCommandTable[j];
      if (i == j) continue;
      if (a.symbol == b.symbol) return false;
      // Two spellings of one mark must do the same.
      if (a.code == b.code && (a.action != b.action || a.count != b.count)) return false;
    }
  }
  return true;
}
static_assert(rowsAreConsistent(), "every symbol has one row, and the spellings of a mark agree");
}  // namespace command_table_detail

// The class table byte of each character 32..95: item class in the low four
// bits, the special-command class in bits 4..6.
inline constexpr std::array<std::uint8_t, kLastTabled - kFirstTabled + 1> kCharClassTable = [] {
  std::array<std::uint8_t, kLastTabled - kFirstTabled + 1> table{};
  for (int c = kFirstTabled; c <= kLastTabled; ++c)
    table[c - kFirstTabled] = command_table_detail::classByteOf(c);
  return table;
}();

inline constexpr command_table_detail::ShapeByCode kShapeByCode{};

// The row index of a record's code, or -1 for a code no record has.
constexpr int shapeIndexOfCode(int code) {
  return code >= 0 && code < 256 ? kShapeByCode.rows[static_cast<unsigned>(code)] : -1;
}
// The row of a record's code, or null for a code no record has.
constexpr const CommandShape* shapeOfCode(int code) {
  int index = shapeIndexOfCode(code);
  return index < 0 ? nullptr : &kCommandTable[index];
}
// The row of a typed symbol (32..95), or null.
constexpr const CommandShape* shapeOfSymbol(int symbol) { return command_table_detail::rowOf(symbol); }

// The action of a record's code.
constexpr ActionId actionOfCode(int code) {
  int index = shapeIndexOfCode(code);
  if (index < 0) return ActionId::None;
  const CommandShape& row = kCommandTable[index];
  return code == row.code ? row.action : row.minusAction;
}

// The text kind of a record's code.
constexpr TextKind textOfCode(int code) {
  int index = shapeIndexOfCode(code);
  return index < 0 ? TextKind::None : kCommandTable[index].text;
}

}  // namespace toxan
