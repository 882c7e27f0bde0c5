// What the grid asks of the validation commands above the shell: the
// drop-down box beside a validated active cell, its list picker and the
// input-help window. The commands install the hooks at start-up; a null hook
// does nothing (and answers false).
#pragma once
#include <windows.h>

struct App;

struct ValidationViewHooks {
    // The active cell shows a drop-down box (a list rule with its in-cell
    // drop-down, the cell alone or its merged range selected).
    bool (*hasDropDown)(App& app);
    // The client point lies on that box.
    bool (*arrowAtPoint)(App& app, POINT point);
    // The list picker of the active cell's list rule.
    void (*showListPicker)(App& app);
    // Draws the box beside the selection, or only invalidates it.
    void (*paintArrow)(App& app, HDC dc, bool invalidateOnly);
    // Invalidates the box shown, as the selection leaves it.
    void (*invalidateArrow)(App& app);
    // Replaces the input-help window for the active cell.
    void (*updateInputHelp)(App& app);
    // The input-help window shown, or null.
    HWND (*inputHelpWindow)();
};
extern ValidationViewHooks g_validationViewHooks;
