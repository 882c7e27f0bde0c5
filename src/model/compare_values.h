// The one order of cell values shared by sorting, the auto filter and the
// lookup and database functions.
//
// Ascending, values of different types order Number < DateTime < String <
// Logical < Error < Empty; any other type comes first of all, and a missing
// value (no cell at all) comes after every present one.
#pragma once
#include <cstdint>

#include "model/cell_value.h"

// Negative when a orders before b, 0 when they are equal, positive after.
// Within a type: FALSE before TRUE; errors by their codes; numbers and
// date-times by value; texts case-insensitively (by the upper-case forms of
// their characters) or, with `caseSensitive`, by their character codes.
// In `patternMode` b's text is a wildcard pattern ("*", "?") for a's text:
// 0 when it matches and 1 when it does not. Either value may be null (missing).
int32_t CompareValues(const CellValue* a, const CellValue* b, bool caseSensitive, bool patternMode);

// Sheet::CompareCells is declared with the sheet (model/sheet.h) and defined
// beside CompareValues: absent cells and Empty values go last whichever the
// direction, everything else is ordered by CompareValues without patterns.
