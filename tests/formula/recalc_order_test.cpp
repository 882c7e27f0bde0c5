/*
 * Enters formulas through the cell input parser and checks how RecalculationChain orders their
 * nodes, so that a formula stands behind the ones it reads. Storing a cell puts its formula into
 * one program-wide chain, Order rearranges it, and the tests then walk the nodes by next and prev.
 * The formulas are mostly entered in the wrong order on purpose, so a chain left as entered would
 * fail. The last test runs RecalculateAll instead and checks both the result and the evaluator
 * state it must put back.
 */
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "formula/evaluator_state.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class RecalcOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The chain and g_evaluator are shared by the whole program, so they are reset before the
        // new workbook starts adding formulas.
        ResetProgramState();
        book_ = new Workbook();
        book_->InitNew(2);
    }
    void TearDown() override { delete book_; }

    // Types a formula into a cell (column, row) of a sheet.
    void Enter(int32_t sheet, int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        // CellPosition takes the row first, while Enter and SetCell take the column first:
        // Enter(0, 3, 0, ...) gives {0, 3, 0}, which is D1.
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column), static_cast<uint16_t>(sheet)};
        // A failed parse leaves only this helper, before SetCell; the calling test goes on without
        // the cell.
        ASSERT_TRUE(ParseCellInput(cell.value, text, at, nullptr, false)) << Narrow(text);
        book_->sheets[sheet]->SetCell(column, row, cell);
    }
    // The chain as (column, row) pairs of sheet 0 cells, named like "B1".
    static std::vector<std::string> ChainOrder() {
        std::vector<std::string> order;
        for (FormulaNode* n = RecalculationChain::GetFirst(); n; n = n->next) {
            // One letter is enough for columns 0 to 25. Rows and sheets count from 0, so column 1,
            // row 1 on sheet 1 is named "S1!B2".
            std::string name(1, static_cast<char>('A' + n->position.column));
            name += std::to_string(n->position.row + 1);
            if (n->position.sheet) name = "S" + std::to_string(n->position.sheet) + "!" + name;
            order.push_back(name);
        }
        return order;
    }
    Workbook* book_ = nullptr;
};

TEST_F(RecalcOrderTest, ReferencedFormulaMovesInFront) {
    Enter(0, 0, 0, L"=B1+1");
    Enter(0, 1, 0, L"=2");
    EXPECT_TRUE(RecalculationChain::IsUnordered());
    RecalculationChain::Order();
    EXPECT_FALSE(RecalculationChain::IsUnordered());
    EXPECT_EQ(ChainOrder(), (std::vector<std::string>{"B1", "A1"}));
    EXPECT_EQ(RecalculationChain::GetLast()->position.column, 0);
}

