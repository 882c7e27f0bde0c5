#include "functions/address_function.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cwchar>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

namespace {

// A numeric argument that must lie within [low, high] once truncated toward
// zero; outside it the pending error becomes #VALUE!. An error argument keeps
// its own code pending and is not range-checked.
int32_t PopWholeNumberInRange(double low, double high, int32_t fallback) {
    double value = 0;
    if (PopNumber(value) == kValueError) return fallback;
    double whole = std::trunc(value);
    if (!(whole >= low && whole <= high)) {
        g_evaluator.pendingError = kCellErrorValue;
        return fallback;
    }
    return static_cast<int32_t>(whole);
}

// "$B$5", "B$5", "$B5" or "B5" by refType 1 to 4. Returns the length.
int WriteCellAddress(int32_t column, int32_t row, int32_t refType, wchar_t* out, int capacity) {
    wchar_t letters[kColumnTextCapacity];
    wchar_t digits[kRowTextCapacity];
    ColumnToLetters(column, letters, kColumnTextCapacity);
    RowToText(row, digits, kRowTextCapacity);
    bool absoluteColumn = refType == 1 || refType == 3;
    bool absoluteRow = refType == 1 || refType == 2;
    return swprintf(out, static_cast<size_t>(capacity), L"%ls%ls%ls%ls", absoluteColumn ? L"$" : L"", letters,
                    absoluteRow ? L"$" : L"", digits);
}

}  // namespace

void FnAddress() {
    int32_t argumentCount = g_evaluator.argumentCount;
    int32_t sheetIndex = -1;
    if (argumentCount >= 5) PopString(sheetIndex);
    if (argumentCount >= 4) {
        bool a1Style = true;  // the text is always in A1 style
        PopBoolean(a1Style);
    }
    int32_t refType = 1;
    if (argumentCount >= 3) refType = PopWholeNumberInRange(1, 4, 1);
    int32_t column = PopWholeNumberInRange(1, kMaxColumns, 1) - 1;
    int32_t row = PopWholeNumberInRange(1, kMaxRows, 1) - 1;

    const wchar_t* sheetName = kEmptyString;
    if (sheetIndex != -1 && g_stringPool) {
        if (auto* pooled = static_cast<const wchar_t*>(g_stringPool->Get(sheetIndex))) sheetName = pooled;
    }
    auto releaseSheetName = [&] {
        if (g_stringPool) g_stringPool->Release(sheetIndex);
    };
    if (!CheckPendingError()) {
        releaseSheetName();
        return;
    }

    wchar_t address[kCellRefTextCapacity];
    int addressLength = WriteCellAddress(column, row, refType, address, kCellRefTextCapacity);
    if (sheetName[0] == L'\0') {
        releaseSheetName();
        PushString(address);
        return;
    }

    // 'name'!address, each apostrophe of the name doubled so that the text
    // reads back as a reference to that sheet.
    size_t nameLength = std::wcslen(sheetName);
    size_t capacity = 2 * nameLength + 3 + static_cast<size_t>(addressLength) + 1;
    auto* text = static_cast<wchar_t*>(MemAlloc(capacity * sizeof(wchar_t)));
    if (!text) {
        releaseSheetName();
        SetError(kErrOutOfMemory);
        PushStringIndex(-1);
        return;
    }
    size_t length = 0;
    text[length++] = L'\'';
    for (const wchar_t* c = sheetName; *c; ++c) {
        if (*c == L'\'') text[length++] = L'\'';
        text[length++] = *c;
    }
    text[length++] = L'\'';
    text[length++] = L'!';
    std::wmemcpy(text + length, address, static_cast<size_t>(addressLength) + 1);
    releaseSheetName();
    PushString(text);
    MemFree(text);
}
