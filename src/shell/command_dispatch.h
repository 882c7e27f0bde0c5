// The main window's menu commands: the editing subset that applies while a
// cell entry is open, and the full table. A command whose handler the
// program does not have says so in a message box rather than doing nothing.
#pragma once
#include <cstdint>
#include <windows.h>

#include "shell/app.h"

// While a cell entry is open. Returns false for a command outside the
// subset (the caller then returns DefWindowProcW's result at once).
bool DispatchEntryCommand(App& app, int32_t command);
// The full table, for the commands not handled before it (pick list, task
// items, Close). False for an id the table does not hold.
bool DispatchCommand(App& app, int32_t command);

// Message of a command this version has no handler for.
void ReportCommandUnavailable(App& app);

// AutoSum: "SUM()" into the open entry, or a new entry "=SUM()", with the
// caret before ")". A locked active cell under protection only warns.
void AutoSum(App& app);
// Full screen on or off: each sheet's zoom saved and, with "DFSZoom", lowered
// to "FSZoom"; leaving gives it back; the screen is laid out again.
void SetFullScreen(App& app, bool on);
// Format > Cells.
void ShowFormatCellsDialog(App& app);
