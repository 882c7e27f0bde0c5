/*
 * Runs a cell entry in one EDIT control, from opening it to storing or dropping its text.
 * EditActiveCell creates the control over the cell unless a permanent bar holds it, BeginEntryEdit
 * switches the menus, and the subclass procedure turns keys into caret moves, pointing, a commit
 * or a cancel. Pointing gives the focus to the main window, while PlaceCellEditor rewrites the
 * reference span that AcceptsReference measured. CommitEntry leaves pointing first, so the text
 * goes to the sheet the entry began on; EndEntryEdit then restores the menus.
 */
#include "shell/cell_editor.h"

#include <cwchar>
#include <vector>

#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/cell_entry.h"
#include "shell/grid_view.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"
#include "tasks/task_table.h"
#include "actions/commands.h"

namespace {

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// Windows calls a window procedure without an App argument, so this one supplies the global
// object.
LRESULT CALLBACK EntryEditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return EntryEditProc(g_app, window, message, wParam, lParam);
}

HWND Edit(const App& app) { return app.formulaBar.editWindow; }

// The font of the cell's effective format, scaled by the zoom as the cells
// are drawn (a zoom of 84 or less gains 8 percent).
HFONT CreateCellFont(const Sheet& sheet, int32_t column, int32_t row) {
    FontRecord font;
    font.SetDefault();
    int32_t xf = sheet.GetCellFormat(column, row);
    // A negative format index falls back to format 0; an index past either table leaves the
    // default font in place.
    if (xf < 0) xf = 0;
    if (g_workbook && xf < g_workbook->xfs.GetSize()) {
        const int32_t index = g_workbook->xfs[xf].font;
        if (index < g_workbook->fonts.GetSize()) font = g_workbook->fonts[index];
    }
    LOGFONTW logFont;
    font.ToLogFont(logFont);
    int32_t zoom = sheet.zoom;
    if (zoom <= 84) zoom += 8;
    // Integer division cuts towards zero: a height of -13 at zoom 75 is scaled by 83, and -1079 /
    // 100 gives -10.
    logFont.lfHeight = logFont.lfHeight * zoom / 100;
    return CreateFontIndirectW(&logFont);
}

// The font the editor was made with and the one a cell gave it; deleted
// when replaced or when the editor goes.
HFONT g_editorFont = nullptr;
// Two slots, because the in-cell editor gets its Arial font first and the cell's font after it;
// the first stays allocated until DeleteEditorFonts runs.
HFONT g_cellFont = nullptr;

// Takes ownership of the font. The control gets the new font before the old one is deleted, so it
// never draws with a deleted handle.
void SetEditFont(HWND edit, HFONT& slot, HFONT font) {
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (slot) DeleteObject(slot);
    slot = font;
}

void DeleteEditorFonts() {
    for (HFONT* font : {&g_editorFont, &g_cellFont}) {
        if (*font) DeleteObject(*font);
        *font = nullptr;
    }
}

bool ActiveCellLockedUnderProtection() {
    Sheet* sheet = ActiveSheet();
    // A sheet from ActiveSheet implies a workbook, so the sheet test must come before IsProtected.
    // The lock of a cell counts only under protection.
    if (!sheet || !IsProtected(g_workbook)) return false;
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    return sheet->IsCellLocked(column, row);
}

void InvalidateMainWindow(App& app) {
    if (Sheet* sheet = ActiveSheet()) sheet->redrawFlags = kRedrawAll;
    if (app.mainWindow) InvalidateRect(app.mainWindow, nullptr, FALSE);
}

}  // namespace

void ActiveCellEditText(wchar_t* out, int32_t capacity) {
    out[0] = L'\0';
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    Cell cell;
    sheet->GetCell(column, row, cell);
    CellValue::ToEditText(cell.value, out, capacity);
}

// --- The edit window -------------------------------------------------------------------

void CreateFormulaBar(App& app, const RECT& client, HWND parent) {
    // Without the permanent bar no window is made here; EditActiveCell creates one for each entry.
    if (app.formulaBar.permanent) {
        RECT bar = {client.left, client.top, client.right, client.top + FormulaBarHeight()};
        CreateEntryEdit(app, bar, parent);
    }
    app.formulaBar.inputMode = kInputModeNumbers;
}

