#include "shell/app_floor.h"

#include <windows.h>

#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "functions/math_functions.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "tasks/task_table.h"

void InitializeAppFloor() {
    // Done once per process: the regional settings are read at start-up only,
    // and the random numbers start from the tick count.
    static bool started = false;
    if (!started) {
        LocaleSettings::Load(LOCALE_USER_DEFAULT);
        SeedRandomGenerator();
        started = true;
    }
    g_errorState.code = kErrNone;
    g_errorState.enabled = 1;
    InitializePools();
    InstallWorkbookLexerHooks();
    InstallFormulaCompiler();
    InstallNameLookupHooks();
    RecalculationChain::Reset();
    // Every new workbook starts the interpreter afresh.
    g_workbookHooks.resetInterpreter = ResetEvaluator;
    ResetEvaluator();
    g_referenceParseHooks.evaluateFormula = EvaluateFormulaText;
    InstallTaskHooks();
}
