#include "model/text_util.h"

#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"

wchar_t* DuplicateString(const wchar_t* text) {
    if (!text || !*text) return nullptr;
    wchar_t* copy = WorkbookAllocStringBuffer(text);
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::wcscpy(copy, text);
    return copy;
}

TextSpan TrimmedSpan(const wchar_t* text) {
    const wchar_t* start = text;
    while (IsBlank(*start)) ++start;
    const wchar_t* end = start + std::wcslen(start);
    while (end > start && IsBlank(end[-1])) --end;
    return TextSpan{start, static_cast<int32_t>(end - start)};
}

void TrimBlanks(wchar_t* text) {
    TextSpan span = TrimmedSpan(text);
    std::wmemmove(text, span.start, static_cast<size_t>(span.length));
    text[span.length] = L'\0';
}
