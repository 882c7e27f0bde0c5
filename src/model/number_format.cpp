#include "model/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/number_text.h"
#include "model/serial_date.h"
#include "model/text_util.h"

const wchar_t kErrDateTimeText[] = L"!!ErrDateTime";

namespace {

// Decimals printed at most by a fixed format, whatever the entry says.
constexpr int kMaxShownDecimals = 9;
// Longest run of "#" shown for a text that does not fit.
constexpr int kMaxHashes = 100;
// Characters of one part of a date-time text: with a pattern of the format,
// and in the General date-time.
constexpr int kPatternPartLength = 100;
constexpr int kGeneralPartLength = 380;
// Room for any finite double printed with "%.9f" (sign, 309 integer digits,
// point, nine decimals), two more digits for a percentage beyond the range of
// doubles, and the terminating NUL.
constexpr int kNumberTextSize = 340;
// The rounding of fixed formats adds this much of a unit of the last digit,
// so that a value printed as ...5 just below the half still rounds up.
constexpr double kRoundingHalf = 0.50000000025;

// Writes into the caller's buffer, cutting what does not fit; the text is
// always terminated.
struct TextWriter {
    wchar_t* out;
    int capacity;
    int length = 0;

    TextWriter(wchar_t* buffer, int size) : out(buffer), capacity(size) { out[0] = L'\0'; }
    void Reset() {
        length = 0;
        out[0] = L'\0';
    }
    void Put(wchar_t c) {
        if (length >= capacity - 1) return;
        out[length++] = c;
        out[length] = L'\0';
    }
    void Put(const wchar_t* text) {
        if (!text) return;
        for (; *text; ++text) Put(*text);
    }
    // A printed number: its '.' becomes the regional decimal separator.
    void PutNumber(const char* text) {
        for (; *text; ++text)
            Put(*text == '.' ? g_locale.decimalSeparator : static_cast<wchar_t>(static_cast<unsigned char>(*text)));
    }
};

// Printed numbers carry the run-time's decimal point; it is made a '.' so that
// the text can be trimmed and its point found whatever the run-time prints.
void NormalisePoint(char* text) {
    wchar_t point = g_locale.crtDecimalPoint;
    if (point == L'.' || point == L'\0' || point > 0x7F) return;
    for (char* p = text; *p; ++p)
        if (*p == static_cast<char>(point)) *p = '.';
}

void PrintFixed(char* text, double value, int decimals) {
    std::snprintf(text, kNumberTextSize, "%.*f", decimals, value);
    NormalisePoint(text);
}

// Removes trailing zeros after the point, and the point when nothing is left
// after it; a remaining "-0" becomes "0".
void TrimDecimals(char* text) {
    if (std::strchr(text, '.')) {
        size_t length = std::strlen(text);
        while (length > 0 && text[length - 1] == '0') text[--length] = '\0';
        if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
    }
    if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
}

// Whole numbers and quarters below 1e10 have at most two decimals, fewer
// than General ever shows there, so their text is exact without printf,
// which costs about a microsecond a number. False for any other value.
bool PrintQuarters(double value, double magnitude, char* text) {
    if (!(magnitude < 1e10)) return false;
    const double quarters = value * 4;
    if (quarters != std::floor(quarters)) return false;
    const int64_t q = static_cast<int64_t>(quarters);
    uint64_t whole = static_cast<uint64_t>(q < 0 ? -q : q) / 4;
    const int fraction = static_cast<int>(static_cast<uint64_t>(q < 0 ? -q : q) % 4);
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole);
    char* out = text;
    if (q < 0) *out++ = '-';
    while (n) *out++ = digits[--n];
    static const char* const kFractions[] = {"", ".25", ".5", ".75"};
    for (const char* f = kFractions[fraction]; *f; ++f) *out++ = *f;
    *out = '\0';
    return true;
}

