#include "model/compare_values.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "formula/compiler.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// Values that own a pool string are released when the holder goes.
struct Values {
    std::deque<CellValue> items;  // stable addresses
    ~Values() {
        for (CellValue& v : items) CellValue::Release(v, false);
    }
    const CellValue* Add(const CellValue& v) {
        items.push_back(v);
        return &items.back();
    }
};

CellValue Num(double v) { CellValue c{}; c.SetNumber(v); return c; }
CellValue Date(double v) { CellValue c{}; c.SetDateTime(v); return c; }
CellValue Bool(int32_t raw) { CellValue c{}; c.SetInteger(raw); c.type = kValueLogical; return c; }
CellValue Err(int32_t code) { CellValue c{}; c.SetError(code); return c; }
CellValue Blank() { CellValue c{}; c.SetEmpty(); return c; }
CellValue Int(int32_t v) { CellValue c{}; c.SetInteger(v); return c; }
CellValue Text(const wchar_t* text) {
    CellValue c{};
    CellValue::SetString(c, text);
    return c;
}

int32_t Sign(int32_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

class CompareValuesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }

    static int32_t Cmp(const CellValue& a, const CellValue& b, bool caseSensitive = false, bool pattern = false) {
        return Sign(CompareValues(&a, &b, caseSensitive, pattern));
    }
};

TEST_F(CompareValuesTest, TypesOrderNumberDateTextLogicalErrorEmpty) {
    Values v;
    // Ascending; each value is smaller than every later one, whatever its
    // content (a huge number still sorts before a small date, an error code
    // 0 after TRUE).
    std::vector<const CellValue*> ordered = {
        v.Add(Int(5)),  // a type no cell holds comes first
        v.Add(Num(1e300)), v.Add(Date(1)), v.Add(Text(L"")), v.Add(Text(L"zzz")),
        v.Add(Bool(1)), v.Add(Err(kCellErrorNull)), v.Add(Blank()),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            int32_t got = Sign(CompareValues(ordered[i], ordered[j], false, false));
            int32_t expected = i < j ? -1 : (i > j ? 1 : 0);
            // Two texts are not of different types: "" < "zzz" all the same.
            EXPECT_EQ(got, expected) << i << " against " << j;
        }
    }
}

TEST_F(CompareValuesTest, MissingValuesComeAfterEveryPresentOne) {
    CellValue empty = Blank();
    CellValue number = Num(-5);
    EXPECT_GT(CompareValues(nullptr, &empty, false, false), 0);
    EXPECT_LT(CompareValues(&empty, nullptr, false, false), 0);
    EXPECT_GT(CompareValues(nullptr, &number, false, false), 0);
    EXPECT_LT(CompareValues(&number, nullptr, true, true), 0);
    EXPECT_EQ(CompareValues(nullptr, nullptr, false, false), 0);
}

TEST_F(CompareValuesTest, ValuesOfOneTypeCompareByContent) {
    struct Case {
        CellValue a, b;
        int32_t expected;
        const char* what;
    };
    Values keep;
    const Case cases[] = {
        {Num(1), Num(2), -1, "numbers"},
        {Num(2), Num(2), 0, "equal numbers"},
        {Num(-0.0), Num(0.0), 0, "signed zeros"},
        {Num(3), Num(-3), 1, "negative below positive"},
        {Date(36526.5), Date(36526.25), 1, "date-times by value"},
        {Bool(0), Bool(1), -1, "FALSE before TRUE"},
        {Bool(5), Bool(1), 0, "any non-zero logical is TRUE"},
        {Err(kCellErrorDiv0), Err(kCellErrorNA), -1, "errors by code"},
        {Err(kCellErrorNA), Err(kCellErrorNA), 0, "the same error"},
        {Err(INT32_MIN), Err(INT32_MAX), -1, "codes far apart do not overflow"},
        {Blank(), Blank(), 0, "two empty values"},
        {Int(1), Int(9), 0, "other types of one kind are equal"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cmp(c.a, c.b), c.expected) << c.what;
}

TEST_F(CompareValuesTest, TextsIgnoreCaseUnlessAsked) {
    Values v;
    const CellValue& abc = *v.Add(Text(L"abc"));
    const CellValue& upper = *v.Add(Text(L"ABC"));
    const CellValue& b = *v.Add(Text(L"B"));
    const CellValue& a = *v.Add(Text(L"a"));
    const CellValue& accented = *v.Add(Text(L"\u00e9t\u00e9"));
    const CellValue& accentedUpper = *v.Add(Text(L"\u00c9T\u00c9"));
    const CellValue& empty = *v.Add(Text(L""));
    CellValue noText{};
    noText.SetStringIndex(-1);  // the shared empty string

    EXPECT_EQ(Cmp(abc, upper), 0);
    EXPECT_EQ(Cmp(a, b), -1);  // a before B without regard to case
    EXPECT_EQ(Cmp(accented, accentedUpper), 0);
    EXPECT_EQ(Cmp(empty, noText), 0);
    EXPECT_EQ(Cmp(empty, a), -1);
    EXPECT_EQ(Cmp(abc, *v.Add(Text(L"abcd"))), -1);  // a text before its longer forms
    // Case-sensitive order is that of the character codes: upper-case
    // letters first.
    EXPECT_EQ(Cmp(upper, abc, true), -1);
    EXPECT_EQ(Cmp(b, a, true), -1);
    EXPECT_EQ(Cmp(abc, abc, true), 0);
}

TEST_F(CompareValuesTest, PatternModeMatchesTheSecondTextAsAWildcard) {
    Values v;
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        bool caseSensitive;
        int32_t expected;
    };
    const Case cases[] = {
        {L"banana", L"b*", false, 0},
        {L"Banana", L"b*", false, 0},
        {L"Banana", L"b*", true, 1},
        {L"banana", L"B*", true, 1},
        {L"blueberry", L"?lueberry", false, 0},
        {L"cherry", L"c", false, 1},   // the whole text must match
        {L"", L"*", false, 0},
        {L"b*", L"banana", false, 1},  // the first text is no pattern
        {L"a*c", L"a*c", false, 0},    // no escape: a star matches itself too
        {L"ABC", L"abc", false, 0},
    };
    for (const Case& c : cases) {
        const CellValue& text = *v.Add(Text(c.text));
        const CellValue& pattern = *v.Add(Text(c.pattern));
        // Without a match the result is 1, not an order.
        EXPECT_EQ(CompareValues(&text, &pattern, c.caseSensitive, true), c.expected)
            << Narrow(c.text) << " / " << Narrow(c.pattern);
    }
    // Other types compare as without patterns.
    EXPECT_EQ(Cmp(Num(2), Num(3), false, true), -1);
    const CellValue& star = *v.Add(Text(L"*"));
    EXPECT_EQ(Cmp(Num(2), star, false, true), -1);
}

class CompareCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->sheets[0];
    }
    void TearDown() override {
        delete book;
        ResetProgramState();
    }
    void Put(int32_t row, const CellValue& value, int16_t format = -1) {
        Cell cell;
        cell.value = value;
        cell.format = format;
        sheet->SetCell(0, row, cell);
    }
    int32_t Cc(int32_t row1, int32_t row2, bool ascending, bool caseSensitive = false) {
        return sheet->CompareCells(0, row1, 0, row2, ascending, caseSensitive);
    }

    Workbook* book = nullptr;
    Sheet* sheet = nullptr;
};

TEST_F(CompareCellsTest, BlankCellsGoLastInBothDirections) {
    Put(0, Num(5));
    Put(1, Blank(), 3);  // a slot with only a format: an Empty value
    // row 2 has no cell at all
    EXPECT_EQ(Cc(0, 2, true), -1);
    EXPECT_EQ(Cc(0, 2, false), 1);
    EXPECT_EQ(Cc(2, 0, true), 1);
    EXPECT_EQ(Cc(2, 0, false), -1);
    EXPECT_EQ(Cc(0, 1, true), -1);
    EXPECT_EQ(Cc(1, 0, false), -1);
    EXPECT_EQ(Cc(1, 2, true), 0);
    EXPECT_EQ(Cc(2, 3, false), 0);
}

TEST_F(CompareCellsTest, OtherCellsFollowTheValueOrderInEitherDirection) {
    Put(0, Num(1));
    Put(1, Num(2));
    Put(2, Text(L"abc"));
    Put(3, Text(L"ABC"));
    // The direction only places blanks; the caller reads the sign.
    EXPECT_EQ(Cc(0, 1, true), -1);
    EXPECT_EQ(Cc(0, 1, false), -1);
    EXPECT_EQ(Cc(2, 3, true), 0);
    EXPECT_EQ(Cc(2, 3, true, true), 1);
    EXPECT_EQ(Cc(3, 2, false, true), -1);
}

TEST_F(CompareCellsTest, FormulasCompareByTheirCachedResults) {
    Cell cell;
    CellPosition at{0, 0, 0};
    ASSERT_TRUE(CompileToFormulaValue(cell.value, at, L"=1+1"));
    cell.value.GetFormula()->cachedValue.SetNumber(7);
    sheet->SetCell(0, 0, cell);
    Put(1, Num(3));
    EXPECT_EQ(Cc(0, 1, true), 1);
    EXPECT_EQ(Cc(1, 0, true), -1);
}

TEST_F(CompareCellsTest, SortingByTheOrderPutsMixedValuesInPlace) {
    // 3, the text b, TRUE, an empty cell, 1 and a date.
    Put(0, Num(3));
    Put(1, Text(L"b"));
    Put(2, Bool(1));
    Put(3, Blank(), 2);
    Put(4, Num(1));
    Put(5, Date(36526));
    auto sorted = [&](bool ascending) {
        std::vector<int32_t> rows = {0, 1, 2, 3, 4, 5};
        std::stable_sort(rows.begin(), rows.end(), [&](int32_t i, int32_t j) {
            int32_t order = Cc(i, j, ascending);
            return ascending ? order < 0 : order > 0;
        });
        return rows;
    };
    EXPECT_EQ(sorted(true), (std::vector<int32_t>{4, 0, 5, 1, 2, 3}));
    // Descending turns the order round but keeps the empty cell last.
    EXPECT_EQ(sorted(false), (std::vector<int32_t>{2, 1, 5, 0, 4, 3}));
}

}  // namespace
