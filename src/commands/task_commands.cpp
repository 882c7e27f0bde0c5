// The task dialogs: Workbook Task (the tasks of the workbook and the global
// ones, what starts each, its caption or range, the global switch, and Run,
// New, Edit, Delete and the moves), Define Task, Cell Task, and the helpers
// that write ready-made cell tasks: Insert Hyperlink, Insert Picture and
// Insert Sound.
#include <windows.h>
#include <commctrl.h>

#include <cwchar>
#include <iterator>

#include "commands/command_table.h"
#include "commands/dialog_menus.h"
#include "commands/dialog_util.h"
#include "commands/task_dialogs.h"
#include "model/cell_ref.h"
#include "model/cell_task_markup.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/help.h"
#include "shell/menu_bars.h"
#include "tasks/task_table.h"

// Edits the tasks of a workbook and writes cells that carry a task of their own. The Workbook Task
// dialog works directly on the workbook's task table, and currentTask in the workbook is the state
// it shares with the nested Define Task dialog: an index edits that task, -1 makes a new one. The
// Cell Task and hyperlink dialogs and the media commands build one marked-up text and enter it in
// the active cell. Function, character and file pickers are reached through g_taskDialogHooks,
// whose pointers start null and are tested before use.
TaskDialogHooks g_taskDialogHooks = {};

namespace {

// --- Resources ---------------------------------------------------------------------------

constexpr int32_t kWorkbookTaskDialog = 162;
constexpr int32_t kDefineTaskDialog = 111;
constexpr int32_t kCellTaskDialog = 165;
constexpr int32_t kInsertHyperlinkDialog = 166;
constexpr int32_t kWorkbookTaskMenuBar = 196;
constexpr int32_t kDefineTaskMenuBar = 198;
constexpr int32_t kCellTaskMenuBar = 202;

// Workbook Task.
constexpr int32_t kTaskList = 1029;
constexpr int32_t kRunOnList = 1020;
constexpr int32_t kCaptionEdit = 1019;
constexpr int32_t kGlobalCheck = 1059;
constexpr int32_t kCmdRunTask = 1012;
constexpr int32_t kCmdNewTask = 1030;
constexpr int32_t kCmdEditTask = 1014;
constexpr int32_t kCmdDeleteTask = 1032;
constexpr int32_t kCmdMoveUp = 1033;
constexpr int32_t kCmdMoveDown = 1034;
// Define Task and Cell Task.
constexpr int32_t kTaskNameEdit = 1019;
constexpr int32_t kTaskTextEdit = 1099;
constexpr int32_t kCellTextEdit = 1032;
// Control ids have a meaning only within their own dialog: 1020 is the icon list here and the list
// of events in Workbook Task, and 1019 and 1032 are shared in the same way.
constexpr int32_t kIconList = 1020;
constexpr int32_t kCmdInsertFunction = 1011;
constexpr int32_t kCmdInsertChar = 1014;
// Insert Hyperlink: each radio button with its edit.
constexpr int32_t kShownTextEdit = 1031;
// Ties a radio button to the edit that is enabled while the button is checked.
struct HyperlinkChoice {
    int32_t radio;
    int32_t edit;
};
// The position in this table is cast to HyperlinkKind and also picks the icon from
// kHyperlinkIcons, so the three must keep the same order.
constexpr HyperlinkChoice kHyperlinkChoices[] = {{1034, 1038}, {1035, 1033}, {1037, 1036}};

constexpr int32_t kMenuCaptionCapacity = 50;   // 49 characters
constexpr int32_t kReferenceTextCapacity = 80; // 79 characters
constexpr int32_t kTaskNameCapacity = 100;     // 99 characters
constexpr int32_t kTaskTextCapacity = 7993;    // 7992 characters
// Limits each field alone. Two full fields have 508 characters together, and StoreCellTask still
// tests their sum with the markup against kCellTaskTextLimit.
constexpr int32_t kCellTaskFieldCapacity = 255;  // 254 characters each

constexpr int kChoosePictureString = 2591;
constexpr int kPictureFilterString = 2592;
constexpr int kPictureTextString = 2593;
constexpr int kChooseSoundString = 2594;
constexpr int kSoundFilterString = 2595;
constexpr int kSoundTextString = 2596;

constexpr int32_t kHyperlinkIcons[] = {6, 7, 8};
constexpr int32_t kPictureIcon = 3;
constexpr int32_t kSoundIcon = 4;

Workbook* Book() { return g_workbook; }
// Null without a workbook, or when the workbook has no task table.
TaskTable* Tasks() { return g_workbook ? g_workbook->tasks : nullptr; }

void MarkModified() {
    if (g_workbook) g_workbook->SetModified(true);
}

void AddComboStrings(HWND dialog, int32_t id, int firstString, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        wchar_t label[64];
        // A string that cannot be loaded still adds an empty entry. Skipping it would shift the
        // later ones, and the index of an entry is stored as the event or icon number.
        if (LoadProgramString(firstString + i, label, 64) <= 0) label[0] = L'\0';
        SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label));
    }
}

