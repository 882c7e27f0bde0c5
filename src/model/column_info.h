// Column records of a sheet: width in 1/256 of the width of the digit 0 in
// the default font, XF index, hidden flag and outline level.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

enum ColumnInfoFlags : uint16_t {
    kColumnHidden = 0x0001,
    kColumnOutlineMask = 0x0700,
    kColumnOutlineShift = 8,
};

struct ColumnInfo {
    int32_t width = -1;  // 0 or less: the sheet's default width applies
    int16_t format = 0;  // XF pool index, 0 none
    uint16_t flags = 0;

    bool IsDefault() const { return width <= 0 && format == 0 && flags == 0; }
    bool Equals(const ColumnInfo& other) const {
        return width == other.width && format == other.format && flags == other.flags;
    }
};
static_assert(sizeof(ColumnInfo) == 8);

constexpr uint16_t kDefaultColumnWidth = 2300;
constexpr uint16_t kMinDefaultColumnWidth = 438;

class ColumnInfoArray {
public:
    uint16_t defaultWidth = kDefaultColumnWidth;
    GrowableArray<ColumnInfo> entries;

    // Copies the entry; beyond the array `out` stays as the caller set it.
    void GetEntry(int32_t column, ColumnInfo& out) const;
    int32_t GetWidth(int32_t column) const;
    int32_t GetVisibleWidth(int32_t column) const;
    bool IsHidden(int32_t column) const;
    int16_t GetFormat(int32_t column) const;
    int32_t GetOutlineLevel(int32_t column) const;

    void SetDefaultWidth(int32_t width);
    void SetRange(int32_t first, int32_t last, const ColumnInfo& entry);
    void ResetRange(int32_t first, int32_t last);
    void SetWidth(int32_t first, int32_t last, int32_t width);
    void SetHidden(int32_t first, int32_t last, bool hidden);
    void SetFormat(int32_t first, int32_t last, int16_t format);
    void SetOutlineLevel(int32_t first, int32_t last, int32_t level);

    // From column `first`, skips default entries; false when none follows.
    // Otherwise `first`..`last` is the next run of equal entries and `entry`
    // is that entry with its width replaced by defaultWidth when it had none.
    bool NextRun(int32_t& first, int32_t& last, ColumnInfo& entry) const;
    void Clear() { entries.SetSize(0); }

private:
    // The entry of a column, growing the array; null when memory runs out.
    ColumnInfo* Slot(int32_t column);
    const ColumnInfo* Find(int32_t column) const;
};
