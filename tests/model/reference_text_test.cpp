/*
 * Exercises ParseReferenceText, which turns typed text into a SheetRef, in three settings: on its
 * own, with a reader for sheet prefixes, and with an evaluator for text entered at a cell. Two
 * fakes take the place of the real hooks in g_referenceParseHooks. The prefix reader answers from
 * a fixed table; the evaluator returns what the test has put into g_fake and records what it was
 * called with. The fixture clears the hooks and g_fake, so a test works only with those it
 * installs. Error state is checked beside the result, since some failures must leave an error
 * pending and others none.
 */
#include <cwchar>
#include <cwctype>
#include <string>

#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

// Columns come before rows here, while CellRange is initialised row first.
CellRange Range(int firstCol, int firstRow, int lastCol, int lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

// Gives the form without dollar signs, so the expected texts need none, whatever the input had.
std::string Text(const CellRange& range) {
    wchar_t text[kRangeTextCapacity];
    range.ToText(text, kRangeTextCapacity, false);
    return Narrow(text);
}

// A stand-in for the lexer's sheet prefixes: a few known prefixes of one
// workbook and one linked book.
struct KnownPrefix {
    const wchar_t* text;
    uint8_t book, first, last;
};
// The order matters because the first match wins. Sheet1 would also match the start of
// Sheet1:Sheet3, as a colon does not continue a name, so the longer prefix must come first.
const KnownPrefix kPrefixes[] = {
    {L"Sheet1:Sheet3", 0, 0, 2}, {L"Sheet1", 0, 0, 0}, {L"Sheet2", 0, 1, 1},
    {L"'My sheet'", 0, 4, 4},    {L"[Book.xls]Data", 1, 0, 0},
};

// Returns the number of characters the prefix takes up, without the bang, or 0 when none is known.
// The output arguments are written only on a match.
int32_t FakeReadSheetPrefix(const wchar_t* text, uint8_t& book, uint8_t& first, uint8_t& last) {
    for (const KnownPrefix& p : kPrefixes) {
        size_t n = std::wcslen(p.text);
        // Ignores case, which is why sheet2 finds Sheet2.
        if (_wcsnicmp(text, p.text, n) != 0) continue;
        // The name must end where the prefix ends: Sheet10 must not be taken for Sheet1 followed
        // by a 0.
        if (std::iswalnum(text[n]) || text[n] == L'_') continue;
        book = p.book;
        first = p.first;
        last = p.last;
        return static_cast<int32_t>(n);
    }
    // An opening quote can only start a sheet name, so an unknown one raises an error. Other
    // unknown text returns 0 quietly and is left for the parser to judge.
    if (text[0] == L'\'') SetError(kErrSheetNameExpected);
    return 0;
}

// A stand-in for compiling and running a formula once.
struct FakeEvaluation {
    bool compiles = true;
    // Raised whether or not the text compiles, so a test can combine the two freely.
    ErrorCode raises = kErrNone;
    CellValue result{};
    int calls = 0;
    std::wstring text;
    CellPosition origin{};
} g_fake;

bool FakeEvaluateFormula(const wchar_t* text, const CellPosition& origin, CellValue& result) {
    ++g_fake.calls;
    g_fake.text = text;
    g_fake.origin = origin;
    // Comes before the early return, so that a failed compile leaves its error behind as well.
    if (g_fake.raises != kErrNone) SetError(g_fake.raises);
    if (!g_fake.compiles) return false;
    result = g_fake.result;
    return true;
}

class ReferenceTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // g_fake is global, so the call count and result of an earlier test would otherwise carry
        // over.
        g_fake = FakeEvaluation{};
        g_referenceParseHooks = ReferenceParseHooks{nullptr, nullptr};
    }
    void TearDown() override { g_referenceParseHooks = ReferenceParseHooks{nullptr, nullptr}; }

    // A SheetRef filled with marks, so that what parsing writes shows.
    static SheetRef Marked() { return SheetRef{kValueAreaRef3D, 77, 77, 77, Range(9, 9, 9, 9)}; }
};

