// What a validated cell shows on the grid: the drop-down box beside a cell
// with a list rule and the list picker it opens, and the input-help window
// with the rule's input message next to the selected cell.
#include <algorithm>
#include <cwchar>

#include "actions/commands.h"
#include "commands/data_dialogs.h"
#include "commands/dialog_util.h"
#include "formula/value_stack.h"
#include "model/format_records.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/string_list.h"
#include "model/text_util.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/grid_paint.h"
#include "shell/validation_view.h"
#include "tasks/task_table.h"

namespace {

// Shows what a validation rule adds to the grid, working on the active sheet with its view state
// kept in g_view. The grid reaches this code through the hooks that InstallDataCommands fills in.
// Painting and hit testing both take the box from ValidationArrowRect, which first asks
// HasValidationDropDown, so they agree on when and where it exists. The picker gathers its items
// from the rule, runs as a modal dialog and enters the chosen text in the active cell. Input help
// is brought up to date by UpdateInputHelp, which keeps, rebuilds or removes a single child
// window.
constexpr int32_t kArrowSize = 14;
constexpr int32_t kInputHelpOffset = 5;
// Counts the terminator, so the longest text that can be picked has 299 characters.
constexpr int32_t kPickerTextCapacity = 300;

// The drop-down box shown, and the input-help window with its font.
struct ValidationView {
    // Set by the first paint that isn't invalidate-only; arrowRect has no meaning before that.
    int32_t arrowShown = 0;
    RECT arrowRect = {};
    HWND inputHelpWindow = nullptr;
    // Owned here: a static control doesn't delete a font given to it with WM_SETFONT.
    HFONT inputHelpFont = nullptr;
    // Only compared, never dereferenced.
    const Sheet* inputHelpSheet = nullptr;  // where the window was made for
    POINT inputHelpAnchor = {};             // and at which point
};
ValidationView g_view;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// True implies that an active sheet exists; ValidationArrowRect relies on this and doesn't test
// the pointer again.
bool ActiveCellHasDropDown(App& app) {
    const Sheet* sheet = ActiveSheet();
    return sheet && HasValidationDropDown(app, sheet->selection.activeColumn, sheet->selection.activeRow);
}

// With invalidateOnly the box is only marked for repainting and the recorded rectangle stays as it
// was, so the next real paint can still find and clear the old place. A null dc records the box
// without drawing it.
void PaintValidationArrow(App& app, HDC dc, bool invalidateOnly) {
    RECT box;
    if (!ValidationArrowRect(app, box)) return;
    // When the box has moved, its former place must be erased, hence TRUE. This has to come before
    // arrowRect is overwritten below.
    if (g_view.arrowShown && !EqualRect(&g_view.arrowRect, &box) && app.mainWindow)
        InvalidateRect(app.mainWindow, &g_view.arrowRect, TRUE);
    if (invalidateOnly) {
        if (app.mainWindow) InvalidateRect(app.mainWindow, &box, FALSE);
        return;
    }
    g_view.arrowShown = 1;
    g_view.arrowRect = box;
    if (!dc) return;
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    // The arrow is kept inside the right edge. For a box from 100 to 114 the limit is 113, and the
    // corners lie at x = 103, 109 and 106, the last one three pixels lower: a triangle pointing
    // down.
    const LONG limit = box.right - 1;
    const LONG x0 = std::min(box.left + 3, limit);
    const POINT corners[3] = {{std::min(x0, limit), box.top + 4},
                              {std::min(x0 + 6, limit), box.top + 4},
                              {std::min(box.left + 6, limit), box.top + 7}};
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Polygon(dc, corners, 3);
    // The caller's pen and brush go back into its dc; the stock objects used here need no
    // deletion.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

// Repaints the inside of the last painted box. Taking 2 pixels off each side leaves 10 of the 14
// pixels of width.
void InvalidateValidationArrow(App& app) {
    if (!g_view.arrowShown) return;
    RECT inner = g_view.arrowRect;
    InflateRect(&inner, -2, -2);
    if (app.mainWindow) InvalidateRect(app.mainWindow, &inner, FALSE);
}

bool ValidationArrowAtPoint(App& app, POINT point) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    CellRef cell;
    app.CellAtPoint(point, cell);
    const CellRange& range = sheet->selection.range;
    // The box hangs outside the selection, beside its first row, so a point over the selected
    // columns or in another row is ruled out before the rule is looked up.
    if (cell.row != range.firstRow || static_cast<int32_t>(cell.column) <= range.lastCol) return false;
    RECT box;
    return ActiveCellHasDropDown(app) && ValidationArrowRect(app, box) && PtInRect(&box, point);
}

// The window goes first because it still uses the font. Both handles are cleared, so calling this
// again does nothing; the sheet and anchor may stay, as InputHelpShows tests the window before
// them.
void DestroyInputHelp() {
    if (g_view.inputHelpWindow) DestroyWindow(g_view.inputHelpWindow);
    g_view.inputHelpWindow = nullptr;
    // The font goes with its window.
    if (g_view.inputHelpFont) DeleteObject(g_view.inputHelpFont);
    g_view.inputHelpFont = nullptr;
}

// --- The list picker ------------------------------------------------------------------------

struct ListPicker {
    // Borrowed from the sheet's validations for as long as the dialog runs.
    const ValidationRule* rule = nullptr;
    // The cell for which a formula list is evaluated and whose present text is preselected.
    CellPosition position{};
    // Filled by OnPickerOk just before the dialog ends with IDOK; it stays empty on cancel.
    wchar_t chosen[kPickerTextCapacity] = {};
};

void OnPickerInit(HWND dialog, ListPicker& picker) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    HWND list = GetDlgItem(dialog, kValidationPickerList);
    RECT client;
    GetClientRect(dialog, &client);
    // The menu bar covers the bottom of the dialog, so its height is taken off the list's; the
    // height is then held at zero or more.
    if (HWND bar = SHFindMenuBar(dialog)) {
        RECT barRect;
        GetWindowRect(bar, &barRect);
        client.bottom -= barRect.bottom - barRect.top;
    }
    MoveWindow(list, 0, 0, client.right, std::max<LONG>(client.bottom, 0), TRUE);
    StringList items;
    CollectValidationListItems(*picker.rule, picker.position, items);
    wchar_t current[kPickerTextCapacity] = {};
    if (Sheet* sheet = ActiveSheet())
        sheet->GetDisplayText(picker.position.column, picker.position.row, current, kPickerTextCapacity);
    int32_t selected = -1;
    for (int32_t i = 0; i < items.GetSize(); ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items.Get(i)));
        // The first item that equals the cell's display text exactly is selected, so duplicates
        // resolve to the upper one. Using i as the list index requires a list box that keeps the
        // order of insertion.
        if (selected < 0 && std::wcscmp(items.Get(i), current) == 0) selected = i;
    }
    if (selected >= 0) SendMessageW(list, LB_SETCURSEL, selected, 0);
    SetFocus(list);
}

