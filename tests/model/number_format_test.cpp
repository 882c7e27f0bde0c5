/*
 * Checks the text that a cell value shows under a number format, and the format records
 * themselves. A test takes a format from the pool of built-in ones or makes its own, then passes
 * it with a value to CellValue::FormatForDisplay, where a null format stands for General. With a
 * device context the text is also fitted to a width in pixels; without one it is shown in full.
 * The built-in formats are built from the global g_locale, so a change of regional settings has to
 * be followed by a rebuild of the pool. Format records hold allocated texts that the fixture frees
 * by hand.
 */
#include "model/number_format.h"

#include <windows.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>

#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/text_util.h"
#include "test_support.h"

namespace {

CellValue Number(double d) {
    CellValue v{};
    v.SetNumber(d);
    return v;
}

CellValue DateTime(double serial) {
    CellValue v{};
    v.SetDateTime(serial);
    return v;
}

// Shown without fitting.
std::wstring Show(const CellValue& value, const NumberFormat* format) {
    wchar_t text[1024];
    // With a null device context nothing can be too wide, so the call has to report a fit whatever
    // the value.
    EXPECT_TRUE(CellValue::FormatForDisplay(value, format, 99999, text, 1024, nullptr));
    return text;
}

// "," as decimal separator and "." for thousands, day-month-year dates.
LocaleSource CommaDecimalLocale() {
    LocaleSource s;
    s.decimal = L",";
    s.list = L";";
    s.thousands = L".";
    s.date = L".";
    s.dateOrder = L"1";
    s.timeMarker = L"1";
    return s;
}

// Gives each test a fresh pool of built-in formats under the default settings. The texts in the
// formats are released only by FreeTexts, so TearDown goes through both the pool and the formats
// made by the test before it puts the global settings back.
class NumberFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // The return value is the index of the last format added, hence the count less one.
        ASSERT_EQ(AppendBuiltinNumberFormats(pool), kBuiltinNumberFormatCount - 1);
    }
    void TearDown() override {
        FreePool();
        for (int i = 0; i < ownedCount; ++i) owned[i].FreeTexts();
        SetAllocationFailure(-1);
        LocaleSettings::Apply(LocaleSource{});
    }
    void FreePool() {
        // The texts go first: once the size is 0, the records holding the pointers can no longer
        // be reached.
        for (NumberFormat& f : pool) f.FreeTexts();
        pool.SetSize(0);
    }
    // Rebuilds the built-in formats under other regional settings.
    void UseLocale(const LocaleSource& source) {
        // The settings must be in place before the formats are appended, because the patterns and
        // currency affixes are taken from g_locale at that moment. Formats left from before would
        // keep the old separators.
        LocaleSettings::Apply(source);
        FreePool();
        ASSERT_EQ(AppendBuiltinNumberFormats(pool), kBuiltinNumberFormatCount - 1);
    }
    // The result points into the pool. UseLocale frees and refills the pool, so a pointer fetched
    // before it must not be used after it.
    const NumberFormat* Builtin(int index) { return GetNumberFormat(pool, index); }
    // A number format owned by the test.
    const NumberFormat* Numeric(int decimals, bool thousands, const wchar_t* posPrefix, const wchar_t* posSuffix,
                                const wchar_t* negPrefix, const wchar_t* negSuffix) {
        // Each call takes the next of the 16 slots, so one test can make at most 16 formats. The
        // array never moves, so formats returned earlier stay valid while more are made.
        NumberFormat& f = owned[ownedCount++];
        EXPECT_TRUE(f.InitNumeric(false, thousands, decimals, posPrefix, posSuffix, negPrefix, negSuffix));
        return &f;
    }
    const NumberFormat* Dates(const wchar_t* date, const wchar_t* time) {
        NumberFormat& f = owned[ownedCount++];
        EXPECT_TRUE(f.InitDateTime(date, time));
        return &f;
    }

    GrowableArray<NumberFormat> pool;
    // Formats made by a test, freed after it.
    NumberFormat owned[16];
    // Number of slots in use; TearDown frees the texts of just these.
    int ownedCount = 0;
};

// --- General numbers -------------------------------------------------------------

TEST_F(NumberFormatTest, GeneralNumbers) {
    struct Case {
        double value;
        const wchar_t* text;
    };
    // Magnitudes from 0.0001 up to 1e10 are printed plainly, others with an exponent, and 0 is
    // always "0". Either form keeps up to 14 decimals and drops zeros at the end: 0.1 + 0.2 is
    // stored slightly above 0.3 and shows as 0.3, while 1.5e10 + 1 = 15000000001 becomes
    // 1.5000000001e10.
    const Case cases[] = {
        {0, L"0"},
        {-0.0, L"0"},
        {1.0 / 3, L"0.33333333333333"},  // 14 decimals below 1
        {2.0 / 3, L"0.66666666666667"},
        {123456.789, L"123456.789"},
        {0.1 + 0.2, L"0.3"},
        {1e10, L"10000000000"},  // the last value printed without exponent
        {-1e10, L"-10000000000"},
        {1e11, L"1e11"},
        {1.5e10 + 1, L"1.5000000001e10"},
        {9999999999.5, L"9999999999.5"},
        {1.5e11, L"1.5e11"},
        {-1.25e15, L"-1.25e15"},
        {123456789012345.0, L"1.23456789012345e14"},
        {1e100, L"1e100"},
        {0.0001, L"0.0001"},  // the lower bound is printed without exponent
        {0.00001, L"1e-5"},
        {2e-5, L"2e-5"},
        {-2.5e-7, L"-2.5e-7"},
        {1.5e-300, L"1.5e-300"},
        {999999999.5, L"999999999.5"},
        {-3, L"-3"},
        // Whole numbers and quarters, the common case, printed directly.
        {-0.25, L"-0.25"},
        {0.75, L"0.75"},
        {-7.5, L"-7.5"},
        {1234567890.75, L"1234567890.75"},
        {-9999999999.75, L"-9999999999.75"},
        {4294967296.0, L"4294967296"},
        {0.125, L"0.125"},  // eighths take the printed form
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Number(c.value), nullptr), c.text) << c.value;
    // The General entry of the pool and a missing entry give the same text.
    EXPECT_EQ(Show(Number(1.0 / 3), Builtin(kNumberFormatGeneral)), L"0.33333333333333");
    // An index just past the end and a negative one both give null, which FormatForDisplay then
    // treats as General.
    EXPECT_EQ(GetNumberFormat(pool, kBuiltinNumberFormatCount), nullptr);
    EXPECT_EQ(GetNumberFormat(pool, -1), nullptr);
}

