/*
 * Keeps a list of texts in heap buffers that the list frees itself. Text lookups compare trimmed
 * spans, while other values are matched by parsing each item as a cell entry and comparing the
 * results. Copying goes through the same append step as filling, and a failed allocation ends it
 * with a false or null result.
 */
#include "model/string_list.h"

#include <cwchar>

#include "model/cell_input.h"
#include "model/memory.h"
#include "model/text_util.h"

bool StringList::AddCopy(const wchar_t* text) {
    // Null is stored as an empty item, so Equals can pass what was added here straight to wcscmp.
    if (!text) text = L"";
    wchar_t* copy = WorkbookAllocStringBuffer(text);
    if (copy) std::wcscpy(copy, text);
    if (!copy) {
        SetError(kErrOutOfMemory);
        return false;
    }
    if (items.Add(copy) < 0) {
        // The array did not take the pointer, so Clear would never reach this copy.
        WorkbookFree(copy);
        return false;
    }
    return true;
}

void StringList::Clear() {
    for (wchar_t* item : items) WorkbookFree(item);
    items.SetSize(0);
}

bool StringList::ContainsText(const wchar_t* text) const {
    // Compared as trimmed spans of the originals, so items of any length
    // (list items hold up to 498 characters) are compared whole.
    TextSpan wanted = TrimmedSpan(text ? text : L"");
    for (const wchar_t* item : items) {
        TextSpan candidate = TrimmedSpan(item);
        if (candidate.length == wanted.length &&
            std::wmemcmp(candidate.start, wanted.start, static_cast<size_t>(wanted.length)) == 0)
            return true;
    }
    return false;
}

bool StringList::ContainsValue(const CellValue& value, const CellPosition& origin) const {
    if (value.type == kValueString) return ContainsText(CellValue::GetString(value));
    constexpr int32_t kItemCapacity = 512;
    wchar_t local[kItemCapacity];
    for (const wchar_t* item : items) {
        TextSpan trimmed = TrimmedSpan(item);
        // Items are short; a longer one gets a buffer of its own.
        wchar_t* copy = local;
        // The local buffer takes up to 511 characters and the NUL; a trimmed item of 512 already
        // goes to the heap.
        if (trimmed.length >= kItemCapacity) {
            copy = static_cast<wchar_t*>(MemAlloc((static_cast<size_t>(trimmed.length) + 1) * sizeof(wchar_t)));
            if (!copy) {
                SetError(kErrOutOfMemory);
                return false;
            }
        }
        std::wmemcpy(copy, trimmed.start, static_cast<size_t>(trimmed.length));
        copy[trimmed.length] = L'\0';

        // An item that does not parse (a formula that fails to compile) is
        // skipped; its error is not the caller's, unless memory ran out.
        ErrorState saved = g_errorState;
        CellValue parsed{};
        bool parses = ParseCellInput(parsed, copy, origin, nullptr, false);
        if (copy != local) MemFree(copy);
        if (!parses) {
            bool outOfMemory = OutOfMemoryPending();
            // Restoring the saved state would also wipe out a memory shortage, so that is read
            // beforehand and raised again below.
            g_errorState = saved;
            if (outOfMemory) {
                SetError(kErrOutOfMemory);
                return false;
            }
            continue;
        }
        bool equal = ValuesEqualForList(value, parsed);
        CellValue::Release(parsed, false);
        if (equal) return true;
    }
    return false;
}

// Order counts and blanks are kept: "a " differs from "a" here, though ContainsText treats them as
// equal.
bool StringList::Equals(const StringList& a, const StringList& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (int32_t i = 0; i < a.GetSize(); ++i)
        if (std::wcscmp(a.Get(i), b.Get(i)) != 0) return false;
    return true;
}

bool StringList::EqualOrBothNull(const StringList* a, const StringList* b) {
    // A null list equals only another null, not an empty list.
    if (!a || !b) return !a && !b;
    return Equals(*a, *b);
}

StringList* StringList::Clone(const StringList* list) {
    if (!list) return nullptr;
    StringList* copy = NewObject<StringList>();
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    for (const wchar_t* item : list->items) {
        if (!copy->AddCopy(item)) {
            // The destructor runs Clear, which frees the texts copied so far.
            delete copy;
            return nullptr;
        }
    }
    return copy;
}
