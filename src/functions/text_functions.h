// The worksheet functions of the Text category.
//
// Every text is UTF-16 and every length and position counts UTF-16 units,
// one-based where the user sees them. Texts are popped with PopString (numbers
// and logical values become their plain text, an empty cell the empty text);
// each handler releases the pool references it popped, whatever its outcome,
// and pushes its result as a new String unless said otherwise. Counts and
// positions are popped with PopInteger. Range and count errors are #VALUE!, and
// so is a result longer than kStringLengthLimit (nothing of that size is made).
#pragma once
#include <cstdint>

#include "model/cell_value.h"

// Rept adds a copy only while the result stays below this length.
constexpr int32_t kReptLimit = 1000;
// Fixed shows at most this many decimals.
constexpr int32_t kFixedMaxDecimals = 9;

void FnLen();          // (text) its length, as a Number
void FnLeft();         // (text, n = 1) the first n characters
void FnRight();        // (text, n = 1) the last n characters
void FnMid();          // (text, start, count)
void FnExact();        // (text1, text2) equal, letter case included
void FnLower();        // (text)
void FnUpper();        // (text)
void FnProper();       // (text) first letter of each word raised, the rest lowered
void FnReplace();      // (oldText, start, count, newText)
void FnCode();         // (text) code of the first character
void FnChar();         // (number) the character of that code
void FnValue();        // (text) the number a typed entry of the text gives
void FnFind();         // (findText, withinText, start = 1) case-sensitive position
void FnSubstitute();   // (text, oldText, newText [, instance])
void FnRept();         // (text, n)
void FnT();            // (value) a String as it stands, else the empty text
void FnFixed();        // (number, decimals = 2, noSeparators = FALSE)
void FnConcatenate();  // (text1 ... text30)
void FnTrim();         // (text) outer spaces removed, inner runs reduced to one
void FnClean();        // (text) control characters (codes 0-31) removed

// Rounds x at a negative count of decimals d (d = -2 rounds to hundreds),
// halves away from zero with a margin of 1e-11; 0 when 10^-d overflows.
double RoundNegativeDecimals(double x, double d);

// The text of Fixed: the number rounded at `decimals` (0 to 9) decimals,
// halves away from zero, with the regional decimal separator, and the
// regional thousands separator between groups of three integer digits unless
// `noSeparators`; a negative number that shows as zero loses its sign. A
// buffer of kFixedTextCapacity characters holds any finite number; a shorter
// one gets the text cut. False for a number that is not finite.
constexpr int32_t kFixedTextCapacity = 512;
bool FormatFixedText(double number, int32_t decimals, bool noSeparators, wchar_t* out, int32_t capacity);
