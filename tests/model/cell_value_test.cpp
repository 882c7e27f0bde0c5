/*
 * Exercises cell values and whole cells against the global string pool, formula pool and
 * recalculation chain, mainly by watching reference counts rise on a copy and fall on a release.
 * The fixture resets the program state before each test, because the tests compare pool slots and
 * chain lengths with exact numbers. Strings and formula nodes are taken from one value to another
 * through CopyTo and given back through Release, so a count that is off by one shows up as an
 * entry freed too early or kept too long. Equality, plain text and the content test are checked
 * from the value alone.
 */
#include "model/cell_value.h"

#include <cwchar>
#include <string>

#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "test_support.h"

namespace {

class CellValueTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    // Sets the allocator back to -1 even when a test leaves its body early, so an armed failure
    // cannot reach the next test.
    void TearDown() override { SetAllocationFailure(-1); }
};

std::wstring Text(const CellValue& v) {
    // The return type turns the array into a std::wstring, so the text is copied out before the
    // local buffer ends.
    wchar_t buffer[256];
    CellValue::ToText(v, buffer, 256);
    return buffer;
}

TEST_F(CellValueTest, StringIsSharedAndFreedAfterTheLastRelease) {
    CellValue a{}, b{}, c{};
    int32_t index = CellValue::SetString(a, L"hello");
    ASSERT_GE(index, 0);
    CellValue::CopyTo(a, b);
    // Copying from b rather than a shows that a copy counts as a full holder: one reference from
    // SetString and two from the copies make 3.
    CellValue::CopyTo(b, c);
    EXPECT_EQ(g_stringPool->RefCount(index), 3);
    EXPECT_STREQ(CellValue::GetString(c), L"hello");
    CellValue::Release(a, true);
    CellValue::Release(b, true);
    // Two releases bring the count from 3 to 1, so the entry must still be in use. The release of
    // c takes it to 0 and frees the slot.
    EXPECT_TRUE(g_stringPool->IsUsed(index));
    EXPECT_EQ(a.type, kValueEmpty);
    CellValue::Release(c, true);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
}

// A text of the longest length is stored whole; one more character is
// refused as memory that cannot be had, before any byte count is made.
TEST_F(CellValueTest, StringsStopAtTheLengthLimit) {
    std::wstring longest(kStringLengthLimit, L'x');
    CellValue v{};
    int32_t index = CellValue::SetString(v, longest.c_str());
    ASSERT_GE(index, 0);
    EXPECT_EQ(std::wcslen(CellValue::GetString(v)), static_cast<size_t>(kStringLengthLimit));
    CellValue::Release(v, true);
    EXPECT_FALSE(ErrorPending());

    longest.push_back(L'x');
    EXPECT_EQ(CellValue::SetString(v, longest.c_str()), -1);
    // The refused call still turns v into a string, one that reads as empty text. The failure
    // shows in the -1 and the pending error, not in the type.
    EXPECT_EQ(v.type, kValueString);
    EXPECT_STREQ(CellValue::GetString(v), L"");
    EXPECT_TRUE(OutOfMemoryPending());
    ClearError();
}

TEST_F(CellValueTest, ReleasingPlainValuesOnlyChangesTheType) {
    CellValue v{};
    v.SetNumber(2.5);
    CellValue::Release(v, true);
    EXPECT_EQ(v.type, kValueEmpty);
    // The payload stays behind after a release and only the type says that the value is empty, so
    // code must check the type before it reads a number or a range.
    EXPECT_EQ(v.GetDouble(), 2.5);
    v.SetAreaRef(CellRange{1, 2, 3, 4});
    CellValue::Release(v, true);
    EXPECT_EQ(v.type, kValueEmpty);
    EXPECT_EQ(v.GetRange().lastCol, 4);
}

