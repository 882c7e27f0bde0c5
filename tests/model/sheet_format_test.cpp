#include "model/sheet.h"

#include "test_support.h"

namespace {

class SheetRecordResetTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(SheetRecordResetTest, WholeColumnsGetDefaultColumnRecords) {
    Sheet sheet;
    sheet.columns.SetWidth(1, 4, 3000);
    sheet.columns.SetFormat(1, 4, 7);
    sheet.columns.SetHidden(2, 2, true);
    sheet.SetRowHeight(3, 400, true);
    // Columns C:D, all rows.
    sheet.ResetRowAndColumnRecords(PackCell(2, 0), PackCell(3, kLastRow));
    for (int32_t c : {2, 3}) {
        ColumnInfo entry;
        sheet.columns.GetEntry(c, entry);
        EXPECT_TRUE(entry.IsDefault()) << c;
    }
    EXPECT_EQ(sheet.columns.GetWidth(1), 3000);
    EXPECT_EQ(sheet.columns.GetFormat(4), 7);
    // Not all columns: row records stay.
    EXPECT_EQ(sheet.GetRowHeight(3), 400);
}

TEST_F(SheetRecordResetTest, WholeRowsResetExistingRowRecordsOnly) {
    Sheet sheet;
    sheet.defaultRowHeight = 300;
    for (int32_t r : {2, 4, 6}) {
        SheetRow* row = sheet.GetOrCreateRow(r);
        ASSERT_NE(row, nullptr);
        row->height = 600;
        row->flags = kRowHidden | kRowCustomHeight | 3;
        row->format = 9;
    }
    sheet.columns.SetFormat(0, 0, 5);
    // Rows 3..6, all columns.
    sheet.ResetRowAndColumnRecords(PackCell(0, 3), PackCell(kLastColumn, 6));
    for (int32_t r : {4, 6}) {
        const SheetRow* row = sheet.GetRow(r);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->flags, 0) << r;
        EXPECT_EQ(row->format, 0) << r;
        EXPECT_EQ(row->height, 300) << r;
    }
    EXPECT_EQ(sheet.GetRow(2)->format, 9);
    EXPECT_FALSE(sheet.RowExists(3));
    EXPECT_FALSE(sheet.RowExists(5));
    EXPECT_EQ(sheet.columns.GetFormat(0), 5);
}

TEST_F(SheetRecordResetTest, WholeSheetResetsBothAndPartialBlockNothing) {
    Sheet sheet;
    sheet.columns.SetFormat(0, 255, 3);
    sheet.GetOrCreateRow(kLastRow)->format = 4;
    sheet.ResetRowAndColumnRecords(PackCell(1, 1), PackCell(200, 60000));
    EXPECT_EQ(sheet.columns.GetFormat(100), 3);
    EXPECT_EQ(sheet.GetRow(kLastRow)->format, 4);

    sheet.ResetRowAndColumnRecords(PackCell(0, 0), PackCell(kLastColumn, kLastRow));
    EXPECT_EQ(sheet.columns.GetFormat(0), 0);
    EXPECT_EQ(sheet.columns.GetFormat(255), 0);
    EXPECT_EQ(sheet.GetRow(kLastRow)->format, 0);
}

}  // namespace