// Shows the error pending over the dialog, with the focus in the control.
void ReportErrorAt(HWND dialog, int32_t control) {
    ReportError(dialog);
    if (HWND edit = GetDlgItem(dialog, control)) SetFocus(edit);
}

// Replaces the selection of an edit and gives it the focus.
void ReplaceEditSelection(HWND dialog, int32_t id, const wchar_t* text) {
    HWND edit = GetDlgItem(dialog, id);
    if (!edit) return;
    // With nothing selected the text goes in at the caret. TRUE lets the user undo the insertion.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    SetFocus(edit);
}

// "Insert Function..." and "Insert Char..." of Define Task and Cell Task.
bool HandleInsertCommands(HWND dialog, int32_t command) {
    if (command == kCmdInsertFunction) {
        wchar_t name[64];
        int32_t minArguments = 0;
        // Without a hook, or when nothing is picked, the edit stays as it was, but the command
        // still counts as handled.
        if (g_taskDialogHooks.pickFunction &&
            g_taskDialogHooks.pickFunction(dialog, name, 61, minArguments)) {
            // At 60 characters the name, the two parentheses and the terminator take 63 of the 64
            // places.
            name[60] = L'\0';
            std::wcscat(name, L"()");
            ReplaceEditSelection(dialog, kTaskTextEdit, name);
            if (minArguments != 0) {
                DWORD start = 0, end = 0;
                SendDlgItemMessageW(dialog, kTaskTextEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                    reinterpret_cast<LPARAM>(&end));
                // For a function that needs arguments the caret steps back between the
                // parentheses: after "Sum()" in an empty edit the end is 5 and the caret goes to
                // 4. Otherwise it stays behind the closing one.
                if (end > 0) SendDlgItemMessageW(dialog, kTaskTextEdit, EM_SETSEL, end - 1, end - 1);
            }
        }
        return true;
    }
    if (command == kCmdInsertChar) {
        wchar_t character = 0;
        if (g_taskDialogHooks.pickCharacter && g_taskDialogHooks.pickCharacter(dialog, character)) {
            const wchar_t text[2] = {character, L'\0'};
            HWND focus = GetFocus();
            // The character goes to the control of this dialog that has the focus, so in Cell Task
            // it can land in the cell text as well as in the task. With the focus elsewhere it
            // goes to the task text.
            const int32_t id = focus && GetParent(focus) == dialog ? GetDlgCtrlID(focus) : kTaskTextEdit;
            ReplaceEditSelection(dialog, id, text);
        }
        return true;
    }
    return false;
}

// The text of an edit into a heap buffer of `capacity` characters; null
// with error 15 when it cannot be had.
wchar_t* ReadEditText(HWND dialog, int32_t id, int32_t capacity) {
    // The caller owns the buffer and gives it back with WorkbookFree. A full task text takes 7993
    // two-byte characters, nearly 16 KB, which is why it is not a local array.
    auto* text = static_cast<wchar_t*>(WorkbookAlloc(static_cast<size_t>(capacity) * sizeof(wchar_t)));
    if (!text) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    GetDialogText(dialog, id, text, capacity);
    return text;
}

// Puts the caret of the task text at the offset of a syntax error.
void ShowErrorOffset(HWND dialog, int32_t offset) {
    HWND edit = GetDlgItem(dialog, kTaskTextEdit);
    if (!edit) return;
    SetFocus(edit);
    // Equal start and end place the caret without selecting anything. Scrolling comes after it,
    // since it brings the current caret position into view.
    SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(offset), offset);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

// WM_COMMAND of Define Task and Cell Task: Done stores (and ends when
// `store` allows), Cancel ends, the insert commands insert.
INT_PTR OnTaskTextCommand(HWND dialog, WPARAM wParam, LPARAM lParam, bool (*store)(HWND)) {
    const int32_t command = LOWORD(wParam);
    // Menu commands have a zero lParam and button clicks a zero code, so both pass this test.
    // Without it a change in an edit could be taken for a command with the same id.
    if (HIWORD(wParam) != 0 && lParam != 0) return FALSE;  // notifications of the edits
    if (command == IDOK) {
        // When `store` returns false the dialog stays open with the typed text, so the user can
        // correct it.
        if (store(dialog)) EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (command == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return HandleInsertCommands(dialog, command) ? TRUE : FALSE;
}

// --- Define Task --------------------------------------------------------------------------

void InitDefineTaskDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, kDefineTaskMenuBar);
    OverrideBackKey(dialog);
    SetDialogInputMode(dialog, kTaskNameEdit, kInputModeText);
    SetDialogInputMode(dialog, kTaskTextEdit, kInputModeText);
    // EM_LIMITTEXT counts characters without the terminator, hence the capacity less one.
    SendDlgItemMessageW(dialog, kTaskNameEdit, EM_LIMITTEXT, kTaskNameCapacity - 1, 0);
    SendDlgItemMessageW(dialog, kTaskTextEdit, EM_LIMITTEXT, kTaskTextCapacity - 1, 0);
    const TaskTable* tasks = Tasks();
    const int32_t current = Book() ? Book()->currentTask : -1;
    // An index outside the table, such as the -1 set by New, means a new task: the dialog starts
    // with a placeholder name and no text.
    if (!tasks || current < 0 || current >= tasks->GetSize()) {
        SetDlgItemTextW(dialog, kTaskNameEdit, L"TaskName");
        SetDlgItemTextW(dialog, kTaskTextEdit, L"");
        return;
    }
    const Task& task = (*tasks)[current];
    SetDlgItemTextW(dialog, kTaskNameEdit, task.name ? task.name : L"");
    SetDlgItemTextW(dialog, kTaskTextEdit, task.source ? task.source : L"");
}

