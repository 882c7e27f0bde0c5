/*
 * Copies, trims, splits and matches wide strings, and breaks text into lines that fit a pixel
 * width. The string functions accept null text. The line breaker keeps its place in the text
 * between calls: one step reads a word ahead without moving, and the line step moves on only when
 * the word is taken. Counting lines runs the same steps without an output buffer, so it agrees
 * with real wrapping.
 */
#include "model/text_util.h"

#include <cwchar>

#include "model/error_state.h"
#include "model/memory.h"

wchar_t* DuplicateString(const wchar_t* text) {
    // Null and empty text both give null with no error set, so a null result alone does not mean
    // that memory ran out.
    if (!text || !*text) return nullptr;
    wchar_t* copy = WorkbookAllocStringBuffer(text);
    if (!copy) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    std::wcscpy(copy, text);
    return copy;
}

wchar_t* DuplicateStringWithRoom(const wchar_t* text, int capacity) {
    if (capacity < 0) capacity = 0;
    // The extra unit holds the NUL: "abcdef" with capacity 4 becomes "abcd" in a buffer of five.
    auto* buffer = static_cast<wchar_t*>(
        WorkbookAlloc((static_cast<size_t>(capacity) + 1) * sizeof(wchar_t)));
    if (!buffer) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    size_t length = 0;
    if (text) {
        // Never past the room asked for, however long the text is.
        while (length < static_cast<size_t>(capacity) && text[length]) ++length;
        std::wmemcpy(buffer, text, length);
    }
    buffer[length] = L'\0';
    return buffer;
}

bool StringsEqual(const wchar_t* a, const wchar_t* b) {
    if (!a || !b) return !a && !b;
    return std::wcscmp(a, b) == 0;
}

// The span points into the text itself, so it lasts only as long as the text and has no NUL at its
// end: " ab " gives the address of 'a' and length 2.
TextSpan TrimmedSpan(const wchar_t* text) {
    if (!text) return TextSpan{L"", 0};
    const wchar_t* start = text;
    while (IsBlank(*start)) ++start;
    const wchar_t* end = start + std::wcslen(start);
    while (end > start && IsBlank(end[-1])) --end;
    return TextSpan{start, static_cast<int32_t>(end - start)};
}

void TrimTrailingBlanks(wchar_t* text) {
    if (!text) return;
    wchar_t* end = text + std::wcslen(text);
    while (end > text && IsBlank(end[-1])) *--end = L'\0';
}

void TrimLeadingBlanks(wchar_t* text) {
    if (!text) return;
    const wchar_t* start = text;
    while (IsBlank(*start)) ++start;
    // The two ranges overlap, which wmemmove allows; the added 1 moves the NUL too.
    if (start != text) std::wmemmove(text, start, std::wcslen(start) + 1);
}

void TrimBlanks(wchar_t* text) {
    TrimLeadingBlanks(text);
    TrimTrailingBlanks(text);
}

// Successive calls on "a,,b" give "a", an empty item and "b". At the end of the text the result is
// false, so "a," gives just "a". An item too long for the buffer is cut, but the cursor still
// passes all of it.
bool ExtractNextItem(wchar_t* item, int capacity, const wchar_t** cursor, wchar_t separator) {
    if (capacity > 0) item[0] = L'\0';
    if (!cursor || !*cursor || !**cursor) return false;
    const wchar_t* p = *cursor;
    if (*p == separator) {
        *cursor = p + 1;
        return true;
    }
    const wchar_t* end = p;
    while (*end && *end != separator) ++end;
    if (capacity > 0) {
        size_t length = static_cast<size_t>(end - p);
        if (length > static_cast<size_t>(capacity - 1)) length = static_cast<size_t>(capacity - 1);
        std::wmemcpy(item, p, length);
        item[length] = L'\0';
    }
    *cursor = *end ? end + 1 : end;
    return true;
}

namespace {

struct SameChar {
    bool operator()(wchar_t a, wchar_t b) const { return a == b; }
};

wchar_t UpperChar(wchar_t c) {
    wchar_t buffer[1] = {c};
    CharUpperBuffW(buffer, 1);
    return buffer[0];
}

struct SameCharNoCase {
    bool operator()(wchar_t a, wchar_t b) const { return a == b || UpperChar(a) == UpperChar(b); }
};

// Matches up to the first star directly, then tries each star against ever
// longer runs of the text, backtracking to the last star on a mismatch.
template <typename Equal>
bool Match(const wchar_t* pattern, const wchar_t* text, Equal equal) {
    if (!pattern) pattern = L"";
    if (!text) text = L"";
    while (*text && *pattern != L'*') {
        if (*pattern != L'?' && !equal(*pattern, *text)) return false;
        ++pattern;
        ++text;
    }
    // With "a*bc" on "abbc", the star first tries "bc" at index 1 and fails on the second 'b'; the
    // text then resumes at index 2, where "bc" fits to the end.
    const wchar_t* starResume = pattern;  // pattern position after the last star
    const wchar_t* textResume = text;     // where the text resumes on a mismatch
    while (*text) {
        if (*pattern == L'*') {
            if (!*++pattern) return true;
            starResume = pattern;
            textResume = text + 1;
        } else if (*pattern && (*pattern == L'?' || equal(*pattern, *text))) {
            ++pattern;
            ++text;
        } else {
            pattern = starResume;
            text = textResume++;
        }
    }
    while (*pattern == L'*') ++pattern;
    // The text is used up, so the pattern matches only if nothing but stars was left in it.
    return !*pattern;
}

}  // namespace

