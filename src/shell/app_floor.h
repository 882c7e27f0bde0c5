// The floor of the application object: what must exist before any workbook
// does (error state, private heap, the two pools, an empty undo history).
#pragma once

// Sets up the error state, the private heap and the pools and empties the
// undo history; idempotent.
void InitializeAppFloor();
