// What the task functions ask of the commands and the shell: their input and
// list dialogs, Find, the view's commands, saving and the browser
// (tasks/task_functions.h, g_taskFunctionHooks).
#pragma once

// Installs those hooks; the chart's, the file chooser's and the picture
// window's are installed by their owners.
void InstallTaskFunctionServices();
