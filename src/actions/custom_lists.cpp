/*
 * Splits text into separately allocated list strings, joins them back, and searches and steps
 * through the items inside each. LoadDefaults hands the program string to Parse, which fills
 * `lists`; Join and FindWord only read that array. The array's strings belong to this object, so
 * the pointers FindWord gives out last only until the next Clear, Parse or LoadDefaults. NextItem
 * keeps no state: the caller's cursor carries the position between calls.
 */
#include "actions/custom_lists.h"

#include <cwchar>
#include <cwctype>

#include "model/error_state.h"
#include "model/memory.h"

CustomLists g_customLists;

namespace {

wchar_t* CopyText(const wchar_t* text, size_t length) {
    auto* copy = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::wmemcpy(copy, text, length);
    copy[length] = L'\0';
    return copy;
}

// Only a whole item matches: "Jan" against "January" fails at the last test, against "Ja" inside
// the loop.
bool SameIgnoringCase(const wchar_t* a, size_t length, const wchar_t* word) {
    for (size_t i = 0; i < length; ++i)
        if (!word[i] || std::towlower(a[i]) != std::towlower(word[i])) return false;
    return word[length] == L'\0';
}

}  // namespace

void CustomLists::LoadDefaults() {
    Clear();
    wchar_t text[kCustomListsCapacity + 1];
    if (LoadProgramString(kCustomListsString, text, kCustomListsCapacity + 1) == 0) return;
    Parse(text);
}

bool CustomLists::Parse(const wchar_t* text) {
    Clear();
    if (!text) return true;
    const wchar_t* start = text;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p != L';') continue;
        wchar_t* list = CopyText(start, static_cast<size_t>(p - start));
        if (!list) return false;
        if (lists.Add(list) < 0) {
            // Not in the array yet, so Clear would never free it.
            MemFree(list);
            return false;
        }
        start = p + 1;
    }
    return true;
}

int32_t CustomLists::Join(wchar_t* out, int32_t maximum) const {
    if (!out || maximum <= 0) return 0;
    int32_t length = 0;
    out[0] = L'\0';
    for (const wchar_t* list : lists) {
        const int32_t n = static_cast<int32_t>(std::wcslen(list));
        // Leaves room for ';' and the terminator: "Ab," (3) needs a maximum of at least 5.
        if (length + n + 1 >= maximum) break;
        std::wmemcpy(out + length, list, static_cast<size_t>(n));
        length += n;
        out[length++] = L';';
        out[length] = L'\0';
    }
    return length;
}

void CustomLists::Clear() {
    for (wchar_t* list : lists) MemFree(list);
    lists.SetSize(0);
}

bool CustomLists::FindWord(const wchar_t* word, const wchar_t** list, const wchar_t** item) const {
    if (!word) return false;
    for (const wchar_t* candidate : lists) {
        const wchar_t* start = candidate;
        for (const wchar_t* p = candidate; *p; ++p) {
            if (*p != L',') continue;
            if (SameIgnoringCase(start, static_cast<size_t>(p - start), word)) {
                if (list) *list = candidate;
                if (item) *item = start;
                return true;
            }
            start = p + 1;
        }
    }
    return false;
}

void CustomLists::NextItem(const wchar_t* list, const wchar_t** cursor, wchar_t* out) {
    out[0] = L'\0';
    if (!list || !cursor) return;
    // After "Tue," in "Mon,Tue," the cursor stands on the terminator, so the next call gives "Mon"
    // again.
    if (!*cursor || **cursor == L'\0') *cursor = list;
    const wchar_t* p = *cursor;
    int n = 0;
    while (*p && *p != L',') {
        // An overlong item is cut, but the cursor still passes all of it.
        if (n < kCustomListItemCapacity - 1) out[n++] = *p;
        ++p;
    }
    out[n] = L'\0';
    *cursor = *p == L',' ? p + 1 : p;
}
