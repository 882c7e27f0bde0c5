#include "shell/app_floor.h"

#include <windows.h>
#include <objbase.h>

#include "actions/custom_lists.h"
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

void InitializeAppFloor() {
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
    InstallWorkbookLexerHooks();
    InstallFormulaCompiler();
    InstallNameLookupHooks();
    InstallValidationHooks();
    RecalculationChain::Reset();
    // Every new workbook starts the interpreter afresh.
    g_workbookHooks.resetInterpreter = ResetEvaluator;
    ResetEvaluator();
    g_referenceParseHooks.evaluateFormula = EvaluateFormulaText;
    // A run's screen updates (the break prompt of a task) paint at once.
    g_interpreterHooks.refreshView = [] { g_app.InvalidateViewNow(0); };
    InstallTaskHooks();
    // The built-in fill lists, as the main window loads them when it is made.
    g_customLists.LoadDefaults();
}
