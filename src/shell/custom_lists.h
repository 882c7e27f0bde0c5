// The custom fill lists: word lists that autofill continues ("January,
// February, ..."). Each list is one string of its items, each followed by
// ','; the joined form (string 2500 and the setting "CLst") puts the lists
// one after the other, each followed by ';'.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

constexpr int kBuiltinCustomListsString = 2500;
// The longest joined text that is loaded or written, in characters.
constexpr int32_t kCustomListsTextCapacity = 3000;

struct CustomLists {
    GrowableArray<wchar_t*> lists;  // ordinary-allocator strings

    CustomLists() = default;
    ~CustomLists() { Clear(); }
    CustomLists(const CustomLists&) = delete;
    CustomLists& operator=(const CustomLists&) = delete;

    // Replaces the lists by the built-in ones of string 2500.
    void LoadDefaults();
    // Replaces the lists by every piece of the text closed by ';' (a piece
    // after the last ';' is dropped; an empty piece gives an empty list).
    // False (error 15) when memory runs out; the lists read so far stay.
    bool Parse(const wchar_t* text);
    // The lists one after the other, each followed by ';', stopping before a
    // list that would bring the text to `maxLength` characters or beyond.
    // Returns the length.
    int32_t Join(wchar_t* out, int32_t maxLength) const;
    // Frees every list and empties the array.
    void Clear();
};
