// Keys and stylus actions on the grid: selection moves, pages, the digit
// keys as navigation keys, Enter and F2 opening an entry, and the stylus
// handlers (the main window routes no stylus message to them; they are
// called directly).
#pragma once
#include <cstdint>
#include <windows.h>

#include "shell/app.h"

// WM_CHAR on the grid: Enter runs the cell's task or opens an entry.
void HandleGridChar(App& app, wchar_t character);
// The desktop's stand-in for the input panel starting to compose: a
// printable character typed on the grid opens an empty entry and is typed
// into it (0 types nothing).
void BeginTypedEntry(App& app, wchar_t character);
// SetSelection of the active cell alone.
void CollapseSelectionToActiveCell(App& app, SheetSelection* selection);

// Kinds of stylus drag.
enum DragMode : int32_t {
    kDragNone = 0,
    kDragCells = 1,
    kDragColumnWidth = 2,
    kDragRowHeight = 3,
    kDragFillHandle = 4,
    kDragSplitter = 6,
    kDragRowOutline = 7,
    kDragColumnOutline = 8,
    kDragInputHelp = 9,
};

// The stylus state of the grid (the drag mode is App::dragMode).
struct StylusState {
    int32_t captured = 0;
    int32_t resizeColumn = 0, resizeLineX = 0, resizeStartX = 0, resizePreviousX = -1;
    int32_t resizeRow = 0, resizeLineY = 0, resizeStartY = 0, resizePreviousY = -1;
    int32_t lastMoveFlags = 0, lastMoveX = -9999, lastMoveY = 0;
    CellRange fillDragSource = {};  // the selection when a fill-handle drag began
};
extern StylusState g_stylus;

// Timer of the drag auto-scroll.
constexpr UINT_PTR kDragScrollTimer = 8193;

// The point lies on the cell-task icon of the cell under it: the cell holds
// a task, x within 16 pixels left of the cell's right edge and y within 16
// below its top.
bool TaskIconHit(App& app, POINT point);

// Stylus down, move, up and double tap at a client point with the key flags
// of the mouse messages.
void OnStylusDown(App& app, WPARAM flags, POINT point);
void OnStylusMove(App& app, WPARAM flags, POINT point);
void OnStylusUp(App& app, WPARAM flags, POINT point);
void OnStylusDoubleTap(App& app, WPARAM flags, POINT point);

// The fill of a fill-handle drag: the selection s (first and last corner,
// packed row | column << 16) filled from the source c, across when
// `fillRight`: a block is filled down or right, a single line continues a
// date or number series or copies.
void AutoFill(App& app, uint32_t selectionFirst, uint32_t selectionLast, uint32_t sourceFirst, uint32_t sourceLast,
              bool fillRight);

// Undo and Redo as the Edit menu runs them.
void UndoCommand(App& app);
void RedoCommand(App& app);
