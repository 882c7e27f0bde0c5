/*
 * Checks the conversion between serial day numbers and calendar parts in both directions, against
 * tables of known pairs and by a round trip over the days from 100-01-01 to 9999-12-31. Split
 * turns a serial into parts and Serial turns parts into a serial. Both record a test failure if
 * the conversion reports one, so the table tests just compare values. Tests of refused input call
 * the conversion functions directly, because there a false result and an untouched output are what
 * is expected. Serial 0 is 1899-12-30, and the part after the decimal point is the time of day.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "model/serial_date.h"
#include "test_support.h"

// Expected serials and calendar parts were computed with Python's datetime
// (days since 1899-12-30; negative serials keep a positive time of day; the
// time rounded to the millisecond, then cut to the second).

namespace {

class SerialDateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

// The calendar fields as plain ints, so that tables can be written as brace lists. Months and days
// count from 1; dayOfWeek counts from 0 for Sunday, as in SYSTEMTIME, so serial 0, a Saturday, has
// 6.
struct Parts {
    int year, month, day, hour, minute, second, dayOfWeek;
};

Parts Split(double serial) {
    SYSTEMTIME st{};
    // A nonzero value is planted here so that the check for 0 below proves that the conversion
    // writes the field. With the zeroed struct alone, a field that was never written would pass
    // too.
    st.wMilliseconds = 777;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so cannot be
    // used in a function that returns Parts.
    EXPECT_TRUE(SerialToDateTime(serial, &st)) << "serial " << serial;
    EXPECT_EQ(st.wMilliseconds, 0) << "serial " << serial;
    return Parts{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wDayOfWeek};
}

struct SplitCase {
    double serial;
    Parts parts;
};

// Taking the array by reference lets the compiler deduce N, so a table is passed without a count.
// The failure messages carry the serial, which identifies the row.
template <size_t N>
void ExpectSplits(const SplitCase (&cases)[N]) {
    for (const SplitCase& c : cases) {
        Parts p = Split(c.serial);
        EXPECT_EQ(p.year, c.parts.year) << "serial " << c.serial;
        EXPECT_EQ(p.month, c.parts.month) << "serial " << c.serial;
        EXPECT_EQ(p.day, c.parts.day) << "serial " << c.serial;
        EXPECT_EQ(p.hour, c.parts.hour) << "serial " << c.serial;
        EXPECT_EQ(p.minute, c.parts.minute) << "serial " << c.serial;
        EXPECT_EQ(p.second, c.parts.second) << "serial " << c.serial;
        EXPECT_EQ(p.dayOfWeek, c.parts.dayOfWeek) << "serial " << c.serial;
    }
}

double Serial(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
              bool validate = true, int millisecond = 0) {
    // The start value lies far below the lowest serial, so if the conversion fails and writes
    // nothing, the caller's comparison fails as well.
    double serial = -1e300;
    EXPECT_TRUE(DateTimeToSerial(year, month, day, hour, minute, second, &serial, validate, millisecond))
        << year << "-" << month << "-" << day;
    return serial;
}

// Jan 1, Mar 1 and Dec 31 of years across the whole range.
struct YearCase {
    int year;
    // The gaps between the columns show the leap rule: January 1 to March 1 is 59 days in 1900 (2
    // to 61) and 60 days in 2000 (36526 to 36586). December 31 follows January 1 by 364 or 365
    // days in the same way.
    int32_t january1, march1, december31;
};
// The years step by 199 from 100 to 9851, which shifts the position within the 4, 100 and 400 year
// cycles from row to row. Added to these are century years with and without a leap day, 1899 and
// 1900 around serial 0, and the last year, 9999.
const YearCase kYears[] = {
        {100, -657434, -657375, -657070},
        {299, -584751, -584692, -584387},
        {498, -512067, -512008, -511703},
        {697, -439384, -439325, -439020},
        {896, -366701, -366641, -366336},
        {1095, -294018, -293959, -293654},
        {1294, -221334, -221275, -220970},
        {1493, -148651, -148592, -148287},
        {1600, -109571, -109511, -109206},
        {1692, -75968, -75908, -75603},
        {1700, -73046, -72987, -72682},
        {1800, -36522, -36463, -36158},
        {1891, -3285, -3226, -2921},
        {1899, -363, -304, 1},
        {1900, 2, 61, 366},
        {2000, 36526, 36586, 36891},
        {2090, 69399, 69458, 69763},
        {2100, 73051, 73110, 73415},
        {2289, 142082, 142141, 142446},
        {2400, 182623, 182683, 182988},
        {2488, 214765, 214825, 215130},
        {2687, 287448, 287507, 287812},
        {2886, 360132, 360191, 360496},
        {3085, 432815, 432874, 433179},
        {3284, 505498, 505558, 505863},
        {3483, 578181, 578240, 578545},
        {3682, 650865, 650924, 651229},
        {3881, 723548, 723607, 723912},
        {4080, 796231, 796291, 796596},
        {4279, 868914, 868973, 869278},
        {4478, 941598, 941657, 941962},
        {4677, 1014281, 1014340, 1014645},
        {4876, 1086964, 1087024, 1087329},
        {5075, 1159647, 1159706, 1160011},
        {5274, 1232331, 1232390, 1232695},
        {5473, 1305014, 1305073, 1305378},
        {5672, 1377697, 1377757, 1378062},
        {5871, 1450380, 1450439, 1450744},
        {6070, 1523064, 1523123, 1523428},
        {6269, 1595747, 1595806, 1596111},
        {6468, 1668430, 1668490, 1668795},
        {6667, 1741113, 1741172, 1741477},
        {6866, 1813797, 1813856, 1814161},
        {7065, 1886480, 1886539, 1886844},
        {7264, 1959163, 1959223, 1959528},
        {7463, 2031846, 2031905, 2032210},
        {7662, 2104530, 2104589, 2104894},
        {7861, 2177213, 2177272, 2177577},
        {8060, 2249896, 2249956, 2250261},
        {8259, 2322579, 2322638, 2322943},
        {8458, 2395263, 2395322, 2395627},
        {8657, 2467946, 2468005, 2468310},
        {8856, 2540629, 2540689, 2540994},
        {9055, 2613312, 2613371, 2613676},
        {9254, 2685996, 2686055, 2686360},
        {9453, 2758679, 2758738, 2759043},
        {9652, 2831362, 2831422, 2831727},
        {9851, 2904045, 2904104, 2904409},
        {9999, 2958101, 2958160, 2958465},
};

// March 1 comes right after a possible leap day and December 31 ends the year, so an error of one
// day in the leap rule or in the year boundary shows up in one of the three dates.
TEST_F(SerialDateTest, YearStartsAndMarchFirstMatchTheCalendar) {
    for (const YearCase& c : kYears) {
        Parts jan = Split(c.january1);
        EXPECT_EQ(jan.year, c.year);
        EXPECT_EQ(jan.month, 1);
        EXPECT_EQ(jan.day, 1);
        Parts mar = Split(c.march1);
        EXPECT_EQ(mar.year, c.year);
        EXPECT_EQ(mar.month, 3);
        EXPECT_EQ(mar.day, 1);
        Parts dec = Split(c.december31);
        EXPECT_EQ(dec.year, c.year);
        EXPECT_EQ(dec.month, 12);
        EXPECT_EQ(dec.day, 31);
        // Exact comparison is right here: without a time of day the serial is a whole number,
        // which a double holds exactly at this size.
        EXPECT_EQ(Serial(c.year, 1, 1), c.january1) << c.year;
        EXPECT_EQ(Serial(c.year, 3, 1), c.march1) << c.year;
        EXPECT_EQ(Serial(c.year, 12, 31), c.december31) << c.year;
    }
}

TEST_F(SerialDateTest, SerialsSplitIntoDateTimeAndDayOfWeek) {
    // The Gregorian leap rule also holds for dates before 1582: year 100 has no February 29, so
    // -657376 is followed by March 1. In the same way 60 and 61 are February 28 and March 1 of
    // 1900. Seconds are cut, not rounded: 2958464.999 is 86313.6 seconds into its day, which gives
    // 23:58:33.
    const SplitCase cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 6}},
        {1.0, {1899, 12, 31, 0, 0, 0, 0}},
        {2.0, {1900, 1, 1, 0, 0, 0, 1}},
        {60.0, {1900, 2, 28, 0, 0, 0, 3}},
        {61.0, {1900, 3, 1, 0, 0, 0, 4}},
        {36526.0, {2000, 1, 1, 0, 0, 0, 6}},
        {36585.0, {2000, 2, 29, 0, 0, 0, 2}},
        {36586.0, {2000, 3, 1, 0, 0, 0, 3}},
        {38046.0, {2004, 2, 29, 0, 0, 0, 0}},
        {-109512.0, {1600, 2, 29, 0, 0, 0, 2}},
        {73109.0, {2100, 2, 28, 0, 0, 0, 0}},
        {73110.0, {2100, 3, 1, 0, 0, 0, 1}},
        {-115858.0, {1582, 10, 15, 0, 0, 0, 5}},
        {-657376.0, {100, 2, 28, 0, 0, 0, 0}},
        {-657375.0, {100, 3, 1, 0, 0, 0, 1}},
        {-655915.0, {104, 2, 29, 0, 0, 0, 5}},
        {2958465.0, {9999, 12, 31, 0, 0, 0, 5}},
        {-657434.0, {100, 1, 1, 0, 0, 0, 5}},
        {0.5, {1899, 12, 30, 12, 0, 0, 6}},
        {0.25, {1899, 12, 30, 6, 0, 0, 6}},
        {1.5, {1899, 12, 31, 12, 0, 0, 0}},
        {36526.5, {2000, 1, 1, 12, 0, 0, 6}},
        {45121.75, {2023, 7, 14, 18, 0, 0, 5}},
        {45121.56784722222, {2023, 7, 14, 13, 37, 42, 5}},
        {2958464.999, {9999, 12, 30, 23, 58, 33, 4}},
        {-109511.5, {1600, 3, 1, 12, 0, 0, 3}},
        {-657433.75, {100, 1, 2, 18, 0, 0, 6}},
    };
    ExpectSplits(cases);
}

TEST_F(SerialDateTest, NegativeSerialsKeepAPositiveTimeOfDay) {
    // The whole part, cut toward zero, selects the day, and the size of the fraction is the time.
    // So -1.25 is day -1, 1899-12-29, at 06:00, which is later than -1.0, and -0.5 names the same
    // moment as 0.5.
    const SplitCase cases[] = {
        {-1.0, {1899, 12, 29, 0, 0, 0, 5}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 5}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 6}},
        {-0.25, {1899, 12, 30, 6, 0, 0, 6}},
        {-2.75, {1899, 12, 28, 18, 0, 0, 4}},
    };
    ExpectSplits(cases);
}

// The time is rounded to the millisecond and then cut to the second; a time
// within half a millisecond of midnight is the next day's 00:00:00, on both
// sides of serial 0.
TEST_F(SerialDateTest, RoundingToTheHalfMillisecond) {
    // When rounding reaches midnight, the carry moves the day forward on the negative side too:
    // -1.99999999999 has day -1 and becomes day 0, not day -2. The day of the week must move along
    // with the date.
    const SplitCase cases[] = {
        {0.99999999999, {1899, 12, 31, 0, 0, 0, 0}},
        {45121.999994, {2023, 7, 14, 23, 59, 59, 5}},
        {45121.99999999, {2023, 7, 14, 23, 59, 59, 5}},      // 0.86 ms before midnight
        {45121.999999995, {2023, 7, 15, 0, 0, 0, 6}},        // 0.43 ms before midnight
        {36526.500004629626, {2000, 1, 1, 12, 0, 0, 6}},     // 12:00:00.4
        {36526.50001156713, {2000, 1, 1, 12, 0, 0, 6}},      // 12:00:00.9994
        {36526.50001156944, {2000, 1, 1, 12, 0, 1, 6}},      // 12:00:00.9996
        {-0.99999999999, {1899, 12, 31, 0, 0, 0, 0}},        // 1899-12-30 23:59:59.99999
        {-1.99999999999, {1899, 12, 30, 0, 0, 0, 6}},        // 1899-12-29 23:59:59.99999
    };
    ExpectSplits(cases);
}

TEST_F(SerialDateTest, SerialsOutsideTheRangeLeaveThePartsUntouched) {
    // The limits apply to the serial including its fraction. 2958465 is accepted but 2958465.5 is
    // not, and -657434.5 is refused although its whole part is the first day of the range. NaN
    // fails ordinary comparisons, so a range check has to be written in a way that refuses it.
    const double outside[] = {2958465.5, 2958466.0, -657434.5, -657435.0, 1e308, -1e308,
                              std::nan(""), INFINITY, -INFINITY};
    for (double serial : outside) {
        SYSTEMTIME st;
        // A byte pattern across the whole struct lets the memcmp below notice a write to any field
        // before the refusal.
        std::memset(&st, 0xAB, sizeof st);
        SYSTEMTIME before = st;
        EXPECT_FALSE(SerialToDateTime(serial, &st)) << "serial " << serial;
        EXPECT_EQ(std::memcmp(&st, &before, sizeof st), 0) << "serial " << serial;
    }
}

// Every day of the range splits into parts that convert back to the same
// serial, one day of the week after the previous one.
TEST_F(SerialDateTest, EveryDayOfTheRangeConvertsBothWays) {
    // -1 means that there is no earlier day to compare with, so the first serial skips the weekday
    // check.
    int previousDayOfWeek = -1;
    int failures = 0;
    // The loop covers 3615900 days, so it reports problems through ADD_FAILURE and stops after
    // five; a general error would otherwise print millions of messages.
    for (int32_t serial = -657434; serial <= 2958465 && failures < 5; ++serial) {
        SYSTEMTIME st{};
        if (!SerialToDateTime(serial, &st)) {
            ADD_FAILURE() << "serial " << serial << " refused";
            ++failures;
            continue;
        }
        double back = 0;
        bool ok = DateTimeToSerial(st.wYear, st.wMonth, st.wDay, 0, 0, 0, &back, true);
        // The round trip passes only if the date converts back to exactly the same number, the
        // time is midnight and the weekday has moved on by one, with Saturday (6) followed by
        // Sunday (0).
        if (!ok || back != serial || st.wHour || st.wMinute || st.wSecond ||
            (previousDayOfWeek >= 0 && st.wDayOfWeek != (previousDayOfWeek + 1) % 7)) {
            ADD_FAILURE() << "serial " << serial << " gives " << st.wYear << "-" << st.wMonth << "-"
                          << st.wDay << " dow " << st.wDayOfWeek << ", back " << back;
            ++failures;
        }
        previousDayOfWeek = st.wDayOfWeek;
    }
}

TEST_F(SerialDateTest, PartsGiveTheirSerial) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
        double serial;
    };
    // For dates before serial 0 the time makes the number more negative: 1899-12-29 06:00 is -1
    // less 0.25, so -1.25. The year 1 row shows that this direction accepts dates below -657434,
    // the lowest serial that SerialToDateTime takes.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},
        {1900, 3, 1, 0, 0, 0, 0, 61.0},
        {2000, 1, 1, 0, 0, 0, 0, 36526.0},
        {2000, 2, 29, 0, 0, 0, 0, 36585.0},
        {2000, 2, 29, 12, 30, 15, 0, 36585.521006944444},
        {2023, 7, 14, 13, 37, 42, 250, 45121.56785011574},
        {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
        {9999, 12, 31, 23, 59, 59, 999, 2958465.9999999884},
        {100, 1, 1, 0, 0, 0, 0, -657434.0},
        {1899, 12, 29, 6, 0, 0, 0, -1.25},
        {1899, 12, 28, 18, 0, 0, 0, -2.75},
        {1600, 2, 29, 0, 0, 0, 0, -109512.0},
        {2100, 3, 1, 0, 0, 0, 0, 73110.0},
        {1, 1, 1, 0, 0, 0, 0, -693593.0},
    };
    for (const Case& c : cases) {
        double serial = Serial(c.year, c.month, c.day, c.hour, c.minute, c.second, true, c.millisecond);
        // The tolerance of 1e-9 days is about 0.09 ms. It absorbs the rounding of the decimal
        // constants but still reveals an error of a single millisecond.
        EXPECT_NEAR(serial, c.serial, 1e-9) << c.year << "-" << c.month << "-" << c.day;
        double unchecked = Serial(c.year, c.month, c.day, c.hour, c.minute, c.second, false, c.millisecond);
        // For valid parts both modes must give the identical double, so this comparison has no
        // tolerance.
        EXPECT_EQ(unchecked, serial) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST_F(SerialDateTest, ValidationRefusesPartsOutOfRange) {
    struct Case {
        int year, month, day, hour, minute, second, millisecond;
    };
    // Each row has a single part out of range, so a refusal can be traced to the check of that
    // part. 1900 and 2100 are century years without a leap day.
    const Case cases[] = {
        {1900, 2, 29, 0, 0, 0, 0},  {2001, 2, 29, 0, 0, 0, 0},  {2100, 2, 29, 0, 0, 0, 0},
        {2000, 4, 31, 0, 0, 0, 0},  {2000, 1, 32, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0},
        {2000, 1, -1, 0, 0, 0, 0},  {2000, 13, 1, 0, 0, 0, 0},  {2000, 0, 1, 0, 0, 0, 0},
        {2000, -1, 1, 0, 0, 0, 0},  {10000, 1, 1, 0, 0, 0, 0},  {-1, 1, 1, 0, 0, 0, 0},
        {2000, 1, 1, 24, 0, 0, 0},  {2000, 1, 1, 0, 60, 0, 0},  {2000, 1, 1, 0, 0, 60, 0},
        {2000, 1, 1, 0, 0, 0, 1000}, {2000, 1, 1, -1, 0, 0, 0}, {2000, 1, 1, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        double serial = 12345.0;
        EXPECT_FALSE(DateTimeToSerial(c.year, c.month, c.day, c.hour, c.minute, c.second, &serial,
                                      true, c.millisecond))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute << ":"
            << c.second << "." << c.millisecond;
        EXPECT_EQ(serial, 12345.0);
    }
    // The last moments of each limit are accepted.
    double serial = 0;
    EXPECT_TRUE(DateTimeToSerial(2000, 2, 29, 23, 59, 59, &serial, true, 999));
    EXPECT_TRUE(DateTimeToSerial(9999, 12, 31, 0, 0, 0, &serial, true));
}

// Without validation months carry into the year and days into the next
// months, as the worksheet functions Date and Time need.
TEST_F(SerialDateTest, UncheckedPartsCarryOver) {
    struct Case {
        int year, month, day, hour;
        double serial;
    };
    // Month 120 is an edge case of the carry: counted from zero it is 119, that is 9 years and 11
    // months, hence December 2009. Dividing 120 by 12 directly would land in 2010. Day 0 is the
    // day before the first, and hour 25 adds one day and one hour.
    const Case cases[] = {
        {2000, 14, 1, 0, 36923.0},   // 2001-02-01
        {2000, 1, 32, 0, 36557.0},   // 2000-02-01
        {2000, 2, 30, 0, 36586.0},   // 2000-03-01
        {2001, 2, 29, 0, 36951.0},   // 2001-03-01
        {2000, 1, 0, 0, 36525.0},    // 1999-12-31
        {2000, 25, 1, 0, 37257.0},   // 2002-01-01
        {2000, 120, 31, 0, 40178.0}, // 2009-12-31
        {1899, 12, 30, 25, 1.0 + 1.0 / 24},
    };
    for (const Case& c : cases) {
        double serial = Serial(c.year, c.month, c.day, c.hour, 0, 0, false);
        EXPECT_NEAR(serial, c.serial, 1e-9) << c.year << "-" << c.month << "-" << c.day;
    }
}

// The table of month starts begins at January: a month of 0 or below is never
// looked up, in either mode, and the output is left alone.
TEST_F(SerialDateTest, MonthsBelowJanuaryAreRefused) {
    // The last entry is the smallest int. It is written as a subtraction because the literal
    // 2147483648 does not fit in an int.
    const int months[] = {0, -1, -12, -2147483647 - 1};
    for (int month : months) {
        for (bool validate : {false, true}) {
            double serial = 777.0;
            EXPECT_FALSE(DateTimeToSerial(2000, month, 1, 0, 0, 0, &serial, validate)) << month;
            EXPECT_EQ(serial, 777.0);
        }
    }
}

// Huge parts from the worksheet functions must not overflow into a wrong
// serial inside the range.
TEST_F(SerialDateTest, HugeUncheckedPartsStayOutOfRange) {
    double serial = 0;
    // The conversion to a serial succeeds even here; it is SerialToDateTime that refuses the
    // result. Arithmetic in 32 bits could wrap around to a serial that looks valid.
    ASSERT_TRUE(DateTimeToSerial(2147483647, 2147483647, 2147483647, 0, 0, 0, &serial, false));
    EXPECT_GT(serial, kMaxSerialDateTime);
    SYSTEMTIME st{};
    EXPECT_FALSE(SerialToDateTime(serial, &st));
}

TEST_F(SerialDateTest, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2001));
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // Month numbers outside 1 to 12 have a length of 0 days, so a caller can pass them without a
    // check of its own.
    EXPECT_EQ(DaysInMonth(2023, 0), 0);
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

}  // namespace
