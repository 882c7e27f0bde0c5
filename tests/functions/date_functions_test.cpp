/*
 * Runs each date and time function on typed arguments and checks both the type and the value of
 * what it returns. A date is a serial: whole days since 1899-12-30, plus the time of day as a
 * fraction. Most tests loop over a table of cases, pass the arguments through Call and hand the
 * result to ExpectDateTime, ExpectNumber or ExpectError, with a text that names the failing case.
 * Now and Today depend on the clock, so they are compared with readings taken just before and just
 * after the call.
 */
#include <cmath>
#include <string>
#include <windows.h>

#include "functions/date_functions.h"
#include "model/locale_settings.h"
#include "model/serial_date.h"
#include "stack_call.h"

namespace {

using namespace stackcall;

class DateFunctionsTest : public FunctionTest {};

// One day is 1 in a serial, so a second is about 1.157e-5.
constexpr double kOneSecond = 1.0 / 86400.0;

// The type matters as much as the value: a plain number with the same double fails here. EXPECT is
// used instead of ASSERT so that one bad case does not end the caller's loop.
void ExpectDateTime(const CellValue& result, double serial, const std::string& what) {
    EXPECT_EQ(result.type, kValueDateTime) << what << ": " << Describe(result);
    if (result.type == kValueDateTime) {
        // 1e-9 of a day is under 0.1 ms, so rounding in fractions such as 1/24 passes while a
        // result one second off fails.
        EXPECT_NEAR(result.GetDouble(), serial, 1e-9) << what;
    }
}

// The counterpart for results that must not carry the date type, such as Day or Datevalue; 36526
// returned as a DateTime fails here.
void ExpectNumber(const CellValue& result, double number, const std::string& what) {
    EXPECT_EQ(result.type, kValueNumber) << what << ": " << Describe(result);
    if (result.type == kValueNumber) {
        EXPECT_NEAR(result.GetDouble(), number, 1e-9) << what;
    }
}

// Error codes are compared exactly, so the right type with the wrong code still fails.
void ExpectError(const CellValue& result, int32_t code, const std::string& what) {
    EXPECT_EQ(result.type, kValueError) << what << ": " << Describe(result);
    if (result.type == kValueError) {
        EXPECT_EQ(result.GetInt(), code) << what;
    }
}

// --- Date ------------------------------------------------------------------------------

// Serials from Python's datetime (days since 1899-12-30); the same results
// came from Gnumeric for every date after 1900-02-28.
TEST_F(DateFunctionsTest, DateCarriesMonthsAndDaysInBothDirections) {
    // Month and day are offsets rather than checked ranges. Month 25 of 2000 lies 24 months after
    // January 2000, giving 36526 + 366 + 365 = 37257. With month 0 and day 0, the month is
    // December 1999 (36495) and the day is the one before its first, 36494.
    struct Case {
        double year, month, day;
        double serial;
        const char* date;
    } cases[] = {
        {2000, 1, 1, 36526, "2000-01-01"},
        {1900, 1, 1, 2, "1900-01-01"},
        {2000, 13, 1, 36892, "2001-01-01"},
        {2000, 25, 1, 37257, "2002-01-01"},
        {2000, 1, 32, 36557, "2000-02-01"},
        {2000, 2, 30, 36586, "2000-03-01"},
        {1900, 2, 29, 61, "1900-03-01 (1900 has no leap day)"},
        // Months of 0 and below count back from January.
        {2000, 0, 1, 36495, "1999-12-01"},
        {2000, -1, 1, 36465, "1999-11-01"},
        {2000, -11, 1, 36161, "1999-01-01"},
        {2000, -12, 1, 36130, "1998-12-01"},
        {2000, 0, 0, 36494, "1999-11-30"},
        // Days of 0 and below count back from the first of the month.
        {2000, 1, 0, 36525, "1999-12-31"},
        {2000, 3, 0, 36585, "2000-02-29"},
        {2000, 1, -1, 36524, "1999-12-30"},
        // Fractions are dropped.
        {2000, 1.9, 1.9, 36526, "2000-01-01"},
        // A year below 1900 has 1900 added.
        {99, 1, 1, 36161, "1999-01-01"},
        {0, 1, 1, 2, "1900-01-01"},
        {1899, 1, 1, 693598, "3799-01-01"},
    };
    for (const Case& c : cases) {
        CellValue result = Call(FnDate, {Num(c.year), Num(c.month), Num(c.day)});
        ExpectDateTime(result, c.serial, c.date);
    }
}

TEST_F(DateFunctionsTest, DateReadsItsArgumentsAsNumbers) {
    ExpectDateTime(Call(FnDate, {Text(L"2000"), Text(L"2"), Text(L"29")}), 36585, "texts of numbers");
    // January 2000 starts at 36526 and day 0 is the day before it, hence 36525.
    ExpectDateTime(Call(FnDate, {Num(2000), Bool(true), Blank()}), 36525, "TRUE is month 1, empty day 0");
    ExpectError(Call(FnDate, {Text(L"abc"), Num(1), Num(1)}), kCellErrorValue, "text year");
    // The leftmost erroneous argument is popped last and wins.
    ExpectError(Call(FnDate, {Err(kCellErrorNA), Num(1), Err(kCellErrorDiv0)}), kCellErrorNA, "two errors");
}

TEST_F(DateFunctionsTest, HugeDatePartsGiveADateOutsideTheCalendarWithoutOverflow) {
    // Far beyond any integer type. Converting such a double to an integer is undefined in C++, so
    // the parts have to be limited before any integer arithmetic.
    const double huge = 1e300;
    struct Case {
        double year, month, day;
        const char* what;
    } cases[] = {
        {huge, 1, 1, "huge year"},       {2000, huge, 1, "huge month"},   {2000, 1, huge, "huge day"},
        {-huge, 1, 1, "negative year"},  {2000, -huge, 1, "negative month"}, {2000, 1, -huge, "negative day"},
        {huge, huge, huge, "all huge"},  {-huge, -huge, -huge, "all negative"},
    };
    for (const Case& c : cases) {
        CellValue result = Call(FnDate, {Num(c.year), Num(c.month), Num(c.day)});
        // ASSERT, because the steps below read the result as a double; a failure here also skips
        // the remaining cases.
        ASSERT_EQ(result.type, kValueDateTime) << c.what;
        double serial = result.GetDouble();
        // Needed beside the range test below, which an infinite serial would pass.
        EXPECT_TRUE(std::isfinite(serial)) << c.what;
        // Only being outside the calendar is required; the side and the exact serial are left
        // open.
        EXPECT_TRUE(serial < kMinSerialDateTime || serial > kMaxSerialDateTime) << c.what << ": " << serial;
        // Such a date has no parts.
        PushDateTime(serial);
        // FnYear is run by hand here on the serial just pushed, so the argument count has to be
        // set before the call.
        g_evaluator.argumentCount = 1;
        FnYear();
        CellValue year{};
        PopRawValue(year);
        ExpectError(year, kCellErrorValue, c.what);
        // The evaluator state is shared by all passes of the loop, so an error left by FnYear is
        // cleared before the next case.
        g_evaluator.pendingError = 0;
    }
}

// --- Day, Month, Year, Hour, Minute, Second ---------------------------------------------

// Parts from Python's datetime, across 1900-03-01 and 2000-02-29.
TEST_F(DateFunctionsTest, PartsOfSerialsAcrossTheLeapDays) {
    // Fractions are parts of a day: 0.6043402777777778 × 86400 = 52215 seconds, which is 14:30:15.
    // 0.99999999999 is less than a microsecond short of midnight, so every part, the day included,
    // must come from the rounded moment: 1899-12-31 00:00:00, not 1899-12-30 with hour 0.
    struct Case {
        double serial;
        int year, month, day, hour, minute, second;
    } cases[] = {
        // Serial 0 is 1899-12-30, so Day(0) is 30 by design (not 0).
        {0, 1899, 12, 30, 0, 0, 0},
        {1, 1899, 12, 31, 0, 0, 0},
        {2, 1900, 1, 1, 0, 0, 0},
        {59, 1900, 2, 27, 0, 0, 0},
        {60, 1900, 2, 28, 0, 0, 0},
        {61, 1900, 3, 1, 0, 0, 0},
        {62, 1900, 3, 2, 0, 0, 0},
        {36584, 2000, 2, 28, 0, 0, 0},
        {36585, 2000, 2, 29, 0, 0, 0},
        {36586, 2000, 3, 1, 0, 0, 0},
        {36587, 2000, 3, 2, 0, 0, 0},
        {36585.75, 2000, 2, 29, 18, 0, 0},
        {0.75, 1899, 12, 30, 18, 0, 0},
        {0.6043402777777778, 1899, 12, 30, 14, 30, 15},
        {0.99999999999, 1899, 12, 31, 0, 0, 0},  // rounds up to the next midnight
        {2958465, 9999, 12, 31, 0, 0, 0},
        {2958464.999988426, 9999, 12, 30, 23, 59, 59},
    };
    // The order must match that of the expected array in the loop below, since one index picks
    // both the handler and its result.
    const struct {
        BuiltinHandler handler;
        const char* name;
    } parts[] = {{FnYear, "Year"}, {FnMonth, "Month"}, {FnDay, "Day"},
                 {FnHour, "Hour"}, {FnMinute, "Minute"}, {FnSecond, "Second"}};
    for (const Case& c : cases) {
        const int expected[] = {c.year, c.month, c.day, c.hour, c.minute, c.second};
        for (int i = 0; i < 6; ++i) {
            std::string what = std::string(parts[i].name) + "(" + std::to_string(c.serial) + ")";
            ExpectNumber(Call(parts[i].handler, {Num(c.serial)}), expected[i], what);
            // A DateTime argument must give the same plain number as the bare serial.
            ExpectNumber(Call(parts[i].handler, {Date(c.serial)}), expected[i], what + " of a DateTime");
        }
    }
}

TEST_F(DateFunctionsTest, DateAndItsPartsRoundTripAcrossTheLeapDays) {
    // Serials 55 to 66 run from 1900-02-23 to 1900-03-06, across the missing leap day.
    for (double serial = 55; serial <= 66; ++serial) {
        // The second base, 36525, moves the same window to 36580 to 36591, which is 2000-02-24 to
        // 2000-03-06 and includes a real leap day.
        for (double base : {0.0, 36580.0 - 55}) {
            double s = serial + base;
            int year = static_cast<int>(Call(FnYear, {Num(s)}).GetDouble());
            int month = static_cast<int>(Call(FnMonth, {Num(s)}).GetDouble());
            int day = static_cast<int>(Call(FnDay, {Num(s)}).GetDouble());
            // Date must invert Year, Month and Day exactly; a shift by one day on either side of a
            // February's end shows up here.
            ExpectDateTime(Call(FnDate, {Num(year), Num(month), Num(day)}), s, "Date of the parts of " + std::to_string(s));
        }
    }
}

// These functions read their argument as a date, not as a number: TRUE and the Integer 5 both
// become serial 0, while Weekday below takes TRUE as 1. The upper limit is the midnight that
// starts 9999-12-31, so 2958465 has parts and 2958465.5 has none.
TEST_F(DateFunctionsTest, PartsOfOtherArguments) {
    struct Case {
        BuiltinHandler handler;
        CellValue arg;
        ValueType type;
        double result;  // the number, or the error code
        const char* what;
    } cases[] = {
        {FnYear, Bool(true), kValueNumber, 1899, "Year(TRUE): a logical value is serial 0"},
        {FnDay, Blank(), kValueNumber, 30, "Day of an empty argument"},
        {FnDay, Int(5), kValueNumber, 30, "an Integer is serial 0 as a date"},
        {FnDay, Text(L"2/29/2000"), kValueNumber, 29, "a date text"},
        {FnHour, Text(L"18:00"), kValueNumber, 18, "a time text"},
        {FnMonth, Text(L"abc"), kValueError, kCellErrorValue, "a text that is no date"},
        {FnMonth, Text(L"12"), kValueError, kCellErrorValue, "a number text is no date"},
        {FnDay, Num(-1), kValueError, kCellErrorValue, "Day(-1)"},
        {FnHour, Num(-0.25), kValueError, kCellErrorValue, "negative serials have no parts here"},
        {FnYear, Num(2958465.5), kValueError, kCellErrorValue, "a time on the last day is past the range"},
        {FnSecond, Err(kCellErrorNA), kValueError, kCellErrorNA, "an error passes through"},
    };
    for (const Case& c : cases) {
        CellValue result = Call(c.handler, {c.arg});
        // The type selects how the result field is read. An int32_t code fits a double exactly, so
        // the cast back loses nothing.
        if (c.type == kValueNumber)
            ExpectNumber(result, c.result, c.what);
        else
            ExpectError(result, static_cast<int32_t>(c.result), c.what);
    }
}

// --- Weekday ---------------------------------------------------------------------------------

TEST_F(DateFunctionsTest, WeekdayNumberings) {
    // A negative serial is cut toward zero to find its day: -1.25 is day -1, a Friday, with 06:00
    // as its time. Rounding down would give day -2, a Thursday.
    struct Case {
        double serial;
        int sundayFirst;  // type 1 (Sunday 1 .. Saturday 7), from Python's datetime
        const char* date;
    } cases[] = {
        {36526, 7, "2000-01-01, a Saturday"}, {36527, 1, "2000-01-02, a Sunday"},
        {36528, 2, "2000-01-03, a Monday"},   {36585, 3, "2000-02-29, a Tuesday"},
        {61, 5, "1900-03-01, a Thursday"},    {60, 4, "1900-02-28, a Wednesday"},
        {0, 7, "1899-12-30, a Saturday"},     {-1, 6, "1899-12-29, a Friday"},
        {-1.25, 6, "1899-12-29 06:00"},       {2958465, 6, "9999-12-31, a Friday"},
        {-657434, 6, "0100-01-01, a Friday"}, {36526.99, 7, "late on a Saturday"},
    };
    for (const Case& c : cases) {
        // Shifts the Sunday-first number to a Monday-first one: Saturday (7 + 5) % 7 = 5, Sunday
        // (1 + 5) % 7 = 6, Monday (2 + 5) % 7 = 0. Type 3 expects this value and type 2 one more.
        int monday0 = (c.sundayFirst + 5) % 7;  // Monday 0 .. Sunday 6
        // Leaving the type out must equal type 1.
        ExpectNumber(Call(FnWeekday, {Num(c.serial)}), c.sundayFirst, c.date);
        ExpectNumber(Call(FnWeekday, {Num(c.serial), Num(1)}), c.sundayFirst, std::string(c.date) + " type 1");
        ExpectNumber(Call(FnWeekday, {Num(c.serial), Num(2)}), monday0 + 1, std::string(c.date) + " type 2");
        ExpectNumber(Call(FnWeekday, {Num(c.serial), Num(3)}), monday0, std::string(c.date) + " type 3");
        // Any other type gives the first numbering by design (no error).
        ExpectNumber(Call(FnWeekday, {Num(c.serial), Num(4)}), c.sundayFirst, std::string(c.date) + " type 4");
        ExpectNumber(Call(FnWeekday, {Num(c.serial), Num(0)}), c.sundayFirst, std::string(c.date) + " type 0");
    }
    // The type is truncated toward zero.
    ExpectNumber(Call(FnWeekday, {Num(36526), Num(2.9)}), 6, "type 2.9");
    // Rounding to the nearest type would make this 4 and give 7 instead.
    ExpectNumber(Call(FnWeekday, {Num(36526), Num(3.5)}), 5, "type 3.5");
}

TEST_F(DateFunctionsTest, WeekdayOfArgumentsOutsideTheCalendar) {
    // Both limits are inclusive: 2958465 and -657434 have a weekday in the test above, and one day
    // further out is an error.
    ExpectError(Call(FnWeekday, {Num(2958466)}), kCellErrorValue, "past 9999-12-31");
    ExpectError(Call(FnWeekday, {Num(-657435)}), kCellErrorValue, "before 0100-01-01");
    // An unknown numeric type falls back to the first numbering, but an error given as the type is
    // passed on.
    ExpectError(Call(FnWeekday, {Num(36526), Err(kCellErrorNum)}), kCellErrorNum, "an error type");
    ExpectError(Call(FnWeekday, {Text(L"abc"), Num(1)}), kCellErrorValue, "a text serial");
    ExpectNumber(Call(FnWeekday, {Bool(true)}), 1, "TRUE is 1 as a number: 1899-12-31, a Sunday");
}

// --- Time ------------------------------------------------------------------------------------

TEST_F(DateFunctionsTest, TimeKeepsOnlyTheTimeOfDay) {
    // The parts add up to seconds and whole days are removed, leaving a value from 0 up to but not
    // including 1. For {1, -30, 0} that is 3600 - 1800 = 1800 seconds, or 0.5/24; for {-1, 0, 0}
    // it is -3600 + 86400 = 82800 seconds, or 23/24.
    struct Case {
        double hour, minute, second;
        double serial;
        const char* what;
    } cases[] = {
        {12, 0, 0, 0.5, "noon"},
        {0, 0, 1, kOneSecond, "one second"},
        {14, 30, 15, 0.6043402777777778, "14:30:15"},
        {0, 90, 0, 0.0625, "90 minutes carry into the hour"},
        {0, 0, 3661, 3661 * kOneSecond, "seconds carry into minutes and hours"},
        {25, 0, 0, 1.0 / 24, "whole days drop out"},
        {24, 0, 0, 0, "a whole day is midnight"},
        {48, 0, 30, 30 * kOneSecond, "two days and 30 seconds"},
        {1.9, 1.9, 1.9, 3661 * kOneSecond, "fractions are dropped"},
        // Whole days drop out in the other direction too, where other
        // spreadsheets give an error for a negative time.
        {-1, 0, 0, 23.0 / 24, "an hour before midnight"},
        {0, 0, -1, 1 - kOneSecond, "a second before midnight"},
        {1, -30, 0, 0.5 / 24, "00:30"},
    };
    for (const Case& c : cases) {
        ExpectDateTime(Call(FnTime, {Num(c.hour), Num(c.minute), Num(c.second)}), c.serial, c.what);
    }
}

TEST_F(DateFunctionsTest, TimeOfHugeOrWrongArguments) {
    // The last two values lie just outside the int32_t range, one past each end, where a careless
    // conversion first goes wrong.
    for (double huge : {1e300, -1e300, 2147483648.0, -2147483649.0}) {
        CellValue result = Call(FnTime, {Num(huge), Num(huge), Num(huge)});
        ASSERT_EQ(result.type, kValueDateTime) << huge;
        EXPECT_GE(result.GetDouble(), 0) << huge;
        // Exactly 1 would be midnight of the next day, so the upper bound is strict. No particular
        // time is expected for such arguments.
        EXPECT_LT(result.GetDouble(), 1) << huge;
    }
    ExpectError(Call(FnTime, {Num(1), Text(L"x"), Num(0)}), kCellErrorValue, "a text minute");
    ExpectError(Call(FnTime, {Err(kCellErrorRef), Num(0), Err(kCellErrorNA)}), kCellErrorRef, "two errors");
}

// --- Now and Today ---------------------------------------------------------------------------

double LocalSerial(const SYSTEMTIME& t, bool withTime) {
    SerialDateTime serial = 0;
    // Milliseconds are passed along with the time; without them the reading taken after Now would
    // be up to a second early as an upper bound. Without the time the result is the whole serial
    // of that midnight.
    if (withTime)
        DateTimeToSerial(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, &serial, true, t.wMilliseconds);
    else
        DateTimeToSerial(t.wYear, t.wMonth, t.wDay, 0, 0, 0, &serial, true);
    return serial;
}

TEST_F(DateFunctionsTest, TodayIsTheLocalDateAtMidnight) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    CellValue today = Call(FnToday, {});
    GetLocalTime(&after);
    ASSERT_EQ(today.type, kValueDateTime);
    double serial = today.GetDouble();
    // A whole serial has no time of day, and whole numbers of this size are exact in a double, so
    // no tolerance is needed.
    EXPECT_EQ(serial, std::floor(serial));
    // Either side of a midnight that passed during the call.
    EXPECT_TRUE(serial == LocalSerial(before, false) || serial == LocalSerial(after, false)) << serial;
}

