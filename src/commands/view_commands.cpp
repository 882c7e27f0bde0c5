// Protection, the auto filter, zoom, full screen, frozen titles and the options.
#include "commands/command_table.h"

namespace {

// Handlers of this group; a placeholder keeps the table non-empty.
const CommandHandler kHandlers[] = {
    {-1, nullptr, 0},
};

}  // namespace

const CommandTable g_viewCommands = {kHandlers, 0};
