// Protection, the auto filter, zoom, full screen, frozen titles and the options.
#include "commands/view_commands.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/filter_arrows.h"
#include "shell/help.h"
#include "shell/menu_bars.h"

namespace {

// Carries out the view and protection commands, which are reached through the g_viewCommands
// table; the filter dialog is reached through a hook instead. Handlers work on g_workbook or its
// active sheet and do nothing when it is absent. Those that change the model mark the workbook
// modified, and those that alter the grid's look also ask for a full redraw. The zoom dialog hands
// its number back through a pointer, and only an accepted value reaches SetZoom.
// FindCurrentRegion, RangeHasLockedCell and SelectRange serve other commands as well.
constexpr int32_t kZoomDialog = 138;
constexpr int32_t kAboutDialog = 143;
constexpr int32_t kIdZoomPercent = 1019;
constexpr int32_t kZoomRangeString = 2572;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void MarkModified() {
    if (g_workbook) g_workbook->SetModified(true);
}

// The Zoom menu's fixed percentages.
template <int32_t Percent>
void RunZoom(App& app) {
    // A table entry holds a plain function taking only the App, so each percentage gets its own
    // instance.
    SetZoom(app, Percent);
}

// A negative state makes FreezeTitles toggle.
void RunFreezeTitles(App& app) { FreezeTitles(app, -1); }

INT_PTR CALLBACK AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

// Each row ties a command id to its handler. The row count is taken from the array itself, so a
// new row needs no other change here.
const CommandHandler kHandlers[] = {
    {kCmdZoom70, RunZoom<70>, 0},
    {kCmdZoom80, RunZoom<80>, 0},
    {kCmdZoom90, RunZoom<90>, 0},
    {kCmdZoom100, RunZoom<100>, 0},
    {kCmdZoom125, RunZoom<125>, 0},
    {kCmdZoom150, RunZoom<150>, 0},
    {kCmdCustomZoom, ShowCustomZoomDialog, 0},
    {kCmdFreezeTitles, RunFreezeTitles, 0},
    {kCmdOptions, ShowOptionsDialog, 0},
    {kCmdAbout, ShowAboutDialog, 0},
    {kCmdProtectSheet, ToggleSheetProtection, 0},
    {kCmdProtectWorkbook, ToggleWorkbookProtection, 0},
    {kCmdFilter, ToggleAutoFilter, 0},
};

}  // namespace

const CommandTable g_viewCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};

void InstallViewCommands() { g_filterArrowHooks.showFilterDialog = ShowFilterDialog; }

// --- Zoom -----------------------------------------------------------------------------------------

void SetZoom(App& app, int32_t percent) {
    // Zoom is kept per sheet but set on all of them together. The percentage is stored as given,
    // so its range must be checked before the call, as the zoom dialog does.
    if (!g_workbook) return;
    for (Sheet* sheet : g_workbook->sheets) sheet->zoom = percent;
    MarkModified();
    app.InvalidateView(kRedrawAll);
}

// lParam points to the caller's percentage, which is both the starting value and the place for the
// result. It is kept in DWLP_USER because later messages don't carry it.
INT_PTR CALLBACK ZoomPercentDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            // From here on the Back key arrives as WM_HOTKEY, and the handler below passes it to
            // the edit field, where it deletes a character instead of leaving the dialog.
            OverrideBackKey(dialog);
            SetDialogInputMode(dialog, kIdZoomPercent, kInputModeNumbers);
            const auto* percent = reinterpret_cast<const int32_t*>(lParam);
            SetDlgItemInt(dialog, kIdZoomPercent, static_cast<UINT>(percent ? *percent : 100), FALSE);
            HWND edit = GetDlgItem(dialog, kIdZoomPercent);
            // Selects the whole number, so that typing replaces it.
            SendMessageW(edit, EM_SETSEL, 0, -1);
            SetFocus(edit);
            // FALSE keeps the focus just set on the edit field.
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                BOOL read = FALSE;
                // Read as signed, so that a negative entry comes out negative and fails the lower
                // limit. Empty or non-numeric text leaves read at FALSE.
                const int32_t value = static_cast<int32_t>(GetDlgItemInt(dialog, kIdZoomPercent, &read, TRUE));
                if (!read || value < kMinZoom || value > kMaxZoom) {
                    wchar_t text[80];
                    if (!LoadProgramString(kZoomRangeString, text, 80))
                        std::wcscpy(text, L"The number must be between 25 and 200.");
                    ShowMessageBox(dialog, text, L"Velmo", MB_OK);
                    // The dialog stays open for another try, and the caller's value is untouched.
                    return TRUE;
                }
                // The value must be stored before the dialog ends, since the caller reads it as
                // soon as IDOK comes back.
                if (auto* percent = reinterpret_cast<int32_t*>(GetWindowLongPtrW(dialog, DWLP_USER))) *percent = value;
                EndDialog(dialog, IDOK);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
            }
            return TRUE;
        case WM_HOTKEY:
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(L"zoom", 0); return TRUE;
        default: return FALSE;
    }
}

void ShowCustomZoomDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // A local copy: cancelling leaves the sheet's zoom alone, while OK applies the number to every
    // sheet, not just the active one.
    int32_t percent = sheet->zoom;
    if (ShowProgramDialog(app, kZoomDialog, ZoomPercentDlgProc, reinterpret_cast<LPARAM>(&percent)) == IDOK)
        SetZoom(app, percent);
}

// --- Frozen titles ----------------------------------------------------------------------------------

