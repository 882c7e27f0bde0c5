// Insert Function, Insert Character and AutoSum's neighbours: helpers that
// type into the cell entry for the user, opening one on the active cell when
// none is open.
#include "commands/insert_commands.h"

#include <cwchar>
#include <iterator>

#include "commands/command_table.h"
#include "commands/dialog_util.h"
#include "formula/builtin_table.h"
#include "model/error_state.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "shell/help.h"

// Runs the function and character pickers and types the chosen text into the cell entry. The
// dialog procedures hand their result back through g_insertFunction and g_chosenCharacter, so each
// opener resets the choice to -1 first and reads it only after IDOK. The function picker has two
// modes: ShowInsertFunctionDialog inserts the function into the entry, while PickFunction sets
// task mode and returns the index to its caller. The chosen category stays in g_insertFunction
// between normal uses, and the command table at the end leads to the App methods.
InsertFunctionState g_insertFunction;

namespace {

constexpr int32_t kInsertFunctionDialog = 129;
constexpr int32_t kIdCategories = 1051;
constexpr int32_t kIdFunctions = 1056;
constexpr int32_t kIdDescription = 1110;
constexpr int32_t kInsertCharacterDialog = 181;
constexpr int32_t kIdCharacters = 1029;

// The string id is this base plus the list index, so ten consecutive ids are used, 4040 to 4049.
constexpr int32_t kCategoryStrings = 4040;  // "All" .. "Database"
// Takes the place of string 4041 at index 1 in task mode, where that row lists task functions
// instead of used ones.
constexpr int32_t kTaskCategoryString = 4050;
// A list index from 2 up is compared directly with a function's category code, so the order of the
// list must follow those codes.
constexpr int32_t kCategoryListCount = 10;
// Without the terminator, like the description length below; the buffers add one.
constexpr int32_t kHintLength = 59;
constexpr int32_t kDescriptionLength = 299;

// The help topic of each category list index (2 to 9); others "functions".
const wchar_t* const kCategoryHelp[kCategoryListCount] = {
    nullptr,         nullptr,      L"fn_math_trig", L"fn_statistical", L"fn_financial",
    L"fn_date",      L"fn_logical", L"fn_text",     L"fn_information", L"fn_database",
};

// Inserts the text into the open entry, or opens an entry on the active cell
// with it; `equals` puts "=" in front of a new entry or of text inserted at
// position 0; the caret ends after the text, or before its last character
// with `caretInside`.
void InsertIntoEntry(App& app, const wchar_t* text, bool equals, bool caretInside) {
    // Two extra places hold the "=" and the terminator wcsncat writes after the copied characters.
    wchar_t withEquals[kFunctionTextCapacity + 2] = L"=";
    std::wcsncat(withEquals, text, kFunctionTextCapacity);
    if (app.formulaBar.editing) {
        int32_t start = 0, end = 0;
        GetEntrySelection(app, start, end);
        // Past position 0 the entry already has text in front, so no second "=" is added: "SUM()"
        // typed at the end of "=A1+" gives "=A1+SUM()".
        ReplaceEntrySelection(app, equals && start == 0 ? withEquals : text);
        // Read again because the replacement moved the caret; its end is now the end of the
        // inserted text. In the example that is 9, and caretInside puts the caret at 8, between
        // the parentheses.
        GetEntrySelection(app, start, end);
        const int32_t caret = caretInside && end > 0 ? end - 1 : end;
        SetEntrySelection(app, caret, caret);
        FocusEntryEdit(app);
        return;
    }
    const wchar_t* entry = equals ? withEquals : text;
    app.EditActiveCell(entry);
    // Here the entry is exactly the given text, so the caret follows from its length: "=SUM()" has
    // 6 characters and caretInside gives 5.
    const auto length = static_cast<int32_t>(std::wcslen(entry));
    const int32_t caret = caretInside && length > 0 ? length - 1 : length;
    SetEntrySelection(app, caret, caret);
}

// A used-functions slot worth listing: a named function that is no task function.
bool IsListedUsedFunction(int32_t index) {
    // Slots whose index finds no function are skipped, so a partly filled used list shows no blank
    // rows.
    const BuiltinFunction* function = FindBuiltinById(index);
    return function && function->name && function->category != kCategoryTask;
}

HWND Item(HWND dialog, int32_t id) { return GetDlgItem(dialog, id); }

// Returns the function index stored as item data, not the list position, since sorting makes the
// two differ. Without a selection it returns -1.
int32_t SelectedFunction(HWND dialog) {
    HWND list = Item(dialog, kIdFunctions);
    const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR) return -1;
    return static_cast<int32_t>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
}

void AddFunction(HWND list, int32_t index, bool keepOrder) {
    wchar_t text[kFunctionTextCapacity];
    if (!FunctionListText(index, text, kFunctionTextCapacity)) return;
    // Inserted items keep their order in the sorted list box; added ones are sorted.
    const LRESULT item = keepOrder ? SendMessageW(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>(text))
                                   : SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // The position returned by the insert is needed because a sorted list may place the item
    // anywhere. Negative results are list box errors and have no item to tag.
    if (item >= 0) SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(item), index);
}

}  // namespace