void OnPickerOk(HWND dialog, ListPicker& picker) {
    HWND list = GetDlgItem(dialog, kValidationPickerList);
    const auto selected = static_cast<int32_t>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    // Without a selection the dialog simply stays open.
    if (selected < 0) return;
    const auto length = static_cast<int32_t>(SendMessageW(list, LB_GETTEXTLEN, selected, 0));
    // LB_GETTEXT takes no buffer size, so the length must be checked beforehand. It excludes the
    // terminator: 299 still fits, 300 doesn't, and an error comes back negative.
    if (length < 0 || length >= kPickerTextCapacity) return;
    SendMessageW(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(picker.chosen));
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK ValidationListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND checks it.
    auto* picker = reinterpret_cast<ListPicker*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            OnPickerInit(dialog, *reinterpret_cast<ListPicker*>(lParam));
            // FALSE keeps the focus that OnPickerInit has set on the list.
            return FALSE;
        case WM_COMMAND:
            if (!picker) return FALSE;
            if (LOWORD(wParam) == IDOK ||
                (LOWORD(wParam) == kValidationPickerList && HIWORD(wParam) == LBN_DBLCLK)) {
                OnPickerOk(dialog, *picker);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                // Any result other than IDOK makes ShowValidationListPicker leave the cell alone.
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        default: return FALSE;
    }
}

}  // namespace

