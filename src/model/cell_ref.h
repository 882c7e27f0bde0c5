// The small value types that name cells and blocks of cells. All coordinates
// are zero-based: rows 0..65535, columns 0..255.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

constexpr int32_t kMaxRows = 65536;
constexpr int32_t kMaxColumns = 256;
constexpr int32_t kLastRow = kMaxRows - 1;
constexpr int32_t kLastColumn = kMaxColumns - 1;

// Flags of the column word of a CellRef inside byte code.
enum CellRefFlags : uint16_t {
    kColumnRelative = 0x4000,
    kRowRelative = 0x8000,
};

#pragma pack(push, 1)
// {row, column word}. In values the column word is the column; in byte code it
// carries CellRefFlags and relative parts hold offsets from the formula's cell.
struct CellRef {
    uint16_t row;
    uint16_t column;
};

// Inclusive bounds. lastRow = firstRow + 65535 is whole columns, lastCol =
// firstCol + 255 whole rows.
struct CellRange {
    uint16_t firstRow;
    int16_t firstCol;
    uint16_t lastRow;
    int16_t lastCol;
};

// Where a formula lives: the origin of its relative references.
struct CellPosition {
    uint16_t row;
    uint16_t column;
    uint16_t sheet;
};
#pragma pack(pop)

static_assert(sizeof(CellRef) == 4);
static_assert(sizeof(CellRange) == 8);
static_assert(sizeof(CellPosition) == 6);

// A sheet's selection record.
struct SheetSelection {
    CellRange range;
    uint16_t activeRow;
    uint16_t activeColumn;
    uint16_t anchorRow;
    uint16_t anchorColumn;
    int32_t cursor;
};

using RangeList = GrowableArray<CellRange>;
