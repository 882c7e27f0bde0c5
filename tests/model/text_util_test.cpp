/*
 * Checks the small text and number helpers: copying, comparing and trimming strings, splitting
 * lists, matching wildcards, and testing code pages, signs and ratios. Most tests run a table of
 * cases through one helper and name the failing case in the message. Copies come from the
 * program's own heap and go back through WorkbookFree, whereas trimming works in place on the
 * caller's buffer. Error state is global, so tests that provoke an error clear it or rely on the
 * reset in SetUp.
 */
#include <cwchar>
#include <string>

#include "model/error_state.h"
#include "model/memory.h"
#include "model/numeric_util.h"
#include "model/string_list.h"
#include "model/text_util.h"
#include "test_support.h"

namespace {

class TextUtilTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

// Null and empty input both give null without an error. A null result alone therefore does not
// mean that memory ran out; the pending error tells the two apart.
TEST_F(TextUtilTest, DuplicateStringCopiesIntoThePrivateHeap) {
    wchar_t* copy = DuplicateString(L"Sheet1");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"Sheet1");
    WorkbookFree(copy);
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
    EXPECT_EQ(DuplicateString(L""), nullptr);
    EXPECT_FALSE(ErrorPending());
}

// The capacity leaves out the terminator, so 10 gives room for eleven characters. Unlike
// DuplicateString, this function turns null into an empty buffer that can be written to.
TEST_F(TextUtilTest, DuplicateStringWithRoomKeepsTheRoomAndNeverOverruns) {
    wchar_t* buffer = DuplicateStringWithRoom(L"abc", 10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, L"abc");
    // The whole room of capacity + 1 characters is usable.
    std::wcscpy(buffer, L"0123456789");
    EXPECT_STREQ(buffer, L"0123456789");
    WorkbookFree(buffer);

    wchar_t* empty = DuplicateStringWithRoom(nullptr, 5);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, L"");
    WorkbookFree(empty);

    // A text longer than the room is cut to it.
    wchar_t* cut = DuplicateStringWithRoom(L"abcdefgh", 3);
    ASSERT_NE(cut, nullptr);
    EXPECT_STREQ(cut, L"abc");
    WorkbookFree(cut);

    // A negative capacity counts as 0, which leaves just the terminator.
    wchar_t* none = DuplicateStringWithRoom(L"abc", -4);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, L"");
    WorkbookFree(none);
    EXPECT_FALSE(ErrorPending());
}

TEST_F(TextUtilTest, CopiesSetOutOfMemoryWhenTheHeapIsExhausted) {
    SetAllocationFailure(0);
    EXPECT_EQ(DuplicateString(L"text"), nullptr);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ClearError();
    // The simulated failure is still in force. ClearError removed only the error, so the code
    // checked next must come from this call.
    EXPECT_EQ(DuplicateStringWithRoom(L"text", 10), nullptr);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    // This fixture has no TearDown, so the test has to switch the failure off itself.
    SetAllocationFailure(-1);
}

TEST_F(TextUtilTest, StringsEqualTreatsNullApartFromEmpty) {
    EXPECT_TRUE(StringsEqual(nullptr, nullptr));
    EXPECT_TRUE(StringsEqual(L"", L""));
    EXPECT_TRUE(StringsEqual(L"Abc", L"Abc"));
    EXPECT_FALSE(StringsEqual(L"Abc", L"abc"));
    EXPECT_FALSE(StringsEqual(L"Abc", L"Abc "));
    EXPECT_FALSE(StringsEqual(nullptr, L""));
    EXPECT_FALSE(StringsEqual(L"", nullptr));
}

// Only the ordinary space is removed; tabs and no-break spaces stay and also stop the trimming.
// From " \t " just the tab remains.
TEST_F(TextUtilTest, TrimmingRemovesSpacesOnly) {
    struct Case {
        const wchar_t* text;
        const wchar_t* leading;
        const wchar_t* trailing;
        const wchar_t* both;
    };
    const Case cases[] = {
        {L"  ab c  ", L"ab c  ", L"  ab c", L"ab c"},
        {L"abc", L"abc", L"abc", L"abc"},
        {L"", L"", L"", L""},
        {L"    ", L"", L"", L""},
        {L" ", L"", L"", L""},
        {L"\tx\t", L"\tx\t", L"\tx\t", L"\tx\t"},
        {L" \t ", L"\t ", L" \t", L"\t"},
        {L"\u00a0a\u00a0", L"\u00a0a\u00a0", L"\u00a0a\u00a0", L"\u00a0a\u00a0"},
    };
    for (const Case& c : cases) {
        wchar_t buffer[32];
        std::wcscpy(buffer, c.text);
        // The text is changed in place, so the buffer is filled again before each of the three
        // functions.
        TrimLeadingBlanks(buffer);
        EXPECT_STREQ(buffer, c.leading) << Narrow(c.text);
        std::wcscpy(buffer, c.text);
        TrimTrailingBlanks(buffer);
        EXPECT_STREQ(buffer, c.trailing) << Narrow(c.text);
        std::wcscpy(buffer, c.text);
        TrimBlanks(buffer);
        EXPECT_STREQ(buffer, c.both) << Narrow(c.text);
        // The span points into the original text, which stays unchanged. It has no terminator of
        // its own, so its length must be used to read it.
        TextSpan span = TrimmedSpan(c.text);
        EXPECT_EQ(std::wstring(span.start, static_cast<size_t>(span.length)), c.both) << Narrow(c.text);
    }
}