void CreateEntryEdit(App& app, const RECT& rect, HWND parent) {
    FormulaBar& bar = app.formulaBar;
    // An existing editor keeps its place and font, so calling this again is harmless but does not
    // move it.
    if (bar.editWindow) return;
    bar.rect = rect;
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect.left,
                                rect.top, rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                                app.instance, nullptr);
    // On failure editWindow stays null, and the thin operations on the edit window then do
    // nothing.
    if (!edit) {
        SetError(kErrOutOfMemory);
        return;
    }
    bar.editWindow = edit;
    // The control's own procedure is kept because EntryEditProc hands it the messages it does not
    // consume. Messages sent during creation went straight to that procedure.
    bar.previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EntryEditWindowProc)));
    // Arial, 200 twips, automatic colour.
    FontRecord font;
    font.SetDefault();
    font.SetFace(L"Arial");
    font.height = 200;
    font.colour = 0x7FFF;
    font.weight = 0;
    font.family = 0;
    font.charset = 1;
    font.underline = 0;
    font.options = 0;
    LOGFONTW logFont;
    font.ToLogFont(logFont);
    SetEditFont(edit, g_editorFont, CreateFontIndirectW(&logFont));
    ShowWindow(edit, SW_SHOW);
}

void DestroyEntryEdit(App& app) {
    if (!app.formulaBar.editWindow) return;
    HWND edit = app.formulaBar.editWindow;
    // Cleared before DestroyWindow, so code reached by messages during the destruction finds no
    // editor. previousProc stays set, which lets those messages still reach the control's own
    // procedure.
    app.formulaBar.editWindow = nullptr;
    DestroyWindow(edit);
    // The fonts go only after the window that used them.
    DeleteEditorFonts();
    app.editorRect = {};
}

// Makes no DestroyWindow call, since the window is already gone, but the fonts are separate
// objects and still have to be deleted. Editing and pointing are switched off directly, without
// the menu and focus work of EndEntryEdit.
void ForgetEntryEdit(App& app) {
    app.formulaBar.editWindow = nullptr;
    app.formulaBar.editing = 0;
    app.formulaBar.rect = {};
    app.pointing = 0;
    app.editorRect = {};
    DeleteEditorFonts();
}

