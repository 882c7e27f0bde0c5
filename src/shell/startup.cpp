// Start-up: the floor every workbook stands on, and the one place where the
// hooks of the program are installed. A hook is a ...Hooks struct of function
// pointers that a lower layer declares and calls; the layer that answers is
// installed here (directly, or through the Install... routine of the folder
// that holds the answering functions).
#include "shell/startup.h"

#include <windows.h>
#include <objbase.h>

#include "fileio/file_dispatch.h"
#include "fileio/native_format.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "functions/math_functions.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "tasks/task_table.h"

void InitializeProgram() {
    // The undo streams live in the private heap that the callers renew next.
    g_app.undoHistory.Clear();
    // Done once per process: the regional settings are read at start-up only,
    // and the random numbers start from the tick count.
    static bool started = false;
    if (!started) {
        LocaleSettings::Load(LOCALE_USER_DEFAULT);
        SeedRandomGenerator();
        // Compound files (the Excel formats, linked books) need COM on this thread.
        CoInitialize(nullptr);
        started = true;
    }
    g_errorState.code = kErrNone;
    g_errorState.enabled = 1;
    InitializePools();

    // The hooks of the core: sheet prefixes and linked books for the lexer,
    // the compiler for typed formulas, defined names and task variables, the
    // validation list for the sheet's bulk operations.
    InstallWorkbookLexerHooks();
    InstallFormulaCompiler();
    InstallNameLookupHooks();
    InstallValidationHooks();
    // The file layer: the cells of linked workbooks fetched from their files.
    InstallExternalBookHooks();
    RecalculationChain::Reset();
    // Every new workbook starts the interpreter afresh.
    g_workbookHooks.resetInterpreter = ResetEvaluator;
    ResetEvaluator();
    g_referenceParseHooks.evaluateFormula = EvaluateFormulaText;
    // A run's screen updates (the break prompt of a task) paint at once.
    g_interpreterHooks.refreshView = [] { g_app.InvalidateViewNow(0); };
    // The tasks: the lexer's task lookup, the run-task opcode, the global
    // tasks of a new workbook and the task menu items.
    InstallTaskHooks();
    // A protected native file asks for its password through the prompt.
    g_nativeFormatHooks.askPassword = AskWorkbookPassword;
}
