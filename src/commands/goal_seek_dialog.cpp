// Tools > Goal Seek: the dialog of the set cell, the target value and the
// changing cell, and the undoable command that runs the search.
#include <cwchar>

#include "actions/commands.h"
#include "commands/data_dialogs.h"
#include "commands/dialog_util.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/help.h"

GoalSeekRequest g_goalSeekRequest;

namespace {

// Room for any text a field can hold that is worth reading; a longer text
// is refused rather than cut to something else.
constexpr int32_t kFieldCapacity = 256;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// The field's whole text; false when it does not fit.
bool ReadField(HWND dialog, int32_t id, wchar_t* out) {
    const int length = GetWindowTextLengthW(GetDlgItem(dialog, id));
    if (length >= kFieldCapacity - 1) return false;
    GetDialogText(dialog, id, out, kFieldCapacity);
    return true;
}

void OnGoalSeekInit(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, 0);
    OverrideBackKey(dialog);
    SetDialogInputMode(dialog, kGoalSeekToValue, kInputModeNumbers);
    if (const Sheet* sheet = ActiveSheet()) {
        wchar_t text[16];
        CellRef{sheet->selection.activeRow, sheet->selection.activeColumn}.ToText(text, 16, false);
        SetDlgItemTextW(dialog, kGoalSeekSetCell, text);
    }
}

// Reads the three fields; the first one that is not valid gets the focus
// and error 4 is shown over the dialog, which stays open.
void OnGoalSeekOk(HWND dialog) {
    GoalSeekRequest request;
    wchar_t text[kFieldCapacity];
    int32_t invalid = 0;
    if (!ReadField(dialog, kGoalSeekSetCell, text) || !ReadGoalSeekCell(text, request.setCell))
        invalid = kGoalSeekSetCell;
    else if (!ReadField(dialog, kGoalSeekToValue, text) || !ReadGoalSeekTarget(text, request.target))
        invalid = kGoalSeekToValue;
    else if (!ReadField(dialog, kGoalSeekChangingCell, text) || !ReadGoalSeekCell(text, request.changingCell))
        invalid = kGoalSeekChangingCell;
    if (invalid) {
        SetFocus(GetDlgItem(dialog, invalid));
        // What the parse met on the way gives way to the one message.
        ClearError();
        SetError(kErrUnexpectedToken);
        ReportError(dialog);
        return;
    }
    g_goalSeekRequest = request;
    EndDialog(dialog, IDOK);
}

INT_PTR CALLBACK GoalSeekDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: OnGoalSeekInit(dialog); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: OnGoalSeekOk(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        case WM_HOTKEY:
            if (HIWORD(lParam) == VK_ESCAPE) SHSendBackToFocusWindow(message, wParam, lParam);
            return TRUE;
        case WM_HELP: ShowHelp(nullptr, 0); return TRUE;
        default: return FALSE;
    }
}

}  // namespace

bool ReadGoalSeekCell(const wchar_t* text, SheetRef& out) {
    SheetRef ref{};
    if (!text || !ParseReferenceText(text, ref, nullptr)) return false;
    // The action works on two cells of the active sheet.
    if (ref.book != 0 || ref.NamesSheet() || !ref.range.IsSingleCell()) return false;
    if (ref.range.firstCol < 0 || ref.range.firstCol > kLastColumn) return false;
    ref.kind = kValueCellRef;
    out = ref;
    return true;
}

bool ReadGoalSeekTarget(const wchar_t* text, double& out) {
    double number = 0;
    if (!text || !ParseNumber(text, &number)) return false;
    out = number;
    return true;
}

void ShowGoalSeekDialog(App& app) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    if (ShowProgramDialog(app, kGoalSeekDialog, GoalSeekDlgProc, 0) != IDOK) return;
    // The grid shows itself without the dialog before the search runs.
    app.InvalidateView(kRedrawAll);
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const GoalSeekRequest& r = g_goalSeekRequest;
    PushGoalSeekCommand(r.setCell.range.firstCol, r.setCell.range.firstRow, r.target, r.changingCell.range.firstCol,
                        r.changingCell.range.firstRow);
    SetCursor(previous);
}
