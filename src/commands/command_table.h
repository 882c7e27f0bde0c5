// The commands that open dialogs or reach past the shell. Each group of
// commands keeps a table of handlers in its own file; the main window's
// dispatch asks the tables before its own switch, so a handler here takes
// over a command the shell would otherwise answer.
#pragma once
#include <cstdint>

struct App;

enum CommandHandlerFlags : uint32_t {
    kCommandRunsWhileEditing = 1,  // also reached while a cell entry is open
};

struct CommandHandler {
    int32_t command;
    void (*run)(App& app);
    uint32_t flags;
};

struct CommandTable {
    const CommandHandler* handlers;
    int32_t count;
};

// The groups, one file each.
extern const CommandTable g_documentCommands;  // New, Open, Save, Close, recent files, passwords
extern const CommandTable g_viewCommands;      // protection, auto filter, zoom, full screen, options
extern const CommandTable g_formatCommands;    // Format Cells, rows, columns, fonts
extern const CommandTable g_editCommands;      // Edit menu, Find, Replace, Go To
extern const CommandTable g_sheetCommands;     // Sheets dialog, names
extern const CommandTable g_dataCommands;      // Sort, Goal Seek, validation
extern const CommandTable g_insertCommands;    // Insert Function, AutoSum, Insert Character
extern const CommandTable g_outlineCommands;   // groups, levels and details of outlines
extern const CommandTable g_taskCommands;      // task, hyperlink, picture and sound dialogs

// Runs the command when a table has it (while editing, only the handlers
// flagged for it). False when no table has it.
bool RunTableCommand(App& app, int32_t command);

// Installs the dispatch hook of the main window.
void InstallCommands();