TEST_F(DateFunctionsTest, NowIsTheLocalDateAndTime) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    CellValue now = Call(FnNow, {});
    GetLocalTime(&after);
    ASSERT_EQ(now.type, kValueDateTime);
    double serial = now.GetDouble();
    // One millisecond, the resolution of SYSTEMTIME. It absorbs rounding between two serials
    // computed separately.
    const double slack = 1e-3 * kOneSecond;
    EXPECT_GE(serial, LocalSerial(before, true) - slack);
    EXPECT_LE(serial, LocalSerial(after, true) + slack);
    // Keeps the two readings close together; with a wide gap the bounds above would say little
    // about Now.
    EXPECT_LT(LocalSerial(after, true) - LocalSerial(before, true), 60 * kOneSecond);
}

// --- Datevalue and Timevalue -------------------------------------------------------------------

struct TextCase {
    // The same text is given to both Datevalue and Timevalue.
    const wchar_t* text;
    double date;  // whole days, or -1 for #VALUE!
    // Fraction of a day; not looked at when date is -1.
    double time;
};

void ExpectDateAndTimeValues(const TextCase& c, const std::string& where) {
    std::string what = Narrow(c.text) + " " + where;
    CellValue date = Call(FnDatevalue, {Text(c.text)});
    CellValue time = Call(FnTimevalue, {Text(c.text)});
    // A negative date marks a text that cannot be read. Both functions must then fail, so
    // Timevalue may not accept a text that Datevalue refuses.
    if (c.date < 0) {
        ExpectError(date, kCellErrorValue, "Datevalue " + what);
        ExpectError(time, kCellErrorValue, "Timevalue " + what);
        return;
    }
    // Plain numbers, not dates.
    ExpectNumber(date, c.date, "Datevalue " + what);
    ExpectNumber(time, c.time, "Timevalue " + what);
}