bool HasValidationDropDown(App&, int32_t column, int32_t row) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    const CellRange& selection = sheet->selection.range;
    CellRange cell = CellRange::FromCell(CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)});
    // A merged block stands in for its single cell here. The comparison below then accepts a
    // selection of exactly that cell or block, and a wider selection gets no box.
    sheet->mergedRanges.FindContaining(column, row, &cell);
    if (!cell.Equals(selection)) return false;
    return sheet->validations.HasInCellDropDown(column, row);
}

bool ValidationArrowRect(App& app, RECT& out) {
    const Sheet* sheet = ActiveSheet();
    if (!ActiveCellHasDropDown(app)) return false;
    const CellRange& range = sheet->selection.range;
    // The box starts where the column after the selection starts, so it doesn't cover the cell's
    // own text.
    out.left = app.ColumnLeft(range.lastCol + 1, false);
    out.right = out.left + kArrowSize;
    out.bottom = app.RowTop(range.firstRow + 1, false);
    const int32_t rowHeight = sheet->IsRowHidden(range.firstRow) ? 0 : app.ZoomHeight(sheet->GetRowHeightPixels(range.firstRow));
    // The box stands on the bottom edge of the first row and is never taller than it. With the
    // bottom at 60, a row of 17 pixels gives a top of 46 and one of 10 gives 50; a hidden row
    // gives an empty box that no point can hit.
    out.top = out.bottom - std::min(kArrowSize, rowHeight);
    return true;
}

// Appends to out, either from the rule's literal items or from the cells its formula refers to. If
// a string can't be added, collecting stops and the items added so far remain.
void CollectValidationListItems(const ValidationRule& rule, const CellPosition& position, StringList& out) {
    if (rule.GetListIsLiteral()) {
        if (!rule.listItems) return;
        for (int32_t i = 0; i < rule.listItems->GetSize(); ++i) {
            const wchar_t* item = rule.listItems->Get(i);
            wchar_t trimmed[kMaxListItemLength + 1];
            size_t start = 0;
            // A null item counts as empty. Empty and all-blank items still produce an entry, so
            // the list keeps its number of lines.
            size_t end = item ? std::wcslen(item) : 0;
            while (start < end && IsBlank(item[start])) ++start;
            while (end > start && IsBlank(item[end - 1])) --end;
            // For "  ab " start is 2 and end is 4, so "ab" is copied. Longer items are cut to what
            // the buffer holds beside its terminator.
            const size_t length = std::min<size_t>(end - start, kMaxListItemLength);
            if (length) std::wmemcpy(trimmed, item + start, length);
            trimmed[length] = L'\0';
            if (!out.AddCopy(trimmed)) return;
        }
        return;
    }
    SheetRef ref{};
    // The formula is evaluated for the given position and must yield a reference; any other result
    // leaves the list empty.
    if (!g_workbook || !EvaluateFormulaToReference(rule.formula1, position, ref)) return;
    SheetSource* source = g_workbook->GetBookSheet(ref.book, ref.firstSheet);
    if (!source) return;
    const CellRange range = ref.GetRange();
    const int32_t firstColumn = std::max<int32_t>(range.firstCol, 0);
    const int32_t lastColumn = std::min<int32_t>(range.lastCol, kLastColumn);
    // A whole column offers its used rows only: the rows end at the last
    // one that holds a value in any of the range's columns.
    int32_t lastRow = -1;
    for (int32_t c = firstColumn; c <= lastColumn; ++c) lastRow = std::max(lastRow, source->LastUsedRow(c));
    lastRow = std::min<int32_t>(lastRow, range.lastRow);
    // Goes down each column before moving to the next. If A is used to row index 4 and B to 9,
    // both offer rows up to 9, and empty cells among them give entries too.
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        for (int32_t r = range.firstRow; r <= lastRow; ++r) {
            wchar_t shown[kValueTextCapacity];
            source->GetDisplayText(c, r, shown, kValueTextCapacity);
            if (!out.AddCopy(shown)) return;
        }
    }
}

