/*
 * Moves cell ranges when rows or columns are inserted or deleted, and searches, prunes and merges
 * over a list of them. The adjust functions reduce the range and the block to spans in one
 * dimension, calculate in 32-bit integers, and store back just that dimension. They do not compare
 * the other dimension, so whether the block concerns a range sideways is for the caller to settle.
 * RangeList applies them to its entries and answers its queries by a linear search in list order.
 */
#include "model/cell_ref.h"

namespace {

// One dimension of a range: rows, or columns for byColumns.
struct Span {
    int32_t first;
    int32_t last;
};

Span RangeSpan(const CellRange& range, bool byColumns) {
    if (byColumns) return Span{range.firstCol, range.lastCol};
    return Span{range.firstRow, range.lastRow};
}

// Columns are stored as signed and rows as unsigned 16-bit numbers, so a span must be within the
// sheet before it gets here; the casts would wrap anything larger.
void StoreSpan(CellRange& range, Span span, bool byColumns) {
    if (byColumns) {
        range.firstCol = static_cast<int16_t>(span.first);
        range.lastCol = static_cast<int16_t>(span.last);
    } else {
        range.firstRow = static_cast<uint16_t>(span.first);
        range.lastRow = static_cast<uint16_t>(span.last);
    }
}

// The block's first and last row (column) from its packed cells.
Span BlockSpan(uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    if (byColumns) return Span{PackedCellColumn(firstCell), PackedCellColumn(lastCell)};
    return Span{PackedCellRow(firstCell), PackedCellRow(lastCell)};
}

int32_t Clamp(int32_t value, int32_t limit) { return value > limit ? limit : value; }

}  // namespace

// --- Adjustment for inserted and deleted rows or columns ----------------------

bool AdjustRangeForInsert(CellRange& range, uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    Span block = BlockSpan(firstCell, lastCell, byColumns);
    int32_t count = block.last - block.first + 1;
    if (count <= 0) return false;
    // Whole columns stay whole when rows come in, whole rows when columns do.
    if (byColumns ? range.IsWholeRows() : range.IsWholeColumns()) return false;
    int32_t limit = byColumns ? kLastColumn : kLastRow;
    Span span = RangeSpan(range, byColumns);
    Span moved = span;
    // Inserting rows 3 to 4 moves rows 5 to 8 to 7 to 10 and stretches rows 1 to 3 to 1 to 5. Rows
    // 1 to 2 end above the block and stay.
    if (span.first >= block.first) {
        moved.first = Clamp(span.first + count, limit);
        moved.last = Clamp(span.last + count, limit);
    } else if (span.last >= block.first) {
        moved.last = Clamp(span.last + count, limit);
    } else {
        return false;
    }
    // A range already pressed against the sheet's edge can come out as it went in, and false then
    // reports that nothing changed.
    if (moved.first == span.first && moved.last == span.last) return false;
    StoreSpan(range, moved, byColumns);
    return true;
}

bool AdjustRangeForDelete(CellRange& range, uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    // False covers both a range before the block and one wholly inside it. A caller that must drop
    // the latter has to find it separately, as RangeList::AdjustForDelete does.
    Span block = BlockSpan(firstCell, lastCell, byColumns);
    int32_t count = block.last - block.first + 1;
    if (count <= 0) return false;
    Span span = RangeSpan(range, byColumns);
    if (span.last < block.first) return false;                          // above the block
    if (span.first >= block.first && span.last <= block.last) return false;  // inside: the caller's
    // Deleting rows 3 to 5 takes 3 from both ends here, so rows 7 to 9 become 4 to 6. In the other
    // cases rows 1 to 4 become 1 to 2, rows 1 to 9 become 1 to 6, and rows 4 to 9 become 3 to 6.
    if (span.first > block.last) {                                      // below: moves up
        span.first -= count;
        span.last -= count;
    } else if (span.first < block.first) {
        if (span.last <= block.last)
            span.last = block.first - 1;                                // cut to end above the block
        else
            span.last -= count;                                         // spans the block: shrinks
    } else {
        span.first = block.first;                                       // begins inside, ends below
        span.last -= count;
    }
    StoreSpan(range, span, byColumns);
    return true;
}

// --- RangeList ---------------------------------------------------------------

int32_t RangeList::FindContaining(int32_t column, int32_t row, CellRange* out) const {
    for (int32_t i = 0; i < GetSize(); ++i) {
        if ((*this)[i].Contains(column, row)) {
            if (out) *out = (*this)[i];
            return i;
        }
    }
    return -1;
}

int32_t RangeList::FindInside(const CellRange& range) const {
    for (int32_t i = 0; i < GetSize(); ++i)
        if ((*this)[i].IsInside(range)) return i;
    return -1;
}

bool RangeList::AnyIntersects(const CellRange& range) const {
    for (int32_t i = 0; i < GetSize(); ++i)
        if ((*this)[i].Intersects(range)) return true;
    return false;
}

bool RangeList::RemoveInside(const CellRange& range) {
    bool removed = false;
    // Runs from the end, so whatever entry takes the place of a removed one has already been
    // tested.
    for (int32_t i = GetSize() - 1; i >= 0; --i) {
        if ((*this)[i].IsInside(range)) {
            RemoveAt(i);
            removed = true;
        }
    }
    return removed;
}

// Restarting matters because a grown range can reach entries passed before. With equal columns, a
// range of rows 1 to 3 misses an entry of rows 5 to 8, grows to 1 to 5 through one of rows 3 to 5,
// and then takes in the first as well.
void RangeList::ExpandRange(CellRange& range) const {
    // Each union only grows the range, so the restarts end after at most one
    // pass per entry.
    int32_t i = 0;
    while (i < GetSize()) {
        const CellRange& entry = (*this)[i];
        if (entry.Intersects(range) && !entry.IsInside(range)) {
            range.UnionWith(entry);
            i = 0;
        } else {
            ++i;
        }
    }
}

void RangeList::AdjustForInsert(uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    for (int32_t i = 0; i < GetSize(); ++i) AdjustRangeForInsert((*this)[i], firstCell, lastCell, byColumns);
}

void RangeList::AdjustForDelete(uint32_t firstCell, uint32_t lastCell, bool byColumns) {
    CellRange block = CellRange::FromCorners(
        CellRef{static_cast<uint16_t>(PackedCellRow(firstCell)), static_cast<uint16_t>(PackedCellColumn(firstCell))},
        CellRef{static_cast<uint16_t>(PackedCellRow(lastCell)), static_cast<uint16_t>(PackedCellColumn(lastCell))});
    // Must come before the adjustment. After deleting rows 3 to 4, an entry of rows 5 to 6 moves
    // to 3 to 4 and would then be taken for a deleted one.
    RemoveInside(block);
    for (int32_t i = 0; i < GetSize(); ++i) AdjustRangeForDelete((*this)[i], firstCell, lastCell, byColumns);
}