TEST_F(DateFunctionsTest, DatevalueAndTimevalueSplitATypedDateTime) {
    // A text with only a time has date 0, and one with only a date has time 0, rather than an
    // error. 14:30 is 52200 of 86400 seconds, or 0.6041666666666666.
    const TextCase cases[] = {
        {L"1/2/2003 14:30", 37623, 0.6041666666666666},
        {L"2/29/2000", 36585, 0},
        {L"3/1/1900", 61, 0},
        {L"2/28/1900 18:00", 60, 0.75},
        {L"14:30:15", 0, 0.6043402777777778},
        {L"2:30 PM", 0, 0.6041666666666666},
        {L"2/29/1900", -1, 0},  // no such day
        {L"abc", -1, 0},
        {L"36526", -1, 0},  // a number is no date text
        {L"", -1, 0},
        {L"=Date(2000,1,1)", -1, 0},  // formulas are not run
    };
    for (const TextCase& c : cases) ExpectDateAndTimeValues(c, "with month-day-year dates");
}

TEST_F(DateFunctionsTest, DatevalueReadsTextsUnderTheRegionalSettings) {
    // The same digits change meaning with the order of day and month: 1/2/2003 above is 2 January
    // (37623), 1.2.2003 here is 1 February (37653). The slash is no longer the date separator, so
    // 2/29/2000 is refused.
    LocaleSource dotted;
    dotted.decimal = L",";
    dotted.thousands = L".";
    dotted.list = L";";
    dotted.date = L".";
    dotted.dateOrder = L"1";
    // Has to come before the calls, which take no locale argument and read their texts under the
    // settings in force.
    LocaleSettings::Apply(dotted);
    const TextCase cases[] = {
        {L"1.2.2003", 37653, 0},  // 1 February 2003
        {L"29.2.2000 18:00", 36585, 0.75},
        {L"2/29/2000", -1, 0},
    };
    for (const TextCase& c : cases) ExpectDateAndTimeValues(c, "with day.month.year dates");
}

