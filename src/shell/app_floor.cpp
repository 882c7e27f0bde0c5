#include "shell/app_floor.h"

#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"

void InitializeAppFloor() {
    g_errorState.code = kErrNone;
    g_errorState.enabled = 1;
    InitializePools();
    RecalculationChain::Reset();
}
