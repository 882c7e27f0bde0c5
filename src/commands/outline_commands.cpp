// Groups, levels and details of outlines: Tools > Outline, and the dialog
// that asks whether Group and Ungroup work on rows or on columns.
#include <iterator>

#include "actions/outline.h"
#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/help.h"

namespace {

constexpr int32_t kGroupDialog = 167;
constexpr int32_t kIdRows = 1067;
constexpr int32_t kIdColumns = 1068;

// Carries the wording in and the choice out. It lives on the stack of App::ChangeOutlineLevel,
// which waits until the dialog has ended.
struct GroupDialogState {
    bool ungroup = false;
    bool columns = false;  // the choice at OK
};

INT_PTR CALLBACK GroupDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // Only WM_INITDIALOG brings the pointer, so it is kept in the window for the later OK.
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            const auto* state = reinterpret_cast<const GroupDialogState*>(lParam);
            InitFullScreenDialog(dialog, 0, state && state->ungroup ? L"UnGroup" : L"Group", 0);
            // Rows is preselected, so OK without a choice means rows.
            CheckRadioButton(dialog, kIdRows, kIdColumns, kIdRows);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                if (auto* state = reinterpret_cast<GroupDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER)))
                    state->columns = IsDlgButtonChecked(dialog, kIdColumns) == BST_CHECKED;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                // Any result but IDOK makes the caller stop without changing an outline.
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        case WM_HELP: ShowHelp(L"outlining", 0); return TRUE;
    }
    return FALSE;
}

void ShowDetail(App& app) { app.ShowOrHideDetail(true); }
void HideDetail(App& app) { app.ShowOrHideDetail(false); }
void Group(App& app) { app.GroupSelection(); }
void Ungroup(App& app) { app.UngroupSelection(); }
void Clear(App& app) { app.ClearOutline(); }
void Auto(App& app) { app.AutoOutline(); }

// Pairs menu command ids with thin wrappers, because the table holds plain functions that take the
// App.
const CommandHandler kHandlers[] = {
    {40202, ShowDetail, 0}, {40203, HideDetail, 0}, {40135, Group, 0},
    {40136, Ungroup, 0},    {40137, Clear, 0},      {40138, Auto, 0},
};

}  // namespace

const CommandTable g_outlineCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};

// A selection of whole rows or whole columns answers the question itself; the dialog appears only
// for other selections. Without an active sheet nothing happens.
void App::ChangeOutlineLevel(bool ungroup) {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return;
    const CellRange& range = sheet->selection.range;
    bool rows = range.IsWholeRows(), columns = range.IsWholeColumns();
    if (!rows && !columns) {
        // Neither whole rows nor whole columns: the user says which.
        GroupDialogState state{ungroup, false};
        // The address of the local state is handed over as lParam, and GroupDlgProc writes the
        // choice into it before it returns IDOK.
        if (ShowProgramDialog(*this, kGroupDialog, GroupDlgProc, reinterpret_cast<LPARAM>(&state)) != IDOK) return;
        columns = state.columns;
        // After the dialog exactly one of the two is set.
        rows = !columns;
    }
    PushOutlineLevelCommand(rows, columns, ungroup);
}
