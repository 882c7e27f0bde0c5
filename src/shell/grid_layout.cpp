// The grid's geometry, selection and scrolling: walks over the zoomed column
// widths and row heights beside the frozen panes, the selection built from a
// cell by the extend flags, and the scroll position with its scroll bars.
#include <algorithm>

#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/grid_view.h"
#include "shell/screen_layout.h"
#include "shell/validation_view.h"

namespace {

// Null without a workbook, and the functions below test for that before they use the sheet.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// One direction of the grid: columns across, rows down.
struct Axis {
    // A reference, not a copy: an Axis is built for one call and reads the sheet's current scroll
    // position and frozen block during its walk.
    const Sheet& sheet;
    bool columns;

    int32_t Last() const { return columns ? kLastColumn : kLastRow; }
    bool Frozen() const { return columns ? sheet.frozenColumns != 0 : sheet.frozenRows != 0; }
    int32_t FirstFrozen() const { return columns ? sheet.frozenBlock.firstCol : sheet.frozenBlock.firstRow; }
    int32_t LastFrozen() const { return columns ? sheet.frozenBlock.lastCol : sheet.frozenBlock.lastRow; }
    int32_t Scroll() const { return columns ? sheet.leftColumn : sheet.topRow; }
    int32_t AreaStart() const { return columns ? g_app.cellArea.left : g_app.cellArea.top; }
    int32_t AreaEnd() const { return columns ? g_app.cellArea.right : g_app.cellArea.bottom; }
    // The first column (row) drawn: the first frozen one, else the scroll position.
    int32_t FirstDisplayed() const { return Frozen() ? FirstFrozen() : Scroll(); }
    // Zoomed pixels; 0 for a hidden column or row.
    int32_t Size(int32_t i) const {
        // Each size is zoomed on its own and the walks add up the zoomed results, so positions,
        // hit tests and counts agree with one another. Zooming a total instead could round
        // differently.
        return columns ? g_app.ZoomWidth(sheet.GetVisibleColumnWidthPixels(i, g_app.pixelsPerWidthUnit))
                       : g_app.ZoomHeight(sheet.GetVisibleRowHeightPixels(i));
    }
    // The walk's next column after i: past the last frozen one it jumps to
    // the scroll position (when that lies further on, so a walk always ends).
    int32_t Next(int32_t i) const {
        if (Frozen() && i == LastFrozen() && Scroll() > i) return Scroll();
        return i + 1;
    }

    // Pixel position where column (row) target begins, found by adding sizes from the first
    // displayed one. With columns 0 and 1 frozen at 50 pixels each, the area starting at 20 and
    // the scroll position at 5, column 5 begins at 120. Column 3 is skipped by the walk: without
    // full it also gives 120, the end of the frozen pane; with full it gives 120 less the widths
    // of columns 4 and 3.
    int32_t Edge(int32_t target, bool full) const {
        // Last() + 1 is the edge after the last column (row).
        target = std::clamp(target, 0, Last() + 1);
        int32_t x = AreaStart();
        int32_t i = FirstDisplayed();
        if (target >= i) {
            while (i != target) {
                // Without full the walk may stop once it is past the area, so the result then
                // means only "beyond the end" and is not the true edge. This keeps a far target
                // from costing a walk over the whole sheet.
                if (!full && x > AreaEnd()) return x;
                x += Size(i);
                i = Next(i);
                if (i > target) {
                    // Hidden behind the frozen panes: with full, where it
                    // would lie left of the scrolling pane.
                    if (!full) return x;
                    break;
                }
            }
            if (i == target) return x;
        }
        // Reached when target lies before the first displayed column (row), or when the walk
        // jumped over it from the frozen pane. Stepping back subtracts sizes, so the result may
        // lie left of or above the cell area.
        while (i > target) {
            --i;
            x -= Size(i);
        }
        return x;
    }

    // Sums the sizes from first up to but not including end, without the jump at the frozen panes,
    // so columns scrolled out of sight count too. An end at or before first gives 0.
    int32_t Between(int32_t first, int32_t end) const {
        int32_t pixels = 0;
        for (int32_t i = std::max(first, 0); i < end && i <= Last(); ++i) pixels += Size(i);
        return pixels;
    }

