/*
 * Draws the boxes of the auto filter, finds the one under a point or at the active cell, and
 * passes a chosen column to the dialog hook. Painting and hit testing work out a box from the same
 * zoomed cell sizes, so a change to its place or size must be made in both. Without a workbook, an
 * active sheet or a filter that is on, nothing is painted and the searches return -1.
 */
#include "shell/filter_arrows.h"

#include <algorithm>

#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"

FilterArrowHooks g_filterArrowHooks;

namespace {

Sheet* FilteredSheet() {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    return sheet && sheet->autoFilter.on ? sheet : nullptr;
}

int32_t ColumnPixels(const App& app, const Sheet& sheet, int32_t column) {
    return app.ZoomWidth(sheet.GetVisibleColumnWidthPixels(column, app.pixelsPerWidthUnit));
}

int32_t HeadingPixels(const App& app, const Sheet& sheet) {
    return app.ZoomHeight(sheet.GetVisibleRowHeightPixels(sheet.autoFilter.range.firstRow));
}

bool InFilterColumns(const Sheet& sheet, int32_t column) {
    return column >= sheet.autoFilter.range.firstCol && column <= sheet.autoFilter.range.lastCol;
}

}  // namespace

void PaintFilterArrows(App& app, HDC dc, const CellRange& columns, int32_t left, int32_t top) {
    const Sheet* sheet = FilteredSheet();
    if (!sheet) return;
    const int32_t height = std::min(kFilterArrowSize, HeadingPixels(app, *sheet));
    // A hidden heading row has no height and so no boxes.
    if (height <= 0) return;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    int32_t x = left;
    for (int32_t column = columns.firstCol; column <= columns.lastCol && column <= kLastColumn; ++column) {
        const int32_t pixels = ColumnPixels(app, *sheet, column);
        // Moved on before the column is tested, so columns outside the filter still count towards
        // the x of the next one.
        x += pixels;
        if (pixels <= 0 || !InFilterColumns(*sheet, column)) continue;
        const int32_t right = x, boxLeft = right - std::min(kFilterArrowSize, pixels);
        Rectangle(dc, boxLeft, top, right, top + height);
        // A small triangle pointing down, kept inside the box.
        const FilterCriteria* criteria = sheet->autoFilter.GetColumnCriteria(column);
        const COLORREF colour = criteria && criteria->kind != kFilterAll ? kFilterArrowSet : kFilterArrowPlain;
        // Keeps the triangle inside narrow boxes. In a full box of 14 the corners lie 3, 9 and 6
        // pixels from its left; in a box 6 wide the limit is 5 and they lie at 3, 5 and 5.
        const int32_t limit = right - 1;
        const int32_t x0 = std::min(boxLeft + 3, limit);
        const POINT corners[3] = {
            {x0, top + 4}, {std::min(x0 + 6, limit), top + 4}, {std::min(boxLeft + 6, limit), top + 7}};
        HBRUSH brush = CreateSolidBrush(colour);
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        SelectObject(dc, brush);
        Polygon(dc, corners, 3);
        // Pen and brush must be out of the device context before they are deleted, because a GDI
        // object may not be deleted while it is selected.
        SelectObject(dc, oldPen);
        SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
        DeleteObject(pen);
        DeleteObject(brush);
    }
    SelectObject(dc, oldBrush);
}

int32_t FilterArrowAtPoint(const App& app, POINT point) {
    const Sheet* sheet = FilteredSheet();
    if (!sheet) return -1;
    CellRef cell;
    app.CellAtPoint(point, cell);
    if (cell.row != sheet->autoFilter.range.firstRow || !InFilterColumns(*sheet, cell.column)) return -1;
    const int32_t pixels = ColumnPixels(app, *sheet, cell.column);
    // The box is measured back from the right edge: an edge at 100 and a column 40 wide make x
    // from 86 to 100 a hit.
    const int32_t right = app.ColumnLeft(cell.column, false) + pixels;
    const int32_t width = std::min(kFilterArrowSize, pixels);
    const int32_t height = std::min(kFilterArrowSize, HeadingPixels(app, *sheet));
    if (point.x < right - width || point.x > right) return -1;
    if (point.y > app.RowTop(cell.row, false) + height) return -1;
    return cell.column;
}

int32_t FilterColumnAtActiveCell() {
    const Sheet* sheet = FilteredSheet();
    if (!sheet) return -1;
    const SheetSelection& selection = sheet->selection;
    const CellRange& range = selection.range;
    if (range.firstRow != range.lastRow || range.firstCol != range.lastCol) return -1;
    if (selection.activeRow != sheet->autoFilter.range.firstRow) return -1;
    return InFilterColumns(*sheet, selection.activeColumn) ? selection.activeColumn : -1;
}

void ShowFilterDialogFor(App& app, int32_t column) {
    if (g_filterArrowHooks.showFilterDialog) g_filterArrowHooks.showFilterDialog(app, column);
}
