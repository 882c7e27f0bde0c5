// Worksheet functions of the Date & Time category.
//
// Dates and times are serial date-times (whole days since 1899-12-30, the
// fraction the time of day). Results that are points in time are pushed as
// DateTime values so that they show as dates; parts of a date and the results
// of Datevalue and Timevalue are Numbers.
#pragma once

// Day, Month, Year, Hour, Minute, Second (serial): the part of the serial's
// date or time. The serial is read as a date (a text that reads as a date or
// time, a Logical or Integer counts as 0); a serial below 0 or outside the
// calendar's range gives #VALUE!.
void FnDay();
void FnMonth();
void FnYear();
void FnHour();
void FnMinute();
void FnSecond();

// Weekday (serial, type = 1): 1 (Sunday) to 7 (Saturday); type 2 gives
// Monday 1 to Sunday 7, type 3 Monday 0 to Sunday 6, any other type the
// first numbering. Negative serials are days before 1899-12-30.
void FnWeekday();

// Date (year, month, day): a year below 1900 has 1900 added; a month beyond
// 12 carries into the following years and a month of 0 or below back into
// the previous ones (month 0 is December of the year before); a day beyond
// the month's length, or of 0 or below, counts on into the neighbouring
// months. The parts are truncated toward zero and not validated otherwise.
void FnDate();

// Time (hour, minute, second): the time of day of those parts; whole days
// drop out, so Time(25, 0, 0) equals Time(1, 0, 0) and Time(-1, 0, 0)
// equals Time(23, 0, 0).
void FnTime();

// Now (): the local date and time, to the millisecond.
void FnNow();
// Today (): the local date at midnight.
void FnToday();

// Datevalue (text): the text read as a typed entry under the regional
// settings; a date or time gives its whole days as a Number, anything else
// #VALUE!.
void FnDatevalue();
// Timevalue (text): as Datevalue, giving the time of day.
void FnTimevalue();
