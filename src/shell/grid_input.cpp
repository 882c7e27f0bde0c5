/*
 * Turns keys, characters and stylus events on the grid into moves of the selection, edits, fills,
 * resizes and task runs. Keys go through HandleGridKey, which starts from the moving end of the
 * current selection and hands the target to MoveActiveCell. A stylus action has three steps:
 * OnStylusDown picks app.dragMode from the area hit, OnStylusMove updates the selection or the
 * resize line for that mode, and OnStylusUp carries out the result and clears the mode. g_stylus
 * holds what these steps share, and a timer repeats the last move in between.
 */
#include "shell/grid_input.h"

#include <algorithm>

#include "actions/commands.h"
#include "actions/sheet_actions.h"
#include "model/cell_value.h"
#include "model/range_iterator.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/cell_editor.h"
#include "shell/cell_entry.h"
#include "shell/command_dispatch.h"
#include "shell/filter_arrows.h"
#include "shell/grid_paint.h"
#include "shell/grid_view.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"
#include "shell/sheet_tab_bar.h"
#include "tasks/cell_task.h"
#include "tasks/task_table.h"

// captured is 1 from stylus down until ReleaseStylus, and a move outside that time is stored but
// changes no selection. lastMoveX at -9999 means that no move has come since the stylus went down.
StylusState g_stylus;

namespace {

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

bool ColumnHidden(const Sheet& sheet, int32_t column) { return sheet.columns.GetVisibleWidth(column) < 1; }
bool RowHidden(const Sheet& sheet, int32_t row) { return sheet.GetVisibleRowHeight(row) == 0; }

// The merged area holding a cell; false when none does.
bool MergedAreaAt(const Sheet& sheet, int32_t column, int32_t row, CellRange& area) {
    return sheet.mergedRanges.FindContaining(column, row, &area) >= 0;
}

// One column left or right of the moving end (from a merged area: from its
// edge, in the active cell's row), skipping hidden columns; false when the
// move goes nowhere.
bool StepColumn(const Sheet& sheet, const SheetSelection& selection, bool right, int32_t& column, int32_t& row) {
    // The step starts from the anchor fields, which hold the moving end, not from the active cell.
    // In a merged area B2:D4 a step right starts at D and lands on E, in the active cell's row,
    // instead of on another cell of the area.
    column = selection.anchorColumn;
    row = selection.anchorRow;
    CellRange area;
    if (MergedAreaAt(sheet, column, row, area)) {
        column = right ? area.lastCol : area.firstCol;
        row = selection.activeRow;
    }
    if (right) {
        if (column >= kLastColumn) return false;
        do ++column;
        while (column < kLastColumn && ColumnHidden(sheet, column));
        return true;
    }
    if (column <= 0) return false;
    // The first loop can end on column 0 although that is hidden; the second then walks right to a
    // visible column. With A and B hidden, a step left from C goes to A and returns to C, so the
    // result is true with the column unchanged.
    do --column;
    while (column > 0 && ColumnHidden(sheet, column));
    while (column < kLastColumn && ColumnHidden(sheet, column)) ++column;
    return true;
}

bool StepRow(const Sheet& sheet, const SheetSelection& selection, bool down, int32_t& column, int32_t& row) {
    column = selection.anchorColumn;
    row = selection.anchorRow;
    CellRange area;
    if (MergedAreaAt(sheet, column, row, area)) {
        row = down ? area.lastRow : area.firstRow;
        column = selection.activeColumn;
    }
    if (down) {
        if (row >= kLastRow) return false;
        do ++row;
        while (row < kLastRow && RowHidden(sheet, row));
        return true;
    }
    if (row <= 0) return false;
    do --row;
    while (row > 0 && RowHidden(sheet, row));
    while (row < kLastRow && RowHidden(sheet, row)) ++row;
    return true;
}

// Whether a content cell found by the protected Tab walk counts: unlocked,
// outside the merged area the walk started in, and in the first row (going
// backwards the last row) of another merged area.
bool TabStopCounts(const Sheet& sheet, const Cell& cell, int32_t column, int32_t row, bool haveStart,
                   const CellRange& start, bool backwards) {
    (void)cell;
    if (sheet.IsCellLocked(column, row)) return false;
    // A merged area may span several rows, so the walk meets it again further on; without this
    // test Tab could stay in it.
    if (haveStart && start.Contains(column, row)) return false;
    CellRange area;
    if (MergedAreaAt(sheet, column, row, area)) return row == (backwards ? area.lastRow : area.firstRow);
    return true;
}

// Tab under protection: the next unlocked cell with content, in row order.
bool FindProtectedTabStop(Sheet& sheet, bool backwards, int32_t& column, int32_t& row) {
    const SheetSelection& selection = sheet.selection;
    int32_t fromColumn = selection.activeColumn, fromRow = selection.activeRow;
    CellRange start{};
    const bool haveStart = MergedAreaAt(sheet, fromColumn, fromRow, start);
    // Leaves the merged area on the side the walk is heading for: from B2:D2 Tab goes on at E2,
    // Shift+Tab at A2.
    if (haveStart) fromColumn = backwards ? start.firstCol : start.lastCol;
    const CellRange whole{0, 0, static_cast<uint16_t>(kLastRow), static_cast<int16_t>(kLastColumn)};
    RangeIterator walk;
    walk.Start(&sheet, whole, false);
    Cell cell;
    if (backwards) {
        if (fromColumn == 0 && fromRow == 0) return false;
        if (fromColumn > 0)
            walk.StartAtReverse(fromColumn - 1, fromRow);
        else
            walk.StartAtReverse(kLastColumn, fromRow - 1);
        while (walk.PreviousContentCell(cell)) {
            if (TabStopCounts(sheet, cell, walk.column, walk.rowIndex, haveStart, start, true)) {
                column = walk.column;
                row = walk.rowIndex;
                return true;
            }
        }
        return false;
    }
    // The first pass runs from behind the active cell, the second from the top of the sheet. The
    // second does not stop short of the active cell, so an active D5 that is the one cell to count
    // is found again and Tab stays on it.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) {
            if (fromColumn < kLastColumn)
                walk.StartAt(fromColumn + 1, fromRow);
            else if (fromRow < kLastRow)
                walk.StartAt(0, fromRow + 1);
            else
                continue;
        } else {
            // Once more from B1: A1 itself is not visited again.
            walk.StartAt(1, 0);
        }
        while (walk.NextContentCell(cell)) {
            if (TabStopCounts(sheet, cell, walk.column, walk.rowIndex, haveStart, start, false)) {
                column = walk.column;
                row = walk.rowIndex;
                return true;
            }
        }
    }
    return false;
}

