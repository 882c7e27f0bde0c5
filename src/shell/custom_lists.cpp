/*
 * Converts between the ';'-closed text of the fill lists and an array of separately allocated
 * strings, which the class owns and frees.
 */
#include "shell/custom_lists.h"

#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"

void CustomLists::LoadDefaults() {
    wchar_t text[kCustomListsTextCapacity + 1];
    LoadProgramString(kBuiltinCustomListsString, text, kCustomListsTextCapacity + 1);
    Parse(text);
}

bool CustomLists::Parse(const wchar_t* text) {
    Clear();
    if (!text) return true;
    // The text "a,b,;;c" gives "a,b," and an empty list; c has no ';' behind it and is dropped.
    for (const wchar_t* start = text; const wchar_t* end = std::wcschr(start, L';'); start = end + 1) {
        const size_t length = static_cast<size_t>(end - start);
        auto* list = static_cast<wchar_t*>(MemAlloc((length + 1) * sizeof(wchar_t)));
        if (!list) {
            SetError(kErrOutOfMemory);
            return false;
        }
        std::wmemcpy(list, start, length);
        list[length] = L'\0';
        // The array owns the string once Add has succeeded; when Add fails, the string must be
        // freed here.
        if (lists.Add(list) < 0) {
            MemFree(list);
            return false;
        }
    }
    return true;
}

int32_t CustomLists::Join(wchar_t* out, int32_t maxLength) const {
    int32_t length = 0;
    if (maxLength <= 0) return 0;
    out[0] = L'\0';
    for (int32_t i = 0; i < lists.GetSize(); ++i) {
        const int32_t piece = static_cast<int32_t>(std::wcslen(lists[i]));
        // The 1 counts the ';'. With maxLength 10 and 4 characters written, a list of 4 ends at 9
        // and leaves room for the terminator, while a list of 5 stops the loop.
        if (length + piece + 1 >= maxLength) break;
        std::wmemcpy(out + length, lists[i], static_cast<size_t>(piece));
        length += piece;
        out[length++] = L';';
        out[length] = L'\0';
    }
    return length;
}

void CustomLists::Clear() {
    for (int32_t i = 0; i < lists.GetSize(); ++i) MemFree(lists[i]);
    lists.SetSize(0);
}
