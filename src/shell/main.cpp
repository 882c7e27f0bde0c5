// Entry point of velmo.exe.
#include <windows.h>

#include "model/error_state.h"
#include "shell/app_floor.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    InitializeAppFloor();
    ReportError(nullptr);
    return 0;
}