TEST_F(CellValueTest, EmptyStringIndexReadsAsEmptyText) {
    CellValue v{};
    // Index -1 stands for a string without a pool entry, so reading, copying and releasing it must
    // all work without touching the pool. The slot count of 1 at the end shows that nothing was
    // added.
    v.SetStringIndex(-1);
    EXPECT_STREQ(CellValue::GetString(v), L"");
    CellValue copy{};
    CellValue::CopyTo(v, copy);
    CellValue::Release(copy, true);  // nothing to free
    EXPECT_EQ(g_stringPool->SlotCount(), 1);
}

TEST_F(CellValueTest, Equality) {
    CellValue a{}, b{};
    // The sum 0.1 + 0.2 differs from 0.3 by about 5.6e-17. ValuesEqual accepts that difference for
    // numbers, while the list comparison wants them exact.
    a.SetNumber(0.1 + 0.2);
    b.SetNumber(0.3);
    EXPECT_TRUE(ValuesEqual(a, b));
    EXPECT_FALSE(ValuesEqualForList(a, b));
    CellValue d{};
    // This is the same double as in b, so only the type differs, and that alone makes both
    // comparisons fail.
    d.SetDateTime(0.3);
    EXPECT_FALSE(ValuesEqual(b, d));
    EXPECT_FALSE(ValuesEqualForList(b, d));
    CellValue d2{};
    d2.SetDateTime(0.1 + 0.2);
    EXPECT_TRUE(ValuesEqualForList(d, d2)) << "date-times stay within 1e-13 for lists";
    CellValue e1{}, e2{};
    EXPECT_TRUE(ValuesEqual(e1, e2));
    e1.SetError(kCellErrorDiv0);
    e2.SetError(kCellErrorDiv0);
    EXPECT_TRUE(ValuesEqual(e1, e2));
    e2.SetLogical(false);
    EXPECT_FALSE(ValuesEqual(e1, e2));
    CellValue r1{}, r2{};
    r1.SetCellRef(CellRef{1, 1});
    r2.SetCellRef(CellRef{1, 1});
    EXPECT_FALSE(ValuesEqual(r1, r2)) << "references never compare equal";
    CellValue s1{}, s2{};
    // Two SetString calls with the same text give two pool entries, so equal text does not mean
    // equal values here.
    CellValue::SetString(s1, L"a");
    CellValue::SetString(s2, L"a");
    EXPECT_FALSE(ValuesEqual(s1, s2)) << "strings compare by pool index";
    // The assignment inside the argument empties s2 first; the copy then gives it the pool index
    // of s1, which makes the two equal.
    CellValue::CopyTo(s1, s2 = CellValue{});
    EXPECT_TRUE(ValuesEqual(s1, s2));
}

