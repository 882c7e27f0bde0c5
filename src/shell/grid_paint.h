// The paint of the main window: the strip of sheet tabs, the outline bars,
// the headers, the four panes of cells (frozen corner, frozen rows, frozen
// columns, scrolling pane) with fills, gridlines, borders and text, the
// merged areas, the freeze lines and the selection.
//
// What is drawn follows the active sheet's redraw flags: a full repaint of
// the paint rectangle (also after a scroll, for the exposed band), or, for a
// selection change, only the inversions that changed. The selection is drawn
// by inversion throughout, so drawing it twice erases it. The paint clears
// the flags and remembers the scroll position and the selection it drew.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "shell/app.h"

// Gridlines and header faces.
constexpr COLORREF kGridlineColour = RGB(192, 192, 192);
constexpr COLORREF kCellBackground = RGB(255, 255, 255);

// WM_PAINT of the main window, between BeginPaint and EndPaint.
void PaintGrid(App& app, HDC dc, const RECT& paintRect);
// The width factor of the default font and the zoomed pixels of every column.
void MeasureColumns(App& app, HDC dc);
void PaintPanes(App& app, HDC dc, const RECT& clip);
void PaintPane(App& app, HDC dc, const CellRange& range, const RECT& paneRect, const RECT& clip);
void FillRowBackgrounds(App& app, HDC dc, const CellRange& range, const RECT& rowRect);
void DrawRowBorders(App& app, HDC dc, int32_t row, const CellRange& range, const RECT& rowRect);
void DrawCellText(App& app, HDC dc, int32_t column, int32_t row, const CellValue& value, int16_t format,
                  const RECT& cellRect, const CellRange& range, bool noOverflow);
void PaintColumnHeaders(App& app, HDC dc, const RECT& clip);
void PaintRowHeaders(App& app, HDC dc, const RECT& clip);
void PaintCornerBox(App& app, HDC dc);
// The outline bars beside the headers: level buttons and the row and column
// levels.
void PaintRowOutlineBar(App& app, HDC dc, const RECT& clip);
// The outline bars' step: the width of a level column and the side of a
// level button and of a "+"/"-" box, zoom x 10 / 100 pixels (at least 1).
int32_t OutlineLevelSize();
void PaintColumnOutlineBar(App& app, HDC dc, const RECT& clip);

// The cells of the scrolling pane; VisibleRangeWithFrozen starts at the
// frozen block's first row and column where frozen.
void VisibleRange(CellRange& out);
void VisibleRangeWithFrozen(CellRange& out);
// The screen rectangle from a cell's top-left corner to the one after the
// last cell.
void RangeRect(CellRef first, CellRef last, RECT& out);
// The screen rectangle of a range with right and bottom inclusive, edges
// beyond the cell area pushed 5 pixels outside it; false when the range is
// not on screen.
bool RangeToScreenRect(const CellRange& range, RECT& out);
// The cell holds a value or lies in a merged area.
bool IsCellOccupied(int32_t column, int32_t row);
// The colour of a palette entry of the open workbook; white for an entry
// outside the palette.
COLORREF PaletteColor(int32_t index);

// Selection drawing, all by inversion.
void DrawSelectionFrame(App& app, HDC dc);
void DrawPointFrame(App& app, HDC dc, const CellRange& range);
void DrawRangeInversion(HDC dc, const CellRange& range);
void ExcludeRangeFromClip(HDC dc, const CellRange& range);
void DrawSelectionHighlight(HDC dc, const SheetSelection& selection);
// The 5-pixel square at the selection's bottom-right corner.
void FillHandleRect(const App& app, RECT& out);

// Rectangle helpers.
bool IntersectRectangles(RECT& out, const RECT& a, const RECT& b);
bool RectanglesIntersect(const RECT& a, const RECT& b);
void SetRectangle(RECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool PointInRectangle(const RECT& r, int32_t x, int32_t y);
int32_t RectWidth(const RECT& r);
int32_t RectHeight(const RECT& r);
void UnionRectangles(RECT& out, const RECT& a, const RECT& b);
void DeflateRectangle(RECT& r, int32_t dx, int32_t dy);
bool RectanglesEqual(const RECT& a, const RECT& b);
// Moves the rectangle without resizing so that its right, then left, then
// bottom, then top edge lies inside the bounds.
void ClampRectangleInside(RECT& r, const RECT& bounds);
void InvertRectangle(HDC dc, const RECT& r);
bool PointOnRectangleEdge(const RECT& r, int32_t x, int32_t y, int32_t tolerance);

// A light-grey face with centred text (null for none) and a black right and
// bottom edge.
void PaintButtonFace(HDC dc, const RECT& r, const wchar_t* text);
// Draws a bitmap resource at its own size; one pixel right and down when
// bit 0 of the state is set.
void DrawBitmapResource(HDC dc, HINSTANCE instance, int32_t x, int32_t y, int32_t state, int32_t bitmapId);
