// The outline commands on a workbook without a window: grouping whole rows
// and columns, the cap at level 7, level buttons and group details with
// their undo, Clear, and Auto Outline over formulas (a total row over a
// subtotal row, references in a circle, a cell without a formula).
#include <string>
#include <vector>

#include "actions/outline.h"
#include "actions/workbook_lifetime.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/grid_view.h"
#include "test_support.h"

namespace {

// Runs the outline commands on a workbook made new for each test, then reads back the levels, the
// hidden rows and the label of the latest undo entry. The commands work from the active sheet's
// selection, which the helpers write directly, so a selection has to be set before its command.
// The sheet's rowOutlineLevels and columnOutlineLevels hold the depth: the highest level plus one,
// or 0 without an outline. For Auto Outline the cells are entered first and the active cell is put
// on the total, whose references decide what is grouped.
class OutlineCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        // An entry left from earlier would otherwise answer UndoLabel or be taken back by Undo.
        g_app.undoHistory.Clear();
        // A fatal failure here keeps the test body from running, so no test goes on with a null
        // sheet_.
        ASSERT_TRUE(CreateWorkbook(2, 0));
        sheet_ = g_workbook->activeSheet;
    }
    void TearDown() override {
        // The undo entries are dropped while the workbook they were recorded on still exists.
        g_app.undoHistory.Clear();
        DestroyWorkbookObject();
        ClearError();
    }
    // Rows first..last (1-based, as the grid shows them), whole.
    void SelectRows(int32_t first, int32_t last) {
        // Rows come in counted from 1 and are stored from 0: SelectRows(2, 4) selects indexes 1 to
        // 3. The columns run from 0 to kLastColumn, which makes the selection one of whole rows.
        // CellRange takes the row before the column.
        sheet_->selection.range = CellRange{static_cast<uint16_t>(first - 1), 0, static_cast<uint16_t>(last - 1),
                                            static_cast<int16_t>(kLastColumn)};
        sheet_->selection.activeRow = static_cast<uint16_t>(first - 1);
        sheet_->selection.activeColumn = 0;
    }
    // Column first and both counted from 0, unlike SelectRows: SelectCell(0, 4) is A5.
    void SelectCell(int32_t column, int32_t row) {
        sheet_->selection.range = CellRange{static_cast<uint16_t>(row), static_cast<int16_t>(column),
                                            static_cast<uint16_t>(row), static_cast<int16_t>(column)};
        sheet_->selection.activeRow = static_cast<uint16_t>(row);
        sheet_->selection.activeColumn = static_cast<uint16_t>(column);
    }
    // Column and row count from 0. The assertion stops just this helper when an entry is refused;
    // the calling test is marked as failed but goes on.
    void Enter(int32_t column, int32_t row, const wchar_t* text) {
        ASSERT_EQ(g_app.EnterCellText(column, row, text, XfRecord(g_workbook->xfs[0])), 1) << Narrow(text);
    }
    // The levels of rows 1..n, as the grid numbers them.
    std::vector<int32_t> RowLevels(int32_t n) const {
        std::vector<int32_t> levels;
        for (int32_t r = 0; r < n; ++r) levels.push_back(sheet_->GetRowOutlineLevel(r));
        return levels;
    }
    std::vector<bool> RowsHidden(int32_t n) const {
        std::vector<bool> hidden;
        for (int32_t r = 0; r < n; ++r) hidden.push_back(sheet_->IsRowHidden(r));
        return hidden;
    }
    std::wstring UndoLabel() const {
        const wchar_t* text = g_app.undoHistory.GetUndoDescription();
        return text ? text : L"(none)";
    }

    // Borrowed from the workbook and not freed here; it is no longer valid once TearDown has
    // destroyed the workbook.
    Sheet* sheet_ = nullptr;
};

