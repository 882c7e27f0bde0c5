/*
 * Keeps the regional settings in the shared g_locale and prints fixed-decimal numbers with them.
 * Load asks Windows for thirteen texts of a locale and hands them to Apply, which turns them into
 * separators, order digits, currency data and ready-made date and time patterns. Apply can also be
 * given texts directly. FormatFixed reads the decimal separator from g_locale, so its output
 * follows the last Apply.
 */
#include "model/locale_settings.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

LocaleSettings g_locale;

namespace {
wchar_t FirstChar(const wchar_t* text, wchar_t fallback) { return text && *text ? text[0] : fallback; }

// Reads the leading digits and stops at the first other character, so "12x" gives 12. A null text
// or one that does not start with a digit gives the fallback.
uint8_t Digit(const wchar_t* text, uint8_t fallback) {
    if (!text || *text < L'0' || *text > L'9') return fallback;
    int value = 0;
    for (const wchar_t* p = text; *p >= L'0' && *p <= L'9' && value < 100; ++p) value = value * 10 + (*p - L'0');
    return static_cast<uint8_t>(value);
}

void CopyCut(wchar_t* out, int capacity, const wchar_t* text) {
    int i = 0;
    for (; text && text[i] && i < capacity - 1; ++i) out[i] = text[i];
    out[i] = L'\0';
}

// Copies a pattern, replacing one character by another.
void SetPattern(wchar_t* out, const wchar_t* pattern, wchar_t from, wchar_t to) {
    int i = 0;
    for (; pattern[i] && i < kLocalePatternLength - 1; ++i) out[i] = pattern[i] == from ? to : pattern[i];
    out[i] = L'\0';
}

// The character that formatted printing uses as its decimal point.
wchar_t RuntimeDecimalPoint() {
    char text[32];
    // This prints "1.00000000000000e+00" with whatever point the C locale uses, so the point is at
    // index 1.
    std::snprintf(text, sizeof text, "%.14e", 1.0);
    return static_cast<wchar_t>(static_cast<unsigned char>(text[1]));
}
}  // namespace

void LocaleSettings::Apply(const LocaleSource& source) {
    LocaleSettings& s = g_locale;
    s.decimalSeparator = FirstChar(source.decimal, L'.');
    s.crtDecimalPoint = RuntimeDecimalPoint();
    s.listSeparator = FirstChar(source.list, L',');
    s.thousandsSeparator = FirstChar(source.thousands, L',');
    s.dateSeparator = FirstChar(source.date, L'/');
    s.timeSeparator = FirstChar(source.time, L':');
    s.use24Hour = FirstChar(source.timeMarker, L'0') == L'1' ? 1 : 0;
    s.dateOrder = Digit(source.dateOrder, 0xFF);
    // The fallback 0xFF is above 2, so a missing digit and an out-of-range one both end here,
    // where a dot as date separator selects day-month-year. The result must stay within 0..2
    // because it indexes kShort and kLongYear below.
    if (s.dateOrder > 2) s.dateOrder = s.dateSeparator == L'.' ? 1 : 0;
    s.longDateOrder = Digit(source.longDateOrder, 0);
    CopyCut(s.currencySymbol, 6, source.currency);
    s.currencySymbolLength = static_cast<int32_t>(std::wcslen(s.currencySymbol));
    s.currencyPosition = Digit(source.currencyPosition, 0);
    if (s.currencyPosition > 3) s.currencyPosition = 0;
    s.negativeCurrencyFormat = Digit(source.negativeCurrency, 0);
    if (s.negativeCurrencyFormat > 15) s.negativeCurrencyFormat = 0;

    static const wchar_t* const kShort[3] = {L"M/d/yy", L"d/M/yy", L"yy/M/d"};
    static const wchar_t* const kLongYear[3] = {L"M/d/yyyy", L"d/M/yyyy", L"yyyy/M/d"};
    // The date separator and order must be set by now: order 1 with a dot gives "d.M.yy".
    SetPattern(s.patterns[kPatternShortDate], kShort[s.dateOrder], L'/', s.dateSeparator);
    // Replacing character 0 changes nothing, since the copy loop ends at the terminator; the
    // hyphens stay in every locale.
    SetPattern(s.patterns[kPatternDayMonthYear], L"d-MMM-yy", 0, 0);
    SetPattern(s.patterns[kPatternDayMonth], L"d-MMM", 0, 0);
    SetPattern(s.patterns[kPatternMonthYear], L"MMM-yy", 0, 0);
    SetPattern(s.patterns[kPatternTime12], L"h:mm tt", L':', s.timeSeparator);
    SetPattern(s.patterns[kPatternTime24], L"H:mm", L':', s.timeSeparator);
    SetPattern(s.patterns[kPatternTime12Seconds], L"h:mm:ss tt", L':', s.timeSeparator);
    SetPattern(s.patterns[kPatternTime24Seconds], L"H:mm:ss", L':', s.timeSeparator);
    SetPattern(s.patterns[kPatternLongYearDate], kLongYear[s.dateOrder], L'/', s.dateSeparator);
    CopyCut(s.amText, 16, source.am);
    CopyCut(s.pmText, 16, source.pm);
}

void LocaleSettings::Load(unsigned long locale) {
    LCID lcid = static_cast<LCID>(locale);
    wchar_t texts[13][20];
    const LCTYPE kinds[13] = {LOCALE_SDECIMAL, LOCALE_SLIST,      LOCALE_STHOUSAND, LOCALE_SDATE,  LOCALE_STIME,
                              LOCALE_ITIME,    LOCALE_IDATE,      LOCALE_ILDATE,    LOCALE_SCURRENCY,
                              LOCALE_ICURRENCY, LOCALE_INEGCURR,  LOCALE_S1159,     LOCALE_S2359};
    // A failed query leaves an empty text, for which Apply uses its fallbacks for separators and
    // digits, while the currency symbol and the AM/PM texts become empty.
    for (int i = 0; i < 13; ++i)
        if (GetLocaleInfoW(lcid, kinds[i], texts[i], 20) <= 0) texts[i][0] = L'\0';
    LocaleSource source;
    const wchar_t** fields[13] = {&source.decimal,  &source.list,      &source.thousands,     &source.date,
                                  &source.time,     &source.timeMarker, &source.dateOrder,    &source.longDateOrder,
                                  &source.currency, &source.currencyPosition, &source.negativeCurrency,
                                  &source.am,       &source.pm};
    // Entry i of kinds and of fields must mean the same setting. The pointers lead into a local
    // array, which is enough because Apply copies what it keeps.
    for (int i = 0; i < 13; ++i) *fields[i] = texts[i];
    Apply(source);
}

void FormatFixed(double number, int decimals, bool trim, wchar_t* out, int capacity) {
    if (capacity <= 0) return;
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    // Large enough for any finite double printed with nine decimals.
    char text[340];
    // Infinities and NaN are printed as zero.
    if (!std::isfinite(number)) number = 0;
    std::snprintf(text, sizeof text, "%.*f", decimals, number);
    // Without a point the zeros are significant: 100 with no decimals must not shrink to 1. With
    // two decimals, 2.5 goes from "2.50" to "2.5", and 3 from "3.00" through "3." to "3".
    if (trim && std::strchr(text, '.')) {
        size_t length = std::strlen(text);
        while (length > 0 && text[length - 1] == '0') text[--length] = '\0';
        if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
    }
    int i = 0;
    for (; text[i] && i < capacity - 1; ++i)
        out[i] = text[i] == '.' ? g_locale.decimalSeparator : static_cast<wchar_t>(text[i]);
    out[i] = L'\0';
}
