// Entry point of velmo.exe.
#include <windows.h>

#include "shell/startup.h"

// Passes the system's four start arguments to VelmoMain and returns its result as exit code.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
    return VelmoMain(instance, previous, commandLine, show);
}
