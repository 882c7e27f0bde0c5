// The workbook's menu tasks as items of the main menu, before "Workbook
// Task...", with the command 41000 + the task's table index.
#include "model/workbook.h"
#include "tasks/task_table.h"

namespace {

bool g_itemsInserted = false;
// The commands inserted run from 41000 up to this one (exclusive), so the
// removal deletes exactly what went in.
int32_t g_insertedEnd = kTaskCommandBase;

HMENU MenuPopup() { return g_taskRunHooks.getMenuPopup ? g_taskRunHooks.getMenuPopup() : nullptr; }

}  // namespace

void InsertTaskMenuItems() {
    if (g_itemsInserted) return;
    g_itemsInserted = true;
    g_insertedEnd = kTaskCommandBase;
    HMENU popup = MenuPopup();
    const TaskTable* tasks = g_workbook ? g_workbook->tasks : nullptr;
    if (!popup || !tasks) return;
    // Only indices whose command the main window dispatches get an item.
    const int32_t count = tasks->GetSize() < kTaskCommandLast - kTaskCommandBase + 1
                              ? tasks->GetSize()
                              : kTaskCommandLast - kTaskCommandBase + 1;
    for (int32_t i = 0; i < count; ++i) {
        const Task& task = (*tasks)[i];
        if (task.runOn != kTaskRunOnMenuItem) continue;
        const wchar_t* caption = task.menuText ? task.menuText : task.name;
        InsertMenuW(popup, kWorkbookTaskCommand, MF_BYCOMMAND | MF_STRING,
                    static_cast<UINT_PTR>(kTaskCommandBase + i), caption ? caption : L"");
        g_insertedEnd = kTaskCommandBase + i + 1;
    }
}

void RemoveTaskMenuItems() {
    if (!g_itemsInserted) return;
    g_itemsInserted = false;
    HMENU popup = MenuPopup();
    if (!popup) return;
    for (int32_t command = kTaskCommandBase; command < g_insertedEnd; ++command)
        DeleteMenu(popup, static_cast<UINT>(command), MF_BYCOMMAND);
    g_insertedEnd = kTaskCommandBase;
}

bool TaskMenuItemsInserted() { return g_itemsInserted; }

bool RunTaskMenuCommand(int32_t command) {
    if (command < kTaskCommandBase || command > kTaskCommandLast) return false;
    if (g_workbook && g_workbook->tasks) g_workbook->tasks->RunTaskOnCommand(command - kTaskCommandBase);
    if (g_taskRunHooks.updateMenus) g_taskRunHooks.updateMenus();
    return true;
}