// Done: stores the name and text in the current task (a new one when none is
// current) and checks the text. True when the dialog may end.
bool StoreDefinedTask(HWND dialog) {
    TaskTable* tasks = Tasks();
    if (!tasks) return false;
    wchar_t name[kTaskNameCapacity];
    GetDialogText(dialog, kTaskNameEdit, name, kTaskNameCapacity);
    wchar_t* text = ReadEditText(dialog, kTaskTextEdit, kTaskTextCapacity);
    if (!text) {
        ReportError(dialog);
        return false;
    }
    bool done = false;
    // With the name or the text empty nothing is stored and the dialog stays open.
    if (name[0] && text[0]) {
        // A reference, so that the index of an added task is written back to the workbook. If the
        // syntax check then fails, the next Done replaces this task: with an empty table the first
        // Done adds task 0, and the second finds 0 below the size 1 and takes the other branch.
        int32_t& current = Book()->currentTask;
        bool stored = false;
        if (current < 0 || current >= tasks->GetSize()) {
            const int32_t index = tasks->AddTask(name, text);
            if (index >= 0) {
                current = index;
                stored = true;
            }
        } else {
            // Both copies are made before the old strings are freed, so a failed allocation leaves
            // the task as it was.
            wchar_t* nameCopy = DuplicateString(name);
            wchar_t* textCopy = DuplicateString(text);
            if (nameCopy && textCopy) {
                Task& task = (*tasks)[current];
                task.FreeStrings(false);
                task.name = nameCopy;
                task.source = textCopy;
                stored = true;
            } else {
                // One of the two copies may have succeeded; it has no owner yet and must be freed
                // here.
                if (nameCopy) WorkbookFree(nameCopy);
                if (textCopy) WorkbookFree(textCopy);
            }
        }
        MarkModified();
        if (!stored) {
            ReportError(dialog);
        } else {
            // The check follows the store, so a text with a syntax error stays in the task even
            // when the user then cancels the dialog.
            const int32_t offset = CheckTaskSyntax(text);
            // A failure shows as an offset of 0 or more or as a pending error. An error without an
            // offset puts the caret at the start.
            if (offset >= 0 || ErrorPending()) {
                ReportError(dialog);
                ShowErrorOffset(dialog, offset < 0 ? 0 : offset);
            } else {
                done = true;
            }
        }
    }
    WorkbookFree(text);
    return done;
}

INT_PTR CALLBACK DefineTaskDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"define_task")) return TRUE;
    switch (message) {
        case WM_INITDIALOG: InitDefineTaskDialog(dialog); return TRUE;
        case WM_COMMAND: return OnTaskTextCommand(dialog, wParam, lParam, StoreDefinedTask);
        default: return FALSE;
    }
}

// --- Workbook Task ---------------------------------------------------------------------------

int32_t CurrentTask() {
    const TaskTable* tasks = Tasks();
    const int32_t current = Book() ? Book()->currentTask : -1;
    // A result of 0 or more also proves that the workbook and its table exist, so callers use
    // Tasks() without a test of their own once they have checked it.
    return tasks && current >= 0 && current < tasks->GetSize() ? current : -1;
}

