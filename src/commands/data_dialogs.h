// The data commands' dialogs: Sort, Goal Seek, the Validation property sheet,
// the list picker of a validated cell, its drop-down box and the input-help
// window. The parts that decide what a dialog shows or accepts are free
// functions here, so that they can be checked without a window.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"

struct App;
class Sheet;
class StringList;
struct SortSettings;
struct ValidationRule;

// --- Sort -------------------------------------------------------------------------------

// Control ids of dialog 124.
enum SortDialogControl : int32_t {
    kSortKey1 = 1019,
    kSortOrder1 = 1020,
    kSortKey2 = 1021,
    kSortOrder2 = 1022,
    kSortKey3 = 1023,
    kSortOrder3 = 1024,
    kSortCaseSensitive = 1025,
    kSortRows = 1027,
    kSortHeaderRow = 1058,
};
constexpr int32_t kSortDialog = 124;
// At most this many rows are offered as keys when columns are reordered.
constexpr int32_t kMaxSortKeyRows = 501;

// Data > Sort: a single selected cell grows to its data region; a selection
// holding a merged range gives error 52; then the dialog, and on OK the
// undoable "Sort".
void SortSelection(App& app);
// How many keys the key lists offer for the range.
int32_t SortKeyCount(const CellRange& range, const SortSettings& settings);
// The label of key `index`: a column's heading text (with "Header row"),
// "Column X", or "Row n".
void SortKeyLabel(Sheet& sheet, const CellRange& range, const SortSettings& settings, int32_t index,
                  wchar_t* out, int32_t capacity);

// --- Goal Seek -----------------------------------------------------------------------------

enum GoalSeekDialogControl : int32_t {
    kGoalSeekSetCell = 1031,
    kGoalSeekToValue = 1070,
    kGoalSeekChangingCell = 1071,
};
constexpr int32_t kGoalSeekDialog = 175;

// What the Goal Seek dialog hands to its command.
struct GoalSeekRequest {
    SheetRef setCell{};
    double target = 0;
    SheetRef changingCell{};
};
extern GoalSeekRequest g_goalSeekRequest;

// Tools > Goal Seek: the dialog, then the undoable "Goal Seek".
void ShowGoalSeekDialog(App& app);
// A cell field of the dialog: one cell of the sheet, naming no sheet and no
// other workbook. False otherwise.
bool ReadGoalSeekCell(const wchar_t* text, SheetRef& out);
// The "To value" field: the whole text a number. False otherwise.
bool ReadGoalSeekTarget(const wchar_t* text, double& out);

// --- Validation ------------------------------------------------------------------------------

enum ValidationDialogControl : int32_t {
    kValidationTypeList = 1020,  // also the style list of the Error Alert page
    kValidationOperatorList = 1072,
    kValidationFirstLabel = 1073,
    kValidationFirstValue = 1031,  // also the title field of the text pages
    kValidationSecondLabel = 1074,
    kValidationSecondValue = 1075,
    kValidationIgnoreBlankBox = 1076,
    kValidationComboBox = 1077,
    kValidationApplyToAll = 1078,
    kValidationShowInputBox = 1079,
    kValidationMessage = 1081,
    kValidationShowErrorBox = 1082,
    kValidationPickerList = 1029,
    kValidationInsertChar = 1014,
    kValidationDeleteText = 40201,
};
constexpr int32_t kValidationCriteriaPage = 176;
constexpr int32_t kValidationCriteriaPageLandscape = 184;
constexpr int32_t kValidationInputPage = 177;
constexpr int32_t kValidationErrorPage = 178;
constexpr int32_t kValidationPickerDialog = 179;
constexpr int32_t kValidationPageMenuBar = 203;

// Data > Validation: the property sheet over a copy of the selection's rule;
// OK applies it as the undoable "Validation".
void ShowValidationDialog(App& app);
// The rule the dialog starts from: a copy with contents of its own of the
// rule of the entry holding the selection (its reference count 0, since it
// belongs to no entry), or the defaults.
void LoadRuleForSelection(const Sheet& sheet, ValidationRule& out);
// Which controls the Criteria page shows for a type and operator, and the
// string ids of the two labels (0 when the label is hidden).
struct CriteriaControls {
    bool operatorList, firstValue, secondValue, ignoreBlank, comboBox;
    int32_t firstLabel, secondLabel;
};
CriteriaControls CriteriaControlsFor(int32_t type, int32_t op);
// The Criteria page's text of a literal list: the items joined by the
// regional list separator.
void JoinListItems(const StringList& items, wchar_t* out, int32_t capacity);

// The items a list rule offers at the position: a literal list's items,
// trimmed, or the display texts of the referenced range column by column,
// down to the last row that holds a value in one of its columns. Appended
// to `out`.
void CollectValidationListItems(const ValidationRule& rule, const CellPosition& position, StringList& out);
// App::HasValidationDropDown: the selection is that cell (or exactly its
// merged range) and the rule covering it is a list with its drop-down on.
bool HasValidationDropDown(App& app, int32_t column, int32_t row);
// The drop-down box of the active cell (false when it shows none).
bool ValidationArrowRect(App& app, RECT& out);
// The list picker over the active cell; a pick is entered as if typed.
void ShowValidationListPicker(App& app);

// The input help's text: the title and an empty line when there is a title,
// then the message; a private-heap block (null when memory runs out).
wchar_t* BuildInputHelpText(const wchar_t* title, const wchar_t* message);
// The size of the input-help text in the device context: centred on one
// line, or broken into lines 300 pixels wide when it is wider.
void MeasureInputHelp(HDC dc, const wchar_t* text, RECT& out);
constexpr int32_t kInputHelpMaxWidth = 300;
// App::UpdateInputHelp.
void UpdateInputHelp(App& app);
// The input-help window, or null.
HWND InputHelpWindow();

// Installs the grid's hooks of the drop-down box, the list picker and the
// input help.
void InstallDataCommands();
