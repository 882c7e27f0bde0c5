// Formatting of ranges, the format common to a selection, the resetting of
// row and column records, and the best-fit row heights and column widths.
#include <algorithm>

#include "model/sheet.h"

// --- Row and column records ------------------------------------------------------

void Sheet::ResetRowAndColumnRecords(uint32_t firstCell, uint32_t lastCell) {
    int32_t firstRow = PackedCellRow(firstCell);
    int32_t lastRow = PackedCellRow(lastCell);
    int32_t firstColumn = PackedCellColumn(firstCell);
    int32_t lastColumn = PackedCellColumn(lastCell);
    if (lastRow - firstRow == kLastRow) columns.ResetRange(firstColumn, lastColumn);
    if (lastColumn - firstColumn == kLastColumn) {
        int32_t end = std::min(lastRow + 1, rows.GetSize());
        for (int32_t r = firstRow; r < end; ++r) {
            SheetRow* row = rows[r];
            if (!row) continue;
            row->flags = 0;
            row->format = 0;
            row->height = defaultRowHeight;
        }
    }
}
