// Format Cells and the row, column and font commands (table g_formatCommands).
#pragma once
#include <cstdint>

#include "commands/format_cells.h"

struct App;

// Format > Cells: the property sheet over the selection's common format;
// OK with a change records "Format Cells".
void RunFormatCellsDialog(App& app);
// The entry the sheet records on OK: the attributes changed from `opened`
// to `edited`, on the records the state was read from. False when nothing
// changed (nothing is recorded).
bool ApplyFormatCellsChange(const FormatCellsState& opened, const FormatCellsState& edited,
                            const FormatCellsSource& source);

// The Row Height and Column Width dialog's value and back. Column widths are
// in 1/256 of the digit 0 and shown in characters; row heights in twips and
// shown in points.
double ColumnWidthToCharacters(int32_t width);
// At most 255 characters; 0 stays 0 (the column is then hidden).
int32_t CharactersToColumnWidth(double characters);
double RowHeightToPoints(int32_t twips);
// At most 409 points.
int32_t PointsToRowHeight(double points);

// Format > Row > Height... and Format > Column > Width...: the dialog on the
// active row (column), then the height (width) for the selection, or the
// selection hidden for 0.
void ShowRowHeightDialog(App& app);
void ShowColumnWidthDialog(App& app);
