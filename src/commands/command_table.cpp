/*
 * Looks a command up in the groups' handler tables and runs the handler it finds. InstallCommands
 * hooks this lookup into the main window and lets the groups install their own hooks, so it has to
 * run before the window can reach a handler.
 */
#include "commands/command_table.h"

#include "commands/dialog_services.h"
#include "commands/document_commands.h"
#include "commands/view_commands.h"
#include "shell/app.h"
#include "shell/main_window.h"

namespace {

const CommandTable* const kTables[] = {
    &g_documentCommands, &g_viewCommands,  &g_formatCommands, &g_editCommands,
    &g_sheetCommands,    &g_dataCommands,  &g_insertCommands, &g_outlineCommands, &g_taskCommands,
};

}  // namespace

bool RunTableCommand(App& app, int32_t command) {
    const bool editing = app.formulaBar.editing;
    for (const CommandTable* table : kTables) {
        for (int32_t i = 0; i < table->count; ++i) {
            const CommandHandler& handler = table->handlers[i];
            if (handler.command != command) continue;
            // A command refused during a cell entry gives the same false as an unknown one, so the
            // caller cannot tell them apart.
            if (editing && !(handler.flags & kCommandRunsWhileEditing)) return false;
            handler.run(app);
            return true;
        }
    }
    return false;
}

void InstallCommands() {
    g_mainWindowHooks.runCommand = RunTableCommand;
    InstallDocumentCommands();
    InstallViewCommands();
    InstallDialogServices();
}
