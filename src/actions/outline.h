// The outline commands: rows and columns grouped into levels 0..7, shown or
// hidden by level or by group. Each change is one undoable entry on the
// active sheet, built from the hidden actions that hide a row (211) or a
// column (242), set a row's (238) or column's (239) level and recount the
// sheet's row (240) and column (241) depth. Both streams start by
// activating the sheet.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

class Sheet;

// Level buttons: every row (column) of a level at or above `level` hidden,
// every other grouped one shown, as "Show Levels". Nothing under protection.
bool PushShowLevelsCommand(bool columns, int32_t level);
// The group ending at a summary row (column): the rows above it (columns
// left of it) whose level is above the summary's are shown or hidden, as
// "Show Detail" or "Hide Detail". Nothing for row (column) 0.
bool PushGroupDetailCommand(bool columns, int32_t summary, bool show);
// Show Detail and Hide Detail at the active cell: the group above the active
// row and the group left of the active column, in one entry.
bool PushShowOrHideDetailCommand(bool show);
// Group (ungroup) the selected rows and/or columns one level deeper
// (shallower), never above 7 or below 0, as "Group" or "Ungroup".
bool PushOutlineLevelCommand(bool rows, bool columns, bool ungroup);
// "Clear Outline": the selection's rows and columns (every row and column
// when it is one cell) back to level 0.
bool PushClearOutlineCommand();

// Auto Outline's region: the active cell grown over every cell its formula
// references on the sheet, following the referenced formulas; each cell is
// followed once, so references in a circle end. False when the cell holds no
// formula.
bool CollectReferencedRegion(Sheet& sheet, int32_t column, int32_t row, CellRange& region);

// Auto Outline: rows (columns) of the region get the depth at which the
// formulas of the region reach them, as "Auto Outline". Error 50 when the
// active cell has no formula to follow or nothing referenced is found. With
// `confirm` null an existing outline is replaced without asking; otherwise it
// is asked whether to modify it and anything but true stops.
void AutoOutlineCommand(bool (*confirm)());
