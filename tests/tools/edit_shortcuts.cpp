/*
 * Carries out a whole search from one script line. RunEditShortcut parses the arguments into a
 * Shortcut on its stack, publishes it in g_shortcut and runs the menu or table command. The
 * dialogs that command opens reach FillShortcutDialog through the dialog watch, nested inside that
 * call, and are filled with the same commands a script could write. A failing step has no caller
 * to return its error to, so it is kept in the Shortcut, later steps do nothing, and
 * RunEditShortcut reports it at the end.
 */
#include "edit_shortcuts.h"

#include "commands/command_table.h"
#include "dialog_driver.h"
#include "model/cell_ref.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/menu_bars.h"
#include "window_driver.h"

namespace {

// The dialogs and controls the shortcuts fill.
constexpr int kFindDialog = 123, kFindBox = 125, kGoToDialog = 126, kReplaceDialog = 144, kReplaceBox = 145;

struct Shortcut {
    std::wstring command;
    std::vector<std::wstring> texts;  // find text, replacement or reference
    bool columns = false, formulas = false, entire = false, matchCase = false, wildcards = false;
    // The caller's string, not owned; it must outlive the command.
    std::string* output = nullptr;
    std::string error;
    std::string firstHit;  // the Find box's first cell
    int hits = 0;
    bool filling = false;  // a dialog is being filled now
};
Shortcut* g_shortcut = nullptr;

// Stands for the hit while a search runs, since FillShortcutDialog reads it each time the Find box
// shows.
std::string ActiveCellName() {
    Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return "?";
    wchar_t name[kCellRefTextCapacity];
    CellRef{sheet->selection.activeRow, sheet->selection.activeColumn}.ToText(name, kCellRefTextCapacity, false);
    return WideToUtf8(name);
}

// Which dialog of the program this is (its template id is not kept, so by
// a control only it has, or its caption).
int DialogKind(HWND dialog) {
    const std::string caption = DialogCaption(dialog);
    // Two dialogs share this caption. Control 1019 is the field the text is typed into; the box
    // shown at a hit lacks it.
    if (caption == "Find") return GetDlgItem(dialog, 1019) ? kFindDialog : kFindBox;
    if (caption == "Replace") return GetDlgItem(dialog, 1019) ? kReplaceDialog : kReplaceBox;
    if (caption == "Go to") return kGoToDialog;
    return 0;
}

bool Step(const std::wstring& command, const std::wstring& rest) {
    Shortcut& s = *g_shortcut;
    // After a failure nothing more is sent, so the first error is the one reported and a
    // half-filled dialog is not confirmed.
    if (!s.error.empty()) return false;
    std::string error;
    const bool ok = IsDialogCommand(command) ? RunDialogCommand(command, rest, *s.output, error)
                                             : RunWindowCommand(command, rest, *s.output, error);
    if (!ok) s.error = error;
    return ok;
}

// The text follows one blank, the one ParseId removes: " x" becomes "1019  x" and arrives as " x"
// again.
void Set(int id, const std::wstring& text) { Step(L"set", std::to_wstring(id) + L" " + text); }
void Check(int id, bool on) { Step(L"check", std::to_wstring(id) + (on ? L" on" : L" off")); }
void Choose(int id, const wchar_t* item) { Step(L"choose", std::to_wstring(id) + L" " + item); }

bool IsOpen(HWND dialog) { return IsWindow(dialog) && IsWindowVisible(dialog); }

// After the confirmation: a dialog still open says so and is cancelled.
void Confirmed(HWND dialog) {
    // Gives the dialog time to close before it is judged to have stayed open.
    PumpUntilIdle();
    if (!IsOpen(dialog)) return;
    *g_shortcut->output += "dialog \"" + DialogCaption(dialog) + "\" stays open\n";
    CancelDialog(dialog);
}

// A word that belongs to another command is refused: "formulas" is an option of find but unknown
// to replace.
bool Option(Shortcut& s, const std::wstring& word) {
    if (word == L"columns") s.columns = true;
    else if (word == L"formulas" && s.command == L"find") s.formulas = true;
    else if (word == L"entire" && s.command != L"goto") s.entire = true;
    else if (word == L"case" && s.command != L"goto") s.matchCase = true;
    else if (word == L"wildcards" && s.command == L"find") s.wildcards = true;
    else return false;
    return true;
}

}  // namespace