    // The column (row) under x, by the walk from the first displayed one.
    int32_t At(int32_t x) const {
        int32_t x0 = AreaStart();
        int32_t n = FirstDisplayed();
        if (x == x0) return n;
        // Before the area the walk goes back through the columns (rows) scrolled off, which lets a
        // point outside the grid still name one; beyond the first it stays at 0.
        if (x < x0) {
            while (n > 0) {
                --n;
                x0 -= Size(n);
                if (x >= x0) return n;
            }
            return 0;
        }
        int32_t i = n;
        // The loop ends as soon as the running edge reaches x, so a point exactly on a boundary
        // belongs to the column that ends there. From 20 with widths of 50, x = 70 gives the first
        // column and x = 71 the second.
        while (x0 < x) {
            if (i > Last()) return Last();
            x0 += Size(i);
            if (Frozen() && i == LastFrozen()) {
                // Must return here: after the jump to the scroll position, i - 1 would no longer
                // be the last frozen column.
                if (x0 >= x) return i;
                i = Next(i);
            } else {
                ++i;
            }
        }
        return i - 1;
    }

    // The last column (row) at least partly inside the cell area.
    int32_t LastVisible() const {
        int32_t x = AreaStart();
        int32_t i = FirstDisplayed();
        while (x <= AreaEnd()) {
            if (i > Last()) return Last();
            x += Size(i);
            i = Next(i);
        }
        return i - 1;
    }

    // Counts the columns (rows) from start that fit beside the frozen ones, which use up room but
    // are not counted. One cut off by the area's end counts, as do hidden ones passed on the way:
    // 200 pixels with widths of 80 give 3. It is 0 when the frozen pane fills the area.
    int32_t VisibleCount(int32_t start) const {
        int32_t x = AreaStart();
        const int32_t end = AreaEnd();
        if (Frozen())
            for (int32_t i = FirstFrozen(); i <= LastFrozen() && x < end; ++i) x += Size(i);
        int32_t count = 0;
        for (int32_t i = std::max(start, 0); i <= Last() && x < end; ++i) {
            x += Size(i);
            ++count;
        }
        return count;
    }
};

}  // namespace

// --- Geometry ----------------------------------------------------------------------

int32_t App::ColumnLeft(int32_t column, bool full) const {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, true}.Edge(column, full) : cellArea.left;
}

int32_t App::RowTop(int32_t row, bool full) const {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, false}.Edge(row, full) : cellArea.top;
}

int32_t PixelsBetweenColumns(int32_t first, int32_t end) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, true}.Between(first, end) : 0;
}

int32_t PixelsBetweenRows(int32_t first, int32_t end) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, false}.Between(first, end) : 0;
}

int32_t VisibleColumnCount(int32_t start) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, true}.VisibleCount(start) : 0;
}

int32_t VisibleRowCount(int32_t start) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, false}.VisibleCount(start) : 0;
}

int32_t ColumnAtX(int32_t x) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, true}.At(x) : 0;
}

int32_t RowAtY(int32_t y) {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, false}.At(y) : 0;
}

int32_t LastVisibleColumn() {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, true}.LastVisible() : 0;
}

int32_t LastVisibleRow() {
    const Sheet* sheet = ActiveSheet();
    return sheet ? Axis{*sheet, false}.LastVisible() : 0;
}

// --- Scroll bars ---------------------------------------------------------------------

void SetHScrollPosition(int32_t position) {
    const Sheet* sheet = ActiveSheet();
    // A scrolling pane at its very beginning is shown as the start of the frozen block: with
    // columns 0 and 1 frozen, position 2 puts the thumb at 0. Only the bar is mapped, not the
    // sheet's leftColumn.
    if (sheet && sheet->frozenColumns && position == sheet->frozenBlock.lastCol + 1)
        position = sheet->frozenBlock.firstCol;
    HWND bar = g_app.hScrollBar;
    if (!bar) return;
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    // The range has to grow before the position is set, since a scroll bar holds its position
    // within its range. It is not shrunk here.
    if (GetScrollInfo(bar, SB_CTL, &info) && info.nMax < position)
        SetScrollRange(bar, SB_CTL, 0, std::min(position, kLastColumn), FALSE);
    SetScrollPos(bar, SB_CTL, position, TRUE);
}

