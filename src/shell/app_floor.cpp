#include "shell/app_floor.h"

#include <windows.h>

#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "shell/app.h"

void InitializeAppFloor() {
    // The undo streams live in the private heap that the callers renew next.
    g_app.undoHistory.Clear();
    static bool localeLoaded = false;
    if (!localeLoaded) {
        LocaleSettings::Load(LOCALE_USER_DEFAULT);
        localeLoaded = true;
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
    // A run's screen updates (the break prompt of a task) paint at once.
    g_interpreterHooks.refreshView = [] { g_app.InvalidateViewNow(0); };
}