// Builds the list text as name and argument hint, such as "SUM(...)" with the hint between the
// parentheses; a missing hint leaves them empty. Returns false without touching `out` for an
// unknown or nameless function or a capacity of 0 or less.
bool FunctionListText(int32_t index, wchar_t* out, int32_t capacity) {
    const BuiltinFunction* function = FindBuiltinById(index);
    if (!function || !function->name || capacity <= 0) return false;
    wchar_t hint[kHintLength + 1] = L"";
    if (function->hint != 0 && !LoadProgramString(function->hint, hint, kHintLength + 1)) hint[0] = L'\0';
    std::swprintf(out, static_cast<size_t>(capacity), L"%ls(%ls)", function->name, hint);
    return true;
}

void FillFunctionList(HWND dialog, int32_t category) {
    HWND list = Item(dialog, kIdFunctions);
    // Drawing is off while the list is refilled, to avoid a repaint per item; it is turned on and
    // the list invalidated at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // Category 1 has two meanings. In normal mode it is the used functions, shown in slot order;
    // in task mode it is handled in the loop below.
    if (category == 1 && !g_insertFunction.taskMode) {
        for (int32_t slot = 0; slot < kUsedFunctionCount; ++slot) {
            const int32_t index = g_app.usedFunctions[slot];
            if (IsListedUsedFunction(index)) AddFunction(list, index, true);
        }
    } else {
        // The table position is passed on as the id that FindBuiltinById looks up, so the two must
        // agree.
        for (int32_t index = 0; index < kBuiltinCount; ++index) {
            const BuiltinFunction& function = g_builtinFunctions[index];
            if (!function.name) continue;
            // "All" lists every category; outside task mode no task function is listed.
            bool listed;
            // In task mode index 1 shows just the task functions and index 0 shows everything,
            // task functions included.
            if (g_insertFunction.taskMode && category == 1)
                listed = function.category == kCategoryTask;
            else
                listed = (category == 0 || function.category == category) &&
                         (g_insertFunction.taskMode || function.category != kCategoryTask);
            if (listed) AddFunction(list, index, false);
        }
    }
    // Setting the selection in code sends no LBN_SELCHANGE, so callers refresh the description
    // themselves. On an empty list nothing gets selected and SelectedFunction returns -1.
    SendMessageW(list, LB_SETCURSEL, 0, 0);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// Writes the text even when it is empty, so a function without a description, or no selection,
// clears the previous one.
void ShowFunctionDescription(HWND dialog) {
    wchar_t text[kDescriptionLength + 1] = L"";
    const BuiltinFunction* function = FindBuiltinById(SelectedFunction(dialog));
    if (function && function->description != 0 && !LoadProgramString(function->description, text, kDescriptionLength + 1))
        text[0] = L'\0';
    SetDlgItemTextW(dialog, kIdDescription, text);
}

INT_PTR CALLBACK InsertFunctionDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            HWND categories = Item(dialog, kIdCategories);
            // Names must keep this order in the list box, because the selected position is stored
            // as the category.
            for (int32_t i = 0; i < kCategoryListCount; ++i) {
                wchar_t name[40] = L"";
                LoadProgramString(i == 1 && g_insertFunction.taskMode ? kTaskCategoryString : kCategoryStrings + i,
                                  name, 40);
                SendMessageW(categories, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
            }
            SendMessageW(categories, LB_SETCURSEL, static_cast<WPARAM>(g_insertFunction.category), 0);
            FillFunctionList(dialog, g_insertFunction.category);
            ShowFunctionDescription(dialog);
            return TRUE;
        }
        case WM_COMMAND: {
            const int32_t id = LOWORD(wParam), code = HIWORD(wParam);
            if (id == kIdCategories && code == LBN_SELCHANGE) {
                const LRESULT selected = SendMessageW(Item(dialog, kIdCategories), LB_GETCURSEL, 0, 0);
                // Stored in the global, so the next normal opening starts on the same category.
                if (selected != LB_ERR) g_insertFunction.category = static_cast<int32_t>(selected);
                FillFunctionList(dialog, g_insertFunction.category);
            } else if (id == IDOK || (id == kIdFunctions && code == LBN_DBLCLK)) {
                // May be -1 when the list is empty; the dialog still ends with IDOK and the
                // openers reject that value.
                g_insertFunction.chosen = SelectedFunction(dialog);
                EndDialog(dialog, IDOK);
                return TRUE;
            } else if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            // Reached by every command that does not close the dialog, which is how a selection
            // change in the function list updates the description without a branch of its own.
            ShowFunctionDescription(dialog);
            return TRUE;
        }
        case WM_HELP: {
            const int32_t category = g_insertFunction.category;
            // Indexes 0 and 1 have no topic of their own and fall through to "functions", as does
            // an index outside the table.
            const wchar_t* topic = category >= 0 && category < kCategoryListCount ? kCategoryHelp[category] : nullptr;
            ShowHelp(topic ? topic : L"functions", 0);
            return TRUE;
        }
    }
    return FALSE;
}

