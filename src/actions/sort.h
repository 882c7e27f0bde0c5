// Sorting the selection by up to three keys, and the one process-wide record
// of sort settings that the Sort dialog edits and action 222 loads.
#pragma once
#include <cstdint>

class Sheet;

struct SortSettings {
    int32_t headerRow = 0;      // the first row holds headings (top to bottom only)
    int32_t caseSensitive = 0;
    int32_t topToBottom = 1;    // 1: rows move, keys are columns; 0: columns move, keys are rows
    int32_t ascending1 = 1;
    int32_t ascending2 = 1;
    int32_t ascending3 = 1;
    int32_t key1 = -1;          // offset from the selection's first column (or row); -1 none
    int32_t key2 = -1;
    int32_t key3 = -1;

    void SetDefaults() { *this = SortSettings(); }
    // Whether line i must come after line j (i before j) on the given sheet;
    // lines are absolute rows (top to bottom) or columns (left to right).
    bool IsOutOfOrder(const Sheet& sheet, int32_t lineI, int32_t lineJ) const;
};

extern SortSettings g_sortSettings;

// Action 222: pops key3, key2, key1 (Int) and ascending3 .. headerRow
// (SmallInt), stores them and sorts the active sheet's selection.
void ActSort();