// The General text of a number with '.' as its point.
void PrintGeneral(double value, char* text) {
    double magnitude = std::fabs(value);
    if (PrintQuarters(value, magnitude, text)) return;
    if (magnitude > 1e10 || (magnitude > 0 && magnitude < 1e-4)) {
        std::snprintf(text, kNumberTextSize, "%.14e", value);
        NormalisePoint(text);
        char* e = std::strchr(text, 'e');
        if (!e) return;  // not a finite number
        // The exponent without its plus sign and leading zeros: e+010 is e10,
        // e-005 is e-5.
        const char* digits = e + 1;
        bool negative = *digits == '-';
        if (*digits == '+' || *digits == '-') ++digits;
        while (*digits == '0' && digits[1] != '\0') ++digits;
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "e%s%s", negative ? "-" : "", digits);
        *e = '\0';
        TrimDecimals(text);
        std::strncat(text, exponent, kNumberTextSize - std::strlen(text) - 1);
        return;
    }
    // Fourteen or so significant digits: the smaller the value, the more
    // decimals.
    static const double kLimits[] = {0.001, 0.01, 0.1, 1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    int decimals = 4;
    for (int i = 0; i < 13; ++i) {
        if (magnitude < kLimits[i]) {
            decimals = 17 - i;
            break;
        }
    }
    PrintFixed(text, value, decimals);
    TrimDecimals(text);
}

// The fixed form of a number format: rounded at its decimals, half away from
// zero, with affixes and thousands grouping.
void PutFixedForm(TextWriter& writer, double value, const NumberFormat& format) {
    int shown = format.decimals > kMaxShownDecimals ? kMaxShownDecimals : format.decimals;
    double v = value;
    // A percentage of a value near the top of the double range does not fit a
    // double: the value itself is printed and its digits moved by two places.
    bool shiftForPercent = false;
    if (format.percent) {
        v = value * 100;
        if (!std::isfinite(v) && std::isfinite(value)) {
            v = value;
            shiftForPercent = true;
        }
    }
    double step = std::pow(10.0, -static_cast<double>(format.decimals));
    if (step != 0 && !shiftForPercent) {
        // Rounding a value whose digits reach beyond the double range at this
        // scale would turn it infinite; such a value has nothing to round.
        double margin = step * kRoundingHalf;
        double rounded = value >= 0 ? std::floor((v + margin) / step) * step : -(std::floor((margin - v) / step) * step);
        if (std::isfinite(rounded)) v = rounded;
    }
    char text[kNumberTextSize];
    PrintFixed(text, v, shown);
    if (shiftForPercent) {
        size_t length = std::strlen(text);
        char* point = std::strchr(text, '.');
        size_t at = point ? static_cast<size_t>(point - text) : length;
        if (length + 3 <= sizeof text) {
            std::memmove(text + at + 2, text + at, length - at + 1);
            text[at] = text[at + 1] = '0';
        }
    }
    const char* digits = text;
    bool negative = *digits == '-';
    if (negative) ++digits;
    writer.Put(negative ? format.negativePrefix : format.positivePrefix);
    int integerDigits = 0;
    while (digits[integerDigits] && digits[integerDigits] != '.') ++integerDigits;
    for (int i = 0; i < integerDigits; ++i) {
        writer.Put(static_cast<wchar_t>(static_cast<unsigned char>(digits[i])));
        int following = integerDigits - 1 - i;
        if (format.thousands && following > 0 && following % 3 == 0) writer.Put(g_locale.thousandsSeparator);
    }
    writer.PutNumber(digits + integerDigits);
    writer.Put(negative ? format.negativeSuffix : format.positiveSuffix);
}

// One part of a date-time text through the platform's formatting for the
// user-default locale; false when the platform cannot format it.
bool FormatPart(const SYSTEMTIME& parts, const wchar_t* pattern, bool isTime, wchar_t* out, int size) {
    int written = isTime ? GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &parts, pattern, out, size)
                         : GetDateFormatW(LOCALE_USER_DEFAULT, 0, &parts, pattern, out, size);
    if (written <= 0) {
        out[0] = L'\0';
        return false;
    }
    return true;
}

// A date and a time part joined by a blank (either may be left out). A serial
// outside the supported range, or a date the platform cannot format (it
// formats no year before 1601), shows "!!ErrDateTime".
template <int kPartSize>
void PutDateTime(TextWriter& writer, double serial, const wchar_t* datePattern, const wchar_t* timePattern) {
    SYSTEMTIME parts;
    if (!SerialToDateTime(serial, &parts)) {
        writer.Put(kErrDateTimeText);
        return;
    }
    wchar_t date[kPartSize + 1];
    wchar_t time[kPartSize + 1];
    if ((datePattern && !FormatPart(parts, datePattern, false, date, kPartSize + 1)) ||
        (timePattern && !FormatPart(parts, timePattern, true, time, kPartSize + 1))) {
        writer.Put(kErrDateTimeText);
        return;
    }
    if (datePattern) writer.Put(date);
    if (timePattern) {
        if (datePattern) writer.Put(L' ');
        writer.Put(time);
    }
}