void ShowTaskInDialog(HWND dialog, int32_t index, bool refill) {
    TaskTable* tasks = Tasks();
    if (!tasks || !Book()) return;
    HWND list = GetDlgItem(dialog, kTaskList);
    // The list is refilled when tasks were added, renamed, removed or moved. A plain change of
    // selection keeps the entries, and their positions are the task indexes.
    if (refill) {
        SendMessageW(list, CB_RESETCONTENT, 0, 0);
        for (const Task& task : *tasks)
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(task.name ? task.name : L""));
    }
    const int32_t count = tasks->GetSize();
    // Any index outside the table becomes -1. That clears the list selections, disables the
    // controls and commands of a task and is stored as the current task; showing task 0 of an
    // empty table after a delete ends here.
    if (index < 0 || index >= count) index = -1;
    const Task* task = index >= 0 ? &(*tasks)[index] : nullptr;
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    wchar_t text[kSheetRefTextCapacity] = L"";
    if (task && task->runOn == kTaskRunOnMenuItem) {
        // A menu task without a caption of its own shows its name, which the next store then takes
        // as the caption.
        const wchar_t* caption = task->menuText ? task->menuText : task->name;
        std::wcsncpy(text, caption ? caption : L"", kSheetRefTextCapacity - 1);
        text[kSheetRefTextCapacity - 1] = L'\0';
    } else if (task && (task->runOn == kTaskRunOnTap || task->runOn == kTaskRunOnNewValue) &&
               task->reference.range.firstCol >= 0) {
        task->reference.ToText(text, kSheetRefTextCapacity, true);
    }
    SetDlgItemTextW(dialog, kCaptionEdit, text);
    // The value of the event is its position in the list, so no mapping is needed.
    // StoreTaskFromDialog reads it back the same way.
    SendDlgItemMessageW(dialog, kRunOnList, CB_SETCURSEL, task ? static_cast<WPARAM>(task->runOn) : static_cast<WPARAM>(-1), 0);
    CheckDlgButton(dialog, kGlobalCheck, task && task->global ? BST_CHECKED : BST_UNCHECKED);
    EnableWindow(GetDlgItem(dialog, kRunOnList), task != nullptr);
    EnableWindow(GetDlgItem(dialog, kGlobalCheck), task != nullptr);
    EnableWindow(GetDlgItem(dialog, kCaptionEdit), task && task->runOn > kTaskRunOnNone);
    HMENU popup = DialogMenuPopup(dialog);
    EnableDialogCommand(popup, kCmdRunTask, task != nullptr);
    EnableDialogCommand(popup, kCmdEditTask, task != nullptr);
    EnableDialogCommand(popup, kCmdDeleteTask, task != nullptr);
    EnableDialogCommand(popup, kCmdMoveUp, task && index > 0);
    // Index counts from 0, so with 3 tasks task 2 cannot move down: 2 + 1 is not below 3.
    EnableDialogCommand(popup, kCmdMoveDown, task && index + 1 < count);
    // This makes the shown task the current one. Controls must be stored before this call, because
    // StoreTaskFromDialog writes to whichever task is current.
    Book()->currentTask = index;
}

// Applies the controls to the current task; false after an error was shown.
bool StoreTaskFromDialog(HWND dialog) {
    const int32_t current = CurrentTask();
    // No current task means nothing to store, which counts as success, so Done can close a dialog
    // without tasks.
    if (current < 0) return true;
    Task& task = (*Tasks())[current];
    const uint32_t global = IsDlgButtonChecked(dialog, kGlobalCheck) == BST_CHECKED ? 1 : 0;
    if (global != task.global) {
        task.global = global;
        MarkModified();
    }
    const LRESULT selected = SendDlgItemMessageW(dialog, kRunOnList, CB_GETCURSEL, 0, 0);
    if (selected < 0) return true;
    if (static_cast<uint32_t>(selected) != task.runOn) {
        // The caption or range is typed after the event is chosen.
        task.runOn = static_cast<uint32_t>(selected);
        // The old caption and range belonged to the old event and are dropped. The function
        // returns without reading the edit, which still holds the old text; the caller shows the
        // task afresh and a later store reads what is typed then.
        task.reference = SheetRef{0, 0, 0, 0, {0, -1, 0, 0}};
        if (task.menuText) WorkbookFree(task.menuText);
        task.menuText = nullptr;
        MarkModified();
        return true;
    }
    if (task.runOn == kTaskRunOnMenuItem) {
        wchar_t caption[kMenuCaptionCapacity];
        GetDialogText(dialog, kCaptionEdit, caption, kMenuCaptionCapacity);
        if (!caption[0]) {
            SetError(kErrMenuTextExpected);
            ReportErrorAt(dialog, kCaptionEdit);
            return false;
        }
        // An unchanged caption is left alone, so opening the dialog and pressing Done does not
        // mark the workbook as modified for it.
        if (!task.menuText || std::wcscmp(task.menuText, caption) != 0) {
            // The copy comes before the old caption is freed, so the task keeps that caption when
            // memory runs out.
            wchar_t* copy = DuplicateString(caption);
            if (!copy) {
                ReportErrorAt(dialog, kCaptionEdit);
                return false;
            }
            if (task.menuText) WorkbookFree(task.menuText);
            task.menuText = copy;
            MarkModified();
        }
    } else if (task.runOn == kTaskRunOnTap || task.runOn == kTaskRunOnNewValue) {
        wchar_t text[kReferenceTextCapacity];
        GetDialogText(dialog, kCaptionEdit, text, kReferenceTextCapacity);
        const ErrorState before = g_errorState;
        SheetRef reference{};
        if (!text[0] || !ParseReferenceText(text, reference, nullptr)) {
            // Whatever the parser left in the error state is discarded, and the user is told that
            // a reference is expected instead.
            g_errorState = before;
            SetError(kErrReferenceExpected);
            ReportErrorAt(dialog, kCaptionEdit);
            return false;
        }
        // The kind depends on whether the typed text names a sheet.
        reference.kind = reference.NamesSheet() ? 9 : 7;
        task.reference = reference;
        MarkModified();
    }
    return true;
}

void InitWorkbookTaskDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, kWorkbookTaskMenuBar);
    OverrideBackKey(dialog);
    SetDialogInputMode(dialog, kCaptionEdit, kInputModeText);
    AddComboStrings(dialog, kRunOnList, kTaskRunOnLabelString, 4);
    const TaskTable* tasks = Tasks();
    // A remembered index that still fits the table is kept; otherwise the first task is shown, or
    // none when the table is empty.
    if (Book() && tasks && CurrentTask() < 0) Book()->currentTask = tasks->GetSize() > 0 ? 0 : -1;
    ShowTaskInDialog(dialog, CurrentTask(), true);
}

void DeleteCurrentTask(HWND dialog) {
    StoreTaskFromDialog(dialog);
    const int32_t current = CurrentTask();
    if (current < 0) return;
    TaskTable& tasks = *Tasks();
    // The strings are freed while the task still has its place in the table; after RemoveTasks
    // this index belongs to the next task or to none.
    tasks[current].FreeStrings(true);
    tasks.RemoveTasks(current, 1);
    MarkModified();
    ShowTaskInDialog(dialog, 0, true);
}

void MoveCurrentTask(HWND dialog, int32_t step) {
    const int32_t current = CurrentTask();
    const int32_t other = current + step;
    // Moving task 0 up gives -1 and moving the last one down gives the size of the table; both
    // leave the order alone. The test of current covers -1 with step 1, which would otherwise give
    // a valid 0.
    if (current < 0 || other < 0 || other >= Tasks()->GetSize()) return;
    Tasks()->SwapTasks(current, other);
    MarkModified();
    // The selection follows the moved task, so repeated moves carry the same task along.
    ShowTaskInDialog(dialog, other, true);
}

INT_PTR CALLBACK WorkbookTasksDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"task")) return TRUE;
    if (message == WM_INITDIALOG) {
        InitWorkbookTaskDialog(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND || !Tasks()) return FALSE;
    const int32_t command = LOWORD(wParam);
    const int32_t code = HIWORD(wParam);
    // Either list can change here. At this point currentTask is still the task shown before, so
    // the controls are stored into that one, and then the task now selected in the list is shown.
    if ((command == kTaskList || command == kRunOnList) && code == CBN_SELCHANGE) {
        StoreTaskFromDialog(dialog);
        const LRESULT selected = SendDlgItemMessageW(dialog, kTaskList, CB_GETCURSEL, 0, 0);
        ShowTaskInDialog(dialog, static_cast<int32_t>(selected), false);
        return TRUE;
    }
    if (lParam != 0 && code != 0) return FALSE;  // other notifications of the controls
    switch (command) {
        case IDCANCEL:  // "Done"
            if (StoreTaskFromDialog(dialog)) EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kCmdRunTask:
            // Run only closes the dialog, with IDOK as the sign. ShowWorkbookTasksDialog starts
            // the task once the dialog is gone.
            if (StoreTaskFromDialog(dialog)) EndDialog(dialog, IDOK);
            return TRUE;
        case kCmdNewTask:
        case kCmdEditTask:
            StoreTaskFromDialog(dialog);
            // Set after the store, which would otherwise find no current task and lose the changes
            // in the controls.
            if (command == kCmdNewTask) Book()->currentTask = -1;
            ShowProgramDialog(g_app, kDefineTaskDialog, DefineTaskDialogProc, 0);
            // A new task that was cancelled leaves no task current.
            ShowTaskInDialog(dialog, CurrentTask(), true);
            return TRUE;
        case kCmdDeleteTask: DeleteCurrentTask(dialog); return TRUE;
        case kCmdMoveUp: MoveCurrentTask(dialog, -1); return TRUE;
        case kCmdMoveDown: MoveCurrentTask(dialog, 1); return TRUE;
        default: return FALSE;
    }
}

// Define Task runs nested over the Workbook Task dialog; ShowProgramDialog
// owns it by the main window, so both are modal over the program.
void ShowWorkbookTasksDialog(App& app) {
    if (!Book() || !Tasks() || IsProtected(Book())) return;
    // The menu entries of the tasks are taken out before the dialog can delete, rename or reorder
    // the tasks, and are put back from the new table afterwards, however the dialog ended.
    RemoveTaskMenuItems();
    const INT_PTR result = ShowProgramDialog(app, kWorkbookTaskDialog, WorkbookTasksDialogProc, 0);
    InsertTaskMenuItems();
    if (Book()) Book()->SaveGlobalTasks();
    const int32_t current = CurrentTask();
    if (result == IDOK && current >= 0) {
        app.InvalidateViewNow(kRedrawAll);
        // The task runs last, after the dialog is closed, the menu restored, the global tasks
        // saved and the view redrawn.
        Tasks()->RunTaskOnCommand(current);
    }
}

