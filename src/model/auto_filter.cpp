// The records of the auto filter: the criteria with their owned texts and
// the filter's column slots. Filtering itself is the editing actions' work
// (actions/auto_filter.cpp).
#include "model/auto_filter.h"

#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"

// --- FilterCriteria -------------------------------------------------------------

void FilterCriteria::Reset() {
    kind = kFilterAll;
    topCount = 10;
    largest = 1;
    operator1 = kFilterOpEqual;
    joinAnd = 1;
    operator2 = kFilterOpNone;
    text1 = nullptr;
    text2 = nullptr;
}

// Nulling both pointers lets a second call, or a later ReplaceText, run without freeing the same
// block twice.
void FilterCriteria::FreeTexts() {
    MemFree(text1);
    MemFree(text2);
    text1 = nullptr;
    text2 = nullptr;
}

bool FilterCriteria::ReplaceText(wchar_t*& slot, const wchar_t* text) {
    // The copy is made before the old text is freed, so a failed allocation leaves the slot intact
    // and text may even be the slot's own string.
    wchar_t* copy = CopyFilterText(text);
    // A null copy is a failure only for a non-empty text; for null or empty input it clears the
    // slot.
    if (!copy && text && *text) return false;
    MemFree(slot);
    slot = copy;
    return true;
}

wchar_t* CopyFilterText(const wchar_t* text) {
    if (!text || !*text) return nullptr;
    size_t length = std::wcslen(text);
    auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::wmemcpy(copy, text, length + 1);
    return copy;
}

// --- AutoFilter -------------------------------------------------------------------

bool AutoFilter::Create(const CellRange& newRange) {
    // Runs before the range check, so a rejected range also ends the previous filter.
    Clear();
    if (newRange.firstCol < 0 || newRange.lastCol > kLastColumn || newRange.firstCol > newRange.lastCol ||
        newRange.firstRow > newRange.lastRow)
        return false;
    if (!criteria.SetSize(newRange.ColumnCount())) return false;  // error 15, filter off
    // Reset overwrites the text pointers without freeing them, which leaks nothing here because
    // Clear has already emptied the array.
    for (FilterCriteria& entry : criteria) entry.Reset();
    range = newRange;
    on = 1;
    return true;
}

FilterCriteria* AutoFilter::GetColumnCriteria(int32_t column) {
    // With firstCol 3 and four entries, column 5 gives slot 2, while columns 2 and 7 give -1 and
    // 4, hence null.
    int32_t slot = column - range.firstCol;
    return slot >= 0 && slot < criteria.GetSize() ? &criteria[slot] : nullptr;
}

const FilterCriteria* AutoFilter::GetColumnCriteria(int32_t column) const {
    int32_t slot = column - range.firstCol;
    return slot >= 0 && slot < criteria.GetSize() ? &criteria[slot] : nullptr;
}

bool AutoFilter::SetColumnCriteria(int32_t column, const FilterCriteria& entry) {
    FilterCriteria* slot = GetColumnCriteria(column);
    if (!slot) {
        // The entry is const, so its texts are freed through a shallow copy; the caller's pointers
        // dangle afterwards.
        FilterCriteria unused = entry;
        unused.FreeTexts();
        return false;
    }
    // The same text may be handed back in place; it must survive then.
    if (slot->text1 != entry.text1) MemFree(slot->text1);
    if (slot->text2 != entry.text2) MemFree(slot->text2);
    *slot = entry;
    return true;
}

void AutoFilter::Clear() {
    on = 0;
    // FilterCriteria has no destructor, so the texts must be freed before the array shrinks.
    for (FilterCriteria& entry : criteria) entry.FreeTexts();
    criteria.SetSize(0);
    range = CellRange{};
}
