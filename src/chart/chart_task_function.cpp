/*
 * Connects the task function hook to the shared chart: option texts go into g_chart, and the modal
 * chart window follows unless an error is pending.
 */
#include "chart/chart_task_function.h"

#include "chart/chart.h"
#include "chart/chart_window.h"
#include "model/error_state.h"
#include "shell/app.h"
#include "tasks/task_functions.h"

namespace {

void ShowTaskChart(const wchar_t* const* options, int32_t count) {
    g_chart.ResetOptions();
    for (int32_t i = count - 1; i >= 0; --i) g_chart.ParseOption(options[i]);
    if (!ErrorPending()) ShowChartDialog(g_app, false);
}

}  // namespace

void InstallChartTaskFunction() { g_taskFunctionHooks.showChart = ShowTaskChart; }
