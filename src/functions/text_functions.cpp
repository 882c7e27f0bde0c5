#include "functions/text_functions.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <windows.h>

#include "formula/evaluator_state.h"
#include "formula/value_stack.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/locale_settings.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"

namespace {

// A text popped from the value stack, holding the pool reference that
// PopString handed over until the handler ends.
struct PoppedText {
    int32_t index = -1;
    const wchar_t* text = kEmptyString;
    int32_t length = 0;

    PoppedText() = default;
    PoppedText(const PoppedText&) = delete;
    PoppedText& operator=(const PoppedText&) = delete;
    ~PoppedText() {
        if (index != -1 && g_stringPool) g_stringPool->Release(index);
    }

    void Pop() {
        PopString(index);
        if (index != -1 && g_stringPool) {
            if (auto* pooled = static_cast<const wchar_t*>(g_stringPool->Get(index))) text = pooled;
        }
        length = static_cast<int32_t>(std::wcslen(text));
    }
};

int32_t ArgumentCount() { return g_evaluator.argumentCount; }

void PushValueError() { PushError(kCellErrorValue); }

// A work buffer of `length` characters and a terminator in the private heap;
// null with error 15 when memory runs out.
wchar_t* AllocText(int64_t length) {
    auto* buffer = static_cast<wchar_t*>(WorkbookAlloc(static_cast<size_t>(length + 1) * sizeof(wchar_t)));
    if (!buffer) SetError(kErrOutOfMemory);
    return buffer;
}

// Pushes a work buffer as the result and frees it; a missing buffer (memory
// ran out) gives #VALUE!.
void PushAndFree(wchar_t* buffer) {
    if (!buffer) {
        PushValueError();
        return;
    }
    PushString(buffer);
    WorkbookFree(buffer);
}

// Pushes `length` characters from `start` as a new String.
void PushSpan(const wchar_t* start, int32_t length) {
    if (length <= 0) {
        PushString(kEmptyString);
        return;
    }
    wchar_t* buffer = AllocText(length);
    if (buffer) {
        std::wmemcpy(buffer, start, length);
        buffer[length] = L'\0';
    }
    PushAndFree(buffer);
}

// The joined length of pieces, or -1 when it passes the result limit.
int64_t CheckedLength(int64_t length) { return length > kStringLengthLimit ? -1 : length; }

// Appends `length` characters at *cursor and moves the cursor past them.
void Append(wchar_t*& cursor, const wchar_t* text, int64_t length) {
    if (length <= 0) return;
    std::wmemcpy(cursor, text, static_cast<size_t>(length));
    cursor += length;
}

// Changes letter case of a text the way the platform maps it.
enum class CaseMapping { kLower, kUpper };

void PushMappedCase(CaseMapping mapping) {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    wchar_t* buffer = AllocText(text.length);
    if (buffer) {
        std::wmemcpy(buffer, text.text, static_cast<size_t>(text.length) + 1);
        if (text.length > 0) {
            if (mapping == CaseMapping::kLower)
                CharLowerBuffW(buffer, static_cast<DWORD>(text.length));
            else
                CharUpperBuffW(buffer, static_cast<DWORD>(text.length));
        }
    }
    PushAndFree(buffer);
}

wchar_t LowerChar(wchar_t c) {
    CharLowerBuffW(&c, 1);
    return c;
}

wchar_t UpperChar(wchar_t c) {
    CharUpperBuffW(&c, 1);
    return c;
}

// Left and Right: the first or last n characters (n = 1 when absent).
void PushEnd(bool fromLeft) {
    int32_t n = 1;
    if (ArgumentCount() >= 2) PopInteger(n);
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    if (n < 0) {
        PushValueError();
        return;
    }
    int32_t take = n < text.length ? n : text.length;
    PushSpan(fromLeft ? text.text : text.text + text.length - take, take);
}

// The position of the first occurrence of `find` in `text` at or after
// `from`; -1 when none. `find` is not empty.
int32_t FindFrom(const PoppedText& text, const PoppedText& find, int32_t from) {
    if (from < 0 || from > text.length) return -1;
    const wchar_t* hit = std::wcsstr(text.text + from, find.text);
    return hit ? static_cast<int32_t>(hit - text.text) : -1;
}

// The bit pattern of the rounding constant of RoundNegativeDecimals.
constexpr double kHalfWithMargin = 0.50000000001;
static_assert(std::bit_cast<uint64_t>(kHalfWithMargin) == 0x3FE0000000015FD8ull);

}  // namespace

// --- Length, pieces and comparison --------------------------------------------