TEST_F(OutlineCommandsTest, GroupingRowsTwoToFourGivesThemLevelOneAndUndoTakesItBack) {
    SelectRows(2, 4);
    // The first flag asks for rows, the second for columns, and the third lowers the level instead
    // of raising it.
    ASSERT_TRUE(PushOutlineLevelCommand(true, false, false));
    EXPECT_EQ(RowLevels(6), (std::vector<int32_t>{0, 1, 1, 1, 0, 0}));
    // Depth = highest level + 1: two level buttons.
    EXPECT_EQ(sheet_->rowOutlineLevels, 2);
    EXPECT_EQ(sheet_->columnOutlineLevels, 0);
    EXPECT_EQ(UndoLabel(), L"Group");
    g_app.undoHistory.Undo();
    EXPECT_EQ(RowLevels(6), (std::vector<int32_t>(6, 0)));
    // The depth falls back to 0 together with the levels, in the same undo step.
    EXPECT_EQ(sheet_->rowOutlineLevels, 0);
}

TEST_F(OutlineCommandsTest, LevelsStopAtSevenGoingUpAndAtZeroGoingDown) {
    SelectRows(3, 3);
    // The eighth call finds the row at 7 and changes no level, yet still reports success. The
    // depth is then 7 + 1 = 8.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(PushOutlineLevelCommand(true, false, false));
    EXPECT_EQ(sheet_->GetRowOutlineLevel(2), 7);
    EXPECT_EQ(sheet_->rowOutlineLevels, 8);
    // Seven calls bring the level from 7 to 0 and two more leave it there, again with success.
    for (int i = 0; i < 9; ++i) ASSERT_TRUE(PushOutlineLevelCommand(true, false, true));
    EXPECT_EQ(sheet_->GetRowOutlineLevel(2), 0);
    EXPECT_EQ(sheet_->rowOutlineLevels, 0);
    EXPECT_EQ(UndoLabel(), L"Ungroup");
}

TEST_F(OutlineCommandsTest, GroupingWholeColumnsChangesColumnLevelsOnly) {
    // A whole-column selection spans rows 0 to kLastRow; columns 1 and 2 are B and C.
    sheet_->selection.range = CellRange{0, 1, static_cast<uint16_t>(kLastRow), 2};  // B:C
    ASSERT_TRUE(PushOutlineLevelCommand(false, true, false));
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(0), 0);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(1), 1);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(2), 1);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(3), 0);
    EXPECT_EQ(sheet_->columnOutlineLevels, 2);
    EXPECT_EQ(sheet_->rowOutlineLevels, 0);
}

TEST_F(OutlineCommandsTest, LevelButtonOneHidesTheGroupedRowsAndTheLastShowsThemAll) {
    // Rows 2-4 at level 1, row 3 at level 2: depth 3.
    SelectRows(2, 4);
    PushOutlineLevelCommand(true, false, false);
    SelectRows(3, 3);
    PushOutlineLevelCommand(true, false, false);
    ASSERT_EQ(sheet_->rowOutlineLevels, 3);
    // Button n shows the rows whose level is below n. With levels 0, 1, 2, 1, 0, button 1 leaves
    // rows 1 and 5, button 2 hides just row 3, and button 3 shows everything.
    g_app.ShowRowLevels(1);
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>{false, true, true, true, false}));
    EXPECT_EQ(UndoLabel(), L"Show Levels");
    g_app.ShowRowLevels(2);
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>{false, false, true, false, false}));
    g_app.ShowRowLevels(3);
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>(5, false)));
    // Takes back the last button alone: row 3 is hidden again, as button 2 had left it.
    g_app.undoHistory.Undo();
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>{false, false, true, false, false}));
    // Under protection the buttons do nothing.
    sheet_->isProtected = 1;
    // Without protection this would hide rows 2 to 4, so the unchanged pattern shows that the call
    // was refused.
    g_app.ShowRowLevels(1);
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>{false, false, true, false, false}));
}