bool ActiveCellHasTask(const Sheet& sheet) {
    int32_t column, row;
    GetEntryCell(sheet, column, row);
    return sheet.CellHasTask(column, row);
}

// F2, and Enter on an unlocked cell: the editor opens with the cell's edit
// text all selected.
void EditActiveCellText(App& app) {
    wchar_t text[kCellEntryCapacity];
    ActiveCellEditText(text, kCellEntryCapacity);
    app.EditActiveCell(text);
    SetEntrySelection(app, 0, -1);
}

}  // namespace

// Both ends go to the active cell, so a range B2:D5 with B2 active becomes B2 alone. A null
// selection is ignored.
void CollapseSelectionToActiveCell(App& app, SheetSelection* selection) {
    if (!selection) return;
    const uint32_t cell = PackCell(selection->activeColumn, selection->activeRow);
    app.SetSelection(cell, cell, selection, kExtendNone, false);
}

// Works in three stages: the key is translated or handled at once, then the selection and its way
// of growing are settled, then the key moves it. Outside select mode, a key that reaches the
// second stage collapses the selection even when the third has no case for it.
void App::HandleGridKey(WPARAM key) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    bool shift = KeyHeld(VK_SHIFT), control = KeyHeld(VK_CONTROL), alt = KeyHeld(VK_MENU);
    // 1. The digits are navigation keys.
    switch (key) {
        case '0':
            selectMode = 0;
            if (!IsProtected(g_workbook)) AutoSum(*this);
            return;
        case '1': key = VK_TAB; shift = true; break;
        case '2': key = VK_PRIOR; break;
        case '3': key = VK_TAB; break;
        case '4': key = VK_PRIOR; alt = true; break;
        case '6': key = VK_NEXT; alt = true; break;
        case '7': key = VK_HOME; break;
        case '8': key = VK_NEXT; break;
        case '9': key = VK_END; break;
        case VK_F8: SetFullScreen(*this, !fullScreen); return;
        case VK_F9:
            selectMode = 0;
            if (!IsProtected(g_workbook)) ShowFormatCellsDialog(*this);
            return;
        // A modifier alone must stop here, or pressing Shift would already collapse the selection
        // below.
        case VK_SHIFT:
        case VK_CONTROL: return;
        default: break;
    }

    // 2. The selection to move, and how the move builds it.
    SheetSelection* selection = CurrentSelection();
    if (!selection) return;
    uint16_t extend = kExtendNone;
    if (!selectMode) {
        CollapseSelectionToActiveCell(*this, selection);
    } else {
        // A selection from the first to the last column consists of whole rows and must go on
        // growing by whole rows; the same holds for columns. When both are true the whole sheet is
        // selected and both flags are set.
        const bool rows = selection->range.firstCol == 0 && selection->range.lastCol == kLastColumn;
        const bool columns = selection->range.firstRow == 0 && selection->range.lastRow == kLastRow;
        extend = static_cast<uint16_t>(kExtendFromActive | (rows ? kExtendRows : 0) | (columns ? kExtendColumns : 0));
    }
    // Read after the collapse above, so that a plain move starts from the active cell and not from
    // the far end of the old range.
    const int32_t endColumn = selection->anchorColumn, endRow = selection->anchorRow;
    int32_t column = endColumn, row = endRow;

    // 3. The keys.
    switch (key) {
        case VK_HOME:
            if (control) row = 0;
            MoveActiveCell(0, row, extend, false);
            break;
        case VK_END:
            // A negative answer from LastUsedRow or LastUsedColumnInRow is raised to 0, so End
            // then lands in the first row or column.
            if (control) row = sheet->LastUsedRow(-1);
            if (row < 0) row = 0;
            column = std::max(sheet->LastUsedColumnInRow(row), 0);
            MoveActiveCell(column, row, extend, false);
            break;
        case VK_NEXT:
            if (control) break;
            // Paging sideways stays within the sheet: from column 3 with 6 visible, the target is
            // 3 + 6 - 1 = 8. Paging down with 10 rows visible moves 9 rows, while Page Up below
            // moves 11; max(1, ...) keeps a very low window from standing still.
            if (alt)
                MoveActiveCell(std::min(column + VisibleColumnCount(sheet->leftColumn) - 1, kLastColumn), row, extend,
                               false);
            else
                MoveActiveCell(column, row + std::max(1, VisibleRowCount(sheet->topRow) - 1), extend, false);
            break;
        case VK_PRIOR:
            if (alt)
                MoveActiveCell(std::max(column - VisibleColumnCount(sheet->leftColumn) + 1, 0), row, extend, false);
            else
                MoveActiveCell(column, row - std::max(1, VisibleRowCount(sheet->topRow) + 1), extend, false);
            break;
        case VK_LEFT:
        case VK_RIGHT: {
            const bool right = key == VK_RIGHT;
            if (control) {
                column = right ? sheet->FindDataEdgeRight(endColumn, endRow) : sheet->FindDataEdgeLeft(endColumn, endRow);
                MoveActiveCell(column, row, extend, right);
            } else if (StepColumn(*sheet, *selection, right, column, row)) {
                MoveActiveCell(column, row, extend, right);
            }
            break;
        }
        case VK_UP:
        case VK_DOWN: {
            const bool down = key == VK_DOWN;
            if (control) {
                row = down ? sheet->FindDataEdgeDown(endColumn, endRow) : sheet->FindDataEdgeUp(endColumn, endRow);
                MoveActiveCell(column, row, extend, down);
            } else if (StepRow(*sheet, *selection, down, column, row)) {
                MoveActiveCell(column, row, extend, down);
            }
            break;
        }
        case VK_TAB:
            // Tab passes kExtendNone, so it does not extend the selection even in select mode. In
            // a protected workbook it goes to the cell found by FindProtectedTabStop; otherwise it
            // steps one column and does nothing with Control held.
            if (IsProtected(g_workbook)) {
                if (FindProtectedTabStop(*sheet, shift, column, row)) MoveActiveCell(column, row, kExtendNone, false);
            } else if (!control && StepColumn(*sheet, *selection, !shift, column, row)) {
                MoveActiveCell(column, row, kExtendNone, false);
            }
            break;
        case VK_F2:
            // The order matters: WarnIfActiveCellLocked can show a warning, so it is asked after
            // the tests for an open editor.
            if (formulaBar.editing || pointing || WarnIfActiveCellLocked() || ActiveCellHasTask(*sheet)) break;
            EditActiveCellText(*this);
            break;
        default: break;
    }
}

