// The Edit menu's commands that ask nothing, run as the menu runs them:
// Clear and its recalculation, the protection test, and Insert and Delete
// Cells over whole rows and columns with their undo.
#include <string>

#include "commands_fixture.h"
#include "commands/command_table.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/menu_bars.h"

namespace {

// Runs each command through RunTableCommand on the fixture's sheet, then reads back cell text, the
// selection, the undo depth or the pending error. Commands act on the selection, so a test sets it
// first, either through g_app or by writing the sheet's range. The application and error state are
// global, which is why a test clears an expected error before it runs the next command.
class EditCommandsTest : public CommandsTest {
protected:
    void Enter(int column, int row, const wchar_t* text) { EnterAt(column, row, text); }
    // Without recalculation, so that a stale formula result shows whether a
    // command recalculated.
    void PutNumber(int column, int row, double number) {
        Cell cell;
        cell.value.SetNumber(number);
        sheet_->SetCell(column, row, cell);
    }
    void Select(int firstColumn, int firstRow, int lastColumn, int lastRow) {
        g_app.MoveActiveCell(firstColumn, firstRow, kExtendNone, false);
        g_app.MoveActiveCell(lastColumn, lastRow, kExtendFromActive, false);
    }
    // CellRange takes row, column, row, column, the reverse of the column-first helpers. Rows are
    // cast to unsigned 16 bits because 65535 would not fit a signed one.
    void SelectRows(int first, int last) {
        sheet_->selection.range = CellRange{static_cast<uint16_t>(first), 0, static_cast<uint16_t>(last),
                                            static_cast<int16_t>(kLastColumn)};
    }
    void SelectColumns(int first, int last) {
        sheet_->selection.range = CellRange{0, static_cast<int16_t>(first), static_cast<uint16_t>(kLastRow),
                                            static_cast<int16_t>(last)};
    }
    // A command that refuses with an error must still return true here, as the protection test
    // shows. The ASSERT leaves only this helper, so the calling test runs on after a failure.
    void Run(int32_t command) { ASSERT_TRUE(RunTableCommand(g_app, command)); }
};

TEST_F(EditCommandsTest, ClearContentsAndAllRecalculateFormatsAndValidationDoNot) {
    struct Case {
        int32_t command;
        bool recalculates;
        bool valueGoes;
    };
    const Case cases[] = {
        {kCmdClearFormat, false, false},
        {kCmdClearValidation, false, false},
        {kCmdClearContents, true, true},
        {kCmdClearAll, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Enter(0, 0, L"5");
        Enter(1, 0, L"=A1*2");
        Enter(2, 0, L"x");
        // A1 becomes 7 while B1 keeps 5 * 2 = 10, so 14 afterwards proves that the command
        // recalculated.
        PutNumber(0, 0, 7);  // B1 still shows 10
        Select(2, 0, 2, 0);
        Run(c.command);
        EXPECT_EQ(Text(1, 0), c.recalculates ? L"14" : L"10");
        EXPECT_EQ(Text(2, 0), c.valueGoes ? L"" : L"x");
        Run(kCmdUndo);
        EXPECT_EQ(Text(2, 0), L"x");
        EXPECT_FALSE(ErrorPending());
    }
}

TEST_F(EditCommandsTest, ClearRefusesLockedCellsOfAProtectedSheet) {
    Enter(0, 0, L"keep");
    const int32_t entries = g_app.undoHistory.top;
    // Protection comes after the entry and the undo count, so only the refused commands could
    // change either.
    sheet_->isProtected = 1;
    Select(0, 0, 1, 1);
    for (int32_t command : {kCmdClearAll, kCmdClearContents, kCmdClearFormat, kCmdClearValidation}) {
        Run(command);
        EXPECT_EQ(g_errorState.code, kErrEmbeddingOutOfBounds);
        // Without this, the next command could pass on the error left by the one before.
        ClearError();
    }
    EXPECT_EQ(Text(0, 0), L"keep");
    EXPECT_EQ(g_app.undoHistory.top, entries);
}

TEST_F(EditCommandsTest, InsertingWholeRowsAndUndoBringBackTheRowsPushedOff) {
    // Rows 65533 to 65536 (1-based): three rows inserted push the last three
    // off the sheet.
    Enter(0, 65532, L"a");
    Enter(0, 65533, L"b");
    Enter(0, 65534, L"c");
    Enter(0, 65535, L"d");
    Enter(0, 3, L"top");
    // Rows 2 to 4 are three rows, so "top" moves from 3 to 6 and "a" from 65532 to 65535, while
    // "b" would land on 65536, past the end.
    SelectRows(2, 4);
    Run(kCmdInsertCells);
    EXPECT_EQ(Text(0, 6), L"top");
    EXPECT_EQ(Text(0, 65535), L"a");
    EXPECT_EQ(Text(0, 65534), L"");
    Run(kCmdUndo);
    EXPECT_EQ(Text(0, 3), L"top");
    EXPECT_EQ(Text(0, 65532), L"a");
    EXPECT_EQ(Text(0, 65533), L"b");
    EXPECT_EQ(Text(0, 65534), L"c");
    EXPECT_EQ(Text(0, 65535), L"d");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(EditCommandsTest, InsertingAndDeletingWholeColumns) {
    Enter(254, 0, L"IU");
    Enter(255, 0, L"IV");
    Enter(3, 0, L"D");
    SelectColumns(1, 2);
    Run(kCmdInsertCells);
    EXPECT_EQ(Text(5, 0), L"D");
    // Column 255 now holds what was in 253, which is empty; "IU" would have gone to 256.
    EXPECT_EQ(Text(255, 0), L"");
    Run(kCmdUndo);
    EXPECT_EQ(Text(3, 0), L"D");
    EXPECT_EQ(Text(254, 0), L"IU");
    EXPECT_EQ(Text(255, 0), L"IV");

    SelectColumns(1, 2);
    Run(kCmdDeleteCells);
    EXPECT_EQ(Text(1, 0), L"D");
    Run(kCmdUndo);
    EXPECT_EQ(Text(3, 0), L"D");
}

TEST_F(EditCommandsTest, DeletingRowsThatCutAMergedAreaDeletesItsRows) {
    Enter(0, 5, L"below");
    const CellRange merged{1, 0, 3, 1};  // A2:B4
    ASSERT_GE(sheet_->mergedRanges.Add(merged), 0);
    // Only row 2 is selected, but the merged area widens the deletion to rows 1 to 3. "below"
    // therefore moves from 5 to 2, not to 4, and the selection ends up widened too.
    SelectRows(2, 2);
    Run(kCmdDeleteCells);
    EXPECT_EQ(Text(0, 2), L"below");
    EXPECT_EQ(sheet_->selection.range.firstRow, 1);
    EXPECT_EQ(sheet_->selection.range.lastRow, 3);
}

}  // namespace