TEST_F(OutlineCommandsTest, HidingAndShowingTheDetailOfASummaryRow) {
    SelectRows(2, 4);
    PushOutlineLevelCommand(true, false, false);
    // Row 5 is the summary: its group is rows 2-4.
    g_app.SetRowGroupDetail(4, false);
    EXPECT_EQ(RowsHidden(6), (std::vector<bool>{false, true, true, true, false, false}));
    EXPECT_EQ(UndoLabel(), L"Hide Detail");
    g_app.SetRowGroupDetail(4, true);
    EXPECT_EQ(RowsHidden(6), (std::vector<bool>(6, false)));
    EXPECT_EQ(UndoLabel(), L"Show Detail");
    // Tools > Outline at the summary row does the same.
    SelectCell(0, 4);
    // Takes the group from the active cell, where SetRowGroupDetail is told the row.
    g_app.ShowOrHideDetail(false);
    EXPECT_EQ(RowsHidden(6), (std::vector<bool>{false, true, true, true, false, false}));
    g_app.undoHistory.Undo();
    EXPECT_EQ(RowsHidden(6), (std::vector<bool>(6, false)));
}

TEST_F(OutlineCommandsTest, TheDetailWalkStopsAtTheFirstRow) {
    // Rows 1-3 grouped: the walk up from row 4 ends at row 1 without going further.
    SelectRows(1, 3);
    PushOutlineLevelCommand(true, false, false);
    g_app.SetRowGroupDetail(3, false);
    EXPECT_EQ(RowsHidden(5), (std::vector<bool>{true, true, true, false, false}));
    // Row 1 has no group above it: nothing is recorded.
    const std::wstring before = UndoLabel();
    g_app.SetRowGroupDetail(0, false);
    EXPECT_EQ(UndoLabel(), before);
}

TEST_F(OutlineCommandsTest, ClearOfOneCellEmptiesTheWholeOutline) {
    SelectRows(2, 4);
    PushOutlineLevelCommand(true, false, false);
    // Column D as a whole, so that the sheet has a row outline and a column outline at once.
    sheet_->selection.range = CellRange{0, 3, static_cast<uint16_t>(kLastRow), 3};
    PushOutlineLevelCommand(false, true, false);
    // F11 lies outside both groups: with a single cell selected, Clear works on the whole sheet
    // and not on the cell.
    SelectCell(5, 10);
    ASSERT_TRUE(PushClearOutlineCommand());
    EXPECT_EQ(RowLevels(6), (std::vector<int32_t>(6, 0)));
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(3), 0);
    EXPECT_EQ(sheet_->rowOutlineLevels, 0);
    EXPECT_EQ(sheet_->columnOutlineLevels, 0);
    EXPECT_EQ(UndoLabel(), L"Clear Outline");
    // One undo step brings back the levels of rows and columns and the depth with them.
    g_app.undoHistory.Undo();
    EXPECT_EQ(RowLevels(6), (std::vector<int32_t>{0, 1, 1, 1, 0, 0}));
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(3), 1);
    EXPECT_EQ(sheet_->columnOutlineLevels, 2);
}

TEST_F(OutlineCommandsTest, AutoOutlineOfATotalOverASubtotal) {
    // Rows 2-8 hold numbers, row 9 sums them, row 10 sums rows 2-9.
    for (int32_t row = 1; row <= 7; ++row) Enter(0, row, std::to_wstring(row).c_str());
    Enter(0, 8, L"=SUM(A2:A8)");
    Enter(0, 9, L"=SUM(A2:A9)");
    SelectCell(0, 9);
    // The sheet has no outline yet, so there is nothing to ask about and no callback is passed.
    AutoOutlineCommand(nullptr);
    EXPECT_FALSE(ErrorPending());
    // Rows 2 to 8 lie under both sums and get level 2, row 9 lies under the total alone and gets
    // 1, and the total in row 10 stays at 0. The highest level 2 makes the depth 3.
    EXPECT_EQ(RowLevels(11), (std::vector<int32_t>{0, 2, 2, 2, 2, 2, 2, 2, 1, 0, 0}));
    EXPECT_EQ(sheet_->rowOutlineLevels, 3);
    EXPECT_EQ(UndoLabel(), L"Auto Outline");
    g_app.undoHistory.Undo();
    EXPECT_EQ(RowLevels(11), (std::vector<int32_t>(11, 0)));
}