// Enter on an idle grid is offered in turn to a task, the filter dialog and the editor. Enter
// during an entry commits while pointing, and otherwise moves right or down by moveEnter. Another
// character just gives the warning of a locked cell and opens nothing here; BeginTypedEntry is
// what starts an entry with it.
void HandleGridChar(App& app, wchar_t character) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    if (character != L'\r' || app.formulaBar.editing || app.pointing) {
        if (app.WarnIfActiveCellLocked() || character != L'\r') return;
        if (app.pointing) {
            CommitEntry(app, true);
            app.InvalidateView(kRedrawAll);
        } else if (app.moveEnter == 1) {
            app.HandleGridKey(VK_RIGHT);
        } else if (app.moveEnter == 2) {
            app.HandleGridKey(VK_DOWN);
        }
        return;
    }
    app.selectMode = 0;
    // A task bound to a tap on the cell, else the cell's own task.
    if (RunCellTask(sheet->selection.activeColumn, sheet->selection.activeRow)) return;
    // A cell task that did not run (tasks not enabled) opens nothing; the
    // editor opens on an unlocked cell.
    if (ActiveCellHasTask(*sheet)) return;
    // Comes before the lock test, so the filter dialog opens on a locked heading cell without a
    // warning.
    if (const int32_t filterColumn = FilterColumnAtActiveCell(); filterColumn >= 0) {
        ShowFilterDialogFor(app, filterColumn);
        return;
    }
    if (app.WarnIfActiveCellLocked()) return;
    EditActiveCellText(app);
}