void SetVScrollPosition(int32_t position) {
    const Sheet* sheet = ActiveSheet();
    if (sheet && sheet->frozenRows && position == sheet->frozenBlock.lastRow + 1)
        position = sheet->frozenBlock.firstRow;
    HWND bar = g_app.vScrollBar;
    if (!bar) return;
    // The range must reach both the requested position and the sheet's last row index, whichever
    // is greater.
    const int32_t used = std::max(position, sheet ? sheet->LastRowIndex() : 0);
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    if (GetScrollInfo(bar, SB_CTL, &info)) {
        // The range grows at once but shrinks only when it exceeds the need by more than 100 rows.
        // With used at 50, a maximum of 120 stays and one of 500 drops to 150.
        if (info.nMax < used)
            SetScrollRange(bar, SB_CTL, 0, std::min(used, kLastRow), FALSE);
        else if (info.nMax > used + 100)
            SetScrollRange(bar, SB_CTL, 0, used + 100, FALSE);
    }
    SetScrollPos(bar, SB_CTL, position, TRUE);
}

void App::SyncScrollBars() {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    SetHScrollPosition(sheet->leftColumn);
    SetVScrollPosition(sheet->topRow);
}

// --- Sheets, selection, scrolling ----------------------------------------------------

void App::ActivateSheet(int32_t index) {
    Sheet* sheet = g_workbook ? g_workbook->GetSheet(index) : nullptr;
    if (!sheet) return;
    // The sheet must be made active first, because SyncScrollBars reads the scroll position from
    // the active sheet.
    g_workbook->SetActiveSheet(sheet);
    SyncScrollBars();
}

SheetSelection* CurrentSelection() {
    // While pointing, moves go to the separate pointSelection, so the sheet's own selection keeps
    // its place.
    if (g_app.pointing) return &g_app.pointSelection;
    Sheet* sheet = ActiveSheet();
    return sheet ? &sheet->selection : nullptr;
}

void App::MoveActiveCell(int32_t column, int32_t row, uint16_t extend, bool keepMargin) {
    const Sheet* sheet = ActiveSheet();
    SheetSelection* selection = CurrentSelection();
    if (!sheet || !selection) return;
    row = std::min(row, kLastRow);
    // The frozen block's first row and column are the lower bounds, as the grid draws nothing
    // before them while panes are frozen.
    row = std::max(row, static_cast<int32_t>(sheet->frozenBlock.firstRow));
    column = std::max(column, static_cast<int32_t>(sheet->frozenBlock.firstCol));
    column = std::clamp(column, 0, kLastColumn);
    SelectFromCell(*this, PackCell(column, row), selection, extend, keepMargin);
}

void SelectFromCell(App& app, uint32_t cell, SheetSelection* selection, uint16_t extend, bool keepMargin) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet || !selection) return;
    const int32_t row = PackedCellRow(cell);
    const int32_t column = std::min(PackedCellColumn(cell), kLastColumn);
    uint32_t first = PackCell(column, row);
    uint32_t second = first;
    // Requires all bits of kExtendSheet and comes before the row and column tests, so a
    // whole-sheet selection wins over them.
    if ((extend & kExtendSheet) == kExtendSheet) {
        first = PackCell(0, 0);
        second = PackCell(kLastColumn, kLastRow);
        // The active cell takes the scroll position, so when SetSelection scrolls it into view the
        // grid has no reason to move.
        selection->activeRow = static_cast<uint16_t>(sheet->topRow);
        selection->activeColumn = static_cast<uint16_t>(sheet->leftColumn);
    } else if (extend & kExtendRows) {
        first = PackCell(0, sheet->selection.activeRow);
        second = PackCell(kLastColumn, row);
        // A whole row is wider than the view, so the active column is taken from the scroll
        // position; whole columns do the same with topRow.
        selection->activeColumn = static_cast<uint16_t>(sheet->leftColumn);
        if (!(extend & kExtendFromActive)) selection->activeRow = static_cast<uint16_t>(row);
    } else if (extend & kExtendColumns) {
        first = PackCell(selection->activeColumn, 0);
        second = PackCell(column, kLastRow);
        selection->activeRow = static_cast<uint16_t>(sheet->topRow);
        if (!(extend & kExtendFromActive)) selection->activeColumn = static_cast<uint16_t>(column);
    } else if (extend & kExtendFromActive) {
        // The active cell stays as the fixed corner and only the other corner moves: from column
        // 2, row 3 to column 5, row 8 the range covers columns 2 to 5 and rows 3 to 8.
        first = PackCell(selection->activeColumn, selection->activeRow);
    } else {
        selection->activeRow = static_cast<uint16_t>(row);
        selection->activeColumn = static_cast<uint16_t>(column);
    }
    app.SetSelection(first, second, selection, extend, keepMargin);
}