void FnLen() {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    PushNumber(text.length);
}

void FnLeft() { PushEnd(true); }

void FnRight() { PushEnd(false); }

void FnMid() {
    int32_t count = 0;
    int32_t start = 0;
    PopInteger(count);
    PopInteger(start);
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    if (start < 1 || count < 0) {
        PushValueError();
        return;
    }
    int64_t first = static_cast<int64_t>(start) - 1;
    if (first >= text.length) {
        PushString(kEmptyString);
        return;
    }
    int64_t available = text.length - first;
    int32_t take = static_cast<int32_t>(count < available ? count : available);
    PushSpan(text.text + first, take);
}

void FnExact() {
    PoppedText second;
    PoppedText first;
    second.Pop();
    first.Pop();
    if (!CheckPendingError()) return;
    PushBoolean(std::wcscmp(first.text, second.text) == 0 ? 1 : 0);
}

// --- Letter case -----------------------------------------------------------------

void FnLower() { PushMappedCase(CaseMapping::kLower); }

void FnUpper() { PushMappedCase(CaseMapping::kUpper); }

void FnProper() {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    wchar_t* buffer = AllocText(text.length);
    if (buffer) {
        // Waiting for the first letter of a word: only white space starts a
        // new wait, so a digit or a mark before the letter does not end it.
        bool waiting = true;
        for (int32_t i = 0; i < text.length; ++i) {
            wchar_t c = text.text[i];
            if (std::iswspace(c)) {
                waiting = true;
                buffer[i] = c;
            } else if (waiting && IsCharAlphaW(c)) {
                waiting = false;
                buffer[i] = UpperChar(c);
            } else {
                buffer[i] = LowerChar(c);
            }
        }
        buffer[text.length] = L'\0';
    }
    PushAndFree(buffer);
}

// --- Editing -----------------------------------------------------------------------

void FnReplace() {
    PoppedText newText;
    int32_t count = 0;
    double start = 0;
    PoppedText oldText;
    newText.Pop();
    PopInteger(count);
    PopNumber(start);
    oldText.Pop();
    if (!CheckPendingError()) return;
    if (!(start >= 1) || count < 0) {
        PushValueError();
        return;
    }
    // Whole numbers in full: a start or count beyond any text length means
    // "at the end", never a wrapped-around position.
    double startPart = std::trunc(start - 1);
    int64_t keep = startPart >= oldText.length ? oldText.length : static_cast<int64_t>(startPart);
    int64_t resume = keep + count;  // where the rest of oldText starts
    int64_t restLength = resume < oldText.length ? oldText.length - resume : 0;
    int64_t length = CheckedLength(keep + newText.length + restLength);
    if (length < 0) {
        PushValueError();
        return;
    }
    wchar_t* buffer = AllocText(length);
    if (buffer) {
        wchar_t* cursor = buffer;
        Append(cursor, oldText.text, keep);
        Append(cursor, newText.text, newText.length);
        Append(cursor, oldText.text + resume, restLength);
        *cursor = L'\0';
    }
    PushAndFree(buffer);
}

void FnSubstitute() {
    bool allOccurrences = ArgumentCount() < 4;
    int32_t instance = 0;
    if (!allOccurrences) PopInteger(instance);
    PoppedText newText;
    PoppedText oldText;
    PoppedText text;
    newText.Pop();
    oldText.Pop();
    text.Pop();
    if (!CheckPendingError()) return;
    if (!allOccurrences && instance < 1) {
        PushValueError();
        return;
    }
    // An empty oldText occurs nowhere.
    if (oldText.length == 0) {
        PushSpan(text.text, text.length);
        return;
    }

    if (!allOccurrences) {
        // The instance-th occurrence, each search resuming one character
        // after the previous match, so overlapping matches count.
        int32_t at = FindFrom(text, oldText, 0);
        for (int32_t seen = 1; at >= 0 && seen < instance; ++seen) at = FindFrom(text, oldText, at + 1);
        if (at < 0) {
            PushSpan(text.text, text.length);
            return;
        }
        int64_t restLength = text.length - (static_cast<int64_t>(at) + oldText.length);
        int64_t length = CheckedLength(static_cast<int64_t>(at) + newText.length + restLength);
        if (length < 0) {
            PushValueError();
            return;
        }
        wchar_t* buffer = AllocText(length);
        if (buffer) {
            wchar_t* cursor = buffer;
            Append(cursor, text.text, at);
            Append(cursor, newText.text, newText.length);
            Append(cursor, text.text + at + oldText.length, restLength);
            *cursor = L'\0';
        }
        PushAndFree(buffer);
        return;
    }

    // Every occurrence, each search resuming after the text it replaced.
    int64_t occurrences = 0;
    for (int32_t at = FindFrom(text, oldText, 0); at >= 0; at = FindFrom(text, oldText, at + oldText.length))
        ++occurrences;
    int64_t length =
        CheckedLength(text.length + occurrences * (static_cast<int64_t>(newText.length) - oldText.length));
    if (length < 0) {
        PushValueError();
        return;
    }
    wchar_t* buffer = AllocText(length);
    if (buffer) {
        wchar_t* cursor = buffer;
        int32_t done = 0;  // characters of text already copied or replaced
        for (int32_t at = FindFrom(text, oldText, 0); at >= 0; at = FindFrom(text, oldText, done)) {
            Append(cursor, text.text + done, at - done);
            Append(cursor, newText.text, newText.length);
            done = at + oldText.length;
        }
        Append(cursor, text.text + done, text.length - done);
        *cursor = L'\0';
    }
    PushAndFree(buffer);
}