// --- Cell Task ------------------------------------------------------------------------------

// The String of the active cell (the top-left cell of its merged area), or
// null when it holds none.
const wchar_t* ActiveCellString() {
    const Sheet* sheet = Book() ? Book()->activeSheet : nullptr;
    if (!sheet) return nullptr;
    int32_t column = sheet->selection.activeColumn, row = sheet->selection.activeRow;
    CellRange merged;
    // FindContaining gives a negative result for a cell outside any merged area, and `merged` is
    // not read then.
    if (sheet->mergedRanges.FindContaining(column, row, &merged) >= 0) {
        column = merged.firstCol;
        row = merged.firstRow;
    }
    Cell cell = {};
    sheet->GetCell(column, row, cell);
    return cell.value.type == kValueString ? CellValue::GetString(cell.value) : nullptr;
}

void InitCellTaskDialog(HWND dialog) {
    InitFullScreenDialog(dialog, 0, nullptr, kCellTaskMenuBar);
    OverrideBackKey(dialog);
    SetDialogInputMode(dialog, kCellTextEdit, kInputModeText);
    SetDialogInputMode(dialog, kTaskTextEdit, kInputModeText);
    SendDlgItemMessageW(dialog, kCellTextEdit, EM_LIMITTEXT, kCellTaskFieldCapacity - 1, 0);
    SendDlgItemMessageW(dialog, kTaskTextEdit, EM_LIMITTEXT, kCellTaskFieldCapacity - 1, 0);
    AddComboStrings(dialog, kIconList, kTaskIconLabelString, kTaskIconLabelCount);
    int32_t icon = 0;
    if (const wchar_t* text = ActiveCellString()) {
        wchar_t part[kCellTaskFieldCapacity];
        // One buffer serves both parts in turn, because setting the text of a control copies it.
        GetCellTaskDisplayText(text, part, kCellTaskFieldCapacity);
        SetDlgItemTextW(dialog, kCellTextEdit, part);
        GetCellTaskSource(text, part, kCellTaskFieldCapacity);
        SetDlgItemTextW(dialog, kTaskTextEdit, part);
        icon = GetCellTaskIcon(text);
        // An icon number from the cell that has no entry in the list falls back to the first icon.
        if (icon < 0 || icon >= kTaskIconLabelCount) icon = 0;
    }
    SendDlgItemMessageW(dialog, kIconList, CB_SETCURSEL, static_cast<WPARAM>(icon), 0);
}

// Done: the cell text with its icon and task into the active cell. True when
// the dialog may end.
bool StoreCellTask(HWND dialog) {
    const int32_t textLength = GetWindowTextLengthW(GetDlgItem(dialog, kCellTextEdit));
    const int32_t taskLength = GetWindowTextLengthW(GetDlgItem(dialog, kTaskTextEdit));
    // The sum is tested before anything is read or built. The same rule is applied by JoinCellTask
    // to the texts of the helpers.
    if (textLength + taskLength + kCellTaskMarkupRoom >= kCellTaskTextLimit) {
        SetError(kErrTaskTooLong);
        ReportError(dialog);
        return false;
    }
    wchar_t text[kCellTaskFieldCapacity];
    wchar_t task[kCellTaskFieldCapacity];
    GetDialogText(dialog, kCellTextEdit, text, kCellTaskFieldCapacity);
    GetDialogText(dialog, kTaskTextEdit, task, kCellTaskFieldCapacity);
    wchar_t cellText[2 * kCellTaskFieldCapacity + kCellTaskMarkupRoom];
    if (task[0]) {
        const int32_t offset = CheckTaskSyntax(task);
        // The task is checked before the cell is touched, so unlike Define Task a text with a
        // syntax error is not stored.
        if (offset >= 0 || ErrorPending()) {
            ReportError(dialog);
            ShowErrorOffset(dialog, offset < 0 ? 0 : offset);
            return false;
        }
        LRESULT icon = SendDlgItemMessageW(dialog, kIconList, CB_GETCURSEL, 0, 0);
        if (icon < 0) icon = 0;
        FormatCellTaskText(cellText, static_cast<int32_t>(std::size(cellText)), text, task, static_cast<int32_t>(icon));
    } else {
        // Without a task the cell gets the plain text, with no markup and no icon.
        std::wcscpy(cellText, text);
    }
    g_app.EnterTextInActiveCell(cellText);
    return true;
}

INT_PTR CALLBACK CellTaskDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"cell_task")) return TRUE;
    switch (message) {
        case WM_INITDIALOG: InitCellTaskDialog(dialog); return TRUE;
        case WM_COMMAND: return OnTaskTextCommand(dialog, wParam, lParam, StoreCellTask);
        default: return FALSE;
    }
}

void ShowCellTaskDialog(App& app) {
    if (!Book() || IsProtected(Book())) return;
    ShowProgramDialog(app, kCellTaskDialog, CellTaskDialogProc, 0);
}