TEST_F(NumberFormatTest, PlainTextOfNumbersAndDatesIsTheGeneralForm) {
    wchar_t text[64];
    CellValue::ToText(Number(2.5), text, 64);
    EXPECT_STREQ(text, L"2.5");
    // Serial 36526 is 1 January 2000 and the fraction .5 is noon. ToText takes no format, so the
    // date and time patterns come from the regional settings.
    CellValue::ToText(DateTime(36526.5), text, 64);
    EXPECT_STREQ(text, L"1/1/00 12:00:00");
    // 0.75 of a day is 18 hours; with no whole days only the time is shown.
    DateTimeToText(0.75, text, 64);
    EXPECT_STREQ(text, L"18:00:00");
    // A small buffer is never overrun.
    wchar_t small[6];
    // A guard just behind the 5 characters that ToText is told about. Four characters and the
    // terminator fit, so 0.33333333333333 is cut to "0.33", without rounding or an error.
    small[5] = L'X';
    CellValue::ToText(Number(1.0 / 3), small, 5);
    EXPECT_STREQ(small, L"0.33");
    EXPECT_EQ(small[5], L'X');
}

// --- Fixed forms -----------------------------------------------------------------

TEST_F(NumberFormatTest, FixedFormsByFormat) {
    // The minus sign is not added by itself: it is the negative prefix, so each format that should
    // show one has to pass L"-".
    const NumberFormat* thousands0 = Numeric(0, true, nullptr, nullptr, L"-", nullptr);
    const NumberFormat* thousands2 = Numeric(2, true, nullptr, nullptr, L"-", nullptr);
    const NumberFormat* twelve = Numeric(12, false, nullptr, nullptr, L"-", nullptr);
    const NumberFormat* affixes = Numeric(1, false, L"+", L" kg", L"(", L" kg)");
    const NumberFormat* noNegative = Numeric(2, false, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const NumberFormat* format;
        double value;
        const wchar_t* text;
        // Goes only into the failure message; nothing is compared with it, and it is null where
        // there is no such reference.
        const char* reference;  // where another program shows the same text
    };
    // Rounding works on the magnitude and comes before grouping: 999.5 becomes 1000 and then
    // "1,000", and -5.25 becomes 5.3 between the negative affixes. A percentage is multiplied by
    // 100 first, so 0.000125 is 0.0125 and shows as 0.01%. Zero takes the positive affixes.
    const Case cases[] = {
        {Builtin(kNumberFormatFixed2), 2.345, L"2.35", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), -2.345, L"-2.35", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), 0.005, L"0.01", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), -0.005, L"-0.01", "LibreOffice 0.00"},
        // 1.005 is stored as 1.00499999999999989...; the rounding margin
        // still takes it up, as the decimal text suggests.
        {Builtin(kNumberFormatFixed2), 1.005, L"1.01", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), 2.3449, L"2.34", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), 7, L"7.00", "LibreOffice 0.00"},
        {Builtin(kNumberFormatFixed2), 1234567.891, L"1234567.89", "LibreOffice 0.00"},
        // Halves go away from zero (the run-time would round 2.5 to even).
        {Builtin(kNumberFormatInteger), 2.5, L"3", "LibreOffice 0"},
        {Builtin(kNumberFormatInteger), -2.5, L"-3", "LibreOffice 0"},
        {Builtin(kNumberFormatInteger), 0.49, L"0", "LibreOffice 0"},
        {Builtin(kNumberFormatInteger), 1234567, L"1234567", "LibreOffice 0"},
        {Builtin(kNumberFormatPercent), 0.1234, L"12.34%", "LibreOffice 0.00%"},
        {Builtin(kNumberFormatPercent), -0.5, L"-50.00%", "LibreOffice 0.00%"},
        {Builtin(kNumberFormatPercent), 1, L"100.00%", "LibreOffice 0.00%"},
        {Builtin(kNumberFormatPercent), 0.000125, L"0.01%", "LibreOffice 0.00%"},
        {thousands0, 1234567, L"1,234,567", "LibreOffice #,##0"},
        {thousands0, -1234, L"-1,234", "LibreOffice #,##0"},
        {thousands0, 123, L"123", "LibreOffice #,##0"},
        {thousands0, 999.5, L"1,000", "LibreOffice #,##0"},
        {thousands0, 0, L"0", "LibreOffice #,##0"},
        {thousands2, 1234.5, L"1,234.50", "LibreOffice #,##0.00"},
        {thousands2, 999999.999, L"1,000,000.00", "LibreOffice #,##0.00"},
        {thousands2, -123456.7, L"-123,456.70", "LibreOffice #,##0.00"},
        {twelve, 1.0 / 3, L"0.333333333", nullptr},  // nine decimals at most
        {affixes, 5, L"+5.0 kg", nullptr},
        {affixes, -5.25, L"(5.3 kg)", nullptr},
        {affixes, 0, L"+0.0 kg", nullptr},
        {noNegative, -4, L"4.00", nullptr},  // the negative affixes replace the sign
        {Builtin(kNumberFormatCurrency), 1234.5, L"$1,235", "LibreOffice [$$-409]#,##0;($#,##0)"},
        {Builtin(kNumberFormatCurrency2), -1234.5, L"($1,234.50)", "LibreOffice [$$-409]#,##0.00;($#,##0.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(Number(c.value), c.format), c.text) << c.value << " " << (c.reference ? c.reference : "");
}

