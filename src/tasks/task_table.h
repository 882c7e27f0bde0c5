// Tasks: small programs in the task language kept by the workbook (or, when
// global, in the registry for every workbook). A task's index in the table is
// its identity everywhere: menu commands, dialogs and the run-task opcode.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"
#include "model/growable_array.h"

enum TaskRunOn : uint32_t {
    kTaskRunOnNone = 0,
    kTaskRunOnMenuItem = 1,
    kTaskRunOnTap = 2,
    kTaskRunOnNewValue = 3,
};

struct Task {
    wchar_t* name = nullptr;    // private-heap text; never empty in a stored task
    wchar_t* source = nullptr;  // the task text as typed
    uint32_t global = 0;        // 1: kept in the registry for every workbook
    uint32_t runOn = kTaskRunOnNone;
    // The cell or range of a task run on a tap or a new value; a fresh task
    // has none: kind and book 0, first column -1.
    SheetRef reference = {0, 0, 0, 0, {0, -1, 0, 0}};
    wchar_t* menuText = nullptr;  // caption of the task's menu item, or null

    // Frees name and source and, with `withMenuText`, the menu text; the
    // freed pointers become null.
    void FreeStrings(bool withMenuText);
};

struct TaskTable : GrowableArray<Task> {
    TaskTable() = default;
    ~TaskTable() { FreeAll(); }

    // Frees every task's texts and empties the table.
    void FreeAll();
};
