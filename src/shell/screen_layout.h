// Where the grid stands on the main window and how pixels map to cells:
// the walks that find the cell under a point and the last cell shown, the
// scroll-bar handlers, Select > All, and the grid's part of the main
// window's creation.
#pragma once
#include <cstdint>
#include <windows.h>

#include "shell/app.h"

// Height of the formula bar's edit field in pixels.
int32_t FormulaBarHeight();

// The part of the main window's client area the grid may take: all of it
// but the soft-key bar along its bottom.
void GridClientRect(const App& app, RECT& out);

// The column under x (the row under y) of the active sheet, walking from the
// first displayed column across the frozen panes at the zoom.
int32_t ColumnAtX(int32_t x);
int32_t RowAtY(int32_t y);
// The top-left corner of a cell on the screen (the walks with full 0).
void CellTopLeft(POINT& out, int32_t column, int32_t row);
// The last column (row) at least partly inside the cell area.
int32_t LastVisibleColumn();
int32_t LastVisibleRow();

// The scroll-bar handlers: a scroll code (SB_...), the thumb position and
// the control that sent it. The horizontal one also serves the tab
// scroller.
void OnHScroll(int32_t code, int32_t position, HWND control);
void OnVScroll(int32_t code, int32_t position, HWND control);
// Select > All: the whole sheet, the active cell at the top left shown.
void SelectAll();

// The grid's part of WM_CREATE: the splitter's place, the layout, the two
// scroll bars, the tab scroller and the view of the workbook.
void CreateGridWindows(App& app, HWND window);
// The grid's child windows went with the main window.
void ForgetGridWindows(App& app);
// Makes the main window lay out and paint the grid, and the sheet tabs
// follow the workbook's sheets.
void InstallGridView();
