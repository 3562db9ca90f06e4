// The execution engine: walks the command list with counts, groups,
// alternatives and qualifiers, dispatching each record through a table
// indexed by its code; reports an unabsorbed failure.
#pragma once

#include <cstdint>

#include "command/context.h"

namespace toxan {

// How an action ends.
enum class Outcome {
  Success,         // continue the repetition
  SuccessNewLine,  // re-find lineEnd, then as Success
  NextRecord,      // go on with the next record whatever the count
  Failure,
  ForcedFailure,  // workCount := 1, then failure
};

class Engine;
using Action = Outcome (Engine::*)();

class Engine : public Executor {
 public:
  explicit Engine(EditorContext& context);
  void execute() override;

  // The working state of the record being executed.
  int code = 0;
  int link = 0;
  std::int32_t workCount = 0;

 private:
  friend struct ActionTable;
  // Actions (search, movement, insertion and layout commands).
  Outcome actionM();
  Outcome actionMinusM();
  Outcome actionP();
  Outcome actionR();
  Outcome actionL();
  Outcome actionC();
  Outcome actionE();
  Outcome actionMinusE();
  Outcome actionK();
  Outcome actionJ();
  Outcome actionSwitch();
  Outcome actionV();
  Outcome actionF();
  Outcome actionT();
  Outcome actionD();
  Outcome actionU();
  Outcome actionMinusF();
  Outcome actionI();
  Outcome actionS();
  Outcome actionB();
  Outcome actionG();
  Outcome actionA();
  Outcome actionColumn();

  EditorContext& context_;
};

}  // namespace toxan
