// The auto filter's drop-down boxes in the heading cells of the filter range:
// their paint, their hit test and the heading cell under the active cell.
// A box is 14 pixels square, or smaller when its cell is, at the right edge
// of the heading cell from its top; its triangle is blue while the column
// has a criterion, black otherwise.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"

struct App;

// What the commands above the shell do for the boxes.
struct FilterArrowHooks {
    // Opens the filter dialog of a sheet column; null does nothing.
    void (*showFilterDialog)(App& app, int32_t column);
};
extern FilterArrowHooks g_filterArrowHooks;

constexpr int32_t kFilterArrowSize = 14;
constexpr COLORREF kFilterArrowSet = RGB(0, 0, 255);  // the column has a criterion
constexpr COLORREF kFilterArrowPlain = RGB(0, 0, 0);

// Paints the boxes of the columns of `columns` that lie in the filter's
// columns; `left` is the x of the first column's left edge and `top` the
// heading row's top.
void PaintFilterArrows(App& app, HDC dc, const CellRange& columns, int32_t left, int32_t top);
// The column whose box lies under the point of the client area, -1 if none.
int32_t FilterArrowAtPoint(const App& app, POINT point);
// The active column when the selection is one cell of the filter's heading
// row within its columns, else -1.
int32_t FilterColumnAtActiveCell();
// Opens the filter dialog of the column through the hook.
void ShowFilterDialogFor(App& app, int32_t column);