TEST_F(ReferenceTextTest, PlainCellsAndRanges) {
    // Two dots, or a colon followed by a dot, join corners just as a colon does. Spaces around the
    // text are ignored.
    const struct {
        const wchar_t* text;
        const char* range;
    } cases[] = {
        {L"B3", "B3"},
        {L"$B$3:$D$5", "B3:D5"},
        {L"b3..d5", "B3:D5"},
        {L"B3:.D5", "B3:D5"},
        {L"B$3:$D5", "B3:D5"},
        {L"  C7  ", "C7"},
        {L"D5:B3", "B3:D5"},  // corners in any order give the same range
        {L"B5:D3", "B3:D5"},
        {L"$IV$65536", "IV65536"},
        {L"A1:IV65536", "A1:IV65536"},
    };
    for (const auto& c : cases) {
        SheetRef ref = Marked();
        ASSERT_TRUE(ParseReferenceText(c.text, ref, nullptr)) << Narrow(c.text);
        EXPECT_EQ(Text(ref.range), c.range) << Narrow(c.text);
        EXPECT_EQ(ref.kind, kValueAreaRef3D) << "the kind byte is the caller's";
        EXPECT_EQ(ref.book, 0);
        // Without a sheet in the text both fields get their marker values, and NamesSheet returns
        // false.
        EXPECT_EQ(ref.firstSheet, kNoSheetFirst);
        EXPECT_EQ(ref.lastSheet, kNoSheetLast);
        EXPECT_FALSE(ref.NamesSheet());
    }
    EXPECT_FALSE(ErrorPending());
}

TEST_F(ReferenceTextTest, TextsThatNameNoCell) {
    // Column IW is one past IV, the last one, and row 65537 one past the last row. Sheet2!A1 fails
    // because no prefix reader is installed in this test.
    const wchar_t* texts[] = {L"",   L"   ", L"A1B",  L"A1+1", L"1",    L"IW1", L"A0",  L"A65537",
                              L"A1:", L"=A1", L"Sum", L"A1:B", L"!A1", L"A 1", L"_x1", L"Sheet2!A1"};
    for (const wchar_t* text : texts) {
        SheetRef ref = Marked();
        EXPECT_FALSE(ParseReferenceText(text, ref, nullptr)) << Narrow(text);
        EXPECT_EQ(ref.book, 77) << Narrow(text) << ": nothing written on failure";
        EXPECT_TRUE(ref.range.Equals(Range(9, 9, 9, 9))) << Narrow(text);
        EXPECT_FALSE(ErrorPending()) << Narrow(text) << " left error " << g_errorState.code;
        // Keeps an error left by one text from being blamed on the next.
        ClearError();
    }
    SheetRef ref{};
    EXPECT_FALSE(ParseReferenceText(nullptr, ref, nullptr));
}

TEST_F(ReferenceTextTest, AReferenceOpenedWithADollarKeepsItsError) {
    // A dollar sign shows that a reference was meant, so the error is kept to explain what is
    // wrong. Without it the same mistakes, such as A0, leave no error, as the test above checks.
    const struct {
        const wchar_t* text;
        ErrorCode code;
    } cases[] = {
        {L"$1", kErrExpectedColumnName}, {L"$IW1", kErrInvalidColumnName}, {L"$A0", kErrRowExpected},
        {L"$A$65537", kErrRowTooBig},    {L"$A1:", kErrExpectedColumnName},
    };
    for (const auto& c : cases) {
        ClearError();
        SheetRef ref{};
        EXPECT_FALSE(ParseReferenceText(c.text, ref, nullptr)) << Narrow(c.text);
        EXPECT_EQ(g_errorState.code, c.code) << Narrow(c.text);
    }
}

TEST_F(ReferenceTextTest, TextRoundTrips) {
    // Two of the ranges cross a change in the column letters: Z100:AA101 goes from one letter to
    // two, and AZ8:BA8 changes the first letter.
    const CellRange ranges[] = {Range(0, 0, 0, 0),     Range(1, 2, 3, 4),     Range(255, 65535, 255, 65535),
                                Range(25, 99, 26, 100), Range(0, 0, 255, 65535), Range(51, 7, 52, 7)};
    for (const CellRange& range : ranges) {
        for (bool absolute : {false, true}) {
            wchar_t text[kRangeTextCapacity];
            range.ToText(text, kRangeTextCapacity, absolute);
            SheetRef ref{};
            ASSERT_TRUE(ParseReferenceText(text, ref, nullptr)) << Narrow(text);
            EXPECT_TRUE(ref.range.Equals(range)) << Narrow(text) << " came back as " << Text(ref.range);
        }
    }
    // Runs through all columns in row 42, since the step from number to letters and back is where
    // single columns could go wrong.
    for (int column = 0; column < kMaxColumns; ++column) {
        wchar_t text[kCellRefTextCapacity];
        CellRef{41, static_cast<uint16_t>(column)}.ToText(text, kCellRefTextCapacity, false);
        SheetRef ref{};
        ASSERT_TRUE(ParseReferenceText(text, ref, nullptr)) << Narrow(text);
        ASSERT_EQ(ref.range.firstCol, column) << Narrow(text);
        ASSERT_EQ(ref.range.firstRow, 41) << Narrow(text);
    }
}