void BeginTypedEntry(App& app, wchar_t character) {
    if (app.formulaBar.editing || app.WarnIfActiveCellLocked()) return;
    app.EditActiveCell(L"");
    app.formulaBar.arrowsMoveCaret = 0;
    if (character && app.formulaBar.editWindow) SendMessageW(app.formulaBar.editWindow, WM_CHAR, character, 1);
}

void UndoCommand(App& app) { app.undoHistory.Undo(); }
void RedoCommand(App& app) { app.undoHistory.Redo(); }

// --- The stylus ---------------------------------------------------------------------------------

namespace {

bool InRect(const RECT& r, POINT p) { return PtInRect(&r, p) != 0; }

// Ends the capture and the timer but leaves app.dragMode, which OnStylusUp still needs afterwards.
// captured goes to 0 first because ReleaseCapture sends WM_CAPTURECHANGED before it returns, and a
// move handled then must find the drag over.
void ReleaseStylus(App& app) {
    g_stylus.captured = 0;
    if (app.mainWindow) KillTimer(app.mainWindow, kDragScrollTimer);
    ReleaseCapture();
}

// The selection a fill-handle drag makes: from the source's first cell
// across to the column under p or down to its row.
void DragFillHandle(App& app, POINT p) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const CellRange& source = g_stylus.fillDragSource;
    const int32_t column = ColumnAtX(p.x), row = RowAtY(p.y);
    const uint32_t first = PackCell(source.firstCol, source.firstRow);
    const int32_t lastVisible = LastVisibleColumn();
    if (column == source.firstCol && row == source.firstRow) {
        app.SetSelection(first, first, &sheet->selection, kExtendFromActive, false);
    } else if (column > source.lastCol || column >= lastVisible) {
        // Across wins over down: with source B2:C3, a point over E6 gives B2:E3 and one over C6
        // gives B2:C6. On the last visible column the fill takes one more, say 8 for 7, so that it
        // can go on beyond the visible part while the timer repeats the move.
        const int32_t to = column >= lastVisible && column < kLastColumn ? column + 1 : column;
        app.SetSelection(first, PackCell(to, source.lastRow), &sheet->selection, kExtendFromActive, false);
    } else if (row > source.lastRow) {
        app.SetSelection(first, PackCell(source.lastCol, row), &sheet->selection, kExtendFromActive, false);
    }
}

