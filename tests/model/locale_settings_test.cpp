/*
 * Checks how regional settings given as texts become the separators, patterns and codes in the
 * global g_locale, and how FormatFixed prints with them. LocaleSettings::Apply works from a
 * LocaleSource filled by the test, while Load reads the settings of the machine. Both change state
 * that other tests read, so TearDown applies a default LocaleSource.
 */
#include "model/locale_settings.h"

#include <windows.h>

#include <cwchar>

#include "test_support.h"

namespace {

class LocaleTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { LocaleSettings::Apply(LocaleSource{}); }
};

// Codes are passed as texts, as the system stores them. Date order 1 is day-month-year and time
// marker 1 is the 24-hour clock.
LocaleSource GermanLike() {
    LocaleSource s;
    s.decimal = L",";
    s.list = L";";
    s.thousands = L".";
    s.date = L".";
    s.timeMarker = L"1";
    s.dateOrder = L"1";
    s.currency = L"EUR-long";
    s.currencyPosition = L"3";
    s.negativeCurrency = L"8";
    s.am = L"";
    s.pm = L"";
    return s;
}

TEST_F(LocaleTest, DefaultsArePinnedForTests) {
    EXPECT_EQ(g_locale.decimalSeparator, L'.');
    EXPECT_EQ(g_locale.listSeparator, L',');
    EXPECT_EQ(g_locale.crtDecimalPoint, L'.');
    EXPECT_STREQ(g_locale.shortDatePattern(), L"M/d/yy");
    EXPECT_STREQ(g_locale.longYearDatePattern(), L"M/d/yyyy");
    EXPECT_STREQ(g_locale.patterns[kPatternTime12Seconds], L"h:mm:ss tt");
    EXPECT_STREQ(g_locale.amText, L"AM");
}

TEST_F(LocaleTest, SeparatorsGoIntoThePatterns) {
    LocaleSettings::Apply(GermanLike());
    EXPECT_EQ(g_locale.decimalSeparator, L',');
    EXPECT_EQ(g_locale.thousandsSeparator, L'.');
    EXPECT_EQ(g_locale.use24Hour, 1);
    EXPECT_EQ(g_locale.dateOrder, 1);
    EXPECT_STREQ(g_locale.shortDatePattern(), L"d.M.yy");
    EXPECT_STREQ(g_locale.longYearDatePattern(), L"d.M.yyyy");
    // This pattern keeps its hyphens although the date separator is now a full stop; only the
    // numeric date patterns take the separator.
    EXPECT_STREQ(g_locale.patterns[kPatternDayMonthYear], L"d-MMM-yy");
    EXPECT_STREQ(g_locale.currencySymbol, L"EUR-l") << "cut to five characters";
    EXPECT_EQ(g_locale.currencySymbolLength, 5);
    EXPECT_EQ(g_locale.currencyPosition, 3);
    EXPECT_EQ(g_locale.negativeCurrencyFormat, 8);

    LocaleSource iso;
    iso.date = L"-";
    iso.time = L".";
    iso.dateOrder = L"2";
    LocaleSettings::Apply(iso);
    EXPECT_STREQ(g_locale.shortDatePattern(), L"yy-M-d");
    EXPECT_STREQ(g_locale.patterns[kPatternTime24Seconds], L"H.mm.ss");
}

TEST_F(LocaleTest, UnknownDateOrderFollowsTheSeparator) {
    LocaleSource s;
    // 7 is outside the known orders 0 to 2, so the separator decides: a full stop gives day first
    // (1), a slash month first (0).
    s.dateOrder = L"7";
    s.date = L".";
    LocaleSettings::Apply(s);
    EXPECT_EQ(g_locale.dateOrder, 1);
    s.date = L"/";
    LocaleSettings::Apply(s);
    EXPECT_EQ(g_locale.dateOrder, 0);
}

TEST_F(LocaleTest, AnEmptyDecimalSeparatorFallsBackToAFullStop) {
    // Insert > "Decimal separator" types this character into the entry.
    LocaleSource s = GermanLike();
    s.decimal = L"";
    LocaleSettings::Apply(s);
    EXPECT_EQ(g_locale.decimalSeparator, L'.');
    s.decimal = nullptr;
    LocaleSettings::Apply(s);
    EXPECT_EQ(g_locale.decimalSeparator, L'.');
}

TEST_F(LocaleTest, PlatformLoadGivesUsableSettings) {
    // The result depends on the machine, so only what must hold under any settings is checked.
    LocaleSettings::Load(LOCALE_USER_DEFAULT);
    EXPECT_NE(g_locale.decimalSeparator, L'\0');
    EXPECT_NE(g_locale.listSeparator, L'\0');
    EXPECT_LE(g_locale.dateOrder, 2);
    EXPECT_NE(g_locale.shortDatePattern()[0], L'\0');
}

TEST_F(LocaleTest, FormatFixed) {
    struct Case {
        double number;
        int decimals;
        bool trim;
        const wchar_t* text;
    };
    // Trimming removes the zeros at the end and a separator left bare: 3 with two decimals is
    // "3.00", trimmed "3". Without it the requested decimals stay.
    const Case cases[] = {
        {2.5, 2, true, L"2.5"}, {3, 2, true, L"3"},       {3, 2, false, L"3.00"},
        {2.345, 0, false, L"2"}, {-0.125, 9, true, L"-0.125"}, {1234.5, 1, false, L"1234.5"},
    };
    wchar_t text[400];
    for (const Case& c : cases) {
        FormatFixed(c.number, c.decimals, c.trim, text, 400);
        EXPECT_STREQ(text, c.text) << c.number;
    }
    LocaleSettings::Apply(GermanLike());
    FormatFixed(2.5, 2, true, text, 400);
    EXPECT_STREQ(text, L"2,5");
    // The largest double with nine decimals fits and is cut to the buffer.
    FormatFixed(1e308, 9, false, text, 400);
    // 1e308 has 309 digits before the separator; the separator and nine decimals add 10.
    EXPECT_EQ(std::wcslen(text), 309u + 10u);
    wchar_t small[8];
    FormatFixed(1e308, 9, false, small, 8);
    // The size counts the terminator, so a buffer of 8 holds 7 characters.
    EXPECT_EQ(std::wcslen(small), 7u);
}

}  // namespace
