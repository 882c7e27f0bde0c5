// The hidden actions that size, hide and fit rows and columns, fill a
// selection right or down, fill it with a series, set and recount outline
// levels and extend validation down or across a selection.
//
// Conventions as in cell_actions.h: each pops the arguments listed (the
// stream pushes them in this order, SmallInt unless stated), works on the
// active sheet and its selection and pushes nothing.
#pragma once
#include <cstdint>

#include "model/cell_value.h"

// 209: row, height (twips), custom (flag), hidden (flag).
void ActSetRowHeight();
// 210: height (twips), custom (flag). The sheet's default row height.
void ActSetDefaultRowHeight();
// 211: row, hidden (flag).
void ActSetRowHidden();
// 212: column, width (1/256 of the digit 0); 0 hides the column.
void ActSetColumnWidth();
// 213 and 242: column, hidden (flag).
void ActSetColumnHidden();
// 223: continue lists (flag). Each row of the selection from its first cell.
void ActFillRight();
// 224: continue lists (flag). Each column of the selection from its first cell.
void ActFillDown();
// 226: the selected rows without a custom height get their best-fit height.
void ActAutoFitRows();
// 232: column. Its width fits its contents.
void ActAutoFitColumn();
// 233: row. Its height fits its contents and it is shown.
void ActAutoFitRow();
// 234: has stop (flag), stop value (Number), step (Number), date unit,
// series type, direction (0 along rows, else down columns).
void ActFillSeries();
// 238: row, level (0..7). 239: column, level (0..7).
void ActSetRowOutlineLevel();
void ActSetColumnOutlineLevel();
// 240, 241: the sheet's count of row (column) outline levels is recounted.
void ActUpdateRowOutlineDepth();
void ActUpdateColumnOutlineDepth();
// 248: the validation of the selection's first row is extended down it.
void ActFillValidationDown();
// 249: the validation of the selection's first column is extended across it.
void ActFillValidationRight();

enum SeriesType : int32_t {
    kSeriesLinear = 0,
    kSeriesGrowth = 1,
    kSeriesDate = 2,
    kSeriesAutofill = 3,
};
enum SeriesDateUnit : int32_t {
    kSeriesDay = 0,
    kSeriesWeekday = 1,
    kSeriesMonth = 2,
    kSeriesYear = 3,
};

// One step of a series: the value becomes the next one. True when the
// series stops here (the value is then what it was, or the step's result
// beyond the stop): a type that does not apply to the value, a result that
// is not finite, or one past the stop value. An ascending step stops above
// the stop value, a descending one below it. Month and year steps take the
// step as a whole number, negative ones going back; a date that does not
// exist (31 February) keeps the value for that step.
bool StepSeriesValue(int32_t type, int32_t dateUnit, bool hasStop, double step, double stop, CellValue& value);

// Height and width fields hold at most these.
constexpr int32_t kMaxRowHeightTwips = 0x7FFF;
constexpr int32_t kMaxColumnWidth = 0xFFFF;
