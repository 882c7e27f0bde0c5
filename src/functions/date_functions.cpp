#include "functions/date_functions.h"

#include <cmath>
#include <cstdint>
#include <windows.h>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_input.h"
#include "model/cell_value.h"
#include "model/ref_counted_pool.h"
#include "model/serial_date.h"

namespace {

// Truncates toward zero into the int32 range, saturating at its ends; NaN
// gives 0. Keeps huge arguments from overflowing the calendar arithmetic.
int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    double whole = std::trunc(value);
    if (whole >= 2147483647.0) return INT32_MAX;
    if (whole <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(whole);
}

// Pops the one serial argument of the part functions and splits it. False
// when the result (the pending error or #VALUE!) has already been pushed.
bool PopSerialParts(SYSTEMTIME& parts) {
    double serial = 0;
    PopDateTime(serial);
    if (!CheckPendingError()) return false;
    if (serial < 0 || !SerialToDateTime(serial, &parts)) {
        PushError(kCellErrorValue);
        return false;
    }
    return true;
}

enum class DatePart { kDay, kMonth, kYear, kHour, kMinute, kSecond };

void PushDatePart(DatePart part) {
    SYSTEMTIME parts;
    if (!PopSerialParts(parts)) return;
    WORD value = 0;
    switch (part) {
        case DatePart::kDay: value = parts.wDay; break;
        case DatePart::kMonth: value = parts.wMonth; break;
        case DatePart::kYear: value = parts.wYear; break;
        case DatePart::kHour: value = parts.wHour; break;
        case DatePart::kMinute: value = parts.wMinute; break;
        case DatePart::kSecond: value = parts.wSecond; break;
    }
    PushNumber(value);
}

// Pops the text argument of Datevalue and Timevalue and reads it as a typed
// entry. False when the result (the pending error or #VALUE!) has already
// been pushed.
bool PopDateTimeText(double& serial) {
    int32_t index = -1;
    PopString(index);
    if (!CheckPendingError()) {
        if (g_stringPool) g_stringPool->Release(index);
        return false;
    }
    const wchar_t* text = kEmptyString;
    if (index != -1 && g_stringPool) {
        if (auto* pooled = static_cast<const wchar_t*>(g_stringPool->Get(index))) text = pooled;
    }
    CellValue parsed{};
    parsed.SetEmpty();
    ParseCellInput(parsed, text, g_evaluator.currentPosition, nullptr, true);
    if (g_stringPool) g_stringPool->Release(index);

    bool isDateTime = parsed.type == kValueDateTime;
    if (isDateTime) serial = parsed.GetDouble();
    CellValue::Release(parsed, false);
    if (!isDateTime) {
        PushError(kCellErrorValue);
        return false;
    }
    return true;
}

constexpr int64_t kSecondsPerDay = 86400;

}  // namespace

void FnDay() { PushDatePart(DatePart::kDay); }
void FnMonth() { PushDatePart(DatePart::kMonth); }
void FnYear() { PushDatePart(DatePart::kYear); }
void FnHour() { PushDatePart(DatePart::kHour); }
void FnMinute() { PushDatePart(DatePart::kMinute); }
void FnSecond() { PushDatePart(DatePart::kSecond); }

void FnWeekday() {
    double type = 1;
    if (g_evaluator.argumentCount >= 2) PopNumber(type);
    double serial = 0;
    PopNumber(serial);
    if (!CheckPendingError()) return;
    SYSTEMTIME parts;
    if (!SerialToDateTime(serial, &parts)) {
        PushError(kCellErrorValue);
        return;
    }
    int32_t sunday0 = parts.wDayOfWeek;         // 0 Sunday .. 6 Saturday
    int32_t monday0 = (sunday0 + 6) % 7;        // 0 Monday .. 6 Sunday
    int32_t result;
    switch (TruncateToInt32(type)) {
        case 2: result = monday0 + 1; break;
        case 3: result = monday0; break;
        default: result = sunday0 + 1; break;
    }
    PushNumber(result);
}

void FnDate() {
    double dayArg = 0, monthArg = 0, yearArg = 0;
    PopNumber(dayArg);
    PopNumber(monthArg);
    PopNumber(yearArg);
    if (!CheckPendingError()) return;

    int64_t year = TruncateToInt32(yearArg);
    int64_t month = TruncateToInt32(monthArg);
    int32_t day = TruncateToInt32(dayArg);
    if (year < 1900) year += 1900;
    // The calendar has no month before January: months of 0 and below carry
    // back into the previous years, month 0 being December of the year
    // before. Months above 12 carry forward in DateTimeToSerial.
    if (month < 1) {
        int64_t yearsBack = (12 - month) / 12;
        year -= yearsBack;
        month += 12 * yearsBack;
    }
    // Years before 0 have no calendar; such dates lie far outside the range
    // of serials anyway.
    if (year < 0) year = 0;
    if (year > INT32_MAX) year = INT32_MAX;

    SerialDateTime serial = 0;
    DateTimeToSerial(static_cast<int32_t>(year), static_cast<int32_t>(month), day, 0, 0, 0, &serial, false);
    PushDateTime(serial);
}

void FnTime() {
    double secondArg = 0, minuteArg = 0, hourArg = 0;
    PopNumber(secondArg);
    PopNumber(minuteArg);
    PopNumber(hourArg);
    if (!CheckPendingError()) return;

    // Whole days drop out: only the time of day of the sum is kept (taken
    // before the conversion, so that it is exact and never negative).
    int64_t seconds = static_cast<int64_t>(TruncateToInt32(hourArg)) * 3600 +
                      static_cast<int64_t>(TruncateToInt32(minuteArg)) * 60 + TruncateToInt32(secondArg);
    seconds %= kSecondsPerDay;
    if (seconds < 0) seconds += kSecondsPerDay;

    SerialDateTime serial = 0;
    DateTimeToSerial(1899, 12, 30, 0, 0, static_cast<int32_t>(seconds), &serial, false);
    PushDateTime(serial - std::floor(serial));
}

void FnNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SerialDateTime serial = 0;
    DateTimeToSerial(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, &serial, false,
                     now.wMilliseconds);
    PushDateTime(serial);
}

void FnToday() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    SerialDateTime serial = 0;
    DateTimeToSerial(now.wYear, now.wMonth, now.wDay, 0, 0, 0, &serial, false);
    PushDateTime(serial);
}

void FnDatevalue() {
    double serial = 0;
    if (!PopDateTimeText(serial)) return;
    PushNumber(std::trunc(serial));
}

void FnTimevalue() {
    double serial = 0;
    if (!PopDateTimeText(serial)) return;
    PushNumber(serial - std::trunc(serial));
}
