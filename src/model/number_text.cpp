/*
 * Turns a double into its General text: the magnitude picks exponent or fixed notation, trailing
 * zeros are trimmed from the printed digits, and the result goes into the caller's wide buffer
 * with the requested decimal separator.
 */
#include "model/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {
// Removes trailing zeros after the point, and the point when nothing is left.
void TrimDecimals(char* text) {
    // Without a point the zeros belong to the integer: 100 must not shrink to 1.
    if (!std::strchr(text, '.')) return;
    size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == '0') text[--length] = '\0';
    if (length > 0 && text[length - 1] == '.') text[--length] = '\0';
}
}  // namespace

void FormatGeneralNumber(double value, wchar_t* buffer, int capacity, wchar_t decimalSeparator) {
    if (capacity <= 0) return;
    char text[400];
    double magnitude = std::fabs(value);
    if (magnitude > 1e10 || (magnitude > 0 && magnitude < 1e-4)) {
        std::snprintf(text, sizeof text, "%.14e", value);
        char* e = std::strchr(text, 'e');
        char exponent[16] = "";
        if (e) {
            const char* digits = e + 1;
            bool negative = *digits == '-';
            if (*digits == '+' || *digits == '-') ++digits;
            while (*digits == '0' && digits[1] != '\0') ++digits;
            std::snprintf(exponent, sizeof exponent, "e%s%s", negative ? "-" : "", digits);
            *e = '\0';
        }
        // Trimming works from the end, so the exponent has to be cut off first: 0.00001 becomes
        // "1" and then "1e-5".
        TrimDecimals(text);
        std::strncat(text, exponent, sizeof text - std::strlen(text) - 1);
    } else {
        static const double kLimits[] = {0.001, 0.01, 0.1, 1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        int decimals = 4;
        // 1234.5 first falls below a limit at i = 7 (1e4) and gets 10 decimals; from 1e9 up the 4
        // stays.
        for (int i = 0; i < 13; ++i) {
            if (magnitude < kLimits[i]) {
                decimals = 17 - i;
                break;
            }
        }
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        TrimDecimals(text);
        // Negative zero is printed with its sign and trims to "-0".
        if (std::strcmp(text, "-0") == 0) std::strcpy(text, "0");
    }
    int i = 0;
    for (; text[i] && i < capacity - 1; ++i) buffer[i] = text[i] == '.' ? decimalSeparator : static_cast<wchar_t>(text[i]);
    buffer[i] = L'\0';
}
