// Date-time serial numbers and their calendar parts.
//
// A SerialDateTime counts days from 1899-12-30 (serial 0) in the proleptic
// Gregorian calendar: 1900-01-01 is 2, 1900-03-01 is 61, 2000-01-01 is 36526.
// The fraction is the time of day (0.5 is noon). A negative serial counts its
// days towards the past and keeps a positive time of day: -1.25 is
// 1899-12-29 06:00.
#pragma once
#include <cstdint>
#include <windows.h>

using SerialDateTime = double;

// The valid range, inclusive: 0100-01-01 to 9999-12-31 (that day's midnight).
constexpr SerialDateTime kMinSerialDateTime = -657434.0;
constexpr SerialDateTime kMaxSerialDateTime = 2958465.0;

// Splits a serial into calendar parts, rounded to the millisecond and then
// cut to the second (milliseconds are always 0). False, with the parts
// untouched, outside the valid range (and for NaN).
bool SerialToDateTime(SerialDateTime serial, SYSTEMTIME* parts);

// The serial of the given parts.
// With `validate`, false when the year is above 9999 (or negative), the month
// is not 1 to 12, the day is not a day of that month, or the hour, minute,
// second or millisecond lies outside its range.
// Without it, a month above 12 carries into the year and a day beyond the
// month's end (or 0) counts on into the neighbouring months; hours, minutes
// and seconds simply add up. A month below 1 is refused in both modes: the
// caller normalises it first.
bool DateTimeToSerial(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second, SerialDateTime* serial, bool validate,
                      int32_t millisecond = 0);

// Divisible by 4, and not by 100 unless by 400.
bool IsLeapYear(int64_t year);
// The days of a month (1 to 12) in the given year; 0 for another month.
int32_t DaysInMonth(int64_t year, int32_t month);
