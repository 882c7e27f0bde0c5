// The interpreter's registers: one set for the whole program (single-threaded).
// The interpreter drives them; the value stack reads the pending error, the
// current position and the instruction pointer, and keeps the stack top here.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

struct CellValue;

struct EvaluatorState {
    // The next byte of the running block.
    const uint8_t* instructionPointer = nullptr;
    // The value stack's top: the entry last pushed; one past the last entry
    // when the stack is empty (pushes move it toward the first entry).
    CellValue* stackTop = nullptr;
    // 1; 0 once the run has failed (invalid opcode, stack limit).
    int32_t runOk = 1;
    // 1; 0 to end the run at the next step.
    int32_t keepRunning = 1;
    // Base of relative references and of implicit intersection, and the sheet
    // of references without a sheet.
    CellPosition currentPosition = {};
    // CellError code carried beside the stack; 0 when none. #NULL! (whose
    // code is 0) is carried as kPendingNullError so that it is not lost.
    int32_t pendingError = 0;
    // Number of defined names being run as subroutines.
    int32_t nameCallDepth = 0;
    // Argument count of the built-in being called.
    int32_t argumentCount = 0;
};

extern EvaluatorState g_evaluator;

// The pending-register form of #NULL!.
constexpr int32_t kPendingNullError = -1;

// Makes an error value's code pending (#NULL! included).
inline void SetPendingError(int32_t code) { g_evaluator.pendingError = code == 0 ? kPendingNullError : code; }

