// The main window's procedure: creation, paint, messages from a second
// instance, help, keys, menu commands and the Back key. After every message
// it handles it reports a pending error once; after every command and key
// the menus are brought up to date.
#pragma once
#include <cstdint>
#include <windows.h>

struct App;

// Data codes of WM_COPYDATA from a second instance.
constexpr ULONG_PTR kCopyDataBringToFront = 23457;  // no data
constexpr ULONG_PTR kCopyDataOpenPath = 23456;      // the path, with its end
// Private message: empties the undo history.
constexpr UINT kClearUndoMessage = 1023;

// What other parts of the shell do for the main window. A null hook does
// nothing.
struct MainWindowHooks {
    // Lays out the screen for the window's client size.
    void (*relayout)(App& app);
    // Paints the grid into the paint rectangle; without it the window is
    // painted white.
    void (*paintGrid)(App& app, HDC dc, const RECT& area);
    // The key-down and character handlers of the grid.
    void (*handleGridKey)(App& app, WPARAM key);
    void (*handleGridChar)(App& app, wchar_t character);
    // Opens an empty cell entry and types the character into it (0 for none),
    // as the start of input-method composition does.
    void (*beginTypedEntry)(App& app, wchar_t character);
    // The save-changes prompt: 1 to go on, 0 when the user cancelled. Without
    // it an unmodified workbook goes on and a modified one asks "Save
    // changes?" in a message box.
    int32_t (*querySaveChanges)(App& app);
    // The Chart command: opens the chart window for the selection.
    void (*runChart)(App& app);
    // The commands and dialogs above the shell: true when it ran the
    // command. Asked first for every menu command, and while an entry is
    // open for the entry commands.
    bool (*runCommand)(App& app, int32_t command);
};
extern MainWindowHooks g_mainWindowHooks;

// 1 when the screen measures 320 by 240 pixels (dialogs then take their
// landscape forms); set when the main window is created.
extern int32_t g_smallScreen;

LRESULT MainWndProc(App& app, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The registered window procedure: MainWndProc with the one App.
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Asks whether to save a modified workbook: 1 to go on, 0 when the user
// cancelled or the save failed.
int32_t QuerySaveChanges(App& app);
// File > Close after the prompt: ends an open entry, writes the settings,
// posts the quit message and deletes the workbook; nothing once the
// workbook is gone.
void Quit(App& app);