void ShowValidationListPicker(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const int32_t index = sheet->validations.FindCell(sheet->selection.activeColumn, sheet->selection.activeRow);
    if (index < 0) return;
    const ValidationRule* rule = sheet->validations[index].rule;
    // Only a list rule has items to offer, so other rule types end here even when they cover the
    // cell.
    if (!rule || rule->GetType() != kValidateList) return;
    // May live on the stack because the dialog is modal and returns before this function does.
    ListPicker picker;
    picker.rule = rule;
    picker.position = ValidationActivePosition();
    if (ShowProgramDialog(app, kValidationPickerDialog, ValidationListDlgProc, reinterpret_cast<LPARAM>(&picker)) !=
        IDOK)
        return;
    // A refused entry also skips the cell's task. The task then runs for the active cell as it is
    // after the entry, read afresh from the workbook.
    if (!app.EnterTextInActiveCell(picker.chosen)) return;
    if (g_workbook && g_workbook->tasks && g_workbook->activeSheet) {
        const SheetSelection& selection = g_workbook->activeSheet->selection;
        g_workbook->tasks->RunTaskForCell(CellRef{selection.activeRow, selection.activeColumn}, false);
    }
}

// --- Input help -------------------------------------------------------------------------------

wchar_t* BuildInputHelpText(const wchar_t* title, const wchar_t* message) {
    const size_t titleLength = title ? std::wcslen(title) : 0;
    const size_t messageLength = message ? std::wcslen(message) : 0;
    // The caller releases the text with WorkbookFree. The 10 extra characters cover the four of
    // the line breaks and the terminator: a title of 3 and a message of 6 put the terminator at
    // index 13, within 19.
    auto* text = static_cast<wchar_t*>(WorkbookAlloc((titleLength + messageLength + 10) * sizeof(wchar_t)));
    if (!text) return nullptr;
    size_t at = 0;
    // The blank line belongs to the title; without one the message starts at index 0.
    if (titleLength) {
        std::wmemcpy(text, title, titleLength);
        at = titleLength;
        std::wmemcpy(text + at, L"\r\n\r\n", 4);
        at += 4;
    }
    if (messageLength) std::wmemcpy(text + at, message, messageLength);
    text[at + messageLength] = L'\0';
    return text;
}

void MeasureInputHelp(HDC dc, const wchar_t* text, RECT& out) {
    SetRect(&out, 0, 0, 0, 0);
    DrawTextW(dc, text, -1, &out, DT_CALCRECT | DT_CENTER);
    // The first measurement breaks only at the text's own line ends. If that is too wide, the
    // width is fixed at the maximum and word wrapping finds the height.
    if (out.right - out.left > kInputHelpMaxWidth) {
        SetRect(&out, 0, 0, kInputHelpMaxWidth, 0);
        DrawTextW(dc, text, -1, &out, DT_CALCRECT | DT_CENTER | DT_WORDBREAK);
    }
}

