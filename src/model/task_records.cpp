// The task records' own bookkeeping: freeing their texts. Everything else
// done with tasks is in src/tasks.
#include "model/task_records.h"

#include "model/memory.h"

void Task::FreeStrings(bool withMenuText) {
    WorkbookFree(name);
    name = nullptr;
    WorkbookFree(source);
    source = nullptr;
    if (withMenuText) {
        WorkbookFree(menuText);
        menuText = nullptr;
    }
}

void TaskTable::FreeAll() {
    for (Task& task : *this) task.FreeStrings(true);
    SetSize(0);
}