// A tap on an outline bar at stylus up: on the level buttons beside the
// headers, a level; on a summary row's (column's) box, its group shown when
// hidden, else hidden.
void TapOutlineBar(App& app, const Sheet& sheet, POINT p, bool columns) {
    const int32_t s = OutlineLevelSize();
    const int32_t along = columns ? p.x : p.y;
    const int32_t cellsStart = columns ? app.cellArea.left : app.cellArea.top;
    if (along < cellsStart) {
        // The level buttons start one pixel behind the outline bar of the other direction and are
        // s pixels wide: with that bar ending at 20 and s at 12, taps from 21 to 32 count. The
        // level then comes from the other coordinate.
        const int32_t buttons = (columns ? app.rowOutlineBar.right : app.columnOutlineBar.bottom) + 1;
        if (along >= buttons && along < buttons + s) {
            if (columns)
                app.ShowColumnLevels(app.ColumnOutlineLevelAt(p.y));
            else
                app.ShowRowLevels(app.RowOutlineLevelAt(p.x));
        }
        return;
    }
    const int32_t i = columns ? ColumnAtX(p.x) : RowAtY(p.y);
    auto level = [&](int32_t k) { return columns ? sheet.GetColumnOutlineLevel(k) : sheet.GetRowOutlineLevel(k); };
    auto size = [&](int32_t k) {
        return columns ? app.ZoomWidth(sheet.GetVisibleColumnWidthPixels(k, app.pixelsPerWidthUnit))
                       : app.ZoomHeight(sheet.GetVisibleRowHeightPixels(k));
    };
    // A summary row follows its group and has a lower level than the row before it. With rows 3 to
    // 5 at level 1 and row 6 at level 0, the box sits on row 6 and a tap counts there at level 1,
    // which is own + 1. The first row has none before it, so above is 0 and it gets no box.
    const int32_t own = level(i), above = i > 0 ? level(i - 1) : 0;
    // g is the size of the last row or column of the group; 0 means that the group is hidden, and
    // the tap then shows it.
    const int32_t h = size(i), g = i > 0 ? size(i - 1) : 0;
    // Centres the box in a larger row or column: 20 pixels against a box of 12 give an offset of
    // 4.
    const int32_t boxStart = (columns ? app.ColumnLeft(i, false) : app.RowTop(i, false)) + (s < h ? (h - s) / 2 : 0);
    if (along < boxStart || along >= boxStart + s || own >= above) return;
    const int32_t button = columns ? app.ColumnOutlineLevelAt(p.y) : app.RowOutlineLevelAt(p.x);
    if (button != own + 1) return;
    if (columns)
        app.SetColumnGroupDetail(i, g == 0);
    else
        app.SetRowGroupDetail(i, g == 0);
}

// Repeats the last move at each timer tick, 200 milliseconds apart, so a stylus held still outside
// the cells keeps the drag going. Before the first move there is no position to repeat.
VOID CALLBACK DragTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    if (id == kDragScrollTimer && g_stylus.lastMoveX != -9999)
        OnStylusMove(g_app, static_cast<WPARAM>(g_stylus.lastMoveFlags), POINT{g_stylus.lastMoveX, g_stylus.lastMoveY});
}

}  // namespace