TEST_F(ReferenceTextTest, SheetPrefixes) {
    g_referenceParseHooks.readSheetPrefix = FakeReadSheetPrefix;
    // Case is ignored and spaces may stand on both sides of the bang. The sheet numbers are those
    // in kPrefixes, so Sheet1:Sheet3 gives 0 to 2.
    const struct {
        const wchar_t* text;
        uint8_t book, first, last;
        const char* range;
    } cases[] = {
        {L"Sheet2!B3", 0, 1, 1, "B3"},
        {L"sheet2!$B$3:$D$5", 0, 1, 1, "B3:D5"},
        {L"Sheet1:Sheet3!A1", 0, 0, 2, "A1"},
        {L"'My sheet'!A1:B2", 0, 4, 4, "A1:B2"},
        {L"[Book.xls]Data!C3", 1, 0, 0, "C3"},
        {L" Sheet2 ! B3 ", 0, 1, 1, "B3"},
    };
    for (const auto& c : cases) {
        SheetRef ref = Marked();
        ASSERT_TRUE(ParseReferenceText(c.text, ref, nullptr)) << Narrow(c.text);
        EXPECT_EQ(ref.book, c.book) << Narrow(c.text);
        EXPECT_EQ(ref.firstSheet, c.first) << Narrow(c.text);
        EXPECT_EQ(ref.lastSheet, c.last) << Narrow(c.text);
        EXPECT_EQ(Text(ref.range), c.range) << Narrow(c.text);
        EXPECT_TRUE(ref.NamesSheet());
    }
    EXPECT_FALSE(ErrorPending());
}

TEST_F(ReferenceTextTest, APrefixNeedsABangAndAReference) {
    g_referenceParseHooks.readSheetPrefix = FakeReadSheetPrefix;
    // A known prefix without a bang is an error. Once the bang is there, a bad reference after it
    // fails without one. The error for 'Nope' comes from the prefix reader itself.
    const struct {
        const wchar_t* text;
        ErrorCode code;
    } cases[] = {
        {L"Sheet2 B3", kErrBangExpected},
        {L"Sheet2", kErrBangExpected},
        {L"Sheet2!", kErrNone},
        {L"Sheet2!1", kErrNone},
        {L"Sheet2!B3C", kErrNone},
        {L"Sheet2!Sheet1!A1", kErrNone},
        {L"Other!A1", kErrNone},  // any other identifier
        {L"'Nope'!A1", kErrSheetNameExpected},
    };
    for (const auto& c : cases) {
        ClearError();
        SheetRef ref = Marked();
        EXPECT_FALSE(ParseReferenceText(c.text, ref, nullptr)) << Narrow(c.text);
        EXPECT_EQ(g_errorState.code, c.code) << Narrow(c.text);
        EXPECT_EQ(ref.book, 77) << Narrow(c.text);
    }
}

