// The floor of the application object: what must exist before any workbook
// does (error state, private heap, the two pools).
#pragma once

// Sets up the error state, the private heap and the pools; idempotent.
void InitializeAppFloor();