// The General date-time: the short date for a serial of a whole day away from
// serial 0 or more, and the time with seconds when the serial has a fraction
// or is 0. Negative serials count as dates too: -1 is 1899-12-29 and has no
// other text.
void PutGeneralDateTime(TextWriter& writer, double serial) {
    bool showDate = serial >= 1 || serial <= -1;
    bool showTime = serial != std::floor(serial) || serial == 0;
    PutDateTime<kGeneralPartLength>(writer, serial, showDate ? g_locale.shortDatePattern() : nullptr,
                                    showTime ? g_locale.patterns[kPatternTime24Seconds] : nullptr);
}

bool TextFits(HDC dc, const wchar_t* text, int length, int32_t width) {
    SIZE size;
    if (!GetTextExtentPoint32W(dc, text, length, &size)) return true;  // nothing to measure with
    return size.cx <= width;
}

void PutHashes(TextWriter& writer, int count) {
    if (count > kMaxHashes) count = kMaxHashes;
    writer.Reset();
    for (int i = 0; i < count; ++i) writer.Put(L'#');
}

// A General number that is too wide: printed with at most 2 decimals, fewer
// until one fits; when 2 already fit, with 4, 6 and then 8 as long as they
// keep fitting. Returns the decimals of the text that fits, or -1 with the
// length of the last text tried.
int NarrowGeneralNumber(HDC dc, double number, int32_t width, char* text, int* lastLength) {
    wchar_t wide[kNumberTextSize];
    int most = 2;
    for (;;) {
        int fitting = -1;
        for (int decimals = most; decimals >= 0; --decimals) {
            PrintFixed(text, number, decimals);
            int length = 0;
            for (; text[length]; ++length)
                wide[length] = text[length] == '.' ? g_locale.decimalSeparator
                                                   : static_cast<wchar_t>(static_cast<unsigned char>(text[length]));
            *lastLength = length;
            if (TextFits(dc, wide, length, width)) {
                fitting = decimals;
                break;
            }
        }
        if (fitting == most && most < 8) {
            most += 2;
            continue;
        }
        return fitting;
    }
}

// Fits the text into the width (see CellValue::FormatForDisplay).
bool FitText(TextWriter& writer, const CellValue& value, const NumberFormat* format, int32_t width, HDC dc) {
    if (TextFits(dc, writer.out, writer.length, width)) return true;
    bool general = !format || format->general;
    if (value.type == kValueNumber && general) {
        char text[kNumberTextSize];
        int lastLength = 0;
        int decimals = NarrowGeneralNumber(dc, value.GetDouble(), width, text, &lastLength);
        if (decimals >= 0) {
            TrimDecimals(text);
            writer.Reset();
            writer.PutNumber(text);
            return decimals >= 6;
        }
        PutHashes(writer, lastLength);
        return false;
    }
    PutHashes(writer, writer.length);
    return false;
}

bool ContainsPercent(const wchar_t* text) { return text && std::wcschr(text, L'%'); }

void FreeText(wchar_t*& text) {
    WorkbookFree(text);
    text = nullptr;
}

// Heap copies of `count` texts into `copies`; on failure none is kept.
bool CopyTexts(const wchar_t* const* texts, wchar_t** copies, int count) {
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        copies[i] = nullptr;
        if (texts[i] && *texts[i]) {
            copies[i] = DuplicateString(texts[i]);
            if (!copies[i]) ok = false;
        }
    }
    if (!ok)
        for (int i = 0; i < count; ++i) FreeText(copies[i]);
    return ok;
}

}  // namespace

void FormatGeneralNumber(double value, wchar_t* buffer, int capacity, wchar_t decimalSeparator) {
    if (!buffer || capacity <= 0) return;
    char text[kNumberTextSize];
    PrintGeneral(value, text);
    int i = 0;
    for (; text[i] && i < capacity - 1; ++i)
        buffer[i] = text[i] == '.' ? decimalSeparator : static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    buffer[i] = L'\0';
}

