/*
 * Turns command ids into calls on the app, the editor, the Push commands and the hooks in
 * g_mainWindowHooks. DispatchEntryCommand serves the ids that apply while an entry is open and
 * sends Cut, Copy, Paste and Clear to the edit window, while DispatchCommand serves the grid and
 * acts on the selection. DispatchCommand offers an id to the runCommand hook first, so its own
 * range test and switch see just what the hook declined. Both return false for an id they do not
 * know.
 */
#include "shell/command_dispatch.h"

#include <cwchar>

#include "actions/commands.h"
#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/path_util.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/cell_editor.h"
#include "shell/documents.h"
#include "shell/grid_input.h"
#include "shell/grid_view.h"
#include "shell/help.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"

namespace {

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

constexpr int32_t kCmdEnterButton = 9100;
constexpr int32_t kCmdHideRows = 40058;
constexpr int32_t kCmdUnhideRows = 40059;
constexpr int32_t kCmdInsertFunctionButton = 9102;
constexpr int32_t kCmdAutoSum = 904;

// The editor's own Cut, Copy, Paste and Clear, unless a reference is being
// pointed at.
void SendToEditor(App& app, int32_t command) {
    if (app.pointing || !app.formulaBar.editWindow) return;
    SendMessageW(app.formulaBar.editWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// The save prompt comes before anything else, so a user who stops there keeps the open document
// and its view. An unused slot is an empty string and opens nothing. A path whose file is gone
// gives a warning and stays in the list.
void OpenRecentFile(App& app, int32_t index) {
    if (!QuerySaveChanges(app)) return;
    const wchar_t* path = app.recentFiles[index];
    if (!path[0]) return;
    app.InvalidateView(kRedrawAll);
    if (FileExists(path)) {
        OpenDocument(app, path);
        app.InvalidateView(kRedrawAll);
        return;
    }
    // The buffer holds a path of full length plus 60 characters for the sentence around it;
    // FormatPathMessage cuts a longer text to fit.
    wchar_t text[60 + kShellPathCapacity];
    FormatPathMessage(kCouldNotFindString, L"Could not find '%s'.", path, text, 60 + kShellPathCapacity);
    ShowMessageBox(app.mainWindow, text, L"Velmo", MB_ICONWARNING);
}

}  // namespace

void ReportCommandUnavailable(App& app) {
    ShowMessageBox(app.mainWindow, L"This command is not available in this version.", L"Velmo", MB_ICONINFORMATION);
}

void AutoSum(App& app) {
    if (app.WarnIfActiveCellLocked()) return;
    if (app.formulaBar.editing) {
        app.LeavePointMode();
        ReplaceEntrySelection(app, L"SUM()");
        int32_t start, end;
        GetEntrySelection(app, start, end);
        // The selection is expected to end just behind the inserted text, so one character back
        // lies between the brackets: inserted at 3, SUM() ends at 8 and the caret goes to 7.
        SetEntrySelection(app, end - 1, end - 1);
        FocusEntryEdit(app);
        return;
    }
    app.EditActiveCell(L"=SUM()");
    // Caret position 5 lies behind the five characters of =SUM( and before the closing bracket.
    SetEntrySelection(app, 5, 5);
}

// Entering stores each sheet's zoom before it may be lowered; leaving restores it just where the
// zoom still equals fsZoom. With dfsZoom set and fsZoom at 75, a sheet at 100 goes to 75 and back
// to 100, a sheet at 50 stays at 50 both ways, and a sheet set to 120 in the meantime keeps 120.
void SetFullScreen(App& app, bool on) {
    app.fullScreen = on ? 1 : 0;
    if (g_workbook) {
        for (int32_t i = 0; i < g_workbook->sheets.GetSize(); ++i) {
            Sheet* sheet = g_workbook->sheets[i];
            if (on) {
                sheet->savedZoom = sheet->zoom;
                if (app.dfsZoom && app.fsZoom < sheet->zoom) sheet->zoom = app.fsZoom;
            } else if (sheet->zoom == app.fsZoom) {
                sheet->zoom = sheet->savedZoom;
            }
        }
    }
    if (g_mainWindowHooks.relayout) g_mainWindowHooks.relayout(app);
    if (app.mainWindow) InvalidateRect(app.mainWindow, nullptr, FALSE);
}

// F9 reaches the Format Cells command as the menu does, through the tables.
void ShowFormatCellsDialog(App& app) {
    if (!g_mainWindowHooks.runCommand || !g_mainWindowHooks.runCommand(app, kCmdFormatCells))
        ReportCommandUnavailable(app);
}

// True means that the id belongs to this subset, not that something happened: Undo with no edit
// window, or Cut while pointing, still returns true.
bool DispatchEntryCommand(App& app, int32_t command) {
    switch (command) {
        case kCmdCancel:
            app.LeavePointMode();
            EndEntryEdit(app);
            app.InvalidateView(kRedrawAll);
            break;
        case kCmdAutoSum: AutoSum(app); break;
        case kCmdEnterButton:
            CommitEntry(app, true);
            app.InvalidateView(kRedrawAll);
            break;
        case kCmdUndo:
            if (app.formulaBar.editWindow) SendMessageW(app.formulaBar.editWindow, EM_UNDO, 0, 0);
            break;
        case kCmdCut:
        case kCmdCopy:
        case kCmdPaste: SendToEditor(app, command); break;
        // The editor's procedure clears its selection on Clear Contents.
        case kCmdClearAll:
        case kCmdClearContents: SendToEditor(app, kCmdClearContents); break;
        case kCmdDecimalSeparator: {
            const wchar_t separator[2] = {g_locale.decimalSeparator, L'\0'};
            app.InsertCharacter(separator);
            break;
        }
        case kCmdMinus: app.InsertCharacter(L"-"); break;
        case kCmdInsertFunctionButton:
        case kCmdInsertFunction:
        case kCmdDefineName:
        case kCmdInsertName:
        case kCmdInsertChar:
            if (!g_mainWindowHooks.runCommand || !g_mainWindowHooks.runCommand(app, command))
                ReportCommandUnavailable(app);
            break;
        default: return false;
    }
    return true;
}

bool DispatchCommand(App& app, int32_t command) {
    if (g_mainWindowHooks.runCommand && g_mainWindowHooks.runCommand(app, command)) return true;
    // The ids run upwards from 5341 with the slot number, so 5343 opens slot 2, the third path.
    if (command >= kCmdFirstRecentFile && command < kCmdFirstRecentFile + kRecentFileCount) {
        OpenRecentFile(app, command - kCmdFirstRecentFile);
        return true;
    }
    switch (command) {
        case kCmdAutoSum: AutoSum(app); return true;
        case kCmdUndo: UndoCommand(app); return true;
        case kCmdRedo: RedoCommand(app); return true;
        case kCmdFormatCells: ShowFormatCellsDialog(app); return true;
        case kCmdFullScreen: SetFullScreen(app, !app.fullScreen); return true;
        case kCmdHelp: ShowHelp(nullptr, 0); return true;
        case kCmdCut: app.CopySelection(true); return true;
        case kCmdCopy: app.CopySelection(false); return true;
        case kCmdPaste: app.PasteClipboard(); return true;
        case kCmdFillRight: PushFillCommand(false, false); return true;
        case kCmdFillDown: PushFillCommand(true, false); return true;
        case kCmdHideRows: PushRowsHiddenCommand(true); return true;
        case kCmdUnhideRows: PushRowsHiddenCommand(false); return true;
        case kCmdChart:
            // The chart window is installed by start-up.
            if (g_mainWindowHooks.runChart)
                g_mainWindowHooks.runChart(app);
            else
                ReportCommandUnavailable(app);
            return true;
        case kCmdSelectAll:
            SelectAll();
            app.selectMode = 0;
            return true;
        case kCmdSelectCells: app.selectMode = !app.selectMode; return true;
        case kCmdSelectRows:
        case kCmdSelectColumns:
            // Whole rows or columns from the active cell, then extending.
            if (!app.selectMode && ActiveSheet()) {
                Sheet* sheet = ActiveSheet();
                app.selectionExtend = command == kCmdSelectRows ? kExtendRows : kExtendColumns;
                const uint32_t cell = PackCell(sheet->selection.activeColumn, sheet->selection.activeRow);
                SelectFromCell(app, cell, &sheet->selection, app.selectionExtend, false);
                // The selection above is made without kExtendFromActive so that it starts anew;
                // the flag is added afterwards, for extending it. Select mode must go on as well,
                // or the next navigation key would collapse the selection to the active cell.
                app.selectionExtend = static_cast<uint16_t>(app.selectionExtend + kExtendFromActive);
                app.selectMode = 1;
            }
            return true;
        default: break;
    }
    return false;
}
