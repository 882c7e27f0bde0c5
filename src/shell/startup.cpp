#include "shell/startup.h"

#include <cwchar>

#include "actions/workbook_lifetime.h"
#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/app_floor.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"
#include "tasks/task_table.h"

const wchar_t* StripCommandLineQuotes(const wchar_t* commandLine, wchar_t* buffer) {
    if (!commandLine || commandLine[0] != L'"') return commandLine;
    const size_t length = std::wcslen(commandLine);
    if (length >= static_cast<size_t>(kQuotedCommandLineLimit)) return commandLine;
    std::wcscpy(buffer, commandLine + 1);
    const size_t rest = length - 1;
    if (rest > 0 && buffer[rest - 1] == L'"') buffer[rest - 1] = L'\0';
    return buffer;
}

ATOM RegisterMainWindowClass(App&, HINSTANCE instance) {
    WNDCLASSW c = {};
    c.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    c.lpfnWndProc = MainWindowProcedure;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    c.lpszClassName = kMainWindowClass;
    return RegisterClassW(&c);
}

int32_t CreateMainWindow(App& app, HINSTANCE instance, int show) {
    app.instance = instance;
    // The tasks reach the menus through these.
    g_taskRunHooks.updateMenus = [] { UpdateMenus(g_app); };
    g_taskRunHooks.getMenuPopup = [] { return GetMenuPopup(g_app); };
    CreateWorkbook(3, kFileTypeNative);
    // The sheet tabs and the splitter, and the grid's layout and paint.
    InstallGridView();
    // An ordinary top-level window of a portrait size, at the default place.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    RECT frame = {0, 0, kMainWindowClientWidth, kMainWindowClientHeight};
    AdjustWindowRectEx(&frame, style, FALSE, 0);
    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  nullptr);
    if (!window) return 0;
    app.mainWindow = window;
    SetDefaultMessageOwner(window);
    SHDoneButton(window, 1);
    ShowWindow(window, show);
    InsertTaskMenuItems();
    return 1;
}

int32_t InitInstance(App& app, HINSTANCE instance, HINSTANCE previous, const wchar_t* commandLine, int show) {
    GetModuleFileNameW(instance, app.modulePath, kShellPathCapacity);
    if (HWND running = FindWindowW(kMainWindowClass, nullptr)) {
        COPYDATASTRUCT front = {kCopyDataBringToFront, 0, nullptr};
        SendMessageW(running, WM_COPYDATA, reinterpret_cast<WPARAM>(running), reinterpret_cast<LPARAM>(&front));
        if (commandLine && commandLine[0]) {
            COPYDATASTRUCT open = {kCopyDataOpenPath, static_cast<DWORD>((std::wcslen(commandLine) + 1) * sizeof(wchar_t)),
                                   const_cast<wchar_t*>(commandLine)};
            SendMessageW(running, WM_COPYDATA, reinterpret_cast<WPARAM>(running), reinterpret_cast<LPARAM>(&open));
        }
        return 0;
    }
    if (!previous && !RegisterMainWindowClass(app, instance)) return 0;
    if (!CreateMainWindow(app, instance, show)) return 0;
    if (g_mainWindowHooks.relayout) g_mainWindowHooks.relayout(app);
    return 1;
}

int RunMessageLoop() {
    MSG message = {};
    // The program has no accelerator table: every key reaches a window procedure.
    while (GetMessageW(&message, nullptr, 0, 0) == 1) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}

int VelmoMain(HINSTANCE instance, HINSTANCE previous, const wchar_t* commandLine, int show) {
    InitializeAppFloor();
    // A protected native file asks for its password through the prompt.
    g_nativePasswordPrompt = AskWorkbookPassword;
    // Reported with the first message the main window handles.
    if (!g_app.clipboardFormat) SetError(kErrInitialization);
    wchar_t unquoted[kQuotedCommandLineLimit];
    commandLine = StripCommandLineQuotes(commandLine, unquoted);
    if (!InitInstance(g_app, instance, previous, commandLine, show)) return 0;
    if (commandLine && commandLine[0]) {
        OpenDocumentFile(commandLine);
        g_app.InvalidateView(kRedrawAll);
    }
    return RunMessageLoop();
}
