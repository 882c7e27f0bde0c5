// Start-up: the floor every workbook stands on, and the one place where the
// hooks of the program are installed. A hook is a ...Hooks struct of function
// pointers that a lower layer declares and calls; the layer that answers is
// installed here (directly, or through the Install... routine of the folder
// that holds the answering functions).
#include "shell/startup.h"

#include <cwchar>
#include <windows.h>
#include <objbase.h>

#include "actions/custom_lists.h"
#include "actions/workbook_lifetime.h"
#include "chart/chart_task_function.h"
#include "chart/chart_window.h"
#include "commands/command_table.h"
#include "commands/task_function_services.h"
#include "fileio/excel_reader.h"
#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "functions/math_functions.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/documents.h"
#include "shell/grid_input.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"
#include "tasks/task_table.h"

void InitializeProgram() {
    // The undo streams live in the private heap that the callers renew next.
    g_app.undoHistory.Clear();
    // Done once per process: the regional settings are read at start-up only,
    // and the random numbers start from the tick count.
    static bool started = false;
    if (!started) {
        LocaleSettings::Load(LOCALE_USER_DEFAULT);
        SeedRandomGenerator();
        // Compound files (the Excel formats, linked books) need COM on this thread.
        CoInitialize(nullptr);
        started = true;
    }
    g_errorState.code = kErrNone;
    g_errorState.enabled = 1;
    InitializePools();
    // The built-in fill lists, which the main window loads again when it is made.
    g_customLists.LoadDefaults();

    // The hooks of the core: sheet prefixes and linked books for the lexer,
    // the compiler for typed formulas, defined names and task variables, the
    // validation list for the sheet's bulk operations.
    InstallWorkbookLexerHooks();
    InstallFormulaCompiler();
    InstallNameLookupHooks();
    InstallValidationHooks();
    // The file layer: the cells of linked workbooks fetched from their files.
    InstallExternalBookHooks();
    InstallExcelReaderHooks();
    RecalculationChain::Reset();
    // Every new workbook starts the interpreter afresh.
    g_workbookHooks.resetInterpreter = ResetEvaluator;
    ResetEvaluator();
    g_referenceParseHooks.evaluateFormula = EvaluateFormulaText;
    // A run's screen updates (the break prompt of a task) paint at once.
    g_interpreterHooks.refreshView = [] { g_app.InvalidateViewNow(0); };
    // The tasks: the lexer's task lookup, the run-task opcode, the global
    // tasks of a new workbook and the task menu items.
    InstallTaskHooks();
    // The tasks reach the menus through these.
    g_taskRunHooks.updateMenus = [] { UpdateMenus(g_app); };
    g_taskRunHooks.getMenuPopup = [] { return GetMenuPopup(g_app); };
    // The grid's keys, and the printable key that opens an entry.
    g_mainWindowHooks.handleGridKey = [](App& app, WPARAM key) { app.HandleGridKey(key); };
    g_mainWindowHooks.handleGridChar = HandleGridChar;
    g_mainWindowHooks.beginTypedEntry = BeginTypedEntry;
    // A protected native file asks for its password through the prompt.
    g_nativeFormatHooks.askPassword = AskWorkbookPassword;
    // The Chart command of the main window.
    InstallChartHooks();
    // The commands and their dialogs.
    InstallCommands();
    // What the task functions ask of the dialogs, the view and the files.
    InstallTaskFunctionServices();
    InstallChartTaskFunction();
}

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
    InitializeProgram();
    // Reported with the first message the main window handles.
    if (!g_app.clipboardFormat) SetError(kErrInitialization);
    wchar_t unquoted[kQuotedCommandLineLimit];
    commandLine = StripCommandLineQuotes(commandLine, unquoted);
    if (!InitInstance(g_app, instance, previous, commandLine, show)) return 0;
    if (commandLine && commandLine[0]) {
        OpenDocument(g_app, commandLine);
        g_app.InvalidateView(kRedrawAll);
    }
    return RunMessageLoop();
}
