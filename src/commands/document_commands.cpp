// New, Open, Save, Close, the recent files and the passwords.
#include "commands/command_table.h"

namespace {

// Handlers of this group; a placeholder keeps the table non-empty.
const CommandHandler kHandlers[] = {
    {-1, nullptr, 0},
};

}  // namespace

const CommandTable g_documentCommands = {kHandlers, 0};