namespace {

// The characters the soft keyboard makes hard to reach, in the list's order.
constexpr wchar_t kInsertCharacters[] = L":.,;=+-*/()!?@#$%^&[]{}\\~'\"";
// Counts the characters without the terminator; valid choices are therefore 0 to 26.
static_assert(std::size(kInsertCharacters) - 1 == 27);

// Position in kInsertCharacters, or -1 while nothing is chosen.
int32_t g_chosenCharacter = -1;

}  // namespace

INT_PTR CALLBACK InsertCharacterDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            InitFullScreenDialog(dialog, 0, nullptr, 0);
            HWND list = Item(dialog, kIdCharacters);
            // List positions must match positions in the string, since PickCharacter turns the
            // selected index straight back into a character.
            for (int32_t i = 0; kInsertCharacters[i]; ++i) {
                const wchar_t item[2] = {kInsertCharacters[i], L'\0'};
                SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            }
            SendMessageW(list, LB_SETCURSEL, 0, 0);
            return TRUE;
        }
        case WM_COMMAND: {
            const int32_t id = LOWORD(wParam);
            if (id == IDOK || (id == kIdCharacters && HIWORD(wParam) == LBN_DBLCLK)) {
                const LRESULT selected = SendMessageW(Item(dialog, kIdCharacters), LB_GETCURSEL, 0, 0);
                // LB_ERR becomes -1, which PickCharacter refuses although the dialog ended with
                // IDOK.
                g_chosenCharacter = selected == LB_ERR ? -1 : static_cast<int32_t>(selected);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
        }
        case WM_HELP: ShowHelp(L"insert_char", 0); return TRUE;
    }
    return FALSE;
}

// --- The commands -------------------------------------------------------------------------------

void App::ShowInsertFunctionDialog() {
    // PickFunction leaves its mode and category 1 behind. Without this reset the dialog would list
    // task functions for a cell entry.
    if (g_insertFunction.taskMode) {
        g_insertFunction.taskMode = false;
        g_insertFunction.category = 0;
        g_insertFunction.chosen = 0;
    }
    // Checked before the dialog opens, so the user does not pick a function for a cell that cannot
    // take it.
    if (WarnIfActiveCellLocked()) return;
    g_insertFunction.chosen = -1;
    if (ShowProgramDialog(*this, kInsertFunctionDialog, InsertFunctionDlgProc, 0) != IDOK) return;
    const BuiltinFunction* function = FindBuiltinById(g_insertFunction.chosen);
    if (!function || !function->name) return;
    // Recorded only once the choice is known to be a named function; cancelled dialogs leave the
    // used list alone.
    PushUsedFunction(usedFunctions, g_insertFunction.chosen);
    wchar_t text[kFunctionTextCapacity];
    std::swprintf(text, kFunctionTextCapacity, L"%ls()", function->name);
    // A function that takes arguments gets the caret between its parentheses; one with maxArgs 0
    // gets it after the closing one.
    InsertIntoEntry(*this, text, true, function->maxArgs != 0);
}

// Lets a caller with its own window choose a function, opening on the task functions. `index` may
// be null and is written only on success; cancelling, a dialog that fails to open and an empty
// selection all return FALSE.
BOOL App::PickFunction(HWND owner, int32_t* index) {
    g_insertFunction.taskMode = true;
    g_insertFunction.category = 1;
    g_insertFunction.chosen = -1;
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kInsertFunctionDialog), owner,
                                           InsertFunctionDlgProc, 0);
    if (result != IDOK || g_insertFunction.chosen < 0) return FALSE;
    if (index) *index = g_insertFunction.chosen;
    return TRUE;
}

BOOL App::PickCharacter(wchar_t* character) {
    g_chosenCharacter = -1;
    if (ShowProgramDialog(*this, kInsertCharacterDialog, InsertCharacterDlgProc, 0) != IDOK) return FALSE;
    // The upper bound leaves out the string's terminator, which would otherwise count as a 28th
    // character.
    if (g_chosenCharacter < 0 || g_chosenCharacter >= static_cast<int32_t>(std::size(kInsertCharacters)) - 1)
        return FALSE;
    if (character) *character = kInsertCharacters[g_chosenCharacter];
    return TRUE;
}

void App::ShowInsertCharacterDialog() {
    // Zero-filled, so the second element terminates the one-character string.
    wchar_t text[2] = {};
    if (PickCharacter(&text[0])) InsertCharacter(text);
}

namespace {

void InsertFunction(App& app) { app.ShowInsertFunctionDialog(); }
void InsertCharacter(App& app) { app.ShowInsertCharacterDialog(); }

// Two ids open the function picker. All rows may run during editing, which the open-entry branch
// of InsertIntoEntry depends on.
const CommandHandler kHandlers[] = {
    {40027, InsertFunction, kCommandRunsWhileEditing},
    {9102, InsertFunction, kCommandRunsWhileEditing},
    {40191, InsertCharacter, kCommandRunsWhileEditing},
};

}  // namespace

const CommandTable g_insertCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};
