#include "shell/app.h"

#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/grid_view.h"
#include "shell/sheet_tab_bar.h"

// Constructed before every other static object of the program and so
// destroyed after all of them.
App g_app __attribute__((init_priority(101)));

App::App() {
    // Constructed here, the pools and the heap are still there when this
    // object's destructor frees the undo streams, which hold pool references.
    InitializePools();
}

App::~App() {
    delete tabBar;
    delete splitter;
    tabBar = nullptr;
    splitter = nullptr;
    undoHistory.Clear();
}

namespace {

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void MarkRedraw(uint16_t flags) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    if (flags == kRedrawAll)
        sheet->redrawFlags = kRedrawAll;
    else
        sheet->redrawFlags = static_cast<uint16_t>(sheet->redrawFlags | flags);
}

// Every invalidation goes to the main window without erasing; without a
// window nothing is invalidated.
void InvalidateArea(const RECT& area) {
    if (g_app.mainWindow) InvalidateRect(g_app.mainWindow, &area, FALSE);
}

void InvalidateWholeWindow() {
    if (g_app.mainWindow) InvalidateRect(g_app.mainWindow, nullptr, FALSE);
}

// Only moves the window contents: the caller invalidates the exposed band.
// The update region is asked for (and dropped) because without one some
// window systems invalidate the whole window.
void ScrollArea(const RECT& area, int32_t dx, int32_t dy) {
    if (!g_app.mainWindow) return;
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    ScrollWindowEx(g_app.mainWindow, dx, dy, &area, &area, uncovered, nullptr, 0);
    if (uncovered) DeleteObject(uncovered);
}

// The part of the window that a horizontal scroll moves: the cells with the
// column headers and the column outline bar above them.
RECT ColumnScrollBand(const Sheet& sheet) {
    RECT band = g_app.cellArea;
    if (sheet.showHeadings) band.top = g_app.columnHeaders.top;
    if (g_app.outlineSymbols) band.top = g_app.columnOutlineBar.top;
    return band;
}

RECT RowScrollBand(const Sheet& sheet) {
    RECT band = g_app.cellArea;
    if (sheet.showHeadings) band.left = g_app.rowHeaders.left;
    if (g_app.outlineSymbols) band.left = g_app.rowOutlineBar.left;
    return band;
}

// Scrolls the window by the columns between the old and the new left column
// when the old one is still on screen; otherwise the grid is repainted.
void RefreshScrolledColumns(const Sheet& sheet) {
    const int32_t left = sheet.leftColumn;
    const int32_t oldLeft = sheet.previousLeftColumn;
    const RECT band = ColumnScrollBand(sheet);
    RECT moved = band;
    if (sheet.frozenColumns) moved.left = g_app.ColumnLeft(left, false);
    if (left < oldLeft) {
        if (oldLeft >= left + VisibleColumnCount(left)) {
            InvalidateArea(g_app.gridArea);
            return;
        }
        const int32_t d = PixelsBetweenColumns(left, oldLeft);
        ScrollArea(moved, d, 0);
        RECT exposed = band;
        exposed.right = moved.left + d + 5;
        InvalidateArea(exposed);
    } else {
        if (left >= oldLeft + VisibleColumnCount(oldLeft)) {
            InvalidateArea(g_app.gridArea);
            return;
        }
        const int32_t d = PixelsBetweenColumns(oldLeft, left);
        ScrollArea(moved, -d, 0);
        RECT exposed = band;
        exposed.left = moved.right - d - 5;
        InvalidateArea(exposed);
    }
}

void RefreshScrolledRows(const Sheet& sheet) {
    const int32_t top = sheet.topRow;
    const int32_t oldTop = sheet.previousTopRow;
    const RECT band = RowScrollBand(sheet);
    RECT moved = band;
    if (sheet.frozenRows) moved.top = g_app.RowTop(top, false);
    if (top < oldTop) {
        if (oldTop >= top + VisibleRowCount(top)) {
            InvalidateArea(g_app.gridArea);
            return;
        }
        const int32_t d = PixelsBetweenRows(top, oldTop);
        ScrollArea(moved, 0, d);
        RECT exposed = band;
        exposed.bottom = moved.top + d + 5;
        InvalidateArea(exposed);
    } else {
        if (top >= oldTop + VisibleRowCount(oldTop)) {
            InvalidateArea(g_app.gridArea);
            return;
        }
        const int32_t d = PixelsBetweenRows(oldTop, top);
        ScrollArea(moved, 0, -d);
        RECT exposed = band;
        exposed.top = moved.bottom - d - 5;
        InvalidateArea(exposed);
    }
}

void RefreshSelection(const Sheet& sheet) {
    InvalidateArea(g_app.cellArea);
    if (!sheet.showHeadings) return;
    const CellRange& now = sheet.selection.range;
    const CellRange& before = sheet.previousSelection.range;
    if (now.IsWholeColumns() || before.IsWholeColumns()) InvalidateArea(g_app.columnHeaders);
    if (now.IsWholeRows() || before.IsWholeRows()) InvalidateArea(g_app.rowHeaders);
    if (now.IsWholeSheet() || before.IsWholeSheet()) InvalidateArea(g_app.cornerBox);
}

}  // namespace

void App::EndViewUpdate() {
    if (updateLock <= 0) return;
    if (--updateLock == 0) RefreshView();
}

void App::InvalidateView(uint16_t flags) {
    MarkRedraw(flags);
    if (updateLock == 0) RefreshView();
}

void App::InvalidateViewNow(uint16_t flags) {
    MarkRedraw(flags);
    RefreshView();
}

int32_t App::ZoomWidth(int32_t pixels) const {
    const Sheet* sheet = ActiveSheet();
    return sheet ? pixels * sheet->zoom / 100 : pixels;
}

int32_t App::ZoomHeight(int32_t pixels) const { return ZoomWidth(pixels); }

void RefreshView() {
    Sheet* sheet = ActiveSheet();
    if (g_app.mainWindow && GetUpdateRect(g_app.mainWindow, nullptr, FALSE) && sheet)
        sheet->redrawFlags = kRedrawAll;
    if (!sheet) {
        InvalidateWholeWindow();
    } else if (sheet->redrawFlags & kRedrawAll) {
        // A full repaint outranks whatever was added to it later: a scroll
        // band alone would leave the rest of a changed screen stale.
        sheet->redrawFlags = kRedrawAll;
        InvalidateWholeWindow();
    } else if ((sheet->redrawFlags & kRedrawScrolled) && (sheet->leftColumn != sheet->previousLeftColumn ||
                                                          sheet->topRow != sheet->previousTopRow)) {
        const bool columnsMoved = sheet->leftColumn != sheet->previousLeftColumn;
        const bool rowsMoved = sheet->topRow != sheet->previousTopRow;
        // A selection change that waited for the scroll would be carried
        // along with the moved window contents: the grid is repainted.
        if ((columnsMoved && rowsMoved) || (sheet->redrawFlags & kRedrawSelection))
            InvalidateArea(g_app.gridArea);
        else if (columnsMoved)
            RefreshScrolledColumns(*sheet);
        else if (rowsMoved)
            RefreshScrolledRows(*sheet);
    } else if (sheet->redrawFlags & kRedrawSelection) {
        RefreshSelection(*sheet);
    } else if (sheet->redrawFlags & kRedrawScrolled) {
        // Scrolled back to where the last paint left it: nothing moved.
    } else {
        sheet->redrawFlags = kRedrawAll;
        InvalidateWholeWindow();
    }
    if (g_app.mainWindow) UpdateWindow(g_app.mainWindow);
}