void FnRept() {
    int32_t n = 0;
    PopInteger(n);
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    if (n < 0) {
        PushValueError();
        return;
    }
    // A copy is added only while the result stays below the limit.
    int32_t copies = text.length == 0 ? 0 : (kReptLimit - 1) / text.length;
    if (n < copies) copies = n;
    wchar_t* buffer = AllocText(static_cast<int64_t>(copies) * text.length);
    if (buffer) {
        wchar_t* cursor = buffer;
        for (int32_t i = 0; i < copies; ++i) Append(cursor, text.text, text.length);
        *cursor = L'\0';
    }
    PushAndFree(buffer);
}

void FnConcatenate() {
    int32_t count = ArgumentCount();
    if (count < 0) count = 0;
    // A Call token carries at most 255 arguments; anything beyond is dropped.
    constexpr int32_t kMaxParts = 255;
    if (count > kMaxParts) {
        DropValues(count - kMaxParts);
        count = kMaxParts;
    }
    PoppedText parts[kMaxParts];
    for (int32_t i = count - 1; i >= 0; --i) parts[i].Pop();
    if (!CheckPendingError()) return;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) total += parts[i].length;
    if (CheckedLength(total) < 0) {
        PushValueError();
        return;
    }
    wchar_t* buffer = AllocText(total);
    if (buffer) {
        wchar_t* cursor = buffer;
        for (int32_t i = 0; i < count; ++i) Append(cursor, parts[i].text, parts[i].length);
        *cursor = L'\0';
    }
    PushAndFree(buffer);
}

void FnTrim() {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    wchar_t* buffer = AllocText(text.length);
    if (buffer) {
        int32_t out = 0;
        for (int32_t i = 0; i < text.length; ++i) {
            wchar_t c = text.text[i];
            // A space is kept only after a kept character that is not a
            // space; a trailing one is taken back below.
            if (c == L' ' && (out == 0 || buffer[out - 1] == L' ')) continue;
            buffer[out++] = c;
        }
        if (out > 0 && buffer[out - 1] == L' ') --out;
        buffer[out] = L'\0';
    }
    PushAndFree(buffer);
}

void FnClean() {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    wchar_t* buffer = AllocText(text.length);
    if (buffer) {
        int32_t out = 0;
        for (int32_t i = 0; i < text.length; ++i)
            if (text.text[i] > 31) buffer[out++] = text.text[i];
        buffer[out] = L'\0';
    }
    PushAndFree(buffer);
}

// --- Codes -------------------------------------------------------------------------

void FnCode() {
    PoppedText text;
    text.Pop();
    if (!CheckPendingError()) return;
    if (text.length == 0) {
        PushValueError();
        return;
    }
    PushNumber(static_cast<uint16_t>(text.text[0]));
}

void FnChar() {
    double number = 0;
    PopNumber(number);
    if (!CheckPendingError()) return;
    // One UTF-16 unit: codes from 1 to 65535.
    if (!(number >= 1) || number >= 65536) {
        PushValueError();
        return;
    }
    const wchar_t text[2] = {static_cast<wchar_t>(static_cast<uint32_t>(number)), L'\0'};
    PushString(text);
}

// --- Searching ---------------------------------------------------------------------

void FnFind() {
    int32_t start = 1;
    if (ArgumentCount() >= 3) PopInteger(start);
    PoppedText within;
    PoppedText find;
    within.Pop();
    find.Pop();
    if (!CheckPendingError()) return;
    if (start < 1 || start > within.length) {
        PushValueError();
        return;
    }
    if (find.length == 0) {
        PushNumber(start);
        return;
    }
    int32_t at = FindFrom(within, find, start - 1);
    if (at < 0) {
        PushValueError();
        return;
    }
    PushNumber(static_cast<double>(at) + 1);
}

