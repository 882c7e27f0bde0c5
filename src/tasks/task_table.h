// Tasks: what the program does with the workbook's task records
// (model/task_records.h): the syntax check, the registry store of the global
// tasks, the task menu items and the tasks that run after opening.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"
#include "model/growable_array.h"
#include "model/task_records.h"

class Workbook;
struct TaskVariableTable;

// Menu commands: workbook task n is command 41000 + n; the main window runs
// every command from 41000 to 42000. The items go before "Workbook Task...".
constexpr int32_t kTaskCommandBase = 41000;
constexpr int32_t kTaskCommandLast = 42000;
constexpr int32_t kWorkbookTaskCommand = 40042;

// The task that runs after every successful Open (any letter case).
inline constexpr wchar_t kOpenTaskName[] = L"OnFileOpen";
// Task runs nest at most this deep (a task runs another by name, which may
// run a third ...): a task that runs itself, or two that run each other,
// end there instead of exhausting the program's stack.
constexpr int32_t kMaxNestedTaskRuns = 64;
// The question asked when an opened workbook holds tasks of its own.
constexpr int kEnableWorkbookTasksString = 2597;

// Compiles the text in task mode as a run would, without running it, and
// clears the variables it declared. -1 when it compiles, else the character
// offset of the error, whose ErrorCode stays pending.
int32_t CheckTaskSyntax(const wchar_t* text);

// --- The registry store of the global tasks ----------------------------------------

// The key that holds the settings and the global tasks ("TasksLen" and
// "TasksGlobal"), and where the store is read and written. Tests and the
// script harness point it at a scratch key of their own.
inline constexpr wchar_t kSettingsKeyPath[] = L"Software\\Korvana\\Velmo";
inline constexpr wchar_t kTasksLengthValue[] = L"TasksLen";
inline constexpr wchar_t kTasksListValue[] = L"TasksGlobal";
struct TaskStoreLocation {
    HKEY root;
    const wchar_t* path;
};
extern TaskStoreLocation g_taskStoreLocation;  // HKEY_CURRENT_USER, kSettingsKeyPath

// The packed list: unit 0 the count (the global tasks, in table order, at
// most 65535; a task too long for a record of 65535 units is left out), then
// the records. Returns a MemAlloc block of `units` units, or null (error 15)
// when memory runs out.
uint16_t* PackGlobalTasks(const TaskTable& tasks, int32_t& units);
// Appends the tasks of a packed list of `units` units as global tasks. Stops
// at the first damaged record, at the end of the data or after the count,
// keeping the tasks read so far. Returns the number appended.
int32_t UnpackGlobalTasks(TaskTable& tasks, const uint16_t* list, int32_t units);

// --- Services of the shell ------------------------------------------------------------

// What the tasks ask of the shell's menus, and a look at the end of each
// run. A null hook does nothing.
struct TaskRunHooks {
    // Enables, checks and relabels the menus.
    void (*updateMenus)();
    // The popup of the main menu bar's "Menu" button; null when there is none.
    HMENU (*getMenuPopup)();
    // Called after a run, before its variables are cleared: the script
    // harness prints the results there.
    void (*afterRun)(const wchar_t* name, const TaskVariableTable& variables);
};
extern TaskRunHooks g_taskRunHooks;

// Installs what the formula engine and the workbook ask of the tasks: the
// lexer's task lookup, the run-task opcode's runner and the workbook's
// loading of the global tasks and removal of the menu items. Idempotent.
void InstallTaskHooks();

// --- Menu items -------------------------------------------------------------------------

// Inserts a string item for each task of the open workbook whose runOn is 1,
// in table order, before "Workbook Task...", with the command 41000 + index
// and the menu text (or the name). Nothing while the items are in.
void InsertTaskMenuItems();
// Deletes those items again. Nothing while they are out.
void RemoveTaskMenuItems();
// True while the items are in the menu.
bool TaskMenuItemsInserted();
// Runs the task of a menu command 41000..42000; false for any other command
// (the caller then updates the menus either way).
bool RunTaskMenuCommand(int32_t command);

// --- Opening -----------------------------------------------------------------------------

// Called by the open dispatch after a workbook was read and its view rebuilt.
// Tasks that come with a file are code from outside: the dispatch reads the
// file with the workbook's tasks disabled, and when the workbook holds tasks
// of its own the user is asked once (Yes/No, caption "Velmo") whether to
// enable them; otherwise they are enabled. Disabled tasks do not run on taps,
// on new values, from cells, from formulas or after opening (the menu still
// runs them on the user's command); the global tasks are unaffected. After
// the answer the recalculation the reader left for later runs (nothing of
// the file has been evaluated before the question), then the first task
// named "OnFileOpen" (any letter case) runs when it may.
void AfterWorkbookOpen(Workbook& workbook);