TEST_F(TextUtilTest, TrailingBlanksBecomeNuls) {
    // The letters after the first terminator act as a guard: a function that ran past the end of
    // the text would change them.
    wchar_t buffer[8] = {L'a', L' ', L' ', L' ', L'\0', L'z', L'z', L'\0'};
    TrimTrailingBlanks(buffer);
    EXPECT_EQ(buffer[1], L'\0');
    EXPECT_EQ(buffer[2], L'\0');
    EXPECT_EQ(buffer[3], L'\0');
    EXPECT_EQ(buffer[5], L'z');  // nothing beyond the text is touched
}

TEST_F(TextUtilTest, NullTextsAreLeftAlone) {
    TrimBlanks(nullptr);
    TrimLeadingBlanks(nullptr);
    TrimTrailingBlanks(nullptr);
    EXPECT_EQ(TrimmedSpan(nullptr).length, 0);
}

// The list membership test compares texts trimmed the same way.
TEST_F(TextUtilTest, ListMembershipIgnoresSurroundingSpacesOnly) {
    StringList list;
    ASSERT_TRUE(list.AddCopy(L"  Red "));
    ASSERT_TRUE(list.AddCopy(L"\tGreen"));
    ASSERT_TRUE(list.AddCopy(L"   "));
    EXPECT_TRUE(list.ContainsText(L"Red"));
    EXPECT_TRUE(list.ContainsText(L"   Red"));
    EXPECT_FALSE(list.ContainsText(L"red"));
    EXPECT_FALSE(list.ContainsText(L"Green"));
    EXPECT_TRUE(list.ContainsText(L"\tGreen "));
    // Matches the third item, which consists of spaces and trims to nothing.
    EXPECT_TRUE(list.ContainsText(L""));
}

// Puts brackets around each item so that empty items can be seen: "a,,b" becomes "[a][][b]". The
// capacity may not exceed the 64 characters of the local buffer.
std::wstring Items(const wchar_t* text, wchar_t separator, int capacity = 64) {
    std::wstring out;
    const wchar_t* cursor = text;
    wchar_t item[64];
    // Ends the loop after 100 items, so a cursor that failed to advance would show as a wrong
    // result and not as a hang.
    int guard = 0;
    while (ExtractNextItem(item, capacity, &cursor, separator) && guard++ < 100)
        out += L"[" + std::wstring(item) + L"]";
    return out;
}