bool MatchWildcard(const wchar_t* pattern, const wchar_t* text) { return Match(pattern, text, SameChar{}); }

bool MatchWildcardNoCase(const wchar_t* pattern, const wchar_t* text) {
    return Match(pattern, text, SameCharNoCase{});
}

void WordWrapper::Init(HDC deviceContext, const wchar_t* wrappedText, int32_t width) {
    position = 0;
    text = wrappedText ? wrappedText : L"";
    dc = deviceContext;
    maxWidth = width;
    length = static_cast<int32_t>(std::wcslen(text));
}

// A word carries the blanks before it, and position stays put so that the caller can refuse it.
// Text beyond kWordWrapMaxWord characters, blanks included, is left for the next call.
int32_t WordWrapper::NextWord(WordBuffer& word) const {
    int32_t p = position;
    int count = 0;
    while (p < length && count < kWordWrapMaxWord && IsBlank(text[p])) word[count++] = text[p++];
    while (p < length && count < kWordWrapMaxWord && !IsBlank(text[p]) && text[p] != L'\r' &&
           text[p] != L'\n')
        word[count++] = text[p++];
    word[count] = L'\0';
    return p;
}

namespace {

SIZE MeasureText(HDC dc, const wchar_t* text) {
    SIZE size{0, 0};
    if (!GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size)) size = SIZE{0, 0};
    return size;
}

// Appends a word to the line buffer, cut at its capacity.
void AppendToLine(wchar_t* line, int capacity, int& used, const wchar_t* word) {
    if (!line) return;
    while (*word && used < capacity - 1) line[used++] = *word++;
    line[used] = L'\0';
}

}  // namespace

bool WordWrapper::NextLine(wchar_t* line, int capacity, SIZE* size) {
    if (capacity <= 0) line = nullptr;
    if (line) line[0] = L'\0';
    int used = 0;
    WordBuffer word;

    bool startsText = position == 0;
    position = NextWord(word);
    const wchar_t* first = word;
    // Blanks are kept at the very start of the text but dropped where a later line begins.
    if (!startsText)
        while (IsBlank(*first)) ++first;
    SIZE lineSize = MeasureText(dc, first);
    // The first word is taken even when wider than maxWidth; otherwise the position would never
    // move past it.
    AppendToLine(line, capacity, used, first);

    while (position < length && text[position] != L'\r' && text[position] != L'\n') {
        int32_t next = NextWord(word);
        SIZE wordSize = MeasureText(dc, word);
        // With maxWidth 100, a line of 60 takes a word of 40 but not one of 41, which then opens
        // the next line.
        if (lineSize.cx + wordSize.cx > maxWidth) break;
        lineSize.cx += wordSize.cx;
        AppendToLine(line, capacity, used, word);
        position = next;
    }

    if (position < length && (text[position] == L'\r' || text[position] == L'\n')) {
        wchar_t breakChar = text[position++];
        // CR LF or LF CR counts as one break, while two equal characters are two breaks and leave
        // an empty line between them.
        wchar_t pair = breakChar == L'\r' ? L'\n' : L'\r';
        if (position < length && text[position] == pair) ++position;
    }

    if (size) *size = lineSize;
    // An empty line in the middle still gives true because text remains; false means the text is
    // used up and this line has no width.
    return position < length || lineSize.cx > 0;
}

int32_t WordWrapper::CountLines(SIZE* firstLine) {
    position = 0;
    SIZE lineSize{0, 0};
    SIZE first{0, 0};
    int32_t count = 0;
    bool more = NextLine(nullptr, 0, &first);
    while (more) {
        ++count;
        more = NextLine(nullptr, 0, &lineSize);
    }
    // Rewinds so that the caller can fetch the lines from the start after counting.
    position = 0;
    if (firstLine) *firstLine = first;
    return count;
}

bool IsCodePageUsable(UINT codePage) {
    wchar_t converted[100];
    // The conversion returns 0 for a code page that the system does not have.
    return MultiByteToWideChar(codePage, 0, "sheet", 5, converted, 100) > 0;
}
