// The custom lists that Fill Right and Fill Down continue ("Jan" goes on
// with "Feb"): each list is its items, every item closed by ','. The
// built-in lists are the month and day names and Roman numerals of string
// 2500; the list texts join into one text with each list closed by ';'.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

constexpr int kCustomListsString = 2500;
constexpr int kCustomListsCapacity = 3000;
// Longest item copied out of a list, terminator included.
constexpr int kCustomListItemCapacity = 256;

struct CustomLists {
    GrowableArray<wchar_t*> lists;  // ordinary-allocator texts

    CustomLists() = default;
    ~CustomLists() { Clear(); }
    CustomLists(const CustomLists&) = delete;
    CustomLists& operator=(const CustomLists&) = delete;

    // Clear, then the built-in lists of string 2500.
    void LoadDefaults();
    // Clear, then a copy of every piece of the text closed by ';' (a piece
    // after the last ';' is dropped; an empty piece is an empty list).
    // False (error 15) when memory runs out; the lists read so far stay.
    bool Parse(const wchar_t* text);
    // The lists one after the other, each followed by ';', stopping before a
    // list that would bring the text to `maximum` characters or beyond.
    // Returns the length.
    int32_t Join(wchar_t* out, int32_t maximum) const;
    void Clear();
    // The first item (closed by ',') equal to the word ignoring case: its
    // list and the item's start. False when no list holds it.
    bool FindWord(const wchar_t* word, const wchar_t** list, const wchar_t** item) const;
    // Copies the item at the cursor into `out` (kCustomListItemCapacity) and
    // moves the cursor past its ','; at the list's end it starts over from
    // the list's start, so the last item is followed by the first.
    static void NextItem(const wchar_t* list, const wchar_t** cursor, wchar_t* out);
};

// The program's lists (loaded with the application floor).
extern CustomLists g_customLists;
