/*
 * Fills in the shell's start-up state and keeps the used-functions list with the latest function
 * first.
 */
#include "shell/app_shell.h"

#include <cwchar>

#include "formula/builtin_table.h"
#include "platform/handheld_shell.h"

AppShellState::AppShellState() {
    if (!SHGetDocumentsFolder(L"\\", documentsFolder)) std::wcscpy(documentsFolder, L"\\");
    // A failed registration is reported once the program runs.
    clipboardFormat = RegisterClipboardFormatW(L"CF_VELMO");
    SetDefaultUsedFunctions(usedFunctions);
}

void PushUsedFunction(int32_t* list, int32_t index) {
    // Ends at the slot holding the index, else at slot 9, whose entry is then overwritten.
    int32_t i = 0;
    while (i < kUsedFunctionCount - 1 && list[i] != index) ++i;
    for (; i > 0; --i) list[i] = list[i - 1];
    list[0] = index;
}

void SetDefaultUsedFunctions(int32_t* list) {
    for (int32_t i = 0; i < kUsedFunctionCount; ++i) list[i] = -1;
    // Pushed in reverse, so Sum ends up in front.
    PushUsedFunction(list, kBuiltinAverage);
    PushUsedFunction(list, kBuiltinIf);
    PushUsedFunction(list, kBuiltinSum);
}
