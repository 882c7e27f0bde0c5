/*
 * Keeps per-column width, format, hidden flag and outline level in an array that reaches only as
 * far as a setter has needed. Readers go through Find and fall back to defaults past its end;
 * setters clip their range, then use Slot, which grows the array. Changes that would merely
 * restate a default avoid growing it. When Slot fails for lack of memory, that column is skipped
 * and the setter reports nothing.
 */
#include "model/column_info.h"

#include "model/cell_ref.h"

namespace {
// Bounds are taken as 16-bit values and clipped to the sheet.
void ClipColumns(int32_t& first, int32_t& last) {
    // A last column of -1 becomes 65535 and is then cut to the sheet's end. A first column beyond
    // the end is not cut, so the callers' loops do not run at all.
    first = static_cast<uint16_t>(first);
    last = static_cast<uint16_t>(last);
    if (last > kLastColumn) last = kLastColumn;
}
}  // namespace

const ColumnInfo* ColumnInfoArray::Find(int32_t column) const {
    if (column < 0 || column >= entries.GetSize()) return nullptr;
    return &entries[column];
}

ColumnInfo* ColumnInfoArray::Slot(int32_t column) {
    if (column < 0 || column > kLastColumn) return nullptr;
    // Growing may be refused, so each caller tests the result for null.
    if (column >= entries.GetSize() && !entries.SetSize(column + 1)) return nullptr;
    return &entries[column];
}

void ColumnInfoArray::GetEntry(int32_t column, ColumnInfo& out) const {
    if (const ColumnInfo* entry = Find(column)) out = *entry;
}

int32_t ColumnInfoArray::GetWidth(int32_t column) const {
    const ColumnInfo* entry = Find(column);
    // A hidden column still reports its stored width here; GetVisibleWidth is the one that gives
    // 0.
    return entry && entry->width > 0 ? entry->width : defaultWidth;
}

int32_t ColumnInfoArray::GetVisibleWidth(int32_t column) const { return IsHidden(column) ? 0 : GetWidth(column); }

bool ColumnInfoArray::IsHidden(int32_t column) const {
    const ColumnInfo* entry = Find(column);
    return entry && (entry->flags & kColumnHidden);
}

int16_t ColumnInfoArray::GetFormat(int32_t column) const {
    const ColumnInfo* entry = Find(column);
    return entry ? entry->format : 0;
}

int32_t ColumnInfoArray::GetOutlineLevel(int32_t column) const {
    const ColumnInfo* entry = Find(column);
    // Flags 0x0301 give (0x0301 & 0x0700) >> 8 = 3; the hidden bit does not disturb the level.
    return entry ? (entry->flags & kColumnOutlineMask) >> kColumnOutlineShift : 0;
}

void ColumnInfoArray::SetDefaultWidth(int32_t width) {
    // A width of 100 is raised to 438, so the default can never be zero.
    defaultWidth = static_cast<uint16_t>(width <= kMinDefaultColumnWidth ? kMinDefaultColumnWidth : width);
}

void ColumnInfoArray::SetRange(int32_t first, int32_t last, const ColumnInfo& entry) {
    ClipColumns(first, last);
    // Replaces whole entries, including the hidden flag and outline level, unlike the setters that
    // change one property.
    for (int32_t c = first; c <= last; ++c)
        if (ColumnInfo* slot = Slot(c)) *slot = entry;
}

void ColumnInfoArray::ResetRange(int32_t first, int32_t last) {
    ClipColumns(first, last);
    // Stops at the array's end, since columns beyond it have no entry to reset.
    for (int32_t c = first; c <= last && c < entries.GetSize(); ++c) entries[c] = ColumnInfo{};
}

void ColumnInfoArray::SetWidth(int32_t first, int32_t last, int32_t width) {
    ClipColumns(first, last);
    for (int32_t c = first; c <= last; ++c) {
        if (width == 0) {
            // Width 0 hides the column but keeps its stored width, so SetHidden(false) brings the
            // old width back.
            if (ColumnInfo* slot = Slot(c)) slot->flags |= kColumnHidden;
            continue;
        }
        const ColumnInfo* existing = Find(c);
        // A plain column set to the default width stores no width of its own and so follows later
        // changes of the default. With default 2300, setting 2300 on a column with a format stores
        // 2300 explicitly, and that column stays at 2300.
        if (width == defaultWidth && (!existing || (existing->format == 0 && existing->flags == 0))) {
            if (existing) entries[c] = ColumnInfo{};
            continue;
        }
        if (ColumnInfo* slot = Slot(c)) {
            slot->width = width;
            // Giving a hidden column a nonzero width also shows it.
            slot->flags &= static_cast<uint16_t>(~kColumnHidden);
        }
    }
}

void ColumnInfoArray::SetHidden(int32_t first, int32_t last, bool hidden) {
    ClipColumns(first, last);
    for (int32_t c = first; c <= last; ++c) {
        if (!hidden && !Find(c)) continue;  // nothing to show
        if (ColumnInfo* slot = Slot(c)) {
            if (hidden)
                slot->flags |= kColumnHidden;
            else
                slot->flags &= static_cast<uint16_t>(~kColumnHidden);
        }
    }
}

void ColumnInfoArray::SetFormat(int32_t first, int32_t last, int16_t format) {
    ClipColumns(first, last);
    for (int32_t c = first; c <= last; ++c) {
        // Format 0 clears an existing entry but need not create one.
        if (format == 0 && !Find(c)) continue;
        if (ColumnInfo* slot = Slot(c)) slot->format = format;
    }
}

void ColumnInfoArray::SetOutlineLevel(int32_t first, int32_t last, int32_t level) {
    // Levels 0..7, as the row outline clamps them: a higher level must not
    // wrap into the three bits and come out as another.
    if (level < 0) level = 0;
    // Unclamped, level 9 would be stored as 0x0900 & 0x0700 = 0x0100, which reads back as level 1.
    if (level > 7) level = 7;
    ClipColumns(first, last);
    for (int32_t c = first; c <= last; ++c) {
        if (level == 0 && !Find(c)) continue;
        if (ColumnInfo* slot = Slot(c))
            slot->flags = static_cast<uint16_t>((slot->flags & ~kColumnOutlineMask) |
                                                ((level << kColumnOutlineShift) & kColumnOutlineMask));
    }
}

// To walk all runs, start at 0 and continue from last + 1. With column 0 default, 1 and 2 alike
// and 3 different, the calls give 1..2, then 3..3, then false. On false the arguments are
// unchanged.
bool ColumnInfoArray::NextRun(int32_t& first, int32_t& last, ColumnInfo& entry) const {
    int32_t c = first < 0 ? 0 : first;
    while (c < entries.GetSize() && entries[c].IsDefault()) ++c;
    if (c >= entries.GetSize()) return false;
    first = c;
    last = c;
    while (last + 1 < entries.GetSize() && entries[last + 1].Equals(entries[c])) ++last;
    entry = entries[c];
    // Filled in after the run is measured, so an unset width and an explicit width equal to the
    // default form separate runs.
    if (entry.width <= 0) entry.width = defaultWidth;
    return true;
}