TEST_F(CellValueTest, PlainText) {
    struct Case {
        CellValue value;
        const wchar_t* text;
    };
    auto number = [](double d) { CellValue v{}; v.SetNumber(d); return v; };
    auto error = [](int32_t e) { CellValue v{}; v.SetError(e); return v; };
    auto logical = [](bool b) { CellValue v{}; v.SetLogical(b); return v; };
    CellValue ref{};
    ref.SetCellRef(CellRef{0, 0});
    // Numbers keep 14 significant digits, so a third ends after fourteen 3s. 1e10 is still written
    // out while 1e11 takes an exponent, and an error code without a text of its own, such as 99,
    // becomes Err and its number.
    const Case cases[] = {
        {CellValue{}, L""},
        {logical(true), L"true"},
        {logical(false), L"false"},
        {error(kCellErrorNull), L"!!Null"},
        {error(kCellErrorDiv0), L"!!Div0"},
        {error(kCellErrorValue), L"!!Val"},
        {error(kCellErrorRef), L"!!Ref"},
        {error(kCellErrorName), L"!!Name"},
        {error(kCellErrorNum), L"!!Num"},
        {error(kCellErrorNA), L"!!NA"},
        {error(99), L"Err99"},
        {number(0), L"0"},
        {number(1.0 / 3), L"0.33333333333333"},
        {number(123456.789), L"123456.789"},
        {number(1e10), L"10000000000"},
        {number(1e11), L"1e11"},
        {number(0.00001), L"1e-5"},
        {number(-2.5e-7), L"-2.5e-7"},
        {number(-3), L"-3"},
        {ref, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);
    CellValue s{};
    CellValue::SetString(s, L"text");
    EXPECT_EQ(Text(s), L"text");
    CellValue::Release(s, true);
}

TEST_F(CellValueTest, HasContent) {
    Cell cell;
    EXPECT_FALSE(Cell::HasContent(cell));
    cell.format = 0;
    EXPECT_FALSE(Cell::HasContent(cell));
    cell.format = 3;
    EXPECT_TRUE(Cell::HasContent(cell));
    // The format moves off 3 before the number is set, so the result no longer rests on the case
    // just checked.
    cell.format = -1;
    cell.value.SetNumber(1);
    EXPECT_TRUE(Cell::HasContent(cell));
}

// A formula cell made by hand: a pool entry of some bytes and a node.
Cell MakeFormulaCell(int32_t& poolIndex, CellPosition at) {
    const uint8_t code[] = {4, 0, 0, 0, 0};
    poolIndex = g_formulaPool->Add(code, sizeof code, 1);
    // The node is not put on the recalculation chain here. The copy test appends it itself, and
    // the out-of-memory test counts on the chain being empty.
    FormulaNode* node = FormulaNode::Create(poolIndex, at);
    node->cachedValue.SetNumber(42);
    Cell cell;
    cell.value.SetFormula(node);
    return cell;
}

TEST_F(CellValueTest, CopiedFormulaSharesTheCodeAndKeepsTheResult) {
    int32_t poolIndex = -1;
    Cell source = MakeFormulaCell(poolIndex, CellPosition{0, 0, 0});
    RecalculationChain::Append(source.value.GetFormula());
    Cell copy;
    // The three numbers are sheet 1, column 3 and row 7, in that order, as the position checks
    // below confirm.
    Cell::CopyTo(source, copy, 1, 3, 7, true);
    ASSERT_EQ(copy.value.type, kValueFormula);
    FormulaNode* node = copy.value.GetFormula();
    EXPECT_NE(node, source.value.GetFormula());
    EXPECT_EQ(node->poolIndex, static_cast<uint32_t>(poolIndex));
    EXPECT_EQ(g_formulaPool->RefCount(poolIndex), 2);
    EXPECT_EQ(node->position.row, 7);
    EXPECT_EQ(node->position.column, 3);
    EXPECT_EQ(node->position.sheet, 1);
    EXPECT_EQ(node->cachedValue.GetDouble(), 42);
    EXPECT_EQ(RecalculationChain::Count(), 2);
    EXPECT_EQ(RecalculationChain::GetLast(), node);

    // Releasing a formula undoes both effects of the copy: its node leaves the chain and the
    // shared code loses one reference, from 2 to 1.
    CellValue::Release(copy.value, true);
    EXPECT_EQ(RecalculationChain::Count(), 1);
    EXPECT_EQ(g_formulaPool->RefCount(poolIndex), 1);
    CellValue::Release(source.value, true);
    EXPECT_EQ(RecalculationChain::Count(), 0);
    EXPECT_FALSE(g_formulaPool->IsUsed(poolIndex));
}

TEST_F(CellValueTest, FormulaCopyOutOfMemoryLeavesAnEmptyCell) {
    int32_t poolIndex = -1;
    Cell source = MakeFormulaCell(poolIndex, CellPosition{0, 0, 0});
    source.format = 5;
    Cell copy;
    // The failure is armed just around the copy, so the source cell above still gets its memory.
    SetAllocationFailure(0);
    Cell::CopyTo(source, copy, 0, 1, 1, true);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(copy.value.type, kValueEmpty);
    // The format is copied even though the formula is not, and the pool count of 1 shows that the
    // failed copy keeps no reference to the code.
    EXPECT_EQ(copy.format, 5);
    EXPECT_EQ(g_formulaPool->RefCount(poolIndex), 1);
    EXPECT_EQ(RecalculationChain::Count(), 0);
    CellValue::Release(source.value, true);
}

}  // namespace
