// The task records of a workbook: each Task is a small program in the task
// language kept by the workbook (or, when global, in the registry for every
// workbook). A task's index in the table is its identity everywhere: menu
// commands, dialogs and the run-task opcode.
//
// The table holds the global tasks first (appended when the workbook is
// constructed), then the tasks read from the workbook's file, then the tasks
// made in the Workbook Task dialog.
//
// These are the records the workbook owns; their operations (compiling and
// running, packing for the registry, the table's look-ups) are the tasks'
// and defined in src/tasks, all but the freeing of their texts
// (task_records.cpp).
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
// Labels of the run-on choices: strings 2539 ("(no event)") to 2542.
constexpr int kTaskRunOnLabelString = 2539;

// Packed records: 16-bit units. The fixed part is the length, runOn and the
// six units of the reference; a record holds at least the NULs of its name
// and its source after it.
constexpr int32_t kPackedTaskHeaderUnits = 8;
constexpr int32_t kMinPackedTaskUnits = kPackedTaskHeaderUnits + 2;
constexpr int32_t kMaxPackedTaskUnits = 0xFFFF;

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

    // Compiles the source in task mode at A1 of the active sheet and runs it
    // interactively under the task's name (a tap during a long run asks
    // "Break task %s?"), holding the view's update lock and redrawing it all
    // afterwards. The task's variables live from the compile to the end of
    // the run. A compile error stays pending and nothing runs. When the
    // workbook was marked modified during the run (task functions change it
    // without undo entries), the undo history is cleared. The record is not
    // touched once the run has begun, so a run that changes the table or
    // replaces the workbook is safe. Started while kMaxNestedTaskRuns runs
    // are in progress, the task does not run: error 55 ("Max iteration limit
    // exceeded.") is set and every task run in progress ends, as after a
    // break.
    void CompileAndRun();

    // Units of the packed record: n + s + 10 without a menu text, n + s + m +
    // 11 with one.
    int32_t PackedLength() const;
    // Writes the packed record (length, runOn, the 12 bytes of the reference,
    // name, source, the menu text when present, each text with its NUL) and
    // returns its length in units.
    int32_t Pack(uint16_t* out) const;
    // Reads a packed record from `units`, of which `available` may be read:
    // runOn, the reference and private copies of the texts (an empty text
    // becomes null; the menu text only when the record is longer than n + s +
    // 10). Returns the record length, or 0 with the task unchanged when the
    // record is damaged: a length below 10 or past the data, a name or source
    // without its NUL inside the record, an empty name. 0 too when a copy
    // fails (error 15).
    int32_t Unpack(const uint16_t* units, int32_t available);
};

struct TaskTable : GrowableArray<Task> {
    TaskTable() = default;
    ~TaskTable() { FreeAll(); }

    // Frees every task's texts and empties the table.
    void FreeAll();

    // Appends a fresh task with private copies of the two texts, not global,
    // run-on 0. Returns its index; -1 (error 15) when memory runs out.
    int32_t AddTask(const wchar_t* name, const wchar_t* source);
    // Index of the first task of that name ignoring case, -1 when none. The
    // second form compares `length` characters that need not be terminated
    // (a name inside a task text).
    int32_t FindByName(const wchar_t* name) const;
    int32_t FindByName(const wchar_t* name, int32_t length) const;
    // Runs the first task bound to a tap (onTap) or to a new value in the cell
    // of the active sheet; later matches do not run, nor do the workbook's own
    // tasks while they are not enabled. 1 when a task ran, else 0.
    int32_t RunTaskForCell(CellRef cell, bool onTap);
    // Runs the task at the index; nothing for an index outside the table.
    void RunTaskAt(int32_t index);
    // The same on the user's command (the Task menu, the Workbook Task
    // dialog's Run): it runs whether or not the workbook's own tasks are
    // enabled, and so do the tasks that it runs by name.
    void RunTaskOnCommand(int32_t index);
    // Runs task n called by name from a running task or from a formula (the
    // run-task opcode). A workbook task that may not run by itself (the
    // workbook's tasks are not enabled) runs only when a task run that the
    // user started calls it, never from a formula; otherwise nothing runs.
    void RunCalledTask(int32_t index);
    // Some task belongs to the workbook (global 0).
    bool HasWorkbookTasks() const;
    // Exchanges two records whole; nothing for an index outside the table.
    void SwapTasks(int32_t i, int32_t j);
    // Removes count records at the index (clipped to the table), moving the
    // tail down; frees no text.
    void RemoveTasks(int32_t index, int32_t count);
};