bool IsEditShortcut(const std::wstring& command) {
    return command == L"find" || command == L"replace" || command == L"goto";
}

bool RunEditShortcut(const std::wstring& command, const std::vector<std::wstring>& arguments,
                     std::string& output, std::string& error) {
    Shortcut s;
    s.command = command;
    s.output = &output;
    const size_t texts = command == L"replace" ? 2 : 1;
    if (arguments.size() < texts) {
        error = WideToUtf8(command.c_str()) + (texts == 2 ? " needs a find text and a replacement" : " needs a text");
        return false;
    }
    s.texts.assign(arguments.begin(), arguments.begin() + static_cast<long>(texts));
    // Options begin after the texts: in "replace a b case" the loop starts at index 2, so a search
    // text may itself be "case".
    for (size_t i = texts; i < arguments.size(); ++i) {
        if (!Option(s, arguments[i])) {
            error = "unknown option \"" + WideToUtf8(arguments[i].c_str()) + "\"";
            return false;
        }
    }
    const int32_t id = command == L"find" ? kCmdFind : command == L"replace" ? kCmdReplace : kCmdGoTo;
    const wchar_t* path = command == L"find"      ? L"Menu/Data/Find..."
                          : command == L"replace" ? L"Menu/Data/Replace..."
                                                  : L"Menu/Data/Go to ...";
    // Must be set before the command runs, because the dialogs open and are filled before that
    // call returns.
    g_shortcut = &s;
    bool ran = true;
    if (g_app.mainWindow)
        ran = RunWindowCommand(L"menu", path, output, error);
    else
        RunTableCommand(g_app, id);
    // `s` dies with this function, so the pointer may not outlast the call.
    g_shortcut = nullptr;
    // An error from the command itself takes precedence over one from a step.
    if (ran && !s.error.empty()) {
        error = s.error;
        ran = false;
    }
    return ran;
}

bool FillShortcutDialog(HWND dialog) {
    if (!g_shortcut) return false;
    Shortcut& s = *g_shortcut;
    // The dialog's loop asks again while its filling pumps messages.
    if (s.filling) return true;
    s.filling = true;
    switch (DialogKind(dialog)) {
        case kFindDialog:
            Set(1019, s.texts[0]);
            Choose(1021, s.columns ? L"Columns" : L"Lines");
            Choose(1022, s.formulas ? L"Formulas" : L"Values");
            // Boxes are set to off as well as on, so a state the dialog already shows does not
            // leak into the search.
            Check(1025, s.entire);
            Check(1026, s.matchCase);
            Check(1086, s.wildcards);
            Step(L"menu", L"Find");
            Confirmed(dialog);
            break;
        case kFindBox: {
            const std::string cell = ActiveCellName();
            // With hits A1, C3 and A1 again, two "found" lines print and the third box is
            // cancelled. The count ends a search that does not come back to its first cell: 50
            // hits print and the next box is cancelled.
            if (cell == s.firstHit || ++s.hits > 50) {  // round the range
                CancelDialog(dialog);
                break;
            }
            if (s.firstHit.empty()) s.firstHit = cell;
            *s.output += "found " + cell + "\n";
            Step(L"menu", L"Find");
            break;
        }
        case kReplaceDialog:
            Set(1019, s.texts[0]);
            Set(1025, s.texts[1]);
            Choose(1021, s.columns ? L"Columns" : L"Lines");
            Check(1023, s.entire);
            Check(1024, s.matchCase);
            Step(L"menu", L"Replaced All");
            Confirmed(dialog);
            break;
        case kGoToDialog:
            Set(1019, s.texts[0]);
            Step(L"ok", L"");
            Confirmed(dialog);
            break;
        // An unexpected dialog is named and cancelled, as no later step would close it and the
        // command would not return.
        default:
            *s.output += "dialog \"" + DialogCaption(dialog) + "\" opened\n";
            CancelDialog(dialog);
            break;
    }
    // A step that failed leaves nothing open.
    if (IsOpen(dialog)) CancelDialog(dialog);
    // Cleared only after the dialog was closed, so a tick during the cancelling does not start
    // filling it again.
    s.filling = false;
    // True even when a step failed: the dialog has been dealt with and must not take the script's
    // next line.
    return true;
}