// A separator closes the item before it and does not open another. "a," therefore gives one item,
// "a,," gives two and an empty text gives none. Spaces around items are kept.
TEST_F(TextUtilTest, ExtractNextItemSplitsAtSeparators) {
    struct Case {
        const wchar_t* text;
        const wchar_t* items;
    };
    const Case cases[] = {
        {L"a,b,c", L"[a][b][c]"},
        {L"a,,b", L"[a][][b]"},
        {L",a", L"[][a]"},
        {L"a,", L"[a]"},
        {L"a,,", L"[a][]"},
        {L",", L"[]"},
        {L"", L""},
        {L"one item", L"[one item]"},
        {L" x , y ", L"[ x ][ y ]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Items(c.text, L',', 64), c.items) << Narrow(c.text);
    EXPECT_EQ(Items(L"a;b,c", L';'), L"[a][b,c]");
}

// The capacity includes the terminator, so 4 leaves three characters. The cursor still passes the
// whole item: after "abc" comes "gh" and not the remaining "def".
TEST_F(TextUtilTest, ExtractNextItemCutsLongItemsButPassesThemWhole) {
    EXPECT_EQ(Items(L"abcdef,gh,ijklm", L',', 4), L"[abc][gh][ijk]");
    const wchar_t* cursor = L"abc";
    wchar_t item[4] = L"zzz";
    EXPECT_TRUE(ExtractNextItem(item, 0, &cursor, L','));  // no room: nothing written
    EXPECT_STREQ(item, L"zzz");
    EXPECT_EQ(*cursor, L'\0');
    // A cursor that points to no text counts as finished.
    const wchar_t* none = nullptr;
    EXPECT_FALSE(ExtractNextItem(item, 4, &none, L','));
}

// A star stands for any run of characters, even none, and a question mark for exactly one. For
// "*aab" against "aaab" the star first takes nothing, the match fails at the third letter, and it
// succeeds once the star has taken one "a".
TEST_F(TextUtilTest, WildcardsMatchTheWholeText) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool match;
    };
    const Case cases[] = {
        {L"a*c", L"abbc", true},
        {L"a*c", L"ac", true},
        {L"a*c", L"abcd", false},
        {L"a?c", L"ac", false},
        {L"a?c", L"abc", true},
        {L"a?c", L"abbc", false},
        {L"*", L"", true},
        {L"*", L"anything", true},
        {L"**", L"", true},
        {L"", L"", true},
        {L"", L"a", false},
        {L"?", L"", false},
        {L"abc", L"abc", true},
        {L"abc", L"abcd", false},
        {L"abcd", L"abc", false},
        {L"A*", L"abc", false},
        {L"*SUBTOTAL*", L"=SUBTOTAL(9,A1:A3)", true},
        {L"*b*b*", L"abcbd", true},
        {L"*b*b*", L"abcd", false},
        {L"*ab", L"aab", true},
        {L"*aab", L"aaab", true},
        {L"a*b*c", L"aXbYbZc", true},
        {L"a*b?c", L"abbbxc", true},
        {L"*?", L"", false},
        {L"*?", L"x", true},
        {L"a**", L"a", true},
        {L"\\*", L"\\x", true},  // no escape character
        {L"\\*", L"*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.match) << Narrow(c.pattern) << " / " << Narrow(c.text);
}

// Each pair runs through both functions, so the table also proves that the plain one respects
// case.
TEST_F(TextUtilTest, CaseInsensitiveWildcardsCompareUpperCase) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* text;
        bool sensitive;
        bool insensitive;
    };
    const Case cases[] = {
        {L"A*", L"abc", false, true},
        {L"*subtotal*", L"=SUBTOTAL(9,A1)", false, true},
        {L"h?LLO", L"Hello", false, true},
        {L"\u00e4*", L"\u00c4pfel", false, true},  // a-umlaut against A-umlaut
        {L"abc", L"abd", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.sensitive) << Narrow(c.pattern);
        EXPECT_EQ(MatchWildcardNoCase(c.pattern, c.text), c.insensitive) << Narrow(c.pattern);
    }
    // A null pattern or text counts as empty, so a star matches it too.
    EXPECT_TRUE(MatchWildcard(nullptr, nullptr));
    EXPECT_TRUE(MatchWildcardNoCase(L"*", nullptr));
}

// A long text with many stars must not take exponential time.
TEST_F(TextUtilTest, WildcardBacktrackingStaysLinearPerStar) {
    // Without a "b" in the text every attempt fails late. A matcher that retried all nine stars in
    // every combination would practically never finish, while retrying only the latest star is
    // enough.
    std::wstring text(2000, L'a');
    std::wstring pattern = L"*a*a*a*a*a*a*a*a*b";
    EXPECT_FALSE(MatchWildcard(pattern.c_str(), text.c_str()));
    text += L'b';
    EXPECT_TRUE(MatchWildcard(pattern.c_str(), text.c_str()));
}

TEST_F(TextUtilTest, CodePagesThePlatformKnowsAreUsable) {
    EXPECT_TRUE(IsCodePageUsable(1252));
    EXPECT_TRUE(IsCodePageUsable(437));
    EXPECT_TRUE(IsCodePageUsable(65001));
    EXPECT_FALSE(IsCodePageUsable(12345));
    EXPECT_FALSE(IsCodePageUsable(65535));
}

// The number is compared with zero, so negative zero gives 0, and values as small as 1e-300 still
// keep their sign.
TEST_F(TextUtilTest, SignOfNumber) {
    EXPECT_EQ(SignOfNumber(0.0), 0);
    EXPECT_EQ(SignOfNumber(-0.0), 0);
    EXPECT_EQ(SignOfNumber(-1e-300), -1);
    EXPECT_EQ(SignOfNumber(-5), -1);
    EXPECT_EQ(SignOfNumber(1e-300), 1);
    EXPECT_EQ(SignOfNumber(42), 1);
}

TEST_F(TextUtilTest, ScaleByRatioTruncatesTowardsZero) {
    struct Case {
        int32_t a, b, c, result;
    };
    // The product needs more than 32 bits, as 100000 * 100000 shows. The quotient is cut towards
    // zero: 7 * 3 / -2 is -10.5 and gives -10. Results outside the 32-bit range stop at its ends,
    // and a divisor of 0 gives 0.
    const Case cases[] = {
        {10, 96, 72, 13},       // 13.33
        {11, 96, 72, 14},       // 14.67 is cut, not rounded
        {-11, 96, 72, -14},
        {11, -96, 72, -14},
        {7, 3, -2, -10},
        {0, 5, 3, 0},
        {100000, 100000, 100000, 100000},  // the product exceeds 32 bits
        {2147483647, 2, 2, 2147483647},
        {2147483647, 4, 1, 2147483647},    // limited to the 32-bit range
        {-2147483647 - 1, 4, 1, -2147483647 - 1},
        {5, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleByRatio(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
