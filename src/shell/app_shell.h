// What the application object holds for its windows, menus and settings:
// the menu bar and select mode, the program's module, the settings with
// their defaults, the recent files, the custom fill lists and the used
// functions. The App object takes these fields as its own.
#pragma once
#include <cstdint>
#include <windows.h>

#include "actions/custom_lists.h"

constexpr int32_t kRecentFileCount = 4;
constexpr int32_t kUsedFunctionCount = 10;
constexpr int32_t kShellPathCapacity = 260;

// The cell-entry editor record: the parts the menus and the settings use.
struct FormulaBar {
    int32_t permanent = 0;  // "FmlBar": shown above the grid, cells are edited there
    int32_t editing = 0;    // a cell entry is open
    int32_t inputMode = 2;  // the editor's input mode, kept from one entry to the next
};

struct AppShellState {
    HINSTANCE instance = nullptr;
    HWND menuBar = nullptr;
    int32_t selectMode = 0;  // cursor moves extend the selection; "Cells" reads "Stop"
    wchar_t modulePath[kShellPathCapacity] = {};
    // Where the Open File and Save As dialogs start: the user's documents
    // folder, else a single backslash.
    wchar_t documentsFolder[kShellPathCapacity] = {};
    int32_t colorCount = 0;
    uint32_t clipboardFormat = 0;  // "CF_VELMO"; 0 when registration failed
    int32_t openFilterIndex = 0;

    // --- Settings ----------------------------------------------------------------------
    FormulaBar formulaBar;
    int32_t moveEnter = 2;  // after Enter: 1 right, 2 down, other values stay
    int32_t dfsZoom = 1;    // lower the zoom to fsZoom in full screen
    int32_t fsZoom = 75;
    int32_t autoSave = 0;
    int32_t autoSaveMinutes = 10;
    wchar_t recentFiles[kRecentFileCount][kShellPathCapacity] = {};  // most recent first
    CustomLists& customLists = g_customLists;  // the built-in lists from start-up on
    // Built-in function indexes, most recently used first; -1 an empty slot.
    int32_t usedFunctions[kUsedFunctionCount] = {};

    // Asks the shell for the documents folder, registers the clipboard
    // format and sets the used functions to Sum, If, Average.
    AppShellState();
    AppShellState(const AppShellState&) = delete;
    AppShellState& operator=(const AppShellState&) = delete;
};

// Moves the function index to the front of a used-functions list of ten: a
// present index moves up, an absent one pushes the last slot out.
void PushUsedFunction(int32_t* list, int32_t index);
// Sum, If, Average, then empty slots.
void SetDefaultUsedFunctions(int32_t* list);