void MoveFormulaBar(App& app, const RECT& rect) {
    FormulaBar& bar = app.formulaBar;
    if (rect.right == bar.rect.right && rect.bottom == bar.rect.bottom) return;
    // Recorded even when there is no window, so the next comparison is against the latest
    // rectangle.
    bar.rect = rect;
    if (bar.editWindow)
        MoveWindow(bar.editWindow, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

void ReplaceEntrySelection(App& app, const wchar_t* text) {
    if (Edit(app)) SendMessageW(Edit(app), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
}

void SetEntrySelection(App& app, int32_t start, int32_t end) {
    if (!Edit(app)) return;
    SendMessageW(Edit(app), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    SendMessageW(Edit(app), EM_SCROLLCARET, 0, 0);
}

void GetEntrySelection(App& app, int32_t& start, int32_t& end) {
    start = end = 0;
    if (!Edit(app)) return;
    // EM_GETSEL packs both positions into one result, 16 bits each, so this form holds positions
    // up to 65535. Equal values mean a bare caret.
    const DWORD selection = static_cast<DWORD>(SendMessageW(Edit(app), EM_GETSEL, 0, 0));
    start = LOWORD(selection);
    end = HIWORD(selection);
}

void FocusEntryEdit(App& app) {
    if (Edit(app)) SetFocus(Edit(app));
}

int32_t GetEntryTextLength(App& app) { return Edit(app) ? GetWindowTextLengthW(Edit(app)) : 0; }

int32_t GetEntryText(App& app, wchar_t* out, int32_t capacity) {
    // Checked before the terminator is written, as a capacity of 0 leaves no room even for that.
    if (capacity <= 0) return 0;
    out[0] = L'\0';
    return Edit(app) ? GetWindowTextW(Edit(app), out, capacity) : 0;
}

void SetEntryText(App& app, const wchar_t* text) {
    if (Edit(app)) SetWindowTextW(Edit(app), text);
}

// --- Opening and ending an entry --------------------------------------------------------------

void BeginEntryEdit(App& app) {
    app.formulaBar.editing = 1;
    UpdateMenus(app);
    // The task items come out while the main menu bar is still there; EndEntryEdit puts them back
    // only after it has created that bar again.
    RemoveTaskMenuItems();
    if (app.mainWindow) {
        CreateMenuBar(app, app.mainWindow, kEntryMenuBar);
        // The Back key reaches the editor as a backspace.
        if (app.menuBar)
            SendMessageW(app.menuBar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
                         MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY));
    }
    if (Edit(app)) SendMessageW(Edit(app), EM_SETINPUTMODE, 0, app.formulaBar.inputMode);
    // Repeated because the menu bar may have been replaced since the first call, and the new one
    // needs its item states too.
    UpdateMenus(app);
}

void EndEntryEdit(App& app) {
    FormulaBar& bar = app.formulaBar;
    // Read while the control still exists: the in-cell editor is destroyed two lines below, and
    // BeginEntryEdit gives this mode to the next entry.
    if (Edit(app)) bar.inputMode = static_cast<int32_t>(SendMessageW(Edit(app), EM_GETINPUTMODE, 0, 1));
    bar.editing = 0;
    if (!bar.permanent) DestroyEntryEdit(app);
    // Only a permanent bar still has its window here; the focus leaves it so that keys go to the
    // grid again.
    if (Edit(app) && app.mainWindow) SetFocus(app.mainWindow);
    // Destroying a focused in-cell editor can leave no window with the focus. Another window that
    // already has it keeps it.
    if (!bar.permanent && app.mainWindow && GetFocus() == nullptr) SetFocus(app.mainWindow);
    if (app.mainWindow) {
        CreateMenuBar(app, app.mainWindow, kMainMenuBar);
        InsertTaskMenuItems();
    }
    UpdateMenus(app);
}

void App::EditActiveCell(const wchar_t* text) {
    // An entry in progress is left alone, so its text is not overwritten.
    if (formulaBar.editing) return;
    Sheet* sheet = ActiveSheet();
    if (!sheet || !mainWindow) return;
    int32_t column, row;
    GetEntryCell(*sheet, column, row);
    // Scrolling comes first because the rectangle below is computed from the cell's position on
    // the screen.
    ScrollCellIntoView(column, row, true);
    if (!formulaBar.permanent) {
        RECT rect = {ColumnLeft(column, false), RowTop(row, false), gridArea.right, 0};
        CellRange merged;
        int32_t lastRow = row;
        // In a merged area the editor reaches down to the area's last row: for rows 3 to 5 its top
        // is that of row 3 and its bottom that of row 5. The grid's lower edge then limits it.
        if (sheet->mergedRanges.FindContaining(column, row, &merged) >= 0) lastRow = merged.lastRow;
        rect.bottom = RowTop(lastRow, false) + ZoomHeight(sheet->GetVisibleRowHeightPixels(lastRow));
        if (rect.bottom > gridArea.bottom) rect.bottom = gridArea.bottom;
        CreateEntryEdit(*this, rect, mainWindow);
        editorRect = rect;
        if (Edit(*this)) SetEditFont(Edit(*this), g_cellFont, CreateCellFont(*sheet, column, row));
    }
    BeginEntryEdit(*this);
    FocusEntryEdit(*this);
    SetEntryText(*this, text ? text : L"");
    // An end of -1 means the end of the text, so the caret lands behind the last character with
    // nothing selected: for "12" the start is 2.
    SetEntrySelection(*this, static_cast<int32_t>(std::wcslen(text ? text : L"")), -1);
    formulaBar.arrowsMoveCaret = 1;
}

// Returns 1 once the warning has been shown and 0 when the cell may be edited. The fixed texts are
// used when a program string cannot be loaded.
int32_t App::WarnIfActiveCellLocked() {
    if (!ActiveCellLockedUnderProtection()) return 0;
    wchar_t text[80], caption[40];
    if (!LoadProgramString(2576, text, 80)) std::wcscpy(text, L"Locked cell");
    if (!LoadProgramString(2577, caption, 40)) std::wcscpy(caption, L"Protection");
    ShowMessageBox(mainWindow, text, caption, MB_OK | MB_ICONWARNING);
    return 1;
}

void App::InsertCharacter(const wchar_t* text) {
    // Leaving pointing first gives the focus back to the entry, with the caret behind the
    // reference last inserted, so the text follows it. With no entry open the text starts a new
    // one in place of the cell's present content.
    LeavePointMode();
    if (!formulaBar.editing) {
        EditActiveCell(text);
        return;
    }
    ReplaceEntrySelection(*this, text);
    FocusEntryEdit(*this);
}

// --- Placing the editor -----------------------------------------------------------------------

void PlaceCellEditor(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    FormulaBar& bar = app.formulaBar;
    if (bar.editing && !bar.permanent && Edit(app)) {
        const int32_t column = sheet->selection.activeColumn, row = sheet->selection.activeRow;
        const int32_t x = app.ColumnLeft(column, false), y = app.RowTop(row, false);
        // While pointing, the editor shrinks to its own cell, which leaves the cells to its right
        // uncovered; otherwise it runs to the grid's right edge.
        RECT rect = {x, y, app.pointing ? x + app.ZoomWidth(sheet->GetVisibleColumnWidthPixels(column, app.pixelsPerWidthUnit))
                                        : app.gridArea.right,
                     y + app.ZoomHeight(sheet->GetVisibleRowHeightPixels(row))};
        // With another sheet shown, or the cell scrolled off to the left or above, an empty
        // rectangle outside the client area hides the editor without ending the entry.
        if ((app.pointing && app.pointSheet != sheet) || x < app.cellArea.left || y < app.cellArea.top)
            rect = {-1, -1, -1, -1};
        if (!EqualRect(&rect, &app.editorRect)) {
            MoveWindow(Edit(app), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
            app.editorRect = rect;
        }
    }
    if (bar.editing && app.pointing) {
        wchar_t reference[kSheetNameCapacity + kCellRefTextCapacity * 2 + 8] = L"";
        // A reference into the entry's own sheet has no prefix, as in B2; one into another sheet
        // reads like 'Sheet2'!B2.
        if (sheet != app.pointSheet) {
            std::swprintf(reference, kSheetNameCapacity + 4, L"'%ls'!", sheet->name);
        }
        const size_t prefix = std::wcslen(reference);
        app.pointSelection.range.ToText(reference + prefix, static_cast<int>(kCellRefTextCapacity * 2 + 2), false);
        InsertReference(app, reference);
    }
    // Skipped while an entry is open, since refilling the bar would wipe out what is being typed.
    if (!bar.editing && bar.permanent && Edit(app)) {
        int32_t column, row;
        GetEntryCell(*sheet, column, row);
        if (IsProtected(g_workbook) && sheet->IsFormulaHidden(column, row)) return;
        wchar_t text[kCellEntryCapacity];
        ActiveCellEditText(text, kCellEntryCapacity);
        SetEntryText(app, text);
    }
}

// --- Pointing ---------------------------------------------------------------------------------

int32_t AcceptsReference(App& app) {
    FormulaBar& bar = app.formulaBar;
    if (!Edit(app)) return 0;
    wchar_t text[kCellEntryCapacity];
    GetEntryText(app, text, kCellEntryCapacity);
    int32_t start, end;
    GetEntrySelection(app, start, end);
    // The span is stored even when the answer is 0. EnterPointMode relies on this side effect,
    // because InsertReference later replaces exactly this span.
    bar.referenceStart = start;
    bar.referenceLength = end - start;
    // The start is checked against the copied text, which the buffer may have cut short, so
    // text[start - 1] is a real character. This also keeps the terminator away from wcschr, which
    // would find it.
    if (start <= 0 || text[0] != L'=' || start > static_cast<int32_t>(std::wcslen(text))) return 0;
    const wchar_t before = text[start - 1];
    // With the caret at the end, "=A1+" accepts a reference because of the plus sign, while "=A1"
    // does not, as it ends in a digit.
    return std::wcschr(L"+-*/<>=&(:", before) || before == g_locale.listSeparator ? 1 : 0;
}

int32_t InsertReference(App& app, const wchar_t* text) {
    FormulaBar& bar = app.formulaBar;
    // The stored length is what makes repeated pointing replace and not append. In "=A1+" the span
    // starts at 4 with length 0; inserting B2 makes it 2 long, and B2:B10 then replaces those two
    // characters and makes it 6.
    SetEntrySelection(app, bar.referenceStart, bar.referenceStart + bar.referenceLength);
    ReplaceEntrySelection(app, text);
    bar.referenceLength = static_cast<int32_t>(std::wcslen(text));
    return bar.referenceLength;
}

int32_t EnterPointMode(App& app) {
    if (app.pointing) return 1;
    Sheet* sheet = ActiveSheet();
    // AcceptsReference comes last because it overwrites the reference span, which should happen
    // only when an entry is open.
    if (!sheet || !app.formulaBar.editing || !AcceptsReference(app)) return 0;
    app.pointSheet = sheet;
    app.pointSavedLeftColumn = sheet->leftColumn;
    app.pointSavedTopRow = sheet->topRow;
    // CellRef takes the row first, unlike the calls here that pass column, then row. Pointing
    // starts at the active cell and moves its own copy of the selection, so the entry's cell is
    // not lost.
    const CellRef active{sheet->selection.activeRow, sheet->selection.activeColumn};
    app.pointSelection.activeRow = active.row;
    app.pointSelection.activeColumn = active.column;
    app.pointSelection.SetFromCorners(active, active);
    // No cell has column -1, so the previous selection cannot match a real one.
    app.previousPointSelection.range.firstCol = -1;
    app.pointing = 1;
    return 1;
}

void App::LeavePointMode() {
    if (!pointing) return;
    pointing = 0;
    if (g_workbook && pointSheet) {
        for (int32_t i = 0; i < g_workbook->sheets.GetSize(); ++i) {
            // The sheet is looked up by pointer because activating it and selecting its tab both
            // need its index.
            if (g_workbook->sheets[i] != pointSheet) continue;
            ActivateSheet(i);
            SelectSheetTab(i);
        }
        // Pointing may have scrolled the sheet, so the view goes back to where it was when
        // pointing began.
        pointSheet->leftColumn = pointSavedLeftColumn;
        pointSheet->topRow = pointSavedTopRow;
        SyncScrollBars();
    }
    InvalidateView(kRedrawAll);
    FocusEntryEdit(*this);
}

// --- The commit --------------------------------------------------------------------------------

int32_t CommitEntry(App& app, bool moveAfter) {
    app.BeginViewUpdate();
    // Must run before the text is stored: CommitCellEntry writes to the active sheet, which may be
    // another one while pointing.
    app.LeavePointMode();
    // The whole text: one longer than the commit buffer is refused, not cut.
    std::vector<wchar_t> text(static_cast<size_t>(GetEntryTextLength(app)) + 1, L'\0');
    GetEntryText(app, text.data(), static_cast<int32_t>(text.size()));
    if (!CommitCellEntry(text.data())) {
        ReportError(app.mainWindow);
        FocusEntryEdit(app);
        // Both ways out lower updateLock again; a new return between them has to do the same.
        --app.updateLock;
        return 0;
    }
    EndEntryEdit(app);
    --app.updateLock;
    // A task run by the commit may have moved the selection itself, and Enter then must not move
    // it further. A moveEnter other than 1 or 2 leaves the active cell where it is.
    if (moveAfter && !app.taskMovedSelection) {
        if (app.moveEnter == 1) app.HandleGridKey(VK_RIGHT);
        if (app.moveEnter == 2) app.HandleGridKey(VK_DOWN);
    }
    app.formulaBar.arrowsMoveCaret = 1;
    return 1;
}

// --- The editor's keys ---------------------------------------------------------------------------

LRESULT EntryEditProc(App& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FormulaBar& bar = app.formulaBar;
    // Copied before any key is handled, as handling it can end the entry.
    const WNDPROC previous = bar.previousProc;
    // On a locked cell the key or click is swallowed after the warning and never reaches the
    // control. While pointing the check is skipped.
    if ((message == WM_KEYDOWN || message == WM_CHAR || message == WM_LBUTTONDOWN) && !app.pointing &&
        ActiveCellLockedUnderProtection()) {
        app.WarnIfActiveCellLocked();
        return 0;
    }
    bool passOn = true;
    LRESULT result = 0;
    switch (message) {
        case WM_KEYDOWN:
            app.LeavePointMode();
            switch (wParam) {
                case VK_LEFT:
                case VK_RIGHT:
                    // Left and Right go on to the control while they move the caret. When they do
                    // not, they act like Up and Down: point if the formula accepts a reference at
                    // the caret, else commit and move.
                    if (bar.arrowsMoveCaret) break;
                    [[fallthrough]];
                case VK_UP:
                case VK_DOWN:
                    if (EnterPointMode(app)) {
                        if (app.mainWindow) SetFocus(app.mainWindow);
                        app.HandleGridKey(wParam);
                        return 1;
                    }
                    [[fallthrough]];
                case VK_TAB:
                    // No move after the commit, because the key itself moves the active cell
                    // through HandleGridKey. A refused commit breaks out, and the still open
                    // editor gets the key.
                    if (CommitEntry(app, false)) {
                        InvalidateMainWindow(app);
                        app.HandleGridKey(wParam);
                        return 1;
                    }
                    break;
                case VK_ESCAPE:
                    // Nothing is committed, so the cell keeps its value.
                    EndEntryEdit(app);
                    app.InvalidateView(kRedrawAll);
                    break;
                case VK_F2:
                    app.LeavePointMode();
                    bar.arrowsMoveCaret = !bar.arrowsMoveCaret;
                    break;
                default: break;
            }
            break;
        case WM_CHAR:
            app.LeavePointMode();
            if (wParam == L'\r' || wParam == L'\n') {
                if (CommitEntry(app, true)) InvalidateMainWindow(app);
                // Consumed even when the commit was refused, so the single-line control never gets
                // the line break.
                return 1;
            }
            // The character of a Tab that ended the entry.
            if (wParam == L'\t') return 1;
            break;
        case WM_COMMAND:
            // The editing subset of the main window's commands.
            passOn = false;
            if (!previous) break;
            switch (LOWORD(wParam)) {
                case kCmdCut: result = CallWindowProcW(previous, window, WM_CUT, 0, 0); break;
                case kCmdCopy: result = CallWindowProcW(previous, window, WM_COPY, 0, 0); break;
                case kCmdPaste: result = CallWindowProcW(previous, window, WM_PASTE, 0, 0); break;
                // Sent directly to the control's own procedure, so it bypasses the key handling
                // above. As with the Delete key, it removes the selection, or the character after
                // the caret when nothing is selected.
                case kCmdClearContents: result = CallWindowProcW(previous, window, WM_KEYDOWN, VK_DELETE, 1); break;
                default: break;
            }
            break;
        case WM_LBUTTONDOWN:
            if (Sheet* sheet = ActiveSheet()) {
                int32_t column, row;
                GetEntryCell(*sheet, column, row);
                // The cell task dialog comes with the task commands.
                if (sheet->CellHasTask(column, row)) return 0;
            }
            // A click places the caret, so Left and Right move it from here on. In a permanent bar
            // the click also opens the entry, with the cell's text already in place.
            bar.arrowsMoveCaret = 1;
            if (!bar.editing) BeginEntryEdit(app);
            app.LeavePointMode();
            break;
        default: break;
    }
    // An entry that ended may have taken its window with it.
    if (passOn && previous && IsWindow(window)) result = CallWindowProcW(previous, window, message, wParam, lParam);
    ReportError(app.mainWindow);
    return result;
}
