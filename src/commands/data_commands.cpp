// Sort, Goal Seek and validation.
#include <iterator>

#include "commands/command_table.h"
#include "commands/data_dialogs.h"

namespace {

constexpr int32_t kCmdSort = 40022;
constexpr int32_t kCmdGoalSeek = 40139;
constexpr int32_t kCmdValidation = 40140;

// With flags of 0, none of these runs while a cell entry is open.
const CommandHandler kHandlers[] = {
    {kCmdSort, SortSelection, 0},
    {kCmdGoalSeek, ShowGoalSeekDialog, 0},
    {kCmdValidation, ShowValidationDialog, 0},
};

}  // namespace

// The count follows the array, so a new row needs no change here.
const CommandTable g_dataCommands = {kHandlers, static_cast<int32_t>(std::size(kHandlers))};
