#include "formula/evaluator_state.h"

#include "formula/value_stack.h"

// The registers start as after a reset: an empty stack, nothing pending.
EvaluatorState g_evaluator = {
    nullptr, g_valueStack.entries + kValueStackSize, 1, 1, CellPosition{0, 0, 0}, 0, 0, 0,
};
