#include "model/serial_date.h"

#include <cmath>

namespace {

// Days before each month of a common year; entry 12 is the whole year.
constexpr int32_t kDaysBeforeMonth[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Days from 0000-01-01 (proleptic) to 1899-12-30.
constexpr int32_t kDaysToSerialZero = 693959;
constexpr int32_t kDaysIn400Years = 146097;
constexpr int32_t kDaysInCommonCentury = 36524;
constexpr int32_t kDaysIn4Years = 1461;

// Half a millisecond in days: the rounding applied before the time is cut to
// whole seconds.
constexpr double kHalfMillisecond = 5.787037037037037e-9;

}  // namespace

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int32_t DaysInMonth(int64_t year, int32_t month) {
    if (month < 1 || month > 12) return 0;
    int32_t days = kDaysBeforeMonth[month] - kDaysBeforeMonth[month - 1];
    if (month == 2 && IsLeapYear(year)) ++days;
    return days;
}

bool SerialToDateTime(SerialDateTime serial, SYSTEMTIME* parts) {
    // Written so that NaN fails too.
    if (!(serial >= kMinSerialDateTime && serial <= kMaxSerialDateTime)) return false;

    // Below 0 the integer part names the day and the fraction's magnitude the
    // time of day. Turning that into a count that grows with time lets the
    // rounding carry a time just before midnight into the following day in
    // both halves of the range (-0.99999999999 is 1899-12-31 00:00, not
    // 1899-12-29).
    double whole = std::trunc(serial);
    double linear = serial >= 0 ? serial : whole + (whole - serial);
    double rounded = linear + kHalfMillisecond;
    double dayStart = std::floor(rounded);
    int32_t days = static_cast<int32_t>(dayStart);
    int32_t secondsOfDay = static_cast<int32_t>((rounded - dayStart) * 86400.0);
    if (secondsOfDay > 86399) secondsOfDay = 86399;

    int32_t absolute = days + kDaysToSerialZero;  // at least 36525 in the valid range
    WORD dayOfWeek = static_cast<WORD>((absolute - 1) % 7);

    // Split the day number into 400-year blocks, centuries, 4-year blocks and
    // years. The first century of a 400-year block and every 4-year block but
    // the first of the other centuries hold a leap year at their start.
    int32_t q400 = absolute / kDaysIn400Years;
    int32_t rest = absolute % kDaysIn400Years;
    int32_t century = (rest - 1) / kDaysInCommonCentury;
    int32_t years4;
    int32_t day;
    bool blockHasLeapYear = true;
    if (century != 0) {
        rest = (rest - 1) % kDaysInCommonCentury;
        years4 = (rest + 1) / kDaysIn4Years;
        if (years4 != 0) {
            day = (rest + 1) % kDaysIn4Years;
        } else {
            blockHasLeapYear = false;  // the block that starts with the century year
            day = rest;
        }
    } else {
        years4 = rest / kDaysIn4Years;
        day = rest % kDaysIn4Years;
    }

    int32_t yearInBlock;
    if (blockHasLeapYear) {
        yearInBlock = (day - 1) / 365;  // the first year has 366 days
        if (yearInBlock != 0) day = (day - 1) % 365;
    } else {
        yearInBlock = day / 365;
        day %= 365;
    }
    int32_t year = q400 * 400 + century * 100 + years4 * 4 + yearInBlock;

    // `day` is the 0-based day of the year.
    int32_t month;
    int32_t dayOfMonth;
    bool leapYear = blockHasLeapYear && yearInBlock == 0;
    if (leapYear && day == 59) {
        month = 2;
        dayOfMonth = 29;
    } else {
        if (leapYear && day >= 60) --day;
        ++day;  // 1-based day of a common year, 1 to 365
        month = (day >> 5) + 1;  // the month is never before day / 32
        while (month < 12 && day > kDaysBeforeMonth[month]) ++month;
        dayOfMonth = day - kDaysBeforeMonth[month - 1];
    }

    parts->wYear = static_cast<WORD>(year);
    parts->wMonth = static_cast<WORD>(month);
    parts->wDayOfWeek = dayOfWeek;
    parts->wDay = static_cast<WORD>(dayOfMonth);
    parts->wHour = static_cast<WORD>(secondsOfDay / 3600);
    parts->wMinute = static_cast<WORD>(secondsOfDay / 60 % 60);
    parts->wSecond = static_cast<WORD>(secondsOfDay % 60);
    parts->wMilliseconds = 0;
    return true;
}

bool DateTimeToSerial(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second, SerialDateTime* serial, bool validate, int32_t millisecond) {
    // The table of month starts has nothing before January.
    if (month < 1) return false;

    int64_t y = year;
    int64_t m = month;
    if (validate) {
        if (year < 0 || year > 9999 || month > 12) return false;
        if (day < 1 || day > DaysInMonth(year, month)) return false;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
            return false;
        if (millisecond < 0 || millisecond >= 1000) return false;
    } else if (m > 12) {
        y += (m - 1) / 12;
        m = (m - 1) % 12 + 1;
    }

    int64_t date = y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[m - 1] + day;
    if (m <= 2 && IsLeapYear(y)) --date;  // the year's own leap day is still ahead
    date -= kDaysToSerialZero;

    int64_t seconds = static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
    double time = static_cast<double>(seconds) * (1.0 / 86400.0) +
                  static_cast<double>(millisecond) * (1.0 / 86400000.0);
    double days = static_cast<double>(date);
    *serial = date >= 0 ? days + time : days - time;
    return true;
}