// --- Values and numbers ------------------------------------------------------------

void FnT() {
    CellValue value;
    PopRawValue(value);
    if (value.type == kValueString || value.type == kValueError) {
        // A text literal as it stands; an error is the result as well.
        PushValue(value);
        return;
    }
    CellValue::Release(value, true);
    PushString(kEmptyString);
}

void FnValue() {
    double number = 0;
    PopNumber(number);
    if (!CheckPendingError()) return;
    PushNumber(number);
}

double RoundNegativeDecimals(double x, double d) {
    // Scaled by dividing by the whole power 10^-d rather than multiplying by
    // the inexact 10^d, so that a result such as 1200 comes out exact.
    double scale = std::pow(10.0, -d);
    if (!std::isfinite(scale)) return 0;
    if (x >= 0) return std::floor(x / scale + kHalfWithMargin) * scale;
    return std::ceil(x / scale - kHalfWithMargin) * scale;
}

namespace {

// Rounds x at `decimals` (0 to 9) decimals, halves away from zero with the
// margin of RoundNegativeDecimals, before the library prints it: the
// library's own rounding takes the binary value to the nearest even digit,
// which would show 0.5 as 0 and 0.125 as 0.12. Numbers too large to have
// digits at that scale are left as they are.
double RoundAtDecimals(double x, int32_t decimals) {
    double scale = std::pow(10.0, decimals);
    double scaled = x * scale;
    if (!(std::fabs(scaled) < 4503599627370496.0)) return x;  // 2^52
    if (x >= 0) return std::floor(scaled + kHalfWithMargin) / scale;
    return std::ceil(scaled - kHalfWithMargin) / scale;
}

}  // namespace

bool FormatFixedText(double number, int32_t decimals, bool noSeparators, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return false;
    out[0] = L'\0';
    if (!std::isfinite(number)) return false;
    if (decimals < 0) decimals = 0;
    if (decimals > kFixedMaxDecimals) decimals = kFixedMaxDecimals;
    // The largest finite double has 309 integer digits: with a sign, 102
    // separators, the point and nine decimals this holds every number.
    wchar_t plain[kFixedTextCapacity];
    FormatFixed(RoundAtDecimals(number, decimals), decimals, false, plain, kFixedTextCapacity);

    const wchar_t* digits = plain;
    bool negative = *digits == L'-';
    if (negative) ++digits;
    int32_t integerDigits = 0;
    while (digits[integerDigits] >= L'0' && digits[integerDigits] <= L'9') ++integerDigits;
    // A negative number that printed as nothing but zeros shows no sign.
    if (negative) {
        bool allZero = true;
        for (const wchar_t* p = digits; *p; ++p)
            if (*p >= L'1' && *p <= L'9') allZero = false;
        negative = !allZero;
    }

    int32_t o = 0;
    auto put = [&](wchar_t c) {
        if (o < capacity - 1) out[o++] = c;
    };
    if (negative) put(L'-');
    for (int32_t i = 0; i < integerDigits; ++i) {
        int32_t left = integerDigits - i;  // digits from this one to the point
        if (!noSeparators && i > 0 && left % 3 == 0) put(g_locale.thousandsSeparator);
        put(digits[i]);
    }
    for (const wchar_t* p = digits + integerDigits; *p; ++p) put(*p);
    out[o] = L'\0';
    return true;
}

void FnFixed() {
    int32_t count = ArgumentCount();
    bool noSeparators = false;
    if (count >= 3) PopBoolean(noSeparators);
    double number = 0;
    int32_t decimals = 2;
    bool badDecimals = false;
    if (count < 2) {
        PopNumber(number);
    } else {
        double wanted = 0;
        PopNumber(wanted);
        PopNumber(number);
        if (std::isnan(wanted)) {
            badDecimals = true;
        } else if (wanted < 0) {
            number = RoundNegativeDecimals(number, std::trunc(wanted));
            decimals = 0;
        } else {
            decimals = wanted >= kFixedMaxDecimals ? kFixedMaxDecimals : static_cast<int32_t>(wanted);
        }
    }
    if (!CheckPendingError()) return;
    wchar_t text[kFixedTextCapacity];
    if (badDecimals || !FormatFixedText(number, decimals, noSeparators, text, kFixedTextCapacity)) {
        PushError(kCellErrorNum);
        return;
    }
    PushString(text);
}