// An open entry is settled first: either the tap points at a reference for it or the entry is
// committed, and a refused entry swallows the tap before a drag begins. After that the area hit
// decides the drag mode.
void OnStylusDown(App& app, WPARAM flags, POINT p) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    if (app.formulaBar.editing && !EnterPointMode(app) && !CommitEntry(app, false)) return;
    g_stylus.captured = 1;
    g_stylus.lastMoveX = -9999;
    if (app.mainWindow) {
        SetTimer(app.mainWindow, kDragScrollTimer, 200, DragTimerProc);
        SetCapture(app.mainWindow);
    }
    const bool shift = (flags & MK_SHIFT) != 0;
    const bool protectedBook = g_workbook && g_workbook->isProtected;
    if (InRect(app.cellArea, p)) {
        const uint32_t cell = PackCell(ColumnAtX(p.x), RowAtY(p.y));
        RECT handle;
        FillHandleRect(app, handle);
        if (const int32_t filterColumn = FilterArrowAtPoint(app, p); filterColumn >= 0) {
            // The dialog takes the stylus from here.
            app.dragMode = kDragNone;
            // With captured back at 0, the stylus up that follows returns early and runs no task
            // on the heading cell.
            ReleaseStylus(app);
            ShowFilterDialogFor(app, filterColumn);
        } else if (InRect(handle, p) && !app.pointing && !IsProtected(g_workbook)) {
            app.dragMode = kDragFillHandle;
            // The source is fixed here because the drag itself changes the selection; OnStylusUp
            // compares the two.
            g_stylus.fillDragSource = sheet->selection.range;
        } else if (!app.pointing && PointOnRectangleEdge(app.selectionRect, p.x, p.y, 3)) {
            // A tap on the selection's frame leaves the selection as it is.
            app.dragMode = kDragNone;
        } else {
            app.dragMode = kDragCells;
            SelectFromCell(app, cell, CurrentSelection(), shift ? kExtendFromActive : kExtendNone, false);
        }
        app.selectionExtend = kExtendFromActive;
    } else if (InRect(app.columnHeaders, p)) {
        // Near a border the points 4 pixels either side of the tap fall in different columns, and
        // the column left of the border is resized.
        const int32_t a = ColumnAtX(p.x - 4), b = ColumnAtX(p.x + 4);
        g_stylus.resizeColumn = a;
        if (a != b && b >= 1 && b <= kLastColumn && !protectedBook) {
            // Hidden columns between a and b share one border with them. With C hidden, a is B and
            // b is D: a tap left of the border resizes B, and a tap right of it resizes C, which
            // opens the hidden column.
            if (a + 1 < b && a < ColumnAtX(p.x)) g_stylus.resizeColumn = b - 1;
            app.dragMode = kDragColumnWidth;
            g_stylus.resizePreviousX = -1;
            g_stylus.resizeStartX = g_stylus.resizeLineX = p.x;
        } else {
            app.dragMode = kDragCells;
            app.selectionExtend = shift ? kExtendColumns | kExtendFromActive : kExtendColumns;
            SelectFromCell(app, PackCell(g_stylus.resizeColumn, RowAtY(p.y)), CurrentSelection(),
                           app.selectionExtend, false);
            app.selectionExtend = static_cast<uint16_t>(app.selectionExtend + kExtendFromActive);
        }
    } else if (InRect(app.rowHeaders, p)) {
        // Works as for the columns, with 3 pixels either side of the tap and the row above the
        // border as the one resized.
        const int32_t a = RowAtY(p.y - 3), b = RowAtY(p.y + 3);
        g_stylus.resizeRow = a;
        if (a != b && b != 0 && !protectedBook) {
            if (a + 1 < b && a < RowAtY(p.y)) g_stylus.resizeRow = b - 1;
            app.dragMode = kDragRowHeight;
            g_stylus.resizePreviousY = -1;
            g_stylus.resizeStartY = g_stylus.resizeLineY = p.y;
        } else {
            app.dragMode = kDragCells;
            app.selectionExtend = shift ? kExtendRows | kExtendFromActive : kExtendRows;
            SelectFromCell(app, PackCell(ColumnAtX(p.x), g_stylus.resizeRow), CurrentSelection(),
                           app.selectionExtend, false);
            app.selectionExtend = static_cast<uint16_t>(app.selectionExtend + kExtendFromActive);
        }
    } else if (InRect(app.cornerBox, p)) {
        app.dragMode = kDragCells;
        SelectFromCell(app, PackCell(0, 0), CurrentSelection(), kExtendSheet, false);
        app.selectionExtend = kExtendSheet | kExtendFromActive;
    } else if (app.splitter && InRect(app.splitter->bounds, p)) {
        app.dragMode = kDragSplitter;
    } else if (app.tabBar && app.tabBar->TapIfHit(static_cast<uint32_t>(flags), p.x, p.y)) {
        app.dragMode = kDragNone;
    } else if (InRect(app.rowOutlineBar, p)) {
        app.dragMode = kDragRowOutline;
    } else if (InRect(app.columnOutlineBar, p)) {
        app.dragMode = kDragColumnOutline;
    } else {
        app.dragMode = kDragNone;
    }
}

