// Text utilities over UTF-16 strings: heap copies, blank trimming, item
// lists, wildcard matching, word wrapping of cell text and the code-page test.
#pragma once
#include <cstdint>
#include <windows.h>

// --- Copies and comparison -----------------------------------------------------

// A private-heap copy of a text; null for a null or empty text, and null with
// error 15 when the heap is exhausted.
wchar_t* DuplicateString(const wchar_t* text);

// A private-heap buffer of capacity + 1 characters holding a copy of the text
// (an empty text for null). A text longer than the capacity is cut to it.
// Null with error 15 when the heap is exhausted.
wchar_t* DuplicateStringWithRoom(const wchar_t* text, int capacity);

// Both null, or both present and exactly equal.
bool StringsEqual(const wchar_t* a, const wchar_t* b);

// --- Blanks ----------------------------------------------------------------------

// A piece of a text: start and length in characters.
struct TextSpan {
    const wchar_t* start;
    int32_t length;
};

// True for the blank character (U+0020); tabs are not blanks.
inline bool IsBlank(wchar_t c) { return c == L' '; }

// The part of a text without its leading and trailing blanks.
TextSpan TrimmedSpan(const wchar_t* text);
// Overwrites the trailing blanks with NULs, in place.
void TrimTrailingBlanks(wchar_t* text);
// Moves the text left over its leading blanks, in place.
void TrimLeadingBlanks(wchar_t* text);
// Removes leading, then trailing blanks in place; blanks only leave the empty text.
void TrimBlanks(wchar_t* text);

// --- Items of a separated list ------------------------------------------------

// Takes the next item of a separated list at *cursor into `item` (cut to
// capacity - 1 characters, always terminated when capacity > 0). False when
// the cursor stands at the end of the text. An item that begins with the
// separator is empty and the cursor passes that one separator; otherwise the
// item runs to the next separator or the end, and the cursor passes the
// separator or stops at the end. So "a,,b" gives "a", "", "b" and "a," gives
// only "a".
bool ExtractNextItem(wchar_t* item, int capacity, const wchar_t** cursor, wchar_t separator);

// --- Wildcards -------------------------------------------------------------------

// Whole-text match: "*" matches any run of characters (also none), "?" exactly
// one; other characters match themselves. There is no escape character.
bool MatchWildcard(const wchar_t* pattern, const wchar_t* text);
// The same, comparing the upper-case forms of both characters.
bool MatchWildcardNoCase(const wchar_t* pattern, const wchar_t* text);

// --- Word wrap --------------------------------------------------------------------

// Longest run of blanks or of word characters that one step of the wrapper takes.
constexpr int kWordWrapMaxWord = 253;
using WordBuffer = wchar_t[kWordWrapMaxWord + 1];

// Breaks a cell text into lines no wider than a width, measured with the
// font selected into a device context. A word is a run of blanks and the run
// of other characters after it; CR, LF and CR LF / LF CR pairs break lines.
struct WordWrapper {
    int32_t position = 0;          // index of the next character to take
    const wchar_t* text = nullptr;  // not owned
    HDC dc = nullptr;              // its font measures the text
    int32_t maxWidth = 0;          // width of the cell's text area in pixels
    int32_t length = 0;            // length of the text

    void Init(HDC dc, const wchar_t* text, int32_t maxWidth);
    // Copies the blanks at the position and the word after them, up to a
    // blank, CR or LF, at most kWordWrapMaxWord characters; returns the
    // position after what was copied. The position itself does not move.
    int32_t NextWord(WordBuffer& word) const;
    // Takes the next line: its text into `line` (when not null; cut to
    // capacity - 1 characters) and its size (the sum of the word widths, the
    // height of the first word). The first word is taken even when it is
    // wider than maxWidth; a line after the first loses its leading blanks.
    // False when no text remains and the line is empty.
    bool NextLine(wchar_t* line, int capacity, SIZE* size);
    // The number of lines of the whole text (0 for an empty text) and the
    // size of the first line; the position returns to 0.
    int32_t CountLines(SIZE* firstLine);
};

// --- Code pages --------------------------------------------------------------------

// True when the platform converts the ASCII text "sheet" from the code page
// to UTF-16. Readers test a code page named by a file before using it.
bool IsCodePageUsable(UINT codePage);
