// Number formats: the entries of a workbook's number-format pool, the
// built-in entries made from the regional settings, and the display text of
// values (CellValue::FormatForDisplay, declared with CellValue).
#pragma once
#include <cstdint>

#include "model/cell_value.h"
#include "model/growable_array.h"

// One entry of the number-format pool. `kind` is a ValueType: kValueNumber
// for a number format, kValueDateTime for a date-time format, kValueString for
// the text format (values shown as General). A new pool element is all zero;
// such an entry, like any kind without a matching value, shows General.
// The texts are private-heap copies owned by the entry: the owner frees them
// with FreeTexts; copying the record moves the ownership.
struct NumberFormat {
    int32_t kind = 0;
    uint8_t general = 0;  // 1 for the General number format

    // Number formats.
    uint8_t decimals = 0;   // digits after the point; at most 9 are shown
    uint8_t percent = 0;    // an affix holds "%": the value is shown times 100
    uint8_t thousands = 0;  // group the integer digits by three
    wchar_t* positivePrefix = nullptr;
    wchar_t* positiveSuffix = nullptr;
    wchar_t* negativePrefix = nullptr;  // the negative affixes replace the minus sign
    wchar_t* negativeSuffix = nullptr;

    // Date-time formats: patterns of the platform's date and time formatting;
    // either or both may be present.
    wchar_t* datePattern = nullptr;
    wchar_t* timePattern = nullptr;

    // A number format with heap copies of the affixes (empty texts stay null).
    // The percent flag follows from a "%" in any affix. Decimals are kept
    // within 0 to 255. False (error 15 set, no texts kept) when a copy fails.
    // The previous texts are not freed.
    bool InitNumeric(bool isGeneral, bool useThousands, int32_t decimalCount, const wchar_t* posPrefix,
                     const wchar_t* posSuffix, const wchar_t* negPrefix, const wchar_t* negSuffix);
    // A date-time format with heap copies of the patterns (either may be null).
    // False (error 15 set, no texts kept) when a copy fails.
    bool InitDateTime(const wchar_t* date, const wchar_t* time);
    // The text format: no texts.
    void InitText();
    // Frees the affixes of a number format or the patterns of a date-time
    // format and nulls them.
    void FreeTexts();

    // Same kind and general flag; for number formats the same decimals,
    // percent and thousands flags and equal affixes; for date-time formats
    // equal patterns; text formats are always equal.
    static bool Equals(const NumberFormat& a, const NumberFormat& b);
};

// The number of built-in entries at the start of every pool, and their indices.
constexpr int32_t kBuiltinNumberFormatCount = 16;
enum BuiltinNumberFormat : int32_t {
    kNumberFormatGeneral = 0,
    kNumberFormatInteger = 1,           // 0 decimals
    kNumberFormatFixed2 = 2,            // 2 decimals
    kNumberFormatCurrency = 3,          // currency, 0 decimals, thousands
    kNumberFormatCurrency2 = 4,         // currency, 2 decimals, thousands
    kNumberFormatPercent = 5,           // 2 decimals, percent
    kNumberFormatShortDate = 6,         // regional short date
    kNumberFormatDayMonthYear = 7,      // d-MMM-yy
    kNumberFormatDayMonth = 8,          // d-MMM
    kNumberFormatMonthYear = 9,         // MMM-yy
    kNumberFormatTime12 = 10,           // h:mm tt
    kNumberFormatTime24 = 11,           // H:mm
    kNumberFormatTime12Seconds = 12,    // h:mm:ss tt
    kNumberFormatTime24Seconds = 13,    // H:mm:ss
    kNumberFormatShortDateTime = 14,    // short date and H:mm
    kNumberFormatText = 15,
};

// Appends the 16 built-in formats, made from the regional settings (g_locale),
// to the pool; returns the index of the last one (the pool size - 1), or -1
// when memory ran out (error 15; the entries appended so far stay).
int32_t AppendBuiltinNumberFormats(GrowableArray<NumberFormat>& pool);

// The pool entry at an index, or null (General) outside the pool.
const NumberFormat* GetNumberFormat(const GrowableArray<NumberFormat>& pool, int32_t index);

// The text that CellValue::ToText gives for a DateTime of the serial.
void DateTimeToText(double serial, wchar_t* out, int capacity);

// The text shown for a date-time serial outside the supported range.
extern const wchar_t kErrDateTimeText[];