void App::SetSelection(uint32_t firstCell, uint32_t secondCell, SheetSelection* selection, uint16_t extend,
                       bool keepMargin) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || !selection) return;
    selectionExtend = extend;
    const CellRef first{static_cast<uint16_t>(PackedCellRow(firstCell)),
                        static_cast<uint16_t>(std::min(PackedCellColumn(firstCell), kLastColumn))};
    const CellRef second{static_cast<uint16_t>(PackedCellRow(secondCell)),
                         static_cast<uint16_t>(std::min(PackedCellColumn(secondCell), kLastColumn))};
    selection->SetFromCorners(first, second);
    // Merged ranges are taken in on a copy, which is then written back as a range, so the stored
    // selection may be larger than the two corners passed in.
    CellRange grown = selection->range;
    sheet->mergedRanges.ExpandRange(grown);
    selection->SetRangeKeepingAnchorCorner(grown);
    InvalidateView(kRedrawSelection);

    // By default the view follows the second corner, the moving end of an extended selection. For
    // whole rows, whole columns or the sheet that corner lies at the grid's far end, so the active
    // column, row or cell is used there instead; otherwise the view would jump to the end.
    int32_t keepColumn = second.column;
    int32_t keepRow = second.row;
    if (extend == kExtendNone || (extend & kExtendSheet) == kExtendSheet) {
        keepColumn = selection->activeColumn;
        keepRow = selection->activeRow;
    } else if (extend & kExtendRows) {
        keepColumn = sheet->selection.activeColumn;
    } else if (extend & kExtendColumns) {
        keepRow = sheet->selection.activeRow;
    }
    ScrollCellIntoView(keepColumn, keepRow, keepMargin);
    if (g_validationViewHooks.updateInputHelp) g_validationViewHooks.updateInputHelp(*this);
}

void ScrollCellIntoView(int32_t column, int32_t row, bool keepMargin) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    column = std::clamp(column, 0, kLastColumn);
    row = std::clamp(row, 0, kLastRow);
    // A cell area too small for one whole column still shows the one it
    // scrolls to, rather than scrolling past it.
    const int32_t columnsShown = std::max(VisibleColumnCount(sheet->leftColumn), 1);
    const int32_t rowsShown = std::max(VisibleRowCount(sheet->topRow), 1);
    // The smallest scroll position that still shows the cell, in the last counted place. For
    // column 10 with 4 shown it is 7: a leftColumn of 2 becomes 7, 8 stays, and 12 goes back to
    // 10.
    int32_t firstLeft = column - columnsShown + 1;
    int32_t firstTop = row - rowsShown + 1;
    // The last counted column or row may be cut off, so the margin moves the cell one place in.
    // With only one shown, the extra step would scroll past the cell itself.
    if (keepMargin) {
        if (columnsShown > 1) ++firstLeft;
        if (rowsShown > 1) ++firstTop;
    }
    // The scrolling pane may not begin inside the frozen block, so a target within that block
    // brings the pane back to its first column.
    if (sheet->frozenColumns) firstLeft = std::max(firstLeft, sheet->frozenBlock.lastCol + 1);
    if (sheet->frozenRows) firstTop = std::max(firstTop, sheet->frozenBlock.lastRow + 1);
    int32_t left = std::max(firstLeft, std::min(sheet->leftColumn, column));
    int32_t top = std::max(firstTop, std::min(sheet->topRow, row));
    // The frozen limit above can lie one past the last column or row, so the bound is applied
    // before sizes are looked up.
    left = std::min(left, kLastColumn);
    top = std::min(top, kLastRow);
    while (top < kLastRow && sheet->GetVisibleRowHeight(top) == 0) ++top;
    while (left < kLastColumn && sheet->columns.GetVisibleWidth(left) < 1) ++left;
    g_app.ScrollTo(left, top);
}

void App::ScrollTo(int32_t left, int32_t top) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // Near the sheet's end a downward scroll gives up one row, so a one-row step there becomes no
    // vertical move at all.
    if (top > sheet->topRow && top + VisibleRowCount(top) + 1 > kLastRow) --top;
    // An unchanged position ends here, sparing the scroll bar updates and the redraw when a
    // selection moves within the view.
    if (left == sheet->leftColumn && top == sheet->topRow) return;
    SetHScrollPosition(left);
    SetVScrollPosition(top);
    sheet->leftColumn = left;
    sheet->topRow = top;
    InvalidateView(kRedrawScrolled);
}