TEST_F(RecalcOrderTest, RangeFormulaComesAfterEveryFormulaInside) {
    Enter(0, 3, 0, L"=Sum(A1:A3)");
    Enter(0, 0, 0, L"=1");
    Enter(0, 0, 2, L"=A2");
    Enter(0, 0, 1, L"=5");
    RecalculationChain::Order();
    std::vector<std::string> order = ChainOrder();
    ASSERT_EQ(order.size(), 4u);
    // Only D1's place at the end and A2 before A3 are required. A1 depends on nothing here, so its
    // place among the three is left open.
    EXPECT_EQ(order.back(), "D1");
    // A3 reads A2, so A2 stands before A3.
    auto at = [&](const char* name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    EXPECT_LT(at("A2"), at("A3"));
}

TEST_F(RecalcOrderTest, ChainsAndThreeDReferencesAreOrdered) {
    // A running total entered from the bottom up, and a 3-D reference.
    Enter(0, 0, 3, L"=A3+1");
    Enter(0, 0, 2, L"=A2+1");
    Enter(0, 0, 1, L"=A1+1");
    Enter(0, 0, 0, L"=Sheet2!B2");
    Enter(1, 1, 1, L"=7");
    RecalculationChain::Order();
    // Each formula reads exactly the one before it, so this is the one valid order and the whole
    // list can be compared.
    EXPECT_EQ(ChainOrder(), (std::vector<std::string>{"S1!B2", "A1", "A2", "A3", "A4"}));
}

TEST_F(RecalcOrderTest, CyclesEndAndKeepEveryMember) {
    Enter(0, 0, 0, L"=B1");
    Enter(0, 1, 0, L"=A1");
    Enter(0, 2, 0, L"=C1+1");  // refers to itself
    RecalculationChain::Order();
    std::vector<std::string> order = ChainOrder();
    // No order can satisfy a cycle, so the test asks only that Order ends and that no node is lost
    // or doubled.
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(RecalculationChain::Count(), 3);
    // The chain is still well linked both ways.
    FormulaNode* last = nullptr;
    for (FormulaNode* n = RecalculationChain::GetFirst(); n; n = n->next) last = n;
    EXPECT_EQ(last, RecalculationChain::GetLast());
    int32_t backwards = 0;
    // The check inside also follows the first node's prev, so that must point to something whose
    // next is the first node. The walk stops on reaching it, which gives 3 steps for 3 formulas.
    for (FormulaNode* n = RecalculationChain::GetLast(); n && n != RecalculationChain::GetFirst()->prev; n = n->prev) {
        ASSERT_EQ(n->prev->next, n);
        ++backwards;
    }
    EXPECT_EQ(backwards, 3);
}

TEST_F(RecalcOrderTest, LongReverseChainOrdersWithoutRecursion) {
    // Each formula reads the one below it; entered from the top, the walk
    // must move thousands of nodes in front without running out of stack.
    const int32_t rows = 5000;
    for (int32_t r = 0; r < rows - 1; ++r) {
        wchar_t text[32];
        // Row r is written as r + 1 in a formula, so the row below it is r + 2: r = 0 holds
        // "=A2+1" and r = 4998 holds "=A5000+1".
        swprintf(text, 32, L"=A%d+1", r + 2);
        Enter(0, 0, r, text);
    }
    Enter(0, 0, rows - 1, L"=1");
    RecalculationChain::Order();
    int32_t expectRow = rows - 1;
    for (FormulaNode* n = RecalculationChain::GetFirst(); n; n = n->next) EXPECT_EQ(n->position.row, expectRow--);
}

}  // namespace

namespace {

TEST_F(RecalcOrderTest, RecalculationKeepsTheCallersStateAndErrors) {
    Enter(0, 0, 0, L"=B1+1");
    Enter(0, 1, 0, L"=2");
    // The position differs from A1 and B1 in row, column and sheet, so a position left over from
    // the recalculation would show.
    g_evaluator.currentPosition = CellPosition{7, 8, 1};
    g_evaluator.pendingError = kCellErrorNum;
    g_evaluator.nameCallDepth = 2;
    SetError(kErrFileRead);
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(g_errorState.code, kErrFileRead) << "an error pending before stays, unreplaced";
    EXPECT_EQ(g_evaluator.currentPosition.row, 7);
    EXPECT_EQ(g_evaluator.currentPosition.column, 8);
    EXPECT_EQ(g_evaluator.currentPosition.sheet, 1);
    EXPECT_EQ(g_evaluator.pendingError, kCellErrorNum);
    EXPECT_EQ(g_evaluator.nameCallDepth, 2);
    const CellValue* a1 = book_->sheets[0]->GetValuePtr(0, 0);
    ASSERT_NE(a1, nullptr);
    // A1 was entered before the B1 it reads; 2 + 1 = 3 comes out only if B1 is calculated first.
    EXPECT_EQ(a1->GetDouble(), 3);
    ClearError();
    g_evaluator.pendingError = 0;
    g_evaluator.nameCallDepth = 0;
}

}  // namespace
