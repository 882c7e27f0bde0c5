/*
 * Adapts the file chooser and the App's pickers to the signatures of the task hooks. Each adapter
 * copies the pick into the caller's buffer and returns false when nothing was picked;
 * InstallDialogServices puts them in place.
 */
#include "commands/dialog_services.h"

#include <cwchar>

#include "commands/file_dialogs.h"
#include "commands/task_dialogs.h"
#include "formula/builtin_table.h"
#include "shell/app.h"
#include "tasks/picture_window.h"
#include "tasks/task_functions.h"

namespace {

// The chooser's path into `path`, cut to fit with its end.
bool CopyChosenFile(const wchar_t* title, const wchar_t* filter, wchar_t* path, int32_t capacity) {
    if (!path || capacity <= 0) return false;
    const wchar_t* chosen = ChooseFile(title, filter);
    if (!chosen) return false;
    std::wcsncpy(path, chosen, static_cast<size_t>(capacity));
    // A path of capacity characters or more is cut here, since wcsncpy would leave it
    // unterminated.
    path[capacity - 1] = L'\0';
    return true;
}

bool ChooseFileForTaskDialog(HWND, const wchar_t* title, const wchar_t* filter, wchar_t* path) {
    // This hook passes no capacity, so the caller's buffer must hold MAX_PATH characters; wcsncpy
    // pads with zeros up to that count even for a short path.
    return CopyChosenFile(title, filter, path, MAX_PATH);
}

bool PickTaskFunction(HWND owner, wchar_t* name, int32_t capacity, int32_t& minArguments) {
    int32_t index = -1;
    if (!name || capacity <= 0 || !g_app.PickFunction(owner, &index)) return false;
    // The index starts at -1, so a pick that never sets it is turned down here, before name or
    // minArguments is written.
    if (index < 0 || index >= kBuiltinCount || !g_builtinFunctions[index].name) return false;
    std::wcsncpy(name, g_builtinFunctions[index].name, static_cast<size_t>(capacity));
    name[capacity - 1] = L'\0';
    minArguments = g_builtinFunctions[index].minArgs;
    return true;
}

bool PickCharacterForTaskDialog(HWND, wchar_t& character) { return g_app.PickCharacter(&character) != FALSE; }

}  // namespace

void InstallDialogServices() {
    g_taskFunctionHooks.chooseFile = CopyChosenFile;
    g_taskFunctionHooks.showPicture = ShowPictureAndWait;
    g_taskDialogHooks.chooseFile = ChooseFileForTaskDialog;
    g_taskDialogHooks.pickFunction = PickTaskFunction;
    g_taskDialogHooks.pickCharacter = PickCharacterForTaskDialog;
}
