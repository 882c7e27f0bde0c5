// Data > Sort: the dialog that edits the process-wide sort settings and the
// command that sorts the selection with them.
#include <algorithm>
#include <cwchar>

#include "actions/cell_actions.h"
#include "actions/commands.h"
#include "actions/sort.h"
#include "commands/data_dialogs.h"
#include "commands/dialog_util.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/help.h"

namespace {

// Lets the user choose up to three sort keys and their orders, then queues the sort of the
// selection. SortSelection may first grow a single active cell to its data region, and it refuses
// a selection with merged ranges before it opens the dialog. The dialog and the label functions
// work on g_sortSettings: a check box writes to it at once and the key lists are rebuilt from it,
// while keys and orders are written on OK. PushSortCommand runs last, when the settings are
// complete.
constexpr int kNoneString = 2511;
constexpr int kAscendingString = 2512;
constexpr int kDescendingString = 2513;
constexpr int kColumnString = 2565;
constexpr int kRowString = 2566;
constexpr int32_t kLabelCapacity = 300;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

void AddComboText(HWND dialog, int32_t id, const wchar_t* text) {
    SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void AddComboString(HWND dialog, int32_t id, int stringId) {
    wchar_t text[kLabelCapacity];
    if (LoadProgramString(stringId, text, kLabelCapacity) == 0) text[0] = L'\0';
    AddComboText(dialog, id, text);
}

int32_t ComboSelection(HWND dialog, int32_t id) {
    return static_cast<int32_t>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// The three key lists from the selection and the settings, the first entry
// of each selected.
void FillSortKeyLists(HWND dialog) {
    const SortSettings& s = g_sortSettings;
    // A header row has a meaning only when rows are sorted by columns, so the box is disabled for
    // the other direction.
    EnableWindow(GetDlgItem(dialog, kSortHeaderRow), s.topToBottom != 0);
    for (int32_t id : {kSortKey1, kSortKey2, kSortKey3}) SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
    // The entry for no key goes in before the labels and only into lists 2 and 3, so their indexes
    // run one ahead of list 1. OnSortOk relies on this shift.
    AddComboString(dialog, kSortKey2, kNoneString);
    AddComboString(dialog, kSortKey3, kNoneString);
    if (Sheet* sheet = ActiveSheet()) {
        const CellRange range = sheet->selection.range;
        const int32_t count = SortKeyCount(range, s);
        for (int32_t i = 0; i < count; ++i) {
            wchar_t label[kLabelCapacity];
            SortKeyLabel(*sheet, range, s, i, label, kLabelCapacity);
            for (int32_t id : {kSortKey1, kSortKey2, kSortKey3}) AddComboText(dialog, id, label);
        }
    }
    // A rebuilt list has lost its selection, so a change of direction or header row puts list 1
    // back on the first label and the other two on no key.
    for (int32_t id : {kSortKey1, kSortKey2, kSortKey3}) SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

void OnSortInit(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    FillSortKeyLists(dialog);
    const SortSettings& s = g_sortSettings;
    const int32_t lists[] = {kSortOrder1, kSortOrder2, kSortOrder3};
    const int32_t ascending[] = {s.ascending1, s.ascending2, s.ascending3};
    for (int32_t i = 0; i < 3; ++i) {
        AddComboString(dialog, lists[i], kAscendingString);
        AddComboString(dialog, lists[i], kDescendingString);
        // Index 0 is ascending and 1 descending; OnSortOk reads the order back by comparing with
        // 0, so the two strings must stay in this order.
        SendDlgItemMessageW(dialog, lists[i], CB_SETCURSEL, ascending[i] ? 0 : 1, 0);
    }
    CheckDlgButton(dialog, kSortHeaderRow, s.headerRow ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kSortCaseSensitive, s.caseSensitive ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kSortRows, s.topToBottom ? BST_UNCHECKED : BST_CHECKED);
}

void OnSortOk(HWND dialog) {
    SortSettings& s = g_sortSettings;
    s.ascending1 = ComboSelection(dialog, kSortOrder1) == 0;
    s.ascending2 = ComboSelection(dialog, kSortOrder2) == 0;
    s.ascending3 = ComboSelection(dialog, kSortOrder3) == 0;
    // CB_GETCURSEL gives -1 for a list without a selection, as when no sheet filled it; the key
    // then becomes 0.
    s.key1 = std::max(ComboSelection(dialog, kSortKey1), 0);
    // "(none)" heads the lists of keys 2 and 3, so it gives -1.
    s.key2 = std::max(ComboSelection(dialog, kSortKey2), 0) - 1;
    // Index 3 gives key 2, the third column or row of the selection; index 0, or no selection at
    // all, gives -1.
    s.key3 = std::max(ComboSelection(dialog, kSortKey3), 0) - 1;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK SortDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: OnSortInit(dialog); return TRUE;
        case WM_COMMAND: {
            // The check boxes change the settings at once; Cancel keeps what
            // they changed.
            const bool checked = IsDlgButtonChecked(dialog, LOWORD(wParam)) == BST_CHECKED;
            switch (LOWORD(wParam)) {
                case kSortCaseSensitive: g_sortSettings.caseSensitive = checked; return TRUE;
                case kSortRows:
                    // The box stands for sorting by rows, the opposite of the setting. The setting
                    // must change before the lists are refilled, because they read it.
                    g_sortSettings.topToBottom = !checked;
                    FillSortKeyLists(dialog);
                    return TRUE;
                case kSortHeaderRow:
                    g_sortSettings.headerRow = checked;
                    FillSortKeyLists(dialog);
                    return TRUE;
                case IDOK: OnSortOk(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        }
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

int32_t SortKeyCount(const CellRange& range, const SortSettings& settings) {
    if (settings.topToBottom) return range.lastCol - range.firstCol + 1;
    // Both ends of the range count. With a first row of 4 and a last row of 9 the result is 6,
    // unless kMaxSortKeyRows is smaller and cuts it.
    const int32_t last = std::min<int32_t>(range.lastRow, range.firstRow + kMaxSortKeyRows - 1);
    return last - range.firstRow + 1;
}

void SortKeyLabel(Sheet& sheet, const CellRange& range, const SortSettings& settings, int32_t index,
                  wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    out[0] = L'\0';
    wchar_t word[64];
    if (settings.topToBottom) {
        const int32_t column = range.firstCol + index;
        if (settings.headerRow) {
            sheet.GetDisplayText(column, range.firstRow, out, capacity);
            // A header cell that shows nothing falls through to the column's letters, so the list
            // has no blank entry for it.
            if (out[0]) return;
        }
        if (LoadProgramString(kColumnString, word, 64) == 0) word[0] = L'\0';
        wchar_t letters[4];
        ColumnToLetters(column, letters, 4);
        std::swprintf(out, static_cast<size_t>(capacity), L"%ls %ls", word, letters);
    } else {
        if (LoadProgramString(kRowString, word, 64) == 0) word[0] = L'\0';
        // Rows count from 0 inside the program and from 1 on screen: first row 4 with index 0 is
        // labelled 5.
        std::swprintf(out, static_cast<size_t>(capacity), L"%ls %i", word, range.firstRow + index + 1);
    }
}

void SortSelection(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const SheetSelection& selection = sheet->selection;
    CellRange region;
    if (selection.range.IsSingleCell() &&
        sheet->ComputeCurrentRegion(selection.activeColumn, selection.activeRow, region)) {
        // The data region around the cell becomes the selection: the active
        // cell at its first cell, the selection out to its last.
        app.MoveActiveCell(region.firstCol, region.firstRow, kExtendNone, true);
        if (region.IsMultiCell()) app.MoveActiveCell(region.lastCol, region.lastRow, kExtendFromActive, false);
    }
    // This test comes after the selection may have grown, so it also finds merged ranges in the
    // region just selected.
    if (sheet->mergedRanges.FindInside(sheet->selection.range) >= 0) {
        SetError(kErrSortMerged);
        return;
    }
    if (ShowProgramDialog(app, kSortDialog, SortDlgProc, 0) != IDOK) return;
    PushSortCommand();
}