void OnStylusMove(App& app, WPARAM flags, POINT p) {
    g_stylus.lastMoveFlags = static_cast<int32_t>(flags);
    g_stylus.lastMoveX = p.x;
    g_stylus.lastMoveY = p.y;
    if (!g_stylus.captured) return;
    switch (app.dragMode) {
        case kDragCells: {
            if (p.y > 30000) p.y = g_stylus.lastMoveY = app.cellArea.top - 1;
            SheetSelection* selection = CurrentSelection();
            if (!selection) break;
            const int32_t column = ColumnAtX(p.x), row = RowAtY(p.y);
            const bool same = column == selection->anchorColumn && row == selection->anchorRow;
            // Nothing changes while the stylus stays in one cell. Outside the cell area the call
            // goes on even for the same cell, so that the timer can carry the selection further.
            if (same && InRect(app.cellArea, p)) break;
            SelectFromCell(app, PackCell(column, row), selection, app.selectionExtend, true);
            break;
        }
        case kDragColumnWidth:
            g_stylus.resizeLineX = p.x;
            if (app.mainWindow) InvalidateRect(app.mainWindow, &app.gridArea, FALSE);
            break;
        case kDragRowHeight:
            g_stylus.resizeLineY = p.y;
            if (app.mainWindow) InvalidateRect(app.mainWindow, &app.gridArea, FALSE);
            break;
        case kDragFillHandle: DragFillHandle(app, p); break;
        case kDragSplitter:
            if (app.splitter) app.splitter->Drag(static_cast<uint32_t>(flags), p.x, p.y);
            break;
        default: break;
    }
}

bool TaskIconHit(App& app, POINT p) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet || !PtInRect(&app.cellArea, p)) return false;
    const int32_t column = ColumnAtX(p.x), row = RowAtY(p.y);
    if (!sheet->CellHasTask(column, row)) return false;
    const int32_t right =
        app.ColumnLeft(column, false) + app.ZoomWidth(sheet->GetVisibleColumnWidthPixels(column, app.pixelsPerWidthUnit));
    const int32_t top = app.RowTop(row, false);
    // The icon takes the top right 16 pixels of the cell: with its right edge at 120 and its top
    // at 40, x from 104 to 120 and y from 40 to 56 hit it.
    return p.x >= right - 16 && p.x <= right && p.y >= top && p.y <= top + 16;
}

void OnStylusUp(App& app, WPARAM, POINT p) {
    app.selectionExtend = kExtendNone;
    if (!g_stylus.captured) {
        if (app.mainWindow) KillTimer(app.mainWindow, kDragScrollTimer);
        return;
    }
    // Timer and capture end before the work below, which may run a task; a late timer tick would
    // otherwise go on with the drag.
    ReleaseStylus(app);
    Sheet* sheet = ActiveSheet();
    // The zoom is a divisor further down, so a missing sheet or a zoom of 0 counts as 100.
    const int32_t zoom = sheet && sheet->zoom > 0 ? sheet->zoom : 100;
    switch (app.dragMode) {
        case kDragCells: {
            const SheetSelection* selection = CurrentSelection();
            if (app.pointing || !sheet || !selection) break;
            const CellRange& range = selection->range;
            if (range.firstCol != range.lastCol || range.firstRow != range.lastRow) break;
            // A workbook task bound to a tap on the cell; else the cell's own
            // task, which a cell showing an icon runs only from the icon.
            const CellRef cell{range.firstRow, static_cast<uint16_t>(range.firstCol)};
            if (g_workbook->tasks && g_workbook->tasks->RunTaskForCell(cell, true)) break;
            if (g_workbook->GetCellTaskIcon(sheet->index, range.firstCol, range.firstRow) > 0 && !TaskIconHit(app, p))
                break;
            RunTaskInCell(range.firstCol, range.firstRow);
            break;
        }
        case kDragColumnWidth:
            if (sheet && g_stylus.resizeLineX != g_stylus.resizeStartX) {
                const int32_t column = g_stylus.resizeColumn;
                // Converts screen pixels to pixels at 100 percent: 30 pixels at zoom 200 give 15.
                // With 5 pixels to the width unit and a present width of 10, the new width is 15 /
                // 5 + 10 = 13.
                const int32_t d = (g_stylus.resizeLineX - g_stylus.resizeStartX) * 100 / zoom;
                // A hidden column starts from 0 and not from its stored width, so it opens as wide
                // as the drag.
                const int32_t present = sheet->columns.IsHidden(column) ? 0 : sheet->columns.GetWidth(column);
                double width = d / app.pixelsPerWidthUnit + present;
                if (width < 0) width = 0;
                const auto units = static_cast<int32_t>(width);
                PushColumnDragCommand(column, units, units < 1);
                UpdateMenus(app);
            }
            break;
        case kDragRowHeight:
            if (sheet && g_stylus.resizeLineY != g_stylus.resizeStartY) {
                const int32_t row = g_stylus.resizeRow;
                const int32_t present = sheet->IsRowHidden(row) ? 0 : sheet->GetRowHeightPixels(row);
                // Rows are computed in pixels and turned into twips for the command; a height
                // below 1 pixel hides the row.
                const int32_t h = (g_stylus.resizeLineY - g_stylus.resizeStartY) * 100 / zoom + present;
                PushRowDragCommand(row, h * kTwipsPerPixel, h < 1);
                UpdateMenus(app);
            }
            break;
        case kDragFillHandle:
            // A tap on the handle that drags nothing fills nothing: a block
            // filled over itself would overwrite its rows with the first.
            if (sheet && sheet->selection.range.Differs(g_stylus.fillDragSource)) {
                const CellRange& s = sheet->selection.range;
                const CellRange& c = g_stylus.fillDragSource;
                AutoFill(app, PackCell(s.firstCol, s.firstRow), PackCell(s.lastCol, s.lastRow),
                         PackCell(c.firstCol, c.firstRow), PackCell(c.lastCol, c.lastRow), c.lastCol < s.lastCol);
                UpdateMenus(app);
            }
            break;
        case kDragRowOutline:
        case kDragColumnOutline:
            if (sheet) {
                TapOutlineBar(app, *sheet, p, app.dragMode == kDragColumnOutline);
                UpdateMenus(app);
            }
            break;
        default: break;
    }
    app.dragMode = kDragNone;
}

