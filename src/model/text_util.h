// Text utilities over UTF-16 strings.
#pragma once
#include <cstdint>

// A private-heap copy of a text; null for a null or empty text, and null with
// error 15 when the heap is exhausted.
wchar_t* DuplicateString(const wchar_t* text);

// A piece of a text: start and length in characters.
struct TextSpan {
    const wchar_t* start;
    int32_t length;
};

// True for the blank character (U+0020); tabs are not blanks.
inline bool IsBlank(wchar_t c) { return c == L' '; }

// The part of a text without its leading and trailing blanks.
TextSpan TrimmedSpan(const wchar_t* text);
// Removes leading, then trailing blanks in place.
void TrimBlanks(wchar_t* text);
