// The program's start-up: what must exist before any workbook does (error
// state, private heap, the two pools, an empty undo history), and every hook
// through which a lower layer calls a higher one.
#pragma once

// Sets up the error state, the private heap and the pools, empties the undo
// history and installs every hook of the program; idempotent. The entry
// point, the tests and the script harness call it first.
void InitializeProgram();