// The window shows this text for this sheet at this point already.
bool InputHelpShows(const Sheet* sheet, const wchar_t* text, POINT at) {
    HWND window = g_view.inputHelpWindow;
    if (!window || !IsWindow(window) || g_view.inputHelpSheet != sheet || g_view.inputHelpAnchor.x != at.x ||
        g_view.inputHelpAnchor.y != at.y)
        return false;
    const int length = GetWindowTextLengthW(window);
    auto* shown = static_cast<wchar_t*>(WorkbookAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    // Failing to get memory counts as a difference, so the window is rebuilt rather than left with
    // old text.
    if (!shown) return false;
    GetWindowTextW(window, shown, length + 1);
    const bool same = std::wcscmp(shown, text) == 0;
    WorkbookFree(shown);
    return same;
}

void UpdateInputHelp(App& app) {
    Sheet* sheet = ActiveSheet();
    const int32_t column = sheet ? sheet->selection.activeColumn : 0;
    const int32_t row = sheet ? sheet->selection.activeRow : 0;
    if (!sheet || !app.mainWindow || !sheet->validations.HasInputMessage(column, row)) {
        DestroyInputHelp();
        return;
    }
    // HasInputMessage was true for this cell, which is why the rule is used without a null check.
    const ValidationRule* rule = sheet->validations.RuleAt(column, row);
    wchar_t* text = BuildInputHelpText(rule->inputTitle, rule->inputMessage);
    if (!text) {
        DestroyInputHelp();
        return;
    }
    POINT at;
    // A moved window keeps its stored corner; otherwise a selection ending at (120, 80) puts the
    // window at (125, 85).
    if (sheet->inputHelpMoved) {
        at = POINT{sheet->inputHelpRect.left, sheet->inputHelpRect.top};
    } else {
        // Below and right of the selection as it stands on the screen now.
        RECT selection;
        RangeToScreenRect(sheet->selection.range, selection);
        at = POINT{selection.right + kInputHelpOffset, selection.bottom + kInputHelpOffset};
    }
    // Every paint asks again: a window that stays as it is is only redrawn
    // over the grid, since taking it down would ask for another paint.
    if (InputHelpShows(sheet, text, at)) {
        InvalidateRect(g_view.inputHelpWindow, nullptr, TRUE);
        WorkbookFree(text);
        return;
    }
    DestroyInputHelp();
    g_view.inputHelpSheet = sheet;
    // Holds the point asked for, not the one after clamping. Otherwise a window pushed back inside
    // the grid would never match and would be rebuilt at every paint.
    g_view.inputHelpAnchor = at;
    // Created hidden and without size, because its size depends on text measured in its own dc;
    // SetWindowPos below sizes and shows it.
    g_view.inputHelpWindow = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_BORDER | SS_CENTER, at.x, at.y, 0, 0,
                                             app.mainWindow, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!g_view.inputHelpWindow) {
        WorkbookFree(text);
        return;
    }
    FontRecord font;
    font.SetFace(L"Arial");
    font.height = 200;
    font.weight = 0;
    font.colour = 0x7FFF;
    font.charset = 1;
    LOGFONTW logFont;
    font.ToLogFont(logFont);
    g_view.inputHelpFont = CreateFontIndirectW(&logFont);
    SendMessageW(g_view.inputHelpWindow, WM_SETFONT, reinterpret_cast<WPARAM>(g_view.inputHelpFont), FALSE);

    RECT box;
    HDC dc = GetDC(g_view.inputHelpWindow);
    // WM_SETFONT doesn't select the font into a dc from GetDC, so it is selected here for
    // measuring and taken out before the release.
    HGDIOBJ old = SelectObject(dc, g_view.inputHelpFont);
    MeasureInputHelp(dc, text, box);
    SelectObject(dc, old);
    ReleaseDC(g_view.inputHelpWindow, dc);
    // Room for the border on every side.
    const int32_t border = 2 * GetSystemMetrics(SM_CXBORDER);
    OffsetRect(&box, at.x, at.y);
    box.right += border;
    box.bottom += border;
    // Clamping needs the final size, so it follows the move to the anchor and the added border.
    ClampRectangleInside(box, app.gridArea);
    SetWindowTextW(g_view.inputHelpWindow, text);
    SetWindowPos(g_view.inputHelpWindow, HWND_TOP, box.left, box.top, box.right - box.left, box.bottom - box.top,
                 SWP_SHOWWINDOW);
    WorkbookFree(text);
    // Stores the window's actual place on the sheet, from which the corner is taken once
    // inputHelpMoved is set.
    sheet->inputHelpRect = box;
}

// Null while no help is shown.
HWND InputHelpWindow() { return g_view.inputHelpWindow; }

void InstallDataCommands() {
    g_validationViewHooks.hasDropDown = ActiveCellHasDropDown;
    g_validationViewHooks.arrowAtPoint = ValidationArrowAtPoint;
    g_validationViewHooks.showListPicker = ShowValidationListPicker;
    g_validationViewHooks.paintArrow = PaintValidationArrow;
    g_validationViewHooks.invalidateArrow = InvalidateValidationArrow;
    g_validationViewHooks.updateInputHelp = UpdateInputHelp;
    g_validationViewHooks.inputHelpWindow = InputHelpWindow;
}