TEST_F(ReferenceTextTest, AtAnOriginTheTextIsEvaluated) {
    g_referenceParseHooks.evaluateFormula = FakeEvaluateFormula;
    // Row 10, column 3, sheet 6.
    const CellPosition origin{10, 3, 6};

    // The corners are given in reverse, columns 4 to 1 and rows 6 to 2, and must come out sorted
    // as B3:E7.
    g_fake.result.SetAreaRef3D(2, 3, 5, Range(4, 6, 1, 2));
    SheetRef ref = Marked();
    ASSERT_TRUE(ParseReferenceText(L"MyRange", ref, &origin));
    EXPECT_EQ(g_fake.text, L"MyRange");
    EXPECT_EQ(g_fake.origin.row, 10);
    EXPECT_EQ(g_fake.origin.sheet, 6);
    EXPECT_EQ(ref.book, 2);
    EXPECT_EQ(ref.firstSheet, 3);  // the first sheet stands for both
    EXPECT_EQ(ref.lastSheet, 3);
    EXPECT_EQ(Text(ref.range), "B3:E7");
    EXPECT_EQ(ref.kind, kValueAreaRef3D);

    // CellRef is row first, so {4, 2} is C5.
    g_fake.result.SetCellRef3D(0, 1, 1, CellRef{4, 2});
    ASSERT_TRUE(ParseReferenceText(L"x", ref, &origin));
    EXPECT_EQ(Text(ref.range), "C5");
    EXPECT_EQ(ref.firstSheet, 1);

    // This kind of result names no sheet, so the sheet of the origin is filled in, unlike plain
    // text, which gets the marker values.
    g_fake.result.SetCellRef(CellRef{0, 7});
    ASSERT_TRUE(ParseReferenceText(L"Offset(A1,0,7)", ref, &origin));
    EXPECT_EQ(ref.book, 0);
    EXPECT_EQ(ref.firstSheet, 6);  // the origin's sheet
    EXPECT_EQ(ref.lastSheet, 6);
    EXPECT_TRUE(ref.range.Equals(Range(7, 0, 7, 0)));

    g_fake.result.SetAreaRef(Range(0, 0, 2, 2));
    ASSERT_TRUE(ParseReferenceText(L"A1:C3", ref, &origin));
    EXPECT_EQ(Text(ref.range), "A1:C3");
    EXPECT_EQ(ref.firstSheet, 6);
    // One call for each of the four texts above, including A1:C3, which could have been read
    // without evaluating.
    EXPECT_EQ(g_fake.calls, 4);

    ParseReferenceText(L"B3", ref, nullptr);
    EXPECT_EQ(g_fake.calls, 4) << "no evaluation without an origin";
}

TEST_F(ReferenceTextTest, OtherResultsAndCompileErrorsFallBackToPlainText) {
    g_referenceParseHooks.evaluateFormula = FakeEvaluateFormula;
    const CellPosition origin{0, 0, 2};

    // A number is no reference, so the text itself is parsed. The sheet fields then get the marker
    // values and not the sheet of the origin.
    g_fake.result.SetNumber(5);
    SheetRef ref = Marked();
    ASSERT_TRUE(ParseReferenceText(L"B3", ref, &origin));
    EXPECT_EQ(Text(ref.range), "B3");
    EXPECT_EQ(ref.firstSheet, kNoSheetFirst);
    EXPECT_EQ(ref.lastSheet, kNoSheetLast);

    g_fake.compiles = false;
    g_fake.raises = kErrUnknownName;
    ASSERT_TRUE(ParseReferenceText(L"$C$4", ref, &origin));
    EXPECT_EQ(Text(ref.range), "C4");
    EXPECT_FALSE(ErrorPending()) << "the compile error is dropped";
    EXPECT_FALSE(ParseReferenceText(L"NoSuchName", ref, &origin));
    EXPECT_FALSE(ErrorPending());

    // An error pending from before stays as it was.
    SetError(kErrFileRead);
    // The fake raises kErrUnknownName again during this call, yet the earlier code must survive.
    ASSERT_TRUE(ParseReferenceText(L"D1", ref, &origin));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
}

TEST_F(ReferenceTextTest, AStringResultIsReleased) {
    g_referenceParseHooks.evaluateFormula = FakeEvaluateFormula;
    const CellPosition origin{0, 0, 0};
    // The result holds a reference to this pool slot. Nobody but the parser sees the result, so
    // the parser has to give the reference back when it rejects the text.
    int32_t index = CellValue::SetString(g_fake.result, L"not a reference");
    ASSERT_GE(index, 0);
    SheetRef ref{};
    EXPECT_FALSE(ParseReferenceText(L"\"not a reference\"", ref, &origin));
    EXPECT_FALSE(g_stringPool->IsUsed(index));
}

TEST_F(ReferenceTextTest, RunningOutOfMemoryWhileEvaluatingStaysPending) {
    g_referenceParseHooks.evaluateFormula = FakeEvaluateFormula;
    const CellPosition origin{0, 0, 0};
    g_fake.compiles = false;
    g_fake.raises = kErrOutOfMemory;
    SheetRef ref{};
    // The plain text still gives a reference, so the call succeeds. Unlike a compile error,
    // running out of memory is not dropped, and a caller has to look at the error state as well.
    EXPECT_TRUE(ParseReferenceText(L"A1", ref, &origin));
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
}

}  // namespace
