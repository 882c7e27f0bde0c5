// The grid view's selection, scrolling and refresh: what the App's view
// state drives on the main window.
#pragma once
#include <cstdint>

#include "shell/app.h"

// Selects from a packed cell by the extend flags: the corners and the active
// cell follow the flags (whole rows, whole columns, the whole sheet, extend
// from the active cell, or the cell alone); then App::SetSelection.
void SelectFromCell(App& app, uint32_t cell, SheetSelection* selection, uint16_t extend, bool keepMargin);
// The pointed selection while a reference is being pointed at, else the
// active sheet's selection; null without an active sheet.
SheetSelection* CurrentSelection();
// Scrolls the least that shows the cell beside the frozen panes (one more
// column and row of room with `keepMargin`); hidden rows and columns at the
// new top left are skipped.
void ScrollCellIntoView(int32_t column, int32_t row, bool keepMargin);
// Turns the active sheet's redraw flags into window invalidation and paints:
// a full repaint, the cell area and the headers a selection change touches,
// or the band a scroll of the window exposes.
void RefreshView();

// Zoomed pixels of the columns first..end-1 (rows first..end-1); 0 when end
// <= first.
int32_t PixelsBetweenColumns(int32_t first, int32_t end);
int32_t PixelsBetweenRows(int32_t first, int32_t end);
// How many columns from `start` (rows) fit in the cell area beside the frozen
// panes, the last one possibly in part.
int32_t VisibleColumnCount(int32_t start);
int32_t VisibleRowCount(int32_t start);
// The scroll bar positions; a frozen sheet's first scrolling column (row)
// shows as the first frozen one. The ranges grow to take the position.
void SetHScrollPosition(int32_t position);
void SetVScrollPosition(int32_t position);