TEST_F(OutlineCommandsTest, AutoOutlineEndsOverReferencesInACircle) {
    // A1 = A2 and A2 = A1 (a circular pair), and A3 sums both.
    Enter(0, 0, L"=A2");
    Enter(0, 1, L"=A1");
    Enter(0, 2, L"=A1+A2");
    // Cleared so that the check after Auto Outline sees an error of that command alone.
    ClearError();  // the circular references
    CellRange region{};
    ASSERT_TRUE(CollectReferencedRegion(*sheet_, 0, 2, region));
    // The region takes in the formula's own cell as well: A1 and A2 are referenced, and A3 holds
    // the sum.
    EXPECT_TRUE(region.Equals(CellRange{0, 0, 2, 0}));
    SelectCell(0, 2);
    AutoOutlineCommand(nullptr);
    EXPECT_FALSE(ErrorPending());
    // Both rows above the total are grouped; no level passes 7.
    EXPECT_GT(sheet_->GetRowOutlineLevel(0), 0);
    EXPECT_GT(sheet_->GetRowOutlineLevel(1), 0);
    EXPECT_LE(sheet_->rowOutlineLevels, 8);
    EXPECT_EQ(sheet_->GetRowOutlineLevel(2), 0);
}

TEST_F(OutlineCommandsTest, AutoOutlineAcrossColumnsOfOneRow) {
    Enter(0, 0, L"1");
    Enter(1, 0, L"2");
    Enter(2, 0, L"=A1+B1");
    SelectCell(2, 0);
    // The formula and its references share row 1, so the columns are grouped and the rows are left
    // alone.
    AutoOutlineCommand(nullptr);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(0), 1);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(1), 1);
    EXPECT_EQ(sheet_->GetColumnOutlineLevel(2), 0);
    EXPECT_EQ(sheet_->columnOutlineLevels, 2);
    EXPECT_EQ(sheet_->rowOutlineLevels, 0);
}

TEST_F(OutlineCommandsTest, AutoOutlineWithoutAFormulaCannotCreateAnOutline) {
    Enter(0, 0, L"5");
    SelectCell(0, 0);
    AutoOutlineCommand(nullptr);
    EXPECT_EQ(g_errorState.code, kErrCannotOutline);
    // Cleared so that the same code below must come from the second attempt.
    ClearError();
    EXPECT_FALSE(g_app.undoHistory.CanUndo() && UndoLabel() == L"Auto Outline");
    // A formula referring only to itself (or nothing) is no region either.
    Enter(1, 0, L"=1+2");
    SelectCell(1, 0);
    AutoOutlineCommand(nullptr);
    EXPECT_EQ(g_errorState.code, kErrCannotOutline);
}

// The callback takes no arguments, so the answer it gives and the number of times it was asked are
// kept out here. The test sets both before it uses them.
bool g_modifyAnswer = false;
int g_modifyAsked = 0;
bool AnswerModify() {
    ++g_modifyAsked;
    return g_modifyAnswer;
}

TEST_F(OutlineCommandsTest, AnExistingOutlineIsReplacedOnlyWhenTheUserAgrees) {
    // Rows 5 and 6 are away from the region A1:A2 used below, yet they are enough for the sheet to
    // count as outlined.
    SelectRows(5, 6);
    PushOutlineLevelCommand(true, false, false);
    Enter(0, 0, L"1");
    Enter(0, 1, L"=A1");
    SelectCell(0, 1);
    g_modifyAsked = 0;
    g_modifyAnswer = false;
    AutoOutlineCommand(AnswerModify);
    EXPECT_EQ(g_modifyAsked, 1);
    EXPECT_EQ(sheet_->GetRowOutlineLevel(0), 0);
    // After a refusal the latest undo entry is still the typing: nothing was changed and nothing
    // was recorded.
    EXPECT_EQ(UndoLabel(), L"Typing in A2");
    g_modifyAnswer = true;
    AutoOutlineCommand(AnswerModify);
    EXPECT_EQ(g_modifyAsked, 2);
    // Row 1 is what the formula in A2 refers to, so it becomes the detail row at level 1.
    EXPECT_EQ(sheet_->GetRowOutlineLevel(0), 1);
    // Rows outside the region keep their levels.
    EXPECT_EQ(sheet_->GetRowOutlineLevel(4), 1);
}

}  // namespace