TEST_F(DateFunctionsTest, DatevalueOfOtherArguments) {
    // A date value is read through its text.
    ExpectNumber(Call(FnDatevalue, {Date(36526)}), 36526, "a DateTime");
    ExpectNumber(Call(FnTimevalue, {Date(0.75)}), 0.75, "a time");
    // The same 36526 that works as a DateTime fails as a number, because its text is only digits.
    ExpectError(Call(FnDatevalue, {Num(36526)}), kCellErrorValue, "a number");
    ExpectError(Call(FnDatevalue, {Blank()}), kCellErrorValue, "an empty argument");
    ExpectError(Call(FnDatevalue, {Bool(true)}), kCellErrorValue, "a logical value");
    ExpectError(Call(FnTimevalue, {Err(kCellErrorNA)}), kCellErrorNA, "an error");
}

TEST_F(DateFunctionsTest, DatevalueReleasesTheStringsItReads) {
    // The count is compared before and after, so only strings left behind by the calls in between
    // matter, not those already in use.
    int32_t before = UsedStrings();
    // Covers a date, a time and a text that fails, since the error path has to release its string
    // too.
    for (const wchar_t* text : {L"1/2/2003", L"abc", L"14:30"}) {
        Call(FnDatevalue, {Text(text)});
        Call(FnTimevalue, {Text(text)});
    }
    Call(FnDatevalue, {Date(36526)});  // its text is made in the pool
    // Day also reads texts as dates and must release its argument in the same way.
    Call(FnDay, {Text(L"1/2/2003")});
    EXPECT_EQ(UsedStrings(), before);
}

}  // namespace
