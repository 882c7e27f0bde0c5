// The chart as the task function Chart shows it.
#pragma once

// Installs the task functions' chart hook: the options reset, each option
// text applied (the last one first, so that of two that contradict each
// other the first wins), then, when no error is pending, the chart window
// over the selection.
void InstallChartTaskFunction();
