// Entry point of velmo.exe.
#include <windows.h>

#include "model/error_state.h"
#include "shell/startup.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitializeProgram();
    ReportError(nullptr);
    return 0;
}
