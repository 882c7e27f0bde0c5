#include "shell/main_window.h"

#include <cwchar>

#include "fileio/file_dispatch.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/cell_editor.h"
#include "shell/command_dispatch.h"
#include "shell/documents.h"
#include "shell/grid_view.h"
#include "shell/help.h"
#include "shell/menu_bars.h"
#include "shell/screen_layout.h"
#include "shell/settings.h"
#include "actions/workbook_lifetime.h"
#include "tasks/task_table.h"

MainWindowHooks g_mainWindowHooks = {};

namespace {

// The window that was active when the main window was deactivated (one of
// the program's dialogs, typically); a second instance re-activates it.
HWND g_lastActiveWindow = nullptr;

// RBN_HEIGHTCHANGE, which the menu bar sends when its height changes.
constexpr UINT kMenuBarHeightChange = static_cast<UINT>(-831);

// The longest path a second instance may hand over, in characters.
constexpr size_t kHandedPathLimit = 32768;

void Relayout(App& app) {
    if (g_mainWindowHooks.relayout) g_mainWindowHooks.relayout(app);
    // The permanent formula bar runs across the top of the client area.
    if (app.formulaBar.permanent && app.mainWindow) {
        RECT client;
        GetClientRect(app.mainWindow, &client);
        MoveFormulaBar(app, RECT{client.left, client.top, client.right, client.top + FormulaBarHeight()});
    }
}

void OnCreate(App& app, HWND window) {
    app.mainWindow = window;
    app.customLists.LoadDefaults();
    LoadSettings(app);
    CreateMenuBar(app, window, kMainMenuBar);
    RECT client;
    GetClientRect(window, &client);
    CreateFormulaBar(app, client, window);
    CreateGridWindows(app, window);
    Relayout(app);
    HDC screen = GetDC(nullptr);
    app.colorCount = GetDeviceCaps(screen, NUMCOLORS);
    g_smallScreen = GetDeviceCaps(screen, HORZRES) == 320 && GetDeviceCaps(screen, VERTRES) == 240 ? 1 : 0;
    ReleaseDC(nullptr, screen);
}

void OnPaint(App& app, HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (g_mainWindowHooks.paintGrid) {
        g_mainWindowHooks.paintGrid(app, dc, paint.rcPaint);
    } else {
        FillRect(dc, &paint.rcPaint, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // What the grid's paint leaves behind: nothing more is pending.
        if (Sheet* sheet = g_workbook->activeSheet) {
            sheet->redrawFlags = 0;
            sheet->previousLeftColumn = sheet->leftColumn;
            sheet->previousTopRow = sheet->topRow;
            sheet->previousSelection = sheet->selection;
        }
    }
    EndPaint(window, &paint);
}

// A second instance asks for the front, or hands over a path to open. The
// data comes from another process: a path is taken only when its size is
// whole characters ending with the terminator.
void OnCopyData(App& app, HWND window, const COPYDATASTRUCT& data) {
    if (data.dwData == kCopyDataBringToFront) {
        SetForegroundWindow(window);
        if (g_lastActiveWindow && IsWindow(g_lastActiveWindow)) SetActiveWindow(g_lastActiveWindow);
        SetFocus(window);
    } else if (data.dwData == kCopyDataOpenPath) {
        const size_t units = data.cbData / sizeof(wchar_t);
        const auto* path = static_cast<const wchar_t*>(data.lpData);
        if (!path || data.cbData % sizeof(wchar_t) != 0 || units == 0 || units > kHandedPathLimit ||
            path[units - 1] != L'\0')
            return;
        if (QuerySaveChanges(app)) {
            OpenDocument(app, path);
            app.InvalidateView(kRedrawAll);
        }
    }
}

// WM_COMMAND: returns the message result; `report` is cleared for the
// commands that return at once.
LRESULT OnCommand(App& app, HWND window, WPARAM wParam, LPARAM lParam, bool& report) {
    const int32_t command = LOWORD(wParam);
    if (command == kCmdPickList) {
        app.LeavePointMode();
        if (!g_mainWindowHooks.runCommand || !g_mainWindowHooks.runCommand(app, command))
            ReportCommandUnavailable(app);
    } else if (app.formulaBar.editing) {
        if (!DispatchEntryCommand(app, command)) {
            report = false;
            return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
        }
    } else if (RunTaskMenuCommand(command)) {
        // A task item of the menu.
    } else if (command == kCmdClose) {
        if (!QuerySaveChanges(app)) {
            UpdateMenus(app);
            return 1;
        }
        Quit(app);
        report = false;
        return 0;
    } else if (!DispatchCommand(app, command)) {
        report = false;
        return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
    }
    UpdateMenus(app);
    return 1;
}

}  // namespace

int32_t g_smallScreen = 0;

int32_t QuerySaveChanges(App& app) {
    if (g_mainWindowHooks.querySaveChanges) return g_mainWindowHooks.querySaveChanges(app);
    if (!g_workbook || !g_workbook->modified) return 1;
    switch (ShowMessageBox(app.mainWindow, L"Save changes?", L"Velmo", MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDNO: return 1;
        case IDYES:
            // Without the Save As dialog only a titled document can be saved.
            return g_workbook->filePath[0] && SaveWorkbookAs(*g_workbook, g_workbook->filePath, g_workbook->fileType);
        default: return 0;
    }
}

void Quit(App& app) {
    // A second close finds the workbook gone and does nothing.
    if (!g_workbook) return;
    if (app.formulaBar.editing) EndEntryEdit(app);
    SaveSettings(app);
    PostQuitMessage(0);
    DestroyWorkbookObject();
}

LRESULT MainWndProc(App& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 1;
    bool report = true;
    switch (message) {
        case WM_CREATE: OnCreate(app, window); break;
        case WM_DESTROY: PostQuitMessage(0); break;
        case WM_NCDESTROY:
            // The handles go with the window.
            if (app.mainWindow == window) {
                app.mainWindow = nullptr;
                app.menuBar = nullptr;
                ForgetGridWindows(app);
                ForgetEntryEdit(app);
                if (GetDefaultMessageOwner() == window) SetDefaultMessageOwner(nullptr);
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_ACTIVE && app.formulaBar.editing) FocusEntryEdit(app);
            if (LOWORD(wParam) != WA_INACTIVE)
                Relayout(app);
            else
                g_lastActiveWindow = GetActiveWindow();
            break;
        case WM_SIZE:
            // The desktop window can be resized: the layout follows it.
            Relayout(app);
            result = DefWindowProcW(window, message, wParam, lParam);
            break;
        case WM_PAINT:
            if (!g_workbook) return DefWindowProcW(window, message, wParam, lParam);
            OnPaint(app, window);
            break;
        case WM_CLOSE:
            // A close from the system: no prompt, no settings written.
            DestroyWindow(window);
            return 0;
        case WM_ERASEBKGND: return 1;
        case WM_WININICHANGE:
            if (wParam == 224) Relayout(app);
            break;
        case WM_COPYDATA:
            if (lParam) OnCopyData(app, window, *reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            break;
        case WM_NOTIFY:
            result = DefWindowProcW(window, message, wParam, lParam);
            // The menu bar changed height: everything is drawn again and the
            // vertical scroll bar goes to its place.
            if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == kMenuBarHeightChange) {
                app.InvalidateView(kRedrawAll);
                if (app.vScrollBar) {
                    const RECT& r = app.vScrollBarRect;
                    MoveWindow(app.vScrollBar, r.left, r.top, 15, r.bottom - r.top, TRUE);
                }
            }
            break;
        case WM_HELP: ShowHelp(nullptr, 0); break;
        case WM_CHAR: {
            const auto character = static_cast<wchar_t>(wParam);
            // A printable character on the grid opens an entry, as the
            // input panel's composition does on the handheld.
            if (!app.formulaBar.editing && StartsEntryOnGrid(character) && g_mainWindowHooks.beginTypedEntry)
                g_mainWindowHooks.beginTypedEntry(app, character);
            else if (g_mainWindowHooks.handleGridChar)
                g_mainWindowHooks.handleGridChar(app, character);
            break;
        }
        case WM_IME_STARTCOMPOSITION:
            if (g_mainWindowHooks.beginTypedEntry) g_mainWindowHooks.beginTypedEntry(app, 0);
            [[fallthrough]];
        case WM_KEYDOWN:
            if (g_mainWindowHooks.handleGridKey) g_mainWindowHooks.handleGridKey(app, wParam);
            UpdateMenus(app);
            break;
        case WM_COMMAND:
            // Select mode ends with any other menu command.
            if (app.selectMode && LOWORD(wParam) != kCmdSelectCells &&
                ((LOWORD(wParam) >= 100 && LOWORD(wParam) <= 200) || (LOWORD(wParam) >= 40000 && LOWORD(wParam) <= 40300)))
                app.selectMode = 0;
            result = OnCommand(app, window, wParam, lParam, report);
            break;
        case WM_HOTKEY:
            if (HIWORD(lParam) == VK_ESCAPE && app.formulaBar.editing) SHSendBackToFocusWindow(message, wParam, lParam);
            break;
        case WM_RENDERFORMAT:
            // The text of a copy, rendered when another program asks for it.
            if (g_workbook) g_workbook->RenderClipboardText(static_cast<uint32_t>(wParam), false);
            break;
        case WM_RENDERALLFORMATS:
            if (g_workbook) g_workbook->RenderClipboardText(CF_UNICODETEXT, true);
            break;
        case kClearUndoMessage:
            app.undoHistory.Clear();
            UpdateMenus(app);
            break;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
    if (report) ReportError(window);
    return result;
}

LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MainWndProc(g_app, window, message, wParam, lParam);
}