void FreezeTitles(App& app, int32_t state) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // Negative toggles, zero unfreezes and a positive state freezes. One frozen direction is
    // enough for the toggle to unfreeze.
    const bool freeze = state < 0 ? !(sheet->frozenRows || sheet->frozenColumns) : state != 0;
    if (freeze) {
        const int32_t column = sheet->selection.activeColumn, row = sheet->selection.activeRow;
        // Freezes the visible columns left of the active cell. With leftColumn 2 and active column
        // 5, columns 2 to 4 are frozen and scrolling starts at 5. If the active cell is in the
        // leftmost visible column, nothing is frozen this way.
        if (sheet->leftColumn < column) {
            sheet->frozenColumns = 1;
            sheet->frozenBlock.firstCol = static_cast<int16_t>(sheet->leftColumn);
            sheet->frozenBlock.lastCol = static_cast<int16_t>(column - 1);
            sheet->leftColumn = column;
        }
        // The same for rows, independently: topRow 10 and active row 12 freeze rows 10 and 11.
        if (sheet->topRow < row) {
            sheet->frozenRows = 1;
            sheet->frozenBlock.firstRow = static_cast<uint16_t>(sheet->topRow);
            sheet->frozenBlock.lastRow = static_cast<uint16_t>(row - 1);
            sheet->topRow = row;
        }
    } else {
        // The scroll position returns to the start of the frozen part, so those cells are visible
        // again in place. This reads frozenBlock and must come before it is reset.
        if (sheet->frozenColumns) sheet->leftColumn = sheet->frozenBlock.firstCol;
        if (sheet->frozenRows) sheet->topRow = sheet->frozenBlock.firstRow;
        sheet->frozenColumns = 0;
        sheet->frozenRows = 0;
        sheet->frozenBlock = CellRange{};
    }
    MarkModified();
    // leftColumn and topRow may have changed above, so the scroll bars have to follow.
    app.SyncScrollBars();
    app.InvalidateView(kRedrawAll);
}

// --- Protection ------------------------------------------------------------------------------------

void ToggleSheetProtection(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    sheet->isProtected = !sheet->isProtected;
    MarkModified();
    // Only turning protection on clears the history, so earlier edits can't be undone once it is
    // set; turning it off keeps whatever has been recorded.
    if (sheet->isProtected) app.undoHistory.Clear();
}

void ToggleWorkbookProtection(App& app) {
    // Works like the sheet toggle, but on the workbook's own flag, so it needs no active sheet.
    if (!g_workbook) return;
    g_workbook->isProtected = !g_workbook->isProtected;
    MarkModified();
    if (g_workbook->isProtected) app.undoHistory.Clear();
}

bool RangeHasLockedCell(const CellRange& range) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet || !IsProtected(g_workbook)) return false;
    // Whole columns count as locked without looking at their cells, which also avoids scanning
    // every row.
    if (range.IsWholeColumns()) return true;
    // Rows past the last stored one have no cells of their own: one of them
    // stands for all.
    const int32_t lastStored = sheet->LastRowIndex();
    const int32_t last = std::min<int32_t>(range.lastRow, lastStored + 1);
    for (int32_t row = range.firstRow; row <= last; ++row)
        for (int32_t column = range.firstCol; column <= range.lastCol; ++column)
            if (sheet->IsCellLocked(column, row)) return true;
    return false;
}

// --- The auto filter --------------------------------------------------------------------------------

void ToggleAutoFilter(App& app) {
    Sheet* sheet = ActiveSheet();
    // Under protection the filter can be neither added nor removed.
    if (!sheet || IsProtected(g_workbook)) return;
    if (sheet->autoFilter.on) {
        sheet->RemoveAutoFilter();
    } else {
        CellRange region;
        if (!FindCurrentRegion(app, region)) {
            SetError(kErrNoData);
            return;
        }
        // A filter that can't be created leaves the workbook unmarked and the view as it was.
        if (!sheet->autoFilter.Create(region)) return;
    }
    MarkModified();
    app.InvalidateView(kRedrawAll);
}

// --- Helpers of other commands ------------------------------------------------------------------------

bool FindCurrentRegion(App&, CellRange& out) {
    // A single selected cell grows to the region around it, while a larger selection is taken as
    // the user made it. out is written only on success.
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const SheetSelection& selection = sheet->selection;
    CellRange range = selection.range;
    if (range.firstRow == range.lastRow && range.firstCol == range.lastCol) {
        if (!sheet->ComputeCurrentRegion(selection.activeColumn, selection.activeRow, range)) return false;
    } else if (range.lastRow > sheet->LastRowIndex()) {
        // Cuts a long selection back to the stored rows: rows 3 to 65535 with a last row of 40
        // become 3 to 40. A selection entirely below them, such as 50 to 60, keeps its first row,
        // so the range never turns upside down.
        range.lastRow = static_cast<uint16_t>(std::max<int32_t>(sheet->LastRowIndex(), range.firstRow));
    }
    out = range;
    return true;
}

void SelectRange(App& app, const CellRange& range) {
    // The first move drops the old selection and sets the corner from which the second one
    // extends, so their order matters. A single cell needs only the first.
    app.MoveActiveCell(range.firstCol, range.firstRow, kExtendNone, true);
    if (range.firstRow != range.lastRow || range.firstCol != range.lastCol)
        app.MoveActiveCell(range.lastCol, range.lastRow, kExtendFromActive, false);
}

// --- About -------------------------------------------------------------------------------------------

void ShowAboutDialog(App& app) { ShowProgramDialog(app, kAboutDialog, AboutDlgProc, 0); }
