// StringList: a list of private-heap strings that the list owns (the literal
// list of a validation rule).
#pragma once
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/growable_array.h"

class StringList {
public:
    GrowableArray<wchar_t*> items;

    StringList() = default;
    ~StringList() { Clear(); }
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;

    int32_t GetSize() const { return items.GetSize(); }
    const wchar_t* Get(int32_t index) const { return items[index]; }

    // Appends a heap copy of the text; false (error 15) when memory runs out.
    bool AddCopy(const wchar_t* text);
    void Clear();
    // True when an item equals the text once both lose their leading and
    // trailing blanks (exact, case-sensitive).
    bool ContainsText(const wchar_t* text) const;
    // A String value: ContainsText of its text. Any other value: true when
    // an item, trimmed of blanks and parsed as a cell entry at the origin
    // (formulas included), gives an equal value (ValuesEqualForList).
    bool ContainsValue(const CellValue& value, const CellPosition& origin) const;

    static bool Equals(const StringList& a, const StringList& b);
    static bool EqualOrBothNull(const StringList* a, const StringList* b);
    // Null for null; else a new list of copies (null and error 15 on failure).
    static StringList* Clone(const StringList* list);
};
