/*
 * Orders two cell values: CompareValues settles missing values first, then differing types by
 * TypeRank, and only for equal types looks at the payload. Sheet::CompareCells puts its own rule
 * for blank cells in front of that. Nothing is modified, and results are -1, 0 or 1.
 */
#include "model/compare_values.h"

#include <cwchar>
#include <windows.h>

#include "model/sheet.h"
#include "model/text_util.h"

namespace {

// Place of a type among values of different types; 0 for the types that
// no cell holds, which come first.
int32_t TypeRank(uint8_t type) {
    // The enum values cannot serve as the order: Logical is 1 and DateTime 13, yet DateTime must
    // come before Logical.
    switch (type) {
        case kValueNumber: return 1;
        case kValueDateTime: return 2;
        case kValueString: return 3;
        case kValueLogical: return 4;
        case kValueError: return 5;
        case kValueEmpty: return 6;
        default: return 0;
    }
}

template <typename T>
int32_t Sign(T a, T b) {
    // Compares instead of subtracting, which could overflow for distant integers.
    return a < b ? -1 : (b < a ? 1 : 0);
}

wchar_t UpperChar(wchar_t c) {
    wchar_t buffer[1] = {c};
    CharUpperBuffW(buffer, 1);
    return buffer[0];
}

// Compares the upper-case forms character by character, so that two texts
// that a case-insensitive wildcard match finds equal compare equal here too.
int32_t CompareTextNoCase(const wchar_t* a, const wchar_t* b) {
    // The terminator takes part as the lowest character, so "ab" orders before "abc". Upper-casing
    // is done only where the characters differ.
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x != y) {
            x = UpperChar(x);
            y = UpperChar(y);
            if (x != y) return x < y ? -1 : 1;
        }
        if (x == L'\0') return 0;
    }
}

int32_t CompareStrings(const CellValue& a, const CellValue& b, bool caseSensitive, bool patternMode) {
    const wchar_t* text = CellValue::GetString(a);
    const wchar_t* pattern = CellValue::GetString(b);
    if (!text) text = L"";
    if (!pattern) pattern = L"";
    if (patternMode) {
        // The pattern comes from b and is passed first. A mismatch gives 1 whichever text is
        // larger, so this mode cannot be used for sorting.
        bool matches = caseSensitive ? MatchWildcard(pattern, text) : MatchWildcardNoCase(pattern, text);
        return matches ? 0 : 1;
    }
    // By character code "a" (0x61) follows "B" (0x42); the case-insensitive branch puts it before.
    if (caseSensitive) return Sign(std::wcscmp(text, pattern), 0);
    return CompareTextNoCase(text, pattern);
}

bool IsBlankValue(const CellValue* value) { return !value || value->type == kValueEmpty; }

}  // namespace

int32_t CompareValues(const CellValue* a, const CellValue* b, bool caseSensitive, bool patternMode) {
    // A missing value orders even after an Empty one; two missing values are equal.
    if (!a || !b) return a ? -1 : (b ? 1 : 0);
    // The amounts play no part here: the number 50000 orders before the date-time 1.
    if (a->type != b->type) return Sign(TypeRank(a->type), TypeRank(b->type));
    switch (a->type) {
        case kValueLogical:
            return Sign(a->GetInt() != 0, b->GetInt() != 0);
        case kValueError:
            return Sign(a->GetInt(), b->GetInt());
        case kValueString:
            return CompareStrings(*a, *b, caseSensitive, patternMode);
        case kValueNumber:
        case kValueDateTime: {
            double x = a->GetDouble(), y = b->GetDouble();
            if (x < y) return -1;
            return x == y ? 0 : 1;
        }
        default:
            // Two Empty values are equal, as are two values of any type not handled above.
            return 0;
    }
}

int32_t Sheet::CompareCells(int32_t column1, int32_t row1, int32_t column2, int32_t row2, bool ascending,
                            bool caseSensitive) const {
    const CellValue* first = GetValuePtr(column1, row1);
    const CellValue* second = GetValuePtr(column2, row2);
    bool firstBlank = IsBlankValue(first);
    bool secondBlank = IsBlankValue(second);
    if (firstBlank || secondBlank) {
        // An absent cell and an Empty one count as equal here, unlike in CompareValues.
        if (firstBlank == secondBlank) return 0;
        // The blank one goes last in both directions.
        int32_t blankLast = secondBlank ? -1 : 1;
        // Only this blank result depends on the direction. A descending caller must reverse the
        // sign of every result; the flipped sign then still puts blanks last.
        return ascending ? blankLast : -blankLast;
    }
    return CompareValues(first, second, caseSensitive, false);
}