// Chooses between a plain fill and a series by the first two cells of the source along the fill.
// Dates and pairs of numbers make a series; a single number, text and mixed pairs go to
// PushFillCommand. The Push commands get no range from here, so the two selection cells serve just
// to tell a block from a single row or column.
void AutoFill(App&, uint32_t selectionFirst, uint32_t selectionLast, uint32_t sourceFirst, uint32_t sourceLast,
              bool fillRight) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // A packed cell holds the column in the upper 16 bits and the row in the lower: 0x00020005 is
    // column 2, row 5.
    const auto column = [](uint32_t cell) { return static_cast<int32_t>(cell >> 16); };
    const auto row = [](uint32_t cell) { return static_cast<int32_t>(cell & 0xFFFF); };
    const bool down = !fillRight;
    // A selection both several rows high and several columns wide gets no series, since the step
    // below is worked out from one line of cells.
    if (row(selectionLast) > row(selectionFirst) && column(selectionLast) > column(selectionFirst)) {
        PushFillCommand(down, true);
        return;
    }
    SeriesSettings series;
    series.direction = fillRight ? 0 : 1;
    series.step = 1.0;
    CellValue first, second;
    sheet->GetValue(column(sourceFirst), row(sourceFirst), first);
    // The second cell of the source along the fill, when the source has one.
    const bool single = fillRight ? column(sourceLast) == column(sourceFirst) : row(sourceLast) == row(sourceFirst);
    if (!single)
        sheet->GetValue(column(sourceFirst) + (fillRight ? 1 : 0), row(sourceFirst) + (fillRight ? 0 : 1), second);
    if (first.type == kValueDateTime) {
        series.type = kSeriesDate;
        series.dateUnit = kSeriesDay;
        // A value below 1 is a time without a day, so it steps by an hour instead of a day.
        if (first.GetDouble() < 1.0) series.step = 1.0 / 24.0;
        if (!single) {
            if (second.type != kValueDateTime) {
                PushFillCommand(down, true);
                return;
            }
            // Two dates give the step in days: the 1st and the 8th of a month continue with the
            // 15th.
            series.step = second.GetDouble() - first.GetDouble();
        }
        PushFillSeriesCommand(series);
    } else if (first.type == kValueNumber && !single && second.type == kValueNumber) {
        series.type = kSeriesLinear;
        series.step = second.GetDouble() - first.GetDouble();
        PushFillSeriesCommand(series);
    } else {
        PushFillCommand(down, true);
    }
}

void OnStylusDoubleTap(App& app, WPARAM, POINT p) {
    Sheet* sheet = ActiveSheet();
    if (!sheet || InRect(app.columnHeaders, p) || InRect(app.rowHeaders, p)) return;
    if (app.formulaBar.editing || app.pointing) return;
    if (ActiveCellHasTask(*sheet) || app.formulaBar.permanent || app.WarnIfActiveCellLocked()) return;
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    // The cell may be edited, but its formula is hidden under protection; the editor opens empty
    // so that the formula is not shown.
    if (IsProtected(g_workbook) && sheet->IsFormulaHidden(column, row)) {
        app.EditActiveCell(L"");
        return;
    }
    EditActiveCellText(app);
}