// --- Insert Hyperlink, Picture, Sound -------------------------------------------------------------

int32_t CheckedHyperlinkChoice(HWND dialog) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kHyperlinkChoices)); ++i)
        if (IsDlgButtonChecked(dialog, kHyperlinkChoices[i].radio) == BST_CHECKED) return i;
    // With no button checked the first choice counts.
    return 0;
}

void EnableHyperlinkEdits(HWND dialog, int32_t chosen) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kHyperlinkChoices)); ++i) {
        // Sets the state of every button itself, so exactly one is checked for a valid choice, and
        // only its edit can be typed in.
        CheckDlgButton(dialog, kHyperlinkChoices[i].radio, i == chosen ? BST_CHECKED : BST_UNCHECKED);
        EnableWindow(GetDlgItem(dialog, kHyperlinkChoices[i].edit), i == chosen);
    }
}

INT_PTR CALLBACK InsertHyperlinkDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (HandleBackAndHelp(message, wParam, lParam, L"insert_hyperlink")) return TRUE;
    switch (message) {
        case WM_INITDIALOG: {
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            OverrideBackKey(dialog);
            wchar_t shown[kCellTaskFieldCapacity] = L"";
            if (const wchar_t* text = ActiveCellString())
                GetCellTaskDisplayText(text, shown, kCellTaskFieldCapacity);
            SendDlgItemMessageW(dialog, kShownTextEdit, EM_LIMITTEXT, kCellTaskFieldCapacity - 1, 0);
            SetDlgItemTextW(dialog, kShownTextEdit, shown);
            for (const HyperlinkChoice& choice : kHyperlinkChoices) {
                SendDlgItemMessageW(dialog, choice.edit, EM_LIMITTEXT, kCellTaskFieldCapacity - 1, 0);
                SetDialogInputMode(dialog, choice.edit, kInputModeText);
            }
            SetDialogInputMode(dialog, kShownTextEdit, kInputModeText);
            // Every opening starts with the first choice and empty targets; only the shown text is
            // taken from the cell.
            EnableHyperlinkEdits(dialog, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int32_t command = LOWORD(wParam);
            for (int32_t i = 0; i < static_cast<int32_t>(std::size(kHyperlinkChoices)); ++i) {
                // The code is tested as well as the id, so other notifications of a radio button
                // do not switch the edits.
                if (command == kHyperlinkChoices[i].radio && HIWORD(wParam) == BN_CLICKED) {
                    EnableHyperlinkEdits(dialog, i);
                    return TRUE;
                }
            }
            if (command == IDOK) {
                const int32_t chosen = CheckedHyperlinkChoice(dialog);
                wchar_t shown[kCellTaskFieldCapacity];
                wchar_t target[kCellTaskFieldCapacity];
                GetDialogText(dialog, kShownTextEdit, shown, kCellTaskFieldCapacity);
                GetDialogText(dialog, kHyperlinkChoices[chosen].edit, target, kCellTaskFieldCapacity);
                wchar_t cellText[kCellTaskTextLimit + 1];
                if (!MakeHyperlinkCellText(shown, static_cast<HyperlinkKind>(chosen), target, cellText,
                                           kCellTaskTextLimit + 1)) {
                    // The dialog stays open with the focus in the target that was refused, and the
                    // cell is unchanged.
                    ReportErrorAt(dialog, kHyperlinkChoices[chosen].edit);
                    return TRUE;
                }
                g_app.EnterTextInActiveCell(cellText);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (command == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default: return FALSE;
    }
}

void InsertMediaTask(bool picture) {
    if (!Book() || IsProtected(Book()) || !g_taskDialogHooks.chooseFile) return;
    wchar_t title[64];
    wchar_t filter[128];
    LoadTextOr(picture ? kChoosePictureString : kChooseSoundString, picture ? L"Choose Picture" : L"Choose Sound",
             title, 64);
    LoadTextOr(picture ? kPictureFilterString : kSoundFilterString,
             picture ? L"Pictures|*.jpg;*.gif;*.bmp;*.2bp;*.xbm" : L"Sounds|*.wav", filter, 128);
    wchar_t path[MAX_PATH] = L"";
    // Nothing is entered in the cell when the choice is cancelled or leaves an empty path.
    if (!g_taskDialogHooks.chooseFile(g_app.mainWindow, title, filter, path) || !path[0]) return;
    // Ends the path inside the buffer even if the hook filled it to the last place.
    path[MAX_PATH - 1] = L'\0';
    wchar_t cellText[kCellTaskTextLimit + 1];
    if (!MakeMediaCellText(picture, path, cellText, kCellTaskTextLimit + 1)) return;  // reported after the command
    g_app.EnterTextInActiveCell(cellText);
}

// Only the two dialogs are commands of this table. The insert helpers are plain functions that
// other code calls directly.
const CommandHandler kHandlers[] = {
    {kCmdWorkbookTask, ShowWorkbookTasksDialog, 0},
    {kCmdCellTask, ShowCellTaskDialog, 0},
};

}  // namespace

// --- Cell texts of the helpers ----------------------------------------------------------------

bool BuildQuotedCall(wchar_t* out, int32_t capacity, const wchar_t* function, const wchar_t* prefix,
                     const wchar_t* argument) {
    if (!out || capacity <= 0) return false;
    int32_t length = 0;
    auto put = [&](wchar_t c) {
        // Characters that do not fit are not written but still counted, so one comparison at the
        // end tells whether the call was cut. One place is kept for the terminator.
        if (length < capacity - 1) out[length] = c;
        ++length;
    };
    for (const wchar_t* p = function; *p; ++p) put(*p);
    put(L'(');
    put(L'"');
    for (const wchar_t* part : {prefix, argument}) {
        // A null prefix or argument counts as empty; `function` must not be null.
        for (const wchar_t* p = part ? part : L""; *p; ++p) {
            // A quote is doubled so that it does not end the string early: the argument a"b
            // becomes "a""b" in the call.
            if (*p == L'"') put(L'"');
            put(*p);
        }
    }
    put(L'"');
    put(L')');
    // PlaySound("") has 13 characters and needs a capacity of 14. With 13 the result is an empty
    // text and false, never a shortened call.
    if (length > capacity - 1) {
        out[0] = L'\0';
        return false;
    }
    out[length] = L'\0';
    return true;
}

namespace {

// Joins shown text, task and icon into `out` when they fit a cell task;
// error 44 otherwise.
bool JoinCellTask(const wchar_t* shown, const wchar_t* task, int32_t icon, bool taskFits, wchar_t* out,
                  int32_t capacity) {
    // Both texts are measured before `taskFits` is looked at, so they must be terminated even when
    // the task did not fit.
    const size_t total = std::wcslen(shown) + std::wcslen(task) + kCellTaskMarkupRoom;
    // A buffer smaller than kCellTaskTextLimit is refused even for a short text, so callers must
    // pass at least that much.
    if (!taskFits || total >= static_cast<size_t>(kCellTaskTextLimit) || capacity < kCellTaskTextLimit) {
        SetError(kErrTaskTooLong);
        if (capacity > 0) out[0] = L'\0';
        return false;
    }
    FormatCellTaskText(out, capacity, shown, task, icon);
    return true;
}

}  // namespace

bool MakeHyperlinkCellText(const wchar_t* shown, HyperlinkKind kind, const wchar_t* target, wchar_t* out,
                           int32_t capacity) {
    if (!shown) shown = L"";
    if (!target) target = L"";
    wchar_t task[kCellTaskTextLimit];
    bool fits = true;
    if (kind == kHyperlinkCell) {
        const ErrorState before = g_errorState;
        SheetRef reference{};
        // The parsed reference is not used further; parsing only proves that the target is a
        // reference before it is pasted into the task as typed.
        if (!target[0] || !ParseReferenceText(target, reference, nullptr)) {
            g_errorState = before;
            SetError(kErrReferenceExpected);
            if (capacity > 0) out[0] = L'\0';
            return false;
        }
        // The target B5 gives Sel(B5). swprintf returns a negative value when the text does not
        // fit.
        fits = std::swprintf(task, kCellTaskTextLimit, L"Sel(%ls)", target) >= 0;
    } else {
        fits = BuildQuotedCall(task, kCellTaskTextLimit, L"IBrowser", kind == kHyperlinkEmail ? L"mailto:" : L"",
                               target);
    }
    // After a failed swprintf the buffer cannot be relied on to hold a terminated text, and
    // JoinCellTask measures it.
    if (!fits) task[0] = L'\0';
    // `kind` indexes the icon table directly and must be from 0 to 2.
    return JoinCellTask(shown, task, kHyperlinkIcons[kind], fits, out, capacity);
}

bool MakeMediaCellText(bool picture, const wchar_t* path, wchar_t* out, int32_t capacity) {
    wchar_t shown[32];
    LoadTextOr(picture ? kPictureTextString : kSoundTextString, picture ? L"Picture" : L"Sound", shown, 32);
    wchar_t task[kCellTaskTextLimit];
    const bool fits =
        BuildQuotedCall(task, kCellTaskTextLimit, picture ? L"ShowPicture" : L"PlaySound", L"", path ? path : L"");
    // A path that makes the call too long leaves `out` empty and the error for a too long task
    // set.
    return JoinCellTask(shown, fits ? task : L"", picture ? kPictureIcon : kSoundIcon, fits, out, capacity);
}

void InsertPictureTask() { InsertMediaTask(true); }
void InsertSoundTask() { InsertMediaTask(false); }

void ShowInsertHyperlinkDialog() {
    // Without a workbook, or with a protected one, the call does nothing and shows no message.
    if (!g_workbook || IsProtected(g_workbook)) return;
    ShowProgramDialog(g_app, kInsertHyperlinkDialog, InsertHyperlinkDialogProc, 0);
}

const CommandTable g_taskCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};
