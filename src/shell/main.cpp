// Entry point of velmo.exe.
#include <windows.h>

#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "model/error_state.h"
#include "shell/app_floor.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitializeAppFloor();
    // A protected native file asks for its password through the prompt.
    g_nativePasswordPrompt = AskWorkbookPassword;
    ReportError(nullptr);
    return 0;
}