TEST_F(NumberFormatTest, CommaDecimalLocale) {
    UseLocale(CommaDecimalLocale());
    const NumberFormat* thousands2 = Numeric(2, true, nullptr, nullptr, L"-", nullptr);
    struct Case {
        const NumberFormat* format;
        double value;
        const wchar_t* text;
    };
    // The separator also changes in the mantissa of the exponent form, while 1e-5 has none and
    // looks the same under both settings.
    const Case cases[] = {
        {nullptr, 1.5, L"1,5"},
        {nullptr, 1.0 / 3, L"0,33333333333333"},
        {nullptr, 1.5e11, L"1,5e11"},
        {nullptr, 1e-5, L"1e-5"},
        {nullptr, 1234567.25, L"1234567,25"},  // General never groups
        {Builtin(kNumberFormatFixed2), -2.345, L"-2,35"},
        {Builtin(kNumberFormatInteger), 1234567, L"1234567"},
        {Builtin(kNumberFormatPercent), 0.1234, L"12,34%"},
        {thousands2, 1234567.891, L"1.234.567,89"},
        {thousands2, -1000, L"-1.000,00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(Number(c.value), c.format), c.text) << c.value;
    wchar_t text[32];
    CellValue::ToText(Number(2.5), text, 32);
    EXPECT_STREQ(text, L"2,5");
    // The General date-time takes the regional short date and time patterns.
    EXPECT_EQ(Show(DateTime(36526.5), nullptr), L"1.1.00 12:00:00");
}

// --- Formats and values that do not belong together ----------------------------------

TEST_F(NumberFormatTest, FormatsApplyOnlyToTheirOwnKindOfValue) {
    // Its kind matches neither numbers nor date-times, so a value shown with it falls back to the
    // General form.
    NumberFormat empty;  // a new pool element: all zero
    const NumberFormat* noPatterns = Dates(nullptr, nullptr);
    struct Case {
        CellValue value;
        const NumberFormat* format;
        const wchar_t* text;
    };
    // A format of another kind is ignored and not converted: 36526 under the short date format
    // stays a number, and a date-time under a numeric format does not turn into its serial.
    const Case cases[] = {
        {Number(36526), Builtin(kNumberFormatShortDate), L"36526"},
        {Number(2.5), Builtin(kNumberFormatText), L"2.5"},
        {Number(2.5), &empty, L"2.5"},
        {DateTime(36526.5), Builtin(kNumberFormatFixed2), L"1/1/00 12:00:00"},
        {DateTime(36526.5), Builtin(kNumberFormatText), L"1/1/00 12:00:00"},
        {DateTime(36526.5), Builtin(kNumberFormatGeneral), L"1/1/00 12:00:00"},
        // A date-time format with neither pattern shows the General date-time
        // instead of nothing.
        {DateTime(36526.5), noPatterns, L"1/1/00 12:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(c.value, c.format), c.text) << c.value.GetDouble();
}

TEST_F(NumberFormatTest, OtherValuesShowTheirPlainText) {
    CellValue logical{}, error{}, unknownError{}, text{}, empty{}, reference{};
    logical.SetLogical(true);
    error.SetError(kCellErrorDiv0);
    // 99 has no text of its own, so the code is shown in decimal after "Err".
    unknownError.SetError(99);
    // The one value here that holds a string, and so the one released at the end.
    CellValue::SetString(text, L"12.5");
    reference.SetCellRef(CellRef{1, 1});
    // One format of each sort: General, numeric, date and text. None of them may change how these
    // values look, so text that reads as a number, "12.5", does not become 12.50.
    for (int format : {kNumberFormatGeneral, kNumberFormatFixed2, kNumberFormatShortDate, kNumberFormatText}) {
        EXPECT_EQ(Show(logical, Builtin(format)), L"true");
        EXPECT_EQ(Show(error, Builtin(format)), L"!!Div0");
        EXPECT_EQ(Show(unknownError, Builtin(format)), L"Err99");
        EXPECT_EQ(Show(text, Builtin(format)), L"12.5");
        EXPECT_EQ(Show(empty, Builtin(format)), L"");
        EXPECT_EQ(Show(reference, Builtin(format)), L"");
    }
    CellValue::Release(text, true);
}

// --- Date-times ------------------------------------------------------------------------

// Digits-only patterns: the same text in every locale with the Gregorian
// calendar. The calendar dates agree with Python's datetime(1899, 12, 30) +
// timedelta(days=serial) for the serials of 0 or more.
TEST_F(NumberFormatTest, GeneralDateTimes) {
    struct Case {
        double serial;
        const wchar_t* text;
    };
    // The General form shows a date only for a whole serial, a time only when there are no whole
    // days, and otherwise both; 0 itself counts as a time. For negative serials the fraction still
    // counts forward from midnight: -1.25 is day -1, 1899-12-29, plus a quarter of a day, 6:00:00,
    // and not 18:00 on the day before.
    const Case cases[] = {
        {36526.5, L"1/1/00 12:00:00"},
        {36526, L"1/1/00"},
        {0.75, L"18:00:00"},
        {0, L"0:00:00"},
        {1, L"12/31/99"},
        {0.5, L"12:00:00"},
        {36303.6563657407, L"5/23/99 15:45:10"},  // the Format Cells sample
        {2958465, L"12/31/99"},                   // 9999-12-31
        {2958465.5, kErrDateTimeText},            // a time on the last day is out of range
        {-657434.5, kErrDateTimeText},
        {1e300, kErrDateTimeText},
        // Negative serials are dates before 1899-12-30: a whole one shows its
        // date, one with a fraction its date and time of day.
        {-1, L"12/29/99"},
        {-1.25, L"12/29/99 6:00:00"},
        {-0.5, L"12:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(Show(DateTime(c.serial), nullptr), c.text) << c.serial;
}

TEST_F(NumberFormatTest, DateTimesByDigitPattern) {
    const NumberFormat* iso = Dates(L"yyyy-MM-dd", L"HH:mm:ss");
    struct Case {
        const NumberFormat* format;
        double serial;
        const wchar_t* text;
    };
    // Parts of a second are dropped, but a tiny shortfall is made up: 0.6565 of a day is 56721.6
    // seconds and shows 15:45:21, while the sample serial lies about 3 microseconds below 15:45:10
    // and still shows 10 seconds. An explicit time pattern is used for whole serials too, so 61
    // shows 00:00:00 where General would leave the time out.
    const Case cases[] = {
        {Builtin(kNumberFormatShortDate), 36526.75, L"1/1/00"},
        {Builtin(kNumberFormatTime24), 36526.75, L"18:00"},
        {Builtin(kNumberFormatTime24Seconds), 0.6565, L"15:45:21"},
        {Builtin(kNumberFormatShortDateTime), 36526.75, L"1/1/00 18:00"},
        {iso, 36303.6563657407, L"1999-05-23 15:45:10"},  // Python: 1999-05-23 15:45:09.999997
        {iso, 61, L"1900-03-01 00:00:00"},
        {iso, -657434, L"0100-01-01 00:00:00"},  // see below: before 1601
        {iso, 2958465.5, kErrDateTimeText},
    };
    for (const Case& c : cases) {
        std::wstring shown = Show(DateTime(c.serial), c.format);
        if (c.serial == -657434) {
            // The platform formats no date before 1601; the text is then the
            // error text, never an empty one.
            EXPECT_TRUE(shown == c.text || shown == kErrDateTimeText) << Narrow(shown);
            continue;
        }
        EXPECT_EQ(shown, c.text) << c.serial;
    }
    // Dates before 1601 that the platform refuses: never an empty text.
    EXPECT_FALSE(Show(DateTime(-109573), nullptr).empty());
    // Serial -109573 is 1599-12-30, exactly 300 years before day 0. What appears depends on the
    // platform, so only an empty text is ruled out.
    EXPECT_FALSE(Show(DateTime(-109573), Builtin(kNumberFormatShortDate)).empty());
}

TEST_F(NumberFormatTest, RegionalTimeSeparatorInTheBuiltinPatterns) {
    LocaleSource dots;
    dots.time = L".";
    // Setting g_locale alone would leave the colon in the time formats already built, hence the
    // rebuild.
    UseLocale(dots);
    EXPECT_STREQ(Builtin(kNumberFormatTime24)->timePattern, L"H.mm");
    EXPECT_EQ(Show(DateTime(0.75), Builtin(kNumberFormatTime24)), L"18.00");
    // The General form has no pattern of its own and takes the separator from the regional
    // settings.
    EXPECT_EQ(Show(DateTime(0.75), nullptr), L"18.00.00");
}

// Month names, weekday names and the AM/PM designators come from the user's
// locale; these cases hold for en-US (the test prefix's locale).
TEST_F(NumberFormatTest, DateTimesByNamedPatternInEnglishUs) {
    // The names come from Windows in the user's language, so the test is skipped elsewhere and
    // does not fail there.
    if (PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())) != LANG_ENGLISH)
        GTEST_SKIP() << "needs an English user locale, have " << GetUserDefaultLCID();
    const NumberFormat* longDate = Dates(L"dddd, MMMM d, yyyy", nullptr);
    struct Case {
        const NumberFormat* format;
        double serial;
        const wchar_t* text;
        const char* reference;
    };
    const double sample = 36303.6563657407;  // 1999-05-23 15:45:10
    const Case cases[] = {
        {Builtin(kNumberFormatDayMonthYear), sample, L"23-May-99", "LibreOffice D-MMM-YY"},
        {Builtin(kNumberFormatDayMonth), sample, L"23-May", "LibreOffice D-MMM"},
        {Builtin(kNumberFormatMonthYear), sample, L"May-99", "LibreOffice MMM-YY"},
        {Builtin(kNumberFormatTime12), sample, L"3:45 PM", "LibreOffice H:MM AM/PM"},
        {Builtin(kNumberFormatTime12Seconds), sample, L"3:45:10 PM", "LibreOffice H:MM:SS AM/PM"},
        {Builtin(kNumberFormatTime12), 0.25, L"6:00 AM", "LibreOffice H:MM AM/PM"},
        {longDate, sample, L"Sunday, May 23, 1999", "Python strftime('%A, %B %d, %Y')"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(DateTime(c.serial), c.format), c.text) << c.serial << " " << c.reference;
}

// --- Fitting into a cell ---------------------------------------------------------------

class NumberFormatFitTest : public NumberFormatTest {
protected:
    void SetUp() override {
        // The base fixture comes first on the way up and last on the way down, so the pool exists
        // for as long as the device context does.
        NumberFormatTest::SetUp();
        dc = CreateCompatibleDC(nullptr);
        ASSERT_NE(dc, nullptr);
        // A negative height asks for a character height of 13 pixels; a positive one would mean
        // the cell height, which includes the internal leading.
        font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
        ASSERT_NE(font, nullptr);
        oldFont = SelectObject(dc, font);
    }
    void TearDown() override {
        // The old font has to go back first: a font still selected into a device context cannot be
        // deleted.
        SelectObject(dc, oldFont);
        DeleteObject(font);
        DeleteDC(dc);
        NumberFormatTest::TearDown();
    }
    // Measures with the same device context and font that Fit hands to FormatForDisplay. Both
    // sides therefore agree to the pixel, and a cell of Width(x) is just wide enough for x.
    int Width(const std::wstring& text) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        return size.cx;
    }
    // Shown in a cell of the width; `fitted` receives the result.
    std::wstring Fit(const CellValue& value, const NumberFormat* format, int width, bool* fitted = nullptr) {
        wchar_t text[512];
        // The result can be false although a readable text comes back, namely when a number was
        // narrowed and lost too many decimals.
        bool result = CellValue::FormatForDisplay(value, format, width, text, 512, dc);
        if (fitted) *fitted = result;
        return text;
    }

    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
};

TEST_F(NumberFormatFitTest, GeneralNumberShedsDecimalsToFit) {
    bool fitted = false;
    EXPECT_EQ(Fit(Number(3.14159), nullptr, Width(L"3.14159"), &fitted), L"3.14159");
    EXPECT_TRUE(fitted);
    // The longest text that fits in cells of shrinking width.
    for (const wchar_t* expected : {L"3.1416", L"3.142", L"3.14", L"3.1", L"3"}) {
        // The number is rounded again for each count of decimals and not cut: 3.14159 gives 3.1416
        // at four decimals and 3.142 at three.
        EXPECT_EQ(Fit(Number(3.14159), nullptr, Width(expected), &fitted), expected);
        EXPECT_FALSE(fitted) << "decimals were lost";
        // A pixel more changes nothing: the next longer text is wider still.
        EXPECT_EQ(Fit(Number(3.14159), nullptr, Width(expected) + 1), expected);
    }
    // The General entry of the pool narrows just as a null format does.
    EXPECT_EQ(Fit(Number(3.14159), Builtin(kNumberFormatGeneral), Width(L"3.14")), L"3.14");
}

TEST_F(NumberFormatFitTest, NarrowedTextIsTrimmedAndKeepsUpToEightDecimals) {
    bool fitted = false;
    // Six or more decimals kept count as fitting.
    EXPECT_EQ(Fit(Number(1.0 / 3), nullptr, Width(L"0.33333333"), &fitted), L"0.33333333");
    EXPECT_TRUE(fitted);
    EXPECT_EQ(Fit(Number(1.0 / 3), nullptr, Width(L"0.333333"), &fitted), L"0.333333");
    EXPECT_TRUE(fitted);
    EXPECT_EQ(Fit(Number(1.0 / 3), nullptr, Width(L"0.33333"), &fitted), L"0.33333");
    EXPECT_FALSE(fitted);
    // 2.0000001 fits as 2.000000, shown without its zeros.
    EXPECT_EQ(Fit(Number(2.0000001), nullptr, Width(L"2.000000"), &fitted), L"2");
    // Whether the text counts as fitting is decided before the zeros are dropped: six decimals
    // were kept, so the result is true although none is shown.
    EXPECT_TRUE(fitted);
    // -0.4 fits only as -0, shown as 0.
    EXPECT_EQ(Fit(Number(-0.4), nullptr, Width(L"-0")), L"0");
    // A rounded-up last digit.
    EXPECT_EQ(Fit(Number(-2.71828), nullptr, Width(L"-2.718")), L"-2.718");
    // Rounding can lengthen the integer part: 9.99 becomes 10.0 at one decimal, which is too wide,
    // and then 10 at none.
    EXPECT_EQ(Fit(Number(9.99), nullptr, Width(L"10")), L"10");
}

TEST_F(NumberFormatFitTest, NarrowingUsesTheRegionalSeparator) {
    UseLocale(CommaDecimalLocale());
    // The text is measured with the separator it will show; a comma and a full stop need not be
    // equally wide.
    EXPECT_EQ(Fit(Number(3.14159), nullptr, Width(L"3,14")), L"3,14");
}

TEST_F(NumberFormatFitTest, WhatDoesNotFitBecomesHashes) {
    CellValue error{};
    error.SetError(kCellErrorDiv0);
    struct Case {
        CellValue value;
        const NumberFormat* format;
        const wchar_t* widthOf;  // the cell is as wide as this text
        const wchar_t* text;
    };
    // There is one hash for each character of the full text, not as many as the cell could hold:
    // 1234.5 with two decimals is "1234.50" and gives 7, and "1/1/00 12:00:00" gives 15.
    const Case cases[] = {
        // The integer part does not fit.
        {Number(123456789), nullptr, L"1234", L"#########"},
        {Number(-12), nullptr, L"1", L"###"},
        // Only the General format narrows.
        {Number(1234.5), Builtin(kNumberFormatFixed2), L"1234.5", L"#######"},
        {Number(0.1234), Builtin(kNumberFormatPercent), L"12.3%", L"######"},
        {Number(36526), Builtin(kNumberFormatShortDate), L"3652", L"#####"},
        {DateTime(36526.5), nullptr, L"1/1/00", L"###############"},
        {DateTime(36526.75), Builtin(kNumberFormatTime24), L"18:0", L"#####"},
        {error, nullptr, L"!!Di", L"######"},
    };
    for (const Case& c : cases) {
        // Starts as true, so that the check below proves the call returned false.
        bool fitted = true;
        EXPECT_EQ(Fit(c.value, c.format, Width(c.widthOf), &fitted), c.text) << Narrow(c.widthOf);
        EXPECT_FALSE(fitted);
    }
    // At most 100 characters.
    std::wstring hashes = Fit(Number(1e200), Builtin(kNumberFormatFixed2), 5);
    // The full text has 201 digits, a point and two decimals, 204 characters in all, and is cut to
    // 100 hashes.
    EXPECT_EQ(hashes, std::wstring(100, L'#'));
    hashes = Fit(Number(1e300), nullptr, 5);
    EXPECT_FALSE(hashes.empty());
    EXPECT_LE(hashes.size(), 100u);
    EXPECT_EQ(hashes.find_first_not_of(L'#'), std::wstring::npos);
}

TEST_F(NumberFormatFitTest, StringsAndLogicalValuesAreNeverReplaced) {
    CellValue text{}, logical{}, empty{};
    CellValue::SetString(text, L"a long text in a narrow cell");
    logical.SetLogical(false);
    bool fitted = false;
    EXPECT_EQ(Fit(text, nullptr, 1, &fitted), L"a long text in a narrow cell");
    EXPECT_TRUE(fitted);
    // A width of one pixel and a numeric format both leave a logical value alone: it is shown
    // whole and counts as fitting.
    EXPECT_EQ(Fit(logical, Builtin(kNumberFormatFixed2), 1, &fitted), L"false");
    EXPECT_TRUE(fitted);
    EXPECT_EQ(Fit(empty, nullptr, 0, &fitted), L"");
    EXPECT_TRUE(fitted);
    CellValue::Release(text, true);
    // Without a device context nothing is fitted, whatever the width.
    wchar_t shown[64];
    EXPECT_TRUE(CellValue::FormatForDisplay(Number(3.14159), nullptr, 0, shown, 64, nullptr));
    EXPECT_STREQ(shown, L"3.14159");
}

// --- Limits: buffers and allocation ----------------------------------------------------

TEST_F(NumberFormatTest, ExtremeFiniteNumbersStayWithinTheirBuffers) {
    const NumberFormat* wide = Numeric(9, true, L"<<", L">>", L"((", L"))");
    const NumberFormat* percent9 = Numeric(9, true, nullptr, L"%", L"-", L"%");
    // 255 is the largest count of decimals a format can hold, yet the display stops at nine, as
    // the value 1.0 / 3 shows below.
    const NumberFormat* many = Numeric(255, false, nullptr, nullptr, L"-", nullptr);
    // 1e308 with nine decimals and thousands separators: 309 digits in 103
    // groups, nothing turned infinite by the rounding.
    std::wstring text = Show(Number(1e308), wide);
    // Prefix 2, digits 309, separators 102 (one less than the 103 groups), point and nine decimals
    // 10, suffix 2: 425 characters.
    ASSERT_EQ(text.size(), 2 + 309 + 102 + 10 + 2u);
    EXPECT_EQ(text.substr(0, 4), L"<<10");
    EXPECT_EQ(text.substr(text.size() - 12), L".000000000>>");
    EXPECT_EQ(text.find(L"inf"), std::wstring::npos);
    text = Show(Number(-DBL_MAX), wide);
    // DBL_MAX is about 1.797e308 and also has 309 digits, so it starts with 17 behind the negative
    // prefix, and no minus sign appears.
    EXPECT_EQ(text.substr(0, 4), L"((17");
    EXPECT_EQ(text.substr(text.size() - 12), L".000000000))");
    EXPECT_EQ(text.find(L"inf"), std::wstring::npos);
    // A percentage beyond the double range: the digits moved by two places.
    char digits[400];
    // DBL_MAX * 100 would overflow to infinity, so the expected text is made from the digits
    // instead: the 309 digits of DBL_MAX with "00" behind them.
    std::snprintf(digits, sizeof digits, "%.0f", DBL_MAX);
    std::wstring expected;
    size_t count = std::strlen(digits) + 2;
    std::string all = std::string(digits) + "00";
    for (size_t i = 0; i < count; ++i) {
        expected += static_cast<wchar_t>(all[i]);
        // A separator follows a digit when the number of digits still to come is a multiple of 3.
        // Of the 311 digits, the first place is after the second one, where 309 remain, so the
        // text begins "17,976,".
        size_t following = count - 1 - i;
        if (following > 0 && following % 3 == 0) expected += L',';
    }
    expected += L".000000000%";
    EXPECT_EQ(Show(Number(DBL_MAX), percent9), expected);
    // Tiny values and absurd decimal counts.
    EXPECT_EQ(Show(Number(std::numeric_limits<double>::denorm_min()), wide), L"<<0.000000000>>");
    EXPECT_EQ(Show(Number(1e300), many).substr(0, 3), L"100");
    EXPECT_EQ(Show(Number(1.0 / 3), many), L"0.333333333");
    EXPECT_EQ(Show(Number(-DBL_MAX), nullptr), L"-1.79769313486232e308");

    // A small buffer is cut, never overrun.
    wchar_t small[9];
    // The guard behind the 8 characters the call may use: 7 for the text and one for the
    // terminator.
    small[8] = L'X';
    // Being cut by the buffer does not count as failing to fit; only the width in pixels does, so
    // the result stays true.
    EXPECT_TRUE(CellValue::FormatForDisplay(Number(1e308), wide, 99999, small, 8, nullptr));
    EXPECT_STREQ(small, L"<<100,0");
    EXPECT_EQ(small[8], L'X');
    EXPECT_TRUE(CellValue::FormatForDisplay(DateTime(36526.5), nullptr, 99999, small, 8, nullptr));
    EXPECT_STREQ(small, L"1/1/00 ");
    EXPECT_EQ(small[8], L'X');
}

TEST_F(NumberFormatFitTest, DisplayAllocatesNothing) {
    const NumberFormat* wide = Numeric(9, true, L"<<", L">>", L"((", L"))");
    CellValue text{};
    // Formats and strings allocate when they are made, so all of them are prepared before the
    // limit is set.
    CellValue::SetString(text, L"text");
    const CellValue values[] = {Number(1e308), Number(-DBL_MAX), Number(3.14159), Number(1.0 / 3),
                                DateTime(36526.5), DateTime(-1), DateTime(1e9), text};
    // One allocation is allowed after this; the display must not use it.
    SetAllocationFailure(1);
    wchar_t shown[600];
    for (const CellValue& value : values) {
        for (int index = 0; index < kBuiltinNumberFormatCount; ++index) {
            CellValue::FormatForDisplay(value, Builtin(index), 99999, shown, 600, nullptr);
            // Seven pixels is too narrow for nearly all of these texts, so this call goes through
            // narrowing and hashes, while the one above covers the unfitted path.
            CellValue::FormatForDisplay(value, Builtin(index), 7, shown, 600, dc);
        }
        CellValue::FormatForDisplay(value, wide, 30, shown, 600, dc);
        CellValue::ToText(value, shown, 600);
    }
    // The one allowed allocation must still be there. Had any display call used it, this one would
    // fail and return null.
    void* block = MemAlloc(8);
    EXPECT_NE(block, nullptr) << "the display used an allocation";
    MemFree(block);
    SetAllocationFailure(-1);
    // Even the date-time 1e9, which is out of range, only yields an error text and leaves no
    // pending error behind.
    EXPECT_EQ(g_errorState.code, kErrNone);
    CellValue::Release(text, true);
}

// --- The records -------------------------------------------------------------------------

TEST_F(NumberFormatTest, BuiltinFormats) {
    ASSERT_EQ(pool.GetSize(), kBuiltinNumberFormatCount);
    const NumberFormat& general = pool[kNumberFormatGeneral];
    EXPECT_EQ(general.kind, kValueNumber);
    EXPECT_EQ(general.general, 1);
    // Relies on the numeric formats standing together right after General, with the percent format
    // as the last of them.
    for (int i = 1; i <= kNumberFormatPercent; ++i) {
        EXPECT_EQ(pool[i].kind, kValueNumber) << i;
        EXPECT_EQ(pool[i].general, 0) << i;
    }
    EXPECT_EQ(pool[kNumberFormatFixed2].decimals, 2);
    EXPECT_STREQ(pool[kNumberFormatFixed2].negativePrefix, L"-");
    EXPECT_EQ(pool[kNumberFormatPercent].percent, 1);
    EXPECT_EQ(pool[kNumberFormatCurrency].thousands, 1);
    EXPECT_EQ(pool[kNumberFormatCurrency2].decimals, 2);
    struct Patterns {
        int index;
        const wchar_t* date;
        const wchar_t* time;
    };
    const Patterns patterns[] = {
        {kNumberFormatShortDate, L"M/d/yy", nullptr},      {kNumberFormatDayMonthYear, L"d-MMM-yy", nullptr},
        {kNumberFormatDayMonth, L"d-MMM", nullptr},        {kNumberFormatMonthYear, L"MMM-yy", nullptr},
        {kNumberFormatTime12, nullptr, L"h:mm tt"},        {kNumberFormatTime24, nullptr, L"H:mm"},
        {kNumberFormatTime12Seconds, nullptr, L"h:mm:ss tt"}, {kNumberFormatTime24Seconds, nullptr, L"H:mm:ss"},
        {kNumberFormatShortDateTime, L"M/d/yy", L"H:mm"},
    };
    for (const Patterns& p : patterns) {
        const NumberFormat& f = pool[p.index];
        EXPECT_EQ(f.kind, kValueDateTime) << p.index;
        EXPECT_EQ(f.general, 0) << p.index;
        // A null on both sides counts as equal, which the entries with only a date or only a time
        // pattern need.
        EXPECT_TRUE(StringsEqual(f.datePattern, p.date)) << p.index;
        EXPECT_TRUE(StringsEqual(f.timePattern, p.time)) << p.index;
    }
    EXPECT_EQ(pool[kNumberFormatText].kind, kValueString);
    // No two built-in entries are equal (the pool finds entries by equality).
    for (int i = 0; i < kBuiltinNumberFormatCount; ++i)
        for (int j = i + 1; j < kBuiltinNumberFormatCount; ++j)
            EXPECT_FALSE(NumberFormat::Equals(pool[i], pool[j])) << i << " " << j;
}

TEST_F(NumberFormatTest, CurrencyFormatsFollowTheRegionalSettings) {
    struct Case {
        const wchar_t* symbol;
        const wchar_t* position;
        const wchar_t* negative;
        const wchar_t* positiveText;  // 1234.5 in format 4
        const wchar_t* negativeText;  // -1234.5 in format 4
    };
    // The place of the symbol and the space beside it come from the position alone: 0 before, 1
    // after, 2 before with a space, 3 after with a space. The negative code only chooses between a
    // minus sign (1, 8, 9) and parentheses (0, 4, 14, 15). So code 4 with position 2 gives "(kr
    // 1,234.50)", with the symbol still in front.
    const Case cases[] = {
        {L"$", L"0", L"0", L"$1,234.50", L"($1,234.50)"},
        {L"$", L"0", L"1", L"$1,234.50", L"-$1,234.50"},
        {L"kr", L"2", L"4", L"kr 1,234.50", L"(kr 1,234.50)"},
        {L"kr", L"2", L"9", L"kr 1,234.50", L"-kr 1,234.50"},
        {L"\u20AC", L"1", L"15", L"1,234.50\u20AC", L"(1,234.50\u20AC)"},
        {L"EUR", L"3", L"8", L"1,234.50 EUR", L"-1,234.50 EUR"},
        {L"EUR", L"3", L"14", L"1,234.50 EUR", L"(1,234.50 EUR)"},
    };
    for (const Case& c : cases) {
        LocaleSource source;
        source.currency = c.symbol;
        source.currencyPosition = c.position;
        source.negativeCurrency = c.negative;
        // Frees and rebuilds the pool for each case, so the formats are looked up again
        // afterwards.
        UseLocale(source);
        EXPECT_EQ(Show(Number(1234.5), Builtin(kNumberFormatCurrency2)), c.positiveText) << Narrow(c.positiveText);
        EXPECT_EQ(Show(Number(-1234.5), Builtin(kNumberFormatCurrency2)), c.negativeText) << Narrow(c.negativeText);
        EXPECT_EQ(pool[kNumberFormatCurrency].decimals, 0);
        // The two currency formats differ in decimals but have to share the affixes; the negative
        // suffix stands for them here.
        EXPECT_TRUE(StringsEqual(pool[kNumberFormatCurrency].negativeSuffix, pool[kNumberFormatCurrency2].negativeSuffix));
    }
}

TEST_F(NumberFormatTest, InitNumericCopiesTextsAndDerivesPercent) {
    // A writable array, so that it can be changed after the call to show whether the format kept
    // its own copy.
    wchar_t prefix[8] = L"~";
    NumberFormat f;
    ASSERT_TRUE(f.InitNumeric(false, true, 3, prefix, L"", nullptr, L" %"));
    prefix[0] = L'!';
    EXPECT_STREQ(f.positivePrefix, L"~") << "a copy, not the caller's text";
    EXPECT_EQ(f.positiveSuffix, nullptr) << "an empty text is kept as none";
    EXPECT_EQ(f.negativePrefix, nullptr);
    // The flag is not an argument but is found in the texts; here only the negative suffix
    // contains the sign, and it still holds for positive values.
    EXPECT_EQ(f.percent, 1) << "a % in any affix";
    EXPECT_EQ(f.decimals, 3);
    EXPECT_EQ(f.thousands, 1);
    // -0.5 * 100 with three decimals; there is no minus sign, because the negative prefix is none.
    EXPECT_EQ(Show(Number(-0.5), &f), L"50.000 %");
    f.FreeTexts();
    // FreeTexts also clears the pointers, so the same record can be set up again, as the lines
    // below do.
    EXPECT_EQ(f.positivePrefix, nullptr);
    EXPECT_EQ(f.negativeSuffix, nullptr);

    // Decimals are held within 0 to 255: -4 becomes 0 and 300 becomes 255.
    ASSERT_TRUE(f.InitNumeric(true, false, -4, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(f.percent, 0);
    EXPECT_EQ(f.decimals, 0);
    ASSERT_TRUE(f.InitNumeric(false, false, 300, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(f.decimals, 255);

    ASSERT_TRUE(f.InitDateTime(L"d/M", nullptr));
    EXPECT_EQ(f.kind, kValueDateTime);
    EXPECT_STREQ(f.datePattern, L"d/M");
    EXPECT_EQ(f.timePattern, nullptr);
    f.FreeTexts();
    EXPECT_EQ(f.datePattern, nullptr);
    f.InitText();
    EXPECT_EQ(f.kind, kValueString);
    f.FreeTexts();  // nothing to free
}

TEST_F(NumberFormatTest, OutOfMemoryKeepsNoTexts) {
    NumberFormat f;
    // The copies of "a" and "b" succeed and that of "c" fails. The two finished copies have to be
    // given back, so that the record is left with no texts at all.
    SetAllocationFailure(2);  // the third copy fails
    EXPECT_FALSE(f.InitNumeric(false, false, 2, L"a", L"b", L"c", L"d"));
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(f.positivePrefix, nullptr);
    EXPECT_EQ(f.positiveSuffix, nullptr);
    EXPECT_EQ(f.negativePrefix, nullptr);
    EXPECT_EQ(f.negativeSuffix, nullptr);
    ClearError();
    // One copy is allowed: the date pattern is made, the time pattern fails, and the date pattern
    // must be dropped again.
    SetAllocationFailure(1);
    EXPECT_FALSE(f.InitDateTime(L"d", L"H"));
    EXPECT_EQ(f.datePattern, nullptr);
    EXPECT_EQ(f.timePattern, nullptr);
    ClearError();

    // The built-in formats stop at the first failure.
    GrowableArray<NumberFormat> other;
    // The array's own block and the copies of the texts draw on the same limit, so the test does
    // not fix the number of entries made, only that it is short of the full set.
    SetAllocationFailure(3);
    EXPECT_EQ(AppendBuiltinNumberFormats(other), -1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_LT(other.GetSize(), kBuiltinNumberFormatCount);
    SetAllocationFailure(-1);
    // Entries added before the failure stay in the array, and their texts are still the caller's
    // to free.
    for (NumberFormat& entry : other) entry.FreeTexts();
}

TEST_F(NumberFormatTest, Equality) {
    // pp is the positive prefix and ns the negative suffix; the positive suffix is always none and
    // the negative prefix always "-".
    auto numeric = [](bool general, bool thousands, int decimals, const wchar_t* pp, const wchar_t* ns) {
        NumberFormat f;
        f.InitNumeric(general, thousands, decimals, pp, nullptr, L"-", ns);
        return f;
    };
    auto dates = [](const wchar_t* date, const wchar_t* time) {
        NumberFormat f;
        f.InitDateTime(date, time);
        return f;
    };
    NumberFormat text1, text2;
    text1.InitText();
    text2.InitText();
    text2.decimals = 4;  // not compared for the text format
    struct Case {
        NumberFormat a, b;
        bool equal;
    };
    // The second case holds because an empty text is kept as none, so L"" and nullptr give the
    // same record. The remaining pairs differ in a text, a flag, the decimals or the kind, except
    // for the equal date and text pairs.
    Case cases[] = {
        {numeric(false, true, 2, L"$", nullptr), numeric(false, true, 2, L"$", nullptr), true},
        {numeric(false, true, 2, L"", nullptr), numeric(false, true, 2, nullptr, nullptr), true},
        {numeric(false, true, 2, L"$", nullptr), numeric(false, true, 2, L"\u20AC", nullptr), false},
        {numeric(false, true, 2, L"$", nullptr), numeric(false, true, 2, nullptr, nullptr), false},
        {numeric(false, true, 2, nullptr, nullptr), numeric(false, false, 2, nullptr, nullptr), false},
        {numeric(false, true, 2, nullptr, nullptr), numeric(false, true, 3, nullptr, nullptr), false},
        {numeric(false, true, 2, nullptr, nullptr), numeric(false, true, 2, nullptr, L"%"), false},
        {numeric(true, false, 0, nullptr, nullptr), numeric(false, false, 0, nullptr, nullptr), false},
        {dates(L"d-MMM", nullptr), dates(L"d-MMM", nullptr), true},
        {dates(L"d-MMM", nullptr), dates(L"d-MMM", L"H:mm"), false},
        {dates(L"d-MMM", nullptr), dates(L"d-MMMM", nullptr), false},
        {dates(nullptr, L"H:mm"), numeric(false, false, 0, nullptr, nullptr), false},
        {text1, text2, true},
    };
    for (Case& c : cases) {
        EXPECT_EQ(NumberFormat::Equals(c.a, c.b), c.equal) << (&c - cases);
        // Compared both ways round, so a check that looks at the texts of just one side would be
        // noticed.
        EXPECT_EQ(NumberFormat::Equals(c.b, c.a), c.equal) << (&c - cases);
        // The texts are freed here through the case entries, once for each side, as the helpers
        // above keep no record of what they made.
        c.a.FreeTexts();
        c.b.FreeTexts();
    }
}

}  // namespace