bool NumberFormat::InitNumeric(bool isGeneral, bool useThousands, int32_t decimalCount, const wchar_t* posPrefix,
                               const wchar_t* posSuffix, const wchar_t* negPrefix, const wchar_t* negSuffix) {
    const wchar_t* texts[4] = {posPrefix, posSuffix, negPrefix, negSuffix};
    wchar_t* copies[4];
    bool ok = CopyTexts(texts, copies, 4);
    kind = kValueNumber;
    general = isGeneral ? 1 : 0;
    decimals = static_cast<uint8_t>(decimalCount < 0 ? 0 : decimalCount > 255 ? 255 : decimalCount);
    thousands = useThousands ? 1 : 0;
    positivePrefix = copies[0];
    positiveSuffix = copies[1];
    negativePrefix = copies[2];
    negativeSuffix = copies[3];
    percent = ContainsPercent(positivePrefix) || ContainsPercent(positiveSuffix) || ContainsPercent(negativePrefix) ||
                      ContainsPercent(negativeSuffix)
                  ? 1
                  : 0;
    datePattern = timePattern = nullptr;
    return ok;
}

bool NumberFormat::InitDateTime(const wchar_t* date, const wchar_t* time) {
    const wchar_t* texts[2] = {date, time};
    wchar_t* copies[2];
    bool ok = CopyTexts(texts, copies, 2);
    kind = kValueDateTime;
    general = 0;
    decimals = percent = thousands = 0;
    positivePrefix = positiveSuffix = negativePrefix = negativeSuffix = nullptr;
    datePattern = copies[0];
    timePattern = copies[1];
    return ok;
}

void NumberFormat::InitText() {
    kind = kValueString;
    general = 0;
    decimals = percent = thousands = 0;
    positivePrefix = positiveSuffix = negativePrefix = negativeSuffix = nullptr;
    datePattern = timePattern = nullptr;
}

void NumberFormat::FreeTexts() {
    if (kind == kValueNumber) {
        FreeText(positivePrefix);
        FreeText(positiveSuffix);
        FreeText(negativePrefix);
        FreeText(negativeSuffix);
    } else if (kind == kValueDateTime) {
        FreeText(datePattern);
        FreeText(timePattern);
    }
}

bool NumberFormat::Equals(const NumberFormat& a, const NumberFormat& b) {
    if (a.kind != b.kind || a.general != b.general) return false;
    if (a.kind == kValueNumber)
        return a.decimals == b.decimals && a.percent == b.percent && a.thousands == b.thousands &&
               StringsEqual(a.positivePrefix, b.positivePrefix) && StringsEqual(a.positiveSuffix, b.positiveSuffix) &&
               StringsEqual(a.negativePrefix, b.negativePrefix) && StringsEqual(a.negativeSuffix, b.negativeSuffix);
    if (a.kind == kValueDateTime)
        return StringsEqual(a.datePattern, b.datePattern) && StringsEqual(a.timePattern, b.timePattern);
    return true;
}

bool CellValue::FormatForDisplay(const CellValue& value, const NumberFormat* format, int32_t width, wchar_t* out,
                                 int capacity, HDC dc) {
    if (!out || capacity <= 0) return false;
    TextWriter writer(out, capacity);
    switch (value.type) {
        case kValueNumber:
            if (format && format->kind == kValueNumber && !format->general) {
                PutFixedForm(writer, value.GetDouble(), *format);
            } else {
                FormatGeneralNumber(value.GetDouble(), out, capacity, g_locale.decimalSeparator);
                writer.length = static_cast<int>(std::wcslen(out));
            }
            break;
        case kValueDateTime:
            // A date-time format without either pattern would show nothing:
            // it shows the General date-time.
            if (format && format->kind == kValueDateTime && !format->general &&
                (format->datePattern || format->timePattern))
                PutDateTime<kPatternPartLength>(writer, value.GetDouble(), format->datePattern, format->timePattern);
            else
                PutGeneralDateTime(writer, value.GetDouble());
            break;
        default:
            ToText(value, out, capacity);
            writer.length = static_cast<int>(std::wcslen(out));
            break;
    }
    if (!dc || value.type == kValueString || value.type == kValueLogical) return true;
    return FitText(writer, value, format, width, dc);
}

