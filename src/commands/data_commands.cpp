// Sort, Goal Seek and validation.
#include "commands/command_table.h"

namespace {

// Handlers of this group; a placeholder keeps the table non-empty.
const CommandHandler kHandlers[] = {
    {-1, nullptr, 0},
};

}  // namespace

const CommandTable g_dataCommands = {kHandlers, 0};
