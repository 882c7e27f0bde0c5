// The interpreter: runs ByteCode on the value stack with the registers of
// g_evaluator.
//
// A flat dispatch loop over a 256-entry table of opcode handlers. Each step
// takes the opcode byte, moves the instruction pointer past the token and
// calls the handler, which reads its operand from the token. A run ends when
// End is reached outside a defined name, on an invalid opcode, at the stack
// limit (more than 380 entries above the run's start) or when the user breaks
// a task.
//
// Three kinds of run exist:
//   FormulaNode::Evaluate        a cell formula (or a validation formula) for
//                                its node: exactly one result is kept;
//   FormulaNode::EvaluateNested  the same from inside a running handler;
//   ByteCode::Run                a task or a command stream on the active
//                                sheet; a task run polls for a break request.
// Defined names run as subroutines inside the loop of the run that meets
// them; tasks started by RunTask and nested evaluations recurse. Every kind
// of run puts back the registers it changes, so a run nested inside a handler
// leaves the run around it as it found it.
//
// A run without the break poll (formulas, command streams) refuses a jump
// that does not move forward: nothing the compiler makes for such code loops,
// and a loop there could never be stopped.
//
// While a formula is evaluated (and in a task started from inside one) a Call
// of a hidden action or a task function is refused: its arguments go and
// #NAME? is its result. Nothing a formula runs may change the document that
// a recalculation is walking.
#pragma once
#include <array>
#include <cstdint>

#include "model/cell_ref.h"

struct CellValue;

using OpcodeHandler = void (*)();

// Instructions a task run executes between two polls for a break request.
constexpr int32_t kBreakPollInterval = 999;
// String-table id of the break prompt, "Break task %s?".
constexpr int kBreakTaskPromptString = 2581;

// The handler table, indexed by the opcode byte: 0..42 the opcodes, 43..255
// OpInvalid.
extern const std::array<OpcodeHandler, 256> g_opcodeHandlers;

// Services of later parts of the program that a run calls. A null hook does
// nothing.
struct InterpreterHooks {
    // Repaints what the active sheet's redraw flags name (before the break
    // prompt, and after it when the run goes on).
    void (*refreshView)();
    // Compiles and runs workbook task n with the task variable table that is
    // current (a fresh one that RunTask installs). Nothing for an index
    // outside the task table.
    void (*runTask)(int32_t index);
    // True when the user asks to stop the running task. Null: a key press or
    // a stylus tap waiting in the thread's queue is taken as the request and
    // removed.
    bool (*breakRequested)();
};
extern InterpreterHooks g_interpreterHooks;

// Puts the registers back to their start: run ok and keep running 1, no
// pending error, name-call depth 0, the empty stack (every entry Empty). The
// workbook calls it when it is constructed; a run that is going on when it
// happens ends at its next step without touching the values of the old
// document.
void ResetEvaluator();
// Counts the resets: a run that sees it change knows that the workbook was
// replaced meanwhile, with the private heap, the pools and the task tables.
uint32_t DocumentGeneration();

// True while the innermost run is a task run (one that polls for a break
// request), false inside a formula evaluation or a command stream, and
// outside every run.
bool InnermostRunIsTask();
// Ends every task run in progress as the user's break does: each stops at
// its next step, the tasks that started it too, and no new task run starts
// until the outermost one has ended. Nothing outside a task run.
void BreakTaskRuns();

// Runs workbook task n (through the runTask hook) with a variable table of
// its own, and then puts the caller's table back, so that the caller's
// variables keep their values: the run-task opcode and the task function
// RunTask.
void RunTaskWithOwnVariables(int32_t index);

// Compiles a formula text at a position, runs it once without dereferencing
// (from inside a run too: the registers are put back) and hands its result
// over to the caller, who releases it; Empty when the run fails. False, with
// the compile error pending, when the text does not compile. The reference
// parser evaluates reference texts through it.
bool EvaluateFormulaText(const wchar_t* text, const CellPosition& position, CellValue& result);

// The opcode handlers other parts of the program call directly.
// ^ and the Power function: pops the exponent and the base; 0^0 is #NUM!,
// 0 to a negative power #DIV/0!, 0 to a positive power 0, otherwise pow().
void OpPower();
// Comparison operators on the two top values (left below, right on top).
void OpEq();
void OpLt();
void OpGt();
