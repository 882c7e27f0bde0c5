// The General text of a number: the program's ordinary number-to-text
// conversion (cell display without fitting, plain text of values). Defined
// with the number formats (number_format.cpp).
#pragma once

// Values above 1e10 or below -1e10 and non-zero values within ±1e-4 are
// printed with "%.14e" (mantissa zeros trimmed, exponent without plus sign and
// leading zeros); others with a count of decimals chosen by magnitude and
// trailing zeros trimmed. `decimalSeparator` replaces the point.
void FormatGeneralNumber(double value, wchar_t* buffer, int capacity, wchar_t decimalSeparator = L'.');
