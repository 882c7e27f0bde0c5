// Regional settings: read once at start-up from the user-default locale and
// used by input parsing, the formula lexer and the display of values.
#pragma once
#include <cstdint>

// The raw texts that the platform gives for a locale; tests build their own.
struct LocaleSource {
    const wchar_t* decimal = L".";
    const wchar_t* list = L",";
    const wchar_t* thousands = L",";
    const wchar_t* date = L"/";
    const wchar_t* time = L":";
    const wchar_t* timeMarker = L"0";     // "1" for the 24-hour clock
    const wchar_t* dateOrder = L"0";      // short date order digit
    const wchar_t* longDateOrder = L"0";  // long date order digit
    const wchar_t* currency = L"$";
    const wchar_t* currencyPosition = L"0";
    const wchar_t* negativeCurrency = L"0";
    const wchar_t* am = L"AM";
    const wchar_t* pm = L"PM";
};

constexpr int kLocalePatternLength = 20;

// Indices of the built-in patterns.
enum LocalePattern {
    kPatternShortDate = 0,   // M/d/yy, d/M/yy or yy/M/d
    kPatternDayMonthYear,    // d-MMM-yy
    kPatternDayMonth,        // d-MMM
    kPatternMonthYear,       // MMM-yy
    kPatternTime12,          // h:mm tt
    kPatternTime24,          // H:mm
    kPatternTime12Seconds,   // h:mm:ss tt
    kPatternTime24Seconds,   // H:mm:ss
    kPatternLongYearDate,    // M/d/yyyy, d/M/yyyy or yyyy/M/d
    kPatternCount
};

struct LocaleSettings {
    wchar_t decimalSeparator = L'.';
    wchar_t crtDecimalPoint = L'.';  // the point that formatted printing produces
    wchar_t listSeparator = L',';
    wchar_t thousandsSeparator = L',';
    wchar_t dateSeparator = L'/';
    wchar_t timeSeparator = L':';
    int32_t use24Hour = 0;
    uint8_t dateOrder = 0;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
    uint8_t longDateOrder = 0;
    wchar_t currencySymbol[6] = L"$";
    int32_t currencySymbolLength = 1;
    uint8_t currencyPosition = 0;        // 0 before, 1 after, 2 before + blank, 3 after + blank
    uint8_t negativeCurrencyFormat = 0;  // 0..15; 0, 4, 14, 15 use parentheses
    wchar_t patterns[kPatternCount][kLocalePatternLength] = {};
    wchar_t amText[16] = L"AM";
    wchar_t pmText[16] = L"PM";

    const wchar_t* shortDatePattern() const { return patterns[kPatternShortDate]; }
    const wchar_t* longYearDatePattern() const { return patterns[kPatternLongYearDate]; }

    // Fills the record from the platform's regional settings of a locale.
    static void Load(unsigned long locale);
    // Fills the record from given texts (the platform's, or a test's).
    static void Apply(const LocaleSource& source);
};

// The process-wide settings.
extern LocaleSettings g_locale;

// Prints a number with a fixed count of decimals (0 to 9); with trim, trailing
// zeros and then a trailing point are removed. The point becomes the regional
// decimal separator.
void FormatFixed(double number, int decimals, bool trim, wchar_t* out, int capacity);