int32_t AppendBuiltinNumberFormats(GrowableArray<NumberFormat>& pool) {
    const LocaleSettings& locale = g_locale;
    // Currency affixes: the symbol before or after the number, with or
    // without a blank; negative amounts with a minus sign or in parentheses.
    wchar_t currencyPrefix[16] = L"";
    wchar_t currencySuffix[16] = L"";
    wchar_t negativePrefix[16] = L"";
    wchar_t negativeSuffix[16] = L"";
    bool parentheses = locale.negativeCurrencyFormat == 0 || locale.negativeCurrencyFormat == 4 ||
                       locale.negativeCurrencyFormat == 14 || locale.negativeCurrencyFormat == 15;
    const wchar_t* sign = parentheses ? L"(" : L"-";
    const wchar_t* close = parentheses ? L")" : L"";
    switch (locale.currencyPosition) {
        case 1:
        case 3:
            swprintf(currencySuffix, 16, L"%ls%ls", locale.currencyPosition == 3 ? L" " : L"", locale.currencySymbol);
            swprintf(negativePrefix, 16, L"%ls", sign);
            swprintf(negativeSuffix, 16, L"%ls%ls", currencySuffix, close);
            break;
        default:
            swprintf(currencyPrefix, 16, L"%ls%ls", locale.currencySymbol, locale.currencyPosition == 2 ? L" " : L"");
            swprintf(negativePrefix, 16, L"%ls%ls", sign, currencyPrefix);
            swprintf(negativeSuffix, 16, L"%ls", close);
            break;
    }
    const wchar_t* shortDate = locale.shortDatePattern();
    for (int32_t index = 0; index < kBuiltinNumberFormatCount; ++index) {
        NumberFormat format;
        bool ok = true;
        switch (index) {
            case kNumberFormatGeneral: ok = format.InitNumeric(true, false, 0, nullptr, nullptr, nullptr, nullptr); break;
            case kNumberFormatInteger: ok = format.InitNumeric(false, false, 0, nullptr, nullptr, L"-", nullptr); break;
            case kNumberFormatFixed2: ok = format.InitNumeric(false, false, 2, nullptr, nullptr, L"-", nullptr); break;
            case kNumberFormatCurrency:
            case kNumberFormatCurrency2:
                ok = format.InitNumeric(false, true, index == kNumberFormatCurrency ? 0 : 2, currencyPrefix,
                                        currencySuffix, negativePrefix, negativeSuffix);
                break;
            case kNumberFormatPercent: ok = format.InitNumeric(false, false, 2, nullptr, L"%", L"-", L"%"); break;
            case kNumberFormatShortDate: ok = format.InitDateTime(shortDate, nullptr); break;
            case kNumberFormatDayMonthYear: ok = format.InitDateTime(locale.patterns[kPatternDayMonthYear], nullptr); break;
            case kNumberFormatDayMonth: ok = format.InitDateTime(locale.patterns[kPatternDayMonth], nullptr); break;
            case kNumberFormatMonthYear: ok = format.InitDateTime(locale.patterns[kPatternMonthYear], nullptr); break;
            case kNumberFormatTime12: ok = format.InitDateTime(nullptr, locale.patterns[kPatternTime12]); break;
            case kNumberFormatTime24: ok = format.InitDateTime(nullptr, locale.patterns[kPatternTime24]); break;
            case kNumberFormatTime12Seconds:
                ok = format.InitDateTime(nullptr, locale.patterns[kPatternTime12Seconds]);
                break;
            case kNumberFormatTime24Seconds:
                ok = format.InitDateTime(nullptr, locale.patterns[kPatternTime24Seconds]);
                break;
            case kNumberFormatShortDateTime: ok = format.InitDateTime(shortDate, locale.patterns[kPatternTime24]); break;
            default: format.InitText(); break;
        }
        if (!ok) return -1;
        if (pool.Add(format) < 0) {
            format.FreeTexts();
            return -1;
        }
    }
    return pool.GetSize() - 1;
}

const NumberFormat* GetNumberFormat(const GrowableArray<NumberFormat>& pool, int32_t index) {
    if (index < 0 || index >= pool.GetSize()) return nullptr;
    return &pool[index];
}

void DateTimeToText(double serial, wchar_t* out, int capacity) {
    CellValue value;
    value.SetDateTime(serial);
    CellValue::ToText(value, out, capacity);
}
