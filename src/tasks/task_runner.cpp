// Compiling and running tasks, the events that start them and the hooks
// through which the formula engine and the workbook reach them.
#include <cwchar>

#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "tasks/task_table.h"

TaskRunHooks g_taskRunHooks;

namespace {

// Tasks are compiled at A1 of the active sheet.
CellPosition TaskPosition(const Workbook& workbook) {
    const Sheet* active = workbook.activeSheet;
    return CellPosition{0, 0, static_cast<uint16_t>(active ? active->index : 0)};
}

void ClearVariables(Workbook& workbook) {
    if (workbook.taskVariables) workbook.taskVariables->Clear();
}

// A task may run by itself (tap, new value, after opening, called from a
// formula) when it is global or the workbook's own tasks are enabled.
bool MayRunByItself(const Workbook& workbook, const Task& task) {
    return task.global || workbook.tasksEnabled;
}

// Task runs in progress, and how many of them the user started by command.
int32_t g_nestedRuns = 0;
int32_t g_commandRuns = 0;

// The run-task opcode: workbook task n with the variable table it installed.
void RunTaskHook(int32_t index) {
    if (g_workbook && g_workbook->tasks) g_workbook->tasks->RunCalledTask(index);
}

int32_t FindTaskHook(const wchar_t* name, int32_t length) {
    return g_workbook && g_workbook->tasks ? g_workbook->tasks->FindByName(name, length) : -1;
}

void LoadGlobalTasksHook(Workbook& workbook) { workbook.LoadGlobalTasks(); }

}  // namespace

void Task::CompileAndRun() {
    Workbook* workbook = g_workbook;
    if (!workbook) return;
    if (g_nestedRuns >= kMaxNestedTaskRuns) {
        // A task that runs itself, directly or through others: the chain
        // ends as a whole, as a branching one would take too long to unwind.
        SetError(kErrIterationLimit);
        BreakTaskRuns();
        return;
    }
    // The name shows in the break prompt while the task runs; the run may
    // move this record (the table grows) or free it (the workbook is
    // replaced), so the run keeps a copy of its own.
    const wchar_t* shownName = name ? name : L"";
    size_t nameLength = std::wcslen(shownName);
    auto* runName = static_cast<wchar_t*>(MemAlloc((nameLength + 1) * sizeof(wchar_t)));
    if (!runName) {
        SetError(kErrOutOfMemory);
        return;
    }
    std::wmemcpy(runName, shownName, nameLength + 1);

    ByteCodeBuilder builder;
    FormulaCompiler::Compile(source ? source : L"", builder, TaskPosition(*workbook), true);
    if (ErrorPending()) {
        ClearVariables(*workbook);
        MemFree(runName);
        return;
    }

    g_app.BeginViewUpdate();
    const int32_t keptChanged = workbook->changedDuringTask;
    workbook->changedDuringTask = 0;
    ByteCode* code = builder.Finish();
    builder.FreeBuffer();  // the block is a copy; the buffer is not needed again

    const uint32_t generation = DocumentGeneration();
    ++g_nestedRuns;
    ByteCode::Run(code, true, runName);
    --g_nestedRuns;
    if (generation == DocumentGeneration()) {
        if (g_taskRunHooks.afterRun && workbook->taskVariables)
            g_taskRunHooks.afterRun(runName, *workbook->taskVariables);
        ByteCode::Free(code);
        ClearVariables(*workbook);
        if (workbook->changedDuringTask) {
            g_app.undoHistory.Clear();
            if (g_taskRunHooks.updateMenus) g_taskRunHooks.updateMenus();
        }
        workbook->changedDuringTask = keptChanged;
    }
    // Otherwise the task replaced the workbook: the block and the variables
    // went with the old private heap, and the new workbook starts with an
    // empty undo history.
    g_app.InvalidateView(kRedrawAll);
    g_app.EndViewUpdate();
    MemFree(runName);
}

int32_t CheckTaskSyntax(const wchar_t* text) {
    Workbook* workbook = g_workbook;
    if (!workbook) return 0;
    ByteCodeBuilder builder;
    int32_t result = FormulaCompiler::Compile(text ? text : L"", builder, TaskPosition(*workbook), true);
    ClearVariables(*workbook);
    if (!ErrorPending()) ByteCode::Free(builder.Finish());
    return result;
}

int32_t TaskTable::RunTaskForCell(CellRef cell, bool onTap) {
    Workbook* workbook = g_workbook;
    if (!workbook || workbook->tasks != this || !workbook->activeSheet) return 0;
    const CellPosition position{cell.row, cell.column, static_cast<uint16_t>(workbook->activeSheet->index)};
    const uint32_t wanted = onTap ? kTaskRunOnTap : kTaskRunOnNewValue;
    for (int32_t i = 0; i < GetSize(); ++i) {
        Task& task = (*this)[i];
        if (task.runOn != wanted || !task.reference.ContainsCell(position) || !MayRunByItself(*workbook, task))
            continue;
        task.CompileAndRun();
        return 1;
    }
    return 0;
}

void TaskTable::RunTaskAt(int32_t index) {
    if (index < 0 || index >= GetSize()) return;
    (*this)[index].CompileAndRun();
}

void TaskTable::RunTaskOnCommand(int32_t index) {
    ++g_commandRuns;
    RunTaskAt(index);
    --g_commandRuns;
}

void TaskTable::RunCalledTask(int32_t index) {
    if (index < 0 || index >= GetSize()) return;
    const Workbook* workbook = g_workbook;
    if (!workbook || workbook->tasks != this) return;
    // A formula never starts a held-back task, even inside the user's run.
    const bool userRun = g_commandRuns > 0 && InnermostRunIsTask();
    if (!userRun && !MayRunByItself(*workbook, (*this)[index])) return;
    RunTaskAt(index);
}

void AfterWorkbookOpen(Workbook& workbook) {
    workbook.tasksEnabled = 1;
    if (workbook.tasks && workbook.tasks->HasWorkbookTasks()) {
        workbook.tasksEnabled = 0;
        wchar_t question[512];
        if (LoadProgramString(kEnableWorkbookTasksString, question, 512) == 0)
            std::wcscpy(question, L"This workbook holds tasks that can run by themselves. Enable its tasks?");
        if (ShowMessageBox(GetDefaultMessageOwner(), question, L"Velmo", MB_YESNO | MB_ICONQUESTION) == IDYES)
            workbook.tasksEnabled = 1;
    }
    if (workbook.recalcAfterOpen) {
        workbook.recalcAfterOpen = 0;
        RecalculationChain::RecalculateAll();
    }
    if (!workbook.tasks) return;
    int32_t index = workbook.tasks->FindByName(kOpenTaskName);
    if (index >= 0 && MayRunByItself(workbook, (*workbook.tasks)[index])) workbook.tasks->RunTaskAt(index);
}

void InstallTaskHooks() {
    g_formulaNameHooks.findTask = FindTaskHook;
    g_interpreterHooks.runTask = RunTaskHook;
    g_workbookHooks.loadGlobalTasks = LoadGlobalTasksHook;
    g_workbookHooks.removeTaskMenuItems = RemoveTaskMenuItems;
}
