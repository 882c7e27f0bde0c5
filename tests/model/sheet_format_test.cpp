/*
 * Tests how a sheet stores and resolves formats held by cells, rows and columns, and what it
 * derives from them: the common format of a selection and the heights of rows. The first fixture
 * works on a bare Sheet; the second builds a workbook, whose pools hold the XF and font records
 * that the sheet refers to by index. A FormatChange carries records together with masks that say
 * which attributes count, and Apply hands it to the sheet. XfOf and FontOf then follow the index
 * of a place back into the pools, while OwnFormat shows what the cell itself stores. Columns and
 * rows count from 0, so (1, 4) is B5.
 */
#include <memory>

#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

class SheetRecordResetTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(SheetRecordResetTest, WholeColumnsGetDefaultColumnRecords) {
    Sheet sheet;
    // The records span columns 1 to 4 and the reset covers 2 and 3, so the neighbours on both
    // sides must keep their width and format.
    sheet.columns.SetWidth(1, 4, 3000);
    sheet.columns.SetFormat(1, 4, 7);
    sheet.columns.SetHidden(2, 2, true);
    // Row 3 lies inside the reset block. It still keeps its height, because row records are reset
    // only when the block spans all columns.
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
    // A default height different from the 600 given to the rows shows that a reset takes the
    // height from the sheet's current default.
    sheet.defaultRowHeight = 300;
    // Row 2 lies outside the reset block, 4 and 6 inside it. Rows 3 and 5 are left out on purpose:
    // the reset must not create them.
    for (int32_t r : {2, 4, 6}) {
        SheetRow* row = sheet.GetOrCreateRow(r);
        ASSERT_NE(row, nullptr);
        row->height = 600;
        // Low bits are set besides the two named flags, so the check for 0 proves that the whole
        // field is cleared.
        row->flags = kRowHidden | kRowCustomHeight | 3;
        row->format = 9;
    }
    // The reset block covers all columns but not all rows, so this column format has to survive.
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
    // This block is large but reaches neither all rows nor all columns, so it changes no record of
    // either kind.
    sheet.ResetRowAndColumnRecords(PackCell(1, 1), PackCell(200, 60000));
    EXPECT_EQ(sheet.columns.GetFormat(100), 3);
    EXPECT_EQ(sheet.GetRow(kLastRow)->format, 4);

    sheet.ResetRowAndColumnRecords(PackCell(0, 0), PackCell(kLastColumn, kLastRow));
    EXPECT_EQ(sheet.columns.GetFormat(0), 0);
    EXPECT_EQ(sheet.columns.GetFormat(255), 0);
    EXPECT_EQ(sheet.GetRow(kLastRow)->format, 0);
}

// --- Formatting ranges ------------------------------------------------------------

CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    // The parameters name the column before the row, but CellRange stores the row first. Keeping
    // the swap in this one place lets the tests use the same order as the sheet's methods.
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}
// A range over all rows stands for whole columns. ApplyFormat then changes column records instead
// of creating a cell in each row.
CellRange Columns(int32_t first, int32_t last) { return Range(first, 0, last, kLastRow); }
// The counterpart for rows: a range over all columns changes row records, creating those that are
// absent.
CellRange Rows(int32_t first, int32_t last) { return Range(0, first, kLastColumn, last); }

// A change of font attributes (FontMask entry) or of XF attributes.
struct FormatChange {
    // Each function below sets a mask entry, and the record field it refers to where there is one.
    // Fields without a mask entry are ignored: Bold leaves the font height unset, yet the
    // formatted text stays at 10 points.
    XfRecord xf{};
    XfMask xfMask{};
    FontRecord font{};
    FontMask fontMask{};

    static FormatChange Bold(bool on) {
        FormatChange change;
        // A font attribute needs two mask entries. An XF refers to its font by index, so
        // kXfMaskFont says that the font changes and the font mask says which of its attributes
        // do.
        change.xfMask.entries[kXfMaskFont] = 1;
        change.fontMask.entries[kFontMaskBold] = 1;
        change.font.weight = on ? kFontWeightBold : kFontWeightNormal;
        return change;
    }
    static FormatChange Italic(bool on) {
        FormatChange change;
        change.xfMask.entries[kXfMaskFont] = 1;
        change.fontMask.entries[kFontMaskItalic] = 1;
        change.font.SetItalic(on);
        return change;
    }
    static FormatChange Size(int32_t twips) {
        FormatChange change;
        change.xfMask.entries[kXfMaskFont] = 1;
        change.fontMask.entries[kFontMaskSize] = 1;
        // Font heights are in twips, 20 to the point, so 400 is 20 points.
        change.font.height = static_cast<uint16_t>(twips);
        return change;
    }
    static FormatChange Fill(int32_t pattern) {
        FormatChange change;
        change.xfMask.entries[kXfMaskFillPattern] = 1;
        change.xf.SetFillPattern(pattern);
        return change;
    }
    static FormatChange Alignment(int32_t alignment) {
        FormatChange change;
        change.xfMask.entries[kXfMaskHorizontalAlignment] = 1;
        change.xf.SetHorizontalAlignment(alignment);
        return change;
    }
    static FormatChange Wrap() {
        FormatChange change;
        change.xfMask.entries[kXfMaskWrapText] = 1;
        change.xf.SetWrapText(true);
        return change;
    }
    static FormatChange OutlineBox() {
        FormatChange change;
        // The box needs no record values. Which cells get which lines depends on their place in
        // the range, and the sheet supplies the thin style and the automatic colour.
        change.xfMask.entries[kXfMaskOutlineBox] = 1;
        return change;
    }
};

class FormatRangeTest : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use the sheet
    // pointer without checking it.
    void SetUp() override {
        ResetProgramState();
        book = std::make_unique<Workbook>();
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->activeSheet;
        ASSERT_NE(sheet, nullptr);
    }
    void TearDown() override {
        // Simulated allocation failure is switched off first, in case a test ended early with it
        // still on. The workbook is then destroyed under normal conditions.
        SetAllocationFailure(-1);
        book.reset();
    }

    void Apply(const CellRange& range, const FormatChange& change) {
        sheet->ApplyFormat(range, change.xf, change.xfMask, change.font, change.fontMask);
    }
    void SetNumber(int32_t column, int32_t row, double number) {
        // The cell is built without a format, so a place filled this way shows the format of its
        // row or column until one is applied to it.
        Cell cell;
        cell.value.SetNumber(number);
        sheet->SetCell(column, row, cell);
    }
    // GetCellFormat resolves the place: the cell's own format comes first, then the row's, then
    // the column's. It therefore answers for places without a cell too.
    const XfRecord& XfOf(int32_t column, int32_t row) const { return book->xfs[sheet->GetCellFormat(column, row)]; }
    const FontRecord& FontOf(int32_t column, int32_t row) const { return book->fonts[XfOf(column, row).font]; }
    bool IsBold(int32_t column, int32_t row) const { return FontOf(column, row).weight == kFontWeightBold; }
    bool IsItalic(int32_t column, int32_t row) const { return FontOf(column, row).IsItalic(); }
    // Gives -1 both when the cell is absent and when it has no format of its own. Tests use this
    // to tell a stored format from one that shows through from a row or column.
    int16_t OwnFormat(int32_t column, int32_t row) const {
        const Cell* cell = sheet->GetCellPtr(column, row);
        return cell ? cell->format : -1;
    }
    // The active cell is given separately because GetSelectionFormat takes its attribute values
    // from that cell and uses the rest of the range to find differences.
    void Select(const CellRange& range, int32_t activeColumn, int32_t activeRow) {
        sheet->selection.range = range;
        sheet->selection.activeColumn = static_cast<uint16_t>(activeColumn);
        sheet->selection.activeRow = static_cast<uint16_t>(activeRow);
    }

    std::unique_ptr<Workbook> book;
    // Points to a sheet that belongs to the workbook, so it is valid only as long as book is.
    Sheet* sheet = nullptr;
};

TEST_F(FormatRangeTest, BoldOverAGapCreatesTheMissingCellWithAFormatOnly) {
    SetNumber(0, 0, 1);
    SetNumber(0, 2, 3);
    ASSERT_FALSE(sheet->RowExists(1));
    // The counts are taken after the cells are filled, so that the differences below come from
    // Apply alone.
    int32_t xfCount = book->xfs.GetSize();
    int32_t fontCount = book->fonts.GetSize();

    Apply(Range(0, 0, 0, 2), FormatChange::Bold(true));

    ASSERT_NE(sheet->GetCellPtr(0, 1), nullptr);
    EXPECT_EQ(sheet->GetValueType(0, 1), kValueEmpty);
    EXPECT_GT(OwnFormat(0, 1), 0);
    // A1, A2 and A3 started from the same default format, so they must end up sharing one pool
    // index, the newly created cell included.
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_TRUE(IsBold(0, r)) << r;
        EXPECT_EQ(OwnFormat(0, r), OwnFormat(0, 0)) << r;
    }
    EXPECT_EQ(sheet->GetValuePtr(0, 0)->GetDouble(), 1);
    EXPECT_EQ(sheet->GetValuePtr(0, 2)->GetDouble(), 3);
    // One merged format for the run: one font and one XF added.
    EXPECT_EQ(book->xfs.GetSize(), xfCount + 1);
    EXPECT_EQ(book->fonts.GetSize(), fontCount + 1);
    // The font is the default font made bold, the pooled default untouched.
    EXPECT_TRUE(FontOf(0, 0).FaceEquals(book->fonts[0].face));
    // Pool records are shared by index. Changing font 0 in place would turn all text in the
    // default font bold, so a change has to go into a new entry.
    EXPECT_EQ(book->fonts[0].weight, kFontWeightNormal);
    EXPECT_TRUE(book->xfs[0].Equals(MakeDefaultXf()));
}

TEST_F(FormatRangeTest, AFormatThatChangesNothingAddsNothingAndWritesNothing) {
    int32_t xfCount = book->xfs.GetSize();
    int32_t fontCount = book->fonts.GetSize();
    // The default font is not bold, so the merged format equals the current one. No cell, row or
    // column record may be created just to repeat it.
    Apply(Range(1, 0, 3, 9), FormatChange::Bold(false));
    Apply(Range(1, 0, 3, 9), FormatChange::Alignment(0));
    Apply(Columns(4, 5), FormatChange::Italic(false));
    Apply(Rows(3, 4), FormatChange::Bold(false));
    EXPECT_EQ(sheet->rows.GetSize(), 0);
    EXPECT_EQ(sheet->columns.entries.GetSize(), 0);
    EXPECT_EQ(book->xfs.GetSize(), xfCount);
    EXPECT_EQ(book->fonts.GetSize(), fontCount);

    // Applying the same change again to formatted cells finds their formats.
    SetNumber(0, 0, 5);
    Apply(Range(0, 0, 0, 0), FormatChange::Bold(true));
    int16_t bold = OwnFormat(0, 0);
    // The counts are taken again because the first bold may add to both pools; only the repeat has
    // to leave them alone.
    xfCount = book->xfs.GetSize();
    fontCount = book->fonts.GetSize();
    Apply(Range(0, 0, 0, 0), FormatChange::Bold(true));
    EXPECT_EQ(OwnFormat(0, 0), bold);
    EXPECT_EQ(book->xfs.GetSize(), xfCount);
    EXPECT_EQ(book->fonts.GetSize(), fontCount);
}

TEST_F(FormatRangeTest, ChangesMergeIntoEachPlacesOwnFormat) {
    SetNumber(0, 0, 1);
    SetNumber(0, 1, 2);
    Apply(Range(0, 0, 0, 0), FormatChange::Fill(5));
    // One call covers two different starting formats. The merge is worked out from the format of
    // each place, so the same change results in two XF records.
    Apply(Range(0, 0, 0, 1), FormatChange::Bold(true));
    // A1 keeps its fill under the bold; A2 is bold without it.
    EXPECT_EQ(XfOf(0, 0).GetFillPattern(), 5);
    EXPECT_TRUE(IsBold(0, 0));
    EXPECT_EQ(XfOf(0, 1).GetFillPattern(), MakeDefaultXf().GetFillPattern());
    EXPECT_TRUE(IsBold(0, 1));
    EXPECT_NE(OwnFormat(0, 0), OwnFormat(0, 1));
    // Italic on top keeps both.
    Apply(Range(0, 0, 0, 1), FormatChange::Italic(true));
    EXPECT_TRUE(IsBold(0, 0) && IsItalic(0, 0));
    EXPECT_EQ(XfOf(0, 0).GetFillPattern(), 5);
    EXPECT_TRUE(IsBold(0, 1) && IsItalic(0, 1));
}

TEST_F(FormatRangeTest, BoldOnAColumnChangesTheColumnRecordAndOwnFormatsOnly) {
    // Column B gets one cell without a format and one with its own, because a column change treats
    // them differently: the first follows the column record, the second has to be rewritten.
    SetNumber(1, 1, 10);  // B2 with no format of its own
    SetNumber(1, 4, 20);  // B5, given italic below
    SetNumber(2, 4, 30);  // C5
    Apply(Range(1, 4, 1, 4), FormatChange::Italic(true));
    int16_t italic = OwnFormat(1, 4);
    // Counted after the cells exist, so that any growth would come from formatting the column.
    int32_t rowCount = sheet->rows.GetSize();

    Apply(Columns(1, 1), FormatChange::Bold(true));

    int16_t columnFormat = sheet->columns.GetFormat(1);
    ASSERT_GT(columnFormat, 0);
    EXPECT_TRUE(book->fonts[book->xfs[columnFormat].font].IsBold());
    EXPECT_EQ(sheet->columns.GetFormat(0), 0);
    EXPECT_EQ(sheet->columns.GetFormat(2), 0);
    // No row is created; B2 stays without a format of its own.
    EXPECT_EQ(sheet->rows.GetSize(), rowCount);
    EXPECT_FALSE(sheet->RowExists(2));
    EXPECT_EQ(OwnFormat(1, 1), -1);
    EXPECT_TRUE(IsBold(1, 1));
    // Row 60001 does not exist, so this answer comes from the column record.
    EXPECT_TRUE(IsBold(1, 60000));
    // B5 merges bold into its own italic format.
    EXPECT_NE(OwnFormat(1, 4), italic);
    EXPECT_TRUE(IsBold(1, 4) && IsItalic(1, 4));
    EXPECT_EQ(OwnFormat(2, 4), -1);
    EXPECT_FALSE(IsBold(2, 4));
}

TEST_F(FormatRangeTest, BoldOnAColumnReachesCellsUnderARowFormat) {
    Apply(Rows(6, 6), FormatChange::Italic(true));  // row 7 italic
    ASSERT_NE(sheet->GetRow(6), nullptr);
    ASSERT_FALSE(sheet->GetCellPtr(1, 6));
    // Formatting just the column record would have no visible effect in row 7, because a row
    // format takes precedence. The sheet therefore creates B7 with the row's italic and the new
    // bold merged.
    Apply(Columns(1, 1), FormatChange::Bold(true));
    // The row format hides the column's: B7 needs a format of its own.
    EXPECT_GT(OwnFormat(1, 6), 0);
    EXPECT_TRUE(IsBold(1, 6) && IsItalic(1, 6));
    // A7 lies outside the column and still follows the row.
    EXPECT_FALSE(IsBold(0, 6));
    EXPECT_TRUE(IsItalic(0, 6));
}

TEST_F(FormatRangeTest, BoldOnARowOverAFormattedColumnKeepsTheColumnsAttributes) {
    Apply(Columns(3, 3), FormatChange::Italic(true));  // column D italic
    ASSERT_GT(sheet->columns.GetFormat(3), 0);
    ASSERT_FALSE(sheet->RowExists(4));

    Apply(Rows(4, 4), FormatChange::Bold(true));  // row 5 bold

    const SheetRow* row = sheet->GetRow(4);
    ASSERT_NE(row, nullptr);
    ASSERT_GT(row->format, 0);
    EXPECT_EQ(row->height, sheet->defaultRowHeight);
    // The new row format is the default format plus bold. It takes nothing from column D, since it
    // applies across all columns.
    const FontRecord& rowFont = book->fonts[book->xfs[row->format].font];
    EXPECT_TRUE(rowFont.IsBold());
    EXPECT_FALSE(rowFont.IsItalic());
    // D5 is created with the column's italic merged with bold.
    ASSERT_NE(sheet->GetCellPtr(3, 4), nullptr);
    EXPECT_EQ(sheet->GetValueType(3, 4), kValueEmpty);
    EXPECT_TRUE(IsBold(3, 4) && IsItalic(3, 4));
    // Columns without a format follow the row.
    EXPECT_TRUE(IsBold(2, 4) && !IsItalic(2, 4));
    EXPECT_TRUE(IsBold(200, 4) && !IsItalic(200, 4));
    // Other rows still show the column.
    EXPECT_TRUE(IsItalic(3, 5) && !IsBold(3, 5));
}

TEST_F(FormatRangeTest, WholeRowsMergeIntoExistingRowAndCellFormats) {
    SetNumber(2, 1, 1);
    Apply(Range(2, 1, 2, 1), FormatChange::Fill(4));  // C2 filled
    Apply(Rows(1, 1), FormatChange::Italic(true));
    // Of these two rows only the first has a record already. Each is merged separately, so they
    // end with different formats: italic and bold in row 2, plain bold in row 3.
    Apply(Rows(1, 2), FormatChange::Bold(true));
    // Row 2 had italic: its format becomes italic and bold.
    const SheetRow* row = sheet->GetRow(1);
    ASSERT_NE(row, nullptr);
    const FontRecord& font = book->fonts[book->xfs[row->format].font];
    EXPECT_TRUE(font.IsBold() && font.IsItalic());
    EXPECT_TRUE(IsBold(0, 2) && !IsItalic(0, 2));
    // C2 keeps its fill and gets both.
    EXPECT_EQ(XfOf(2, 1).GetFillPattern(), 4);
    EXPECT_TRUE(IsBold(2, 1) && IsItalic(2, 1));
}

TEST_F(FormatRangeTest, RemovingAnAttributeUnderAFormattedRowTakesEffect) {
    Apply(Rows(4, 4), FormatChange::Bold(true));
    ASSERT_TRUE(IsBold(2, 4));
    // On an unformatted sheet this same change would write nothing. Here the place looks bold
    // through its row, so the result differs from what is shown and must be stored in the cell; an
    // own format of -1 would mean the row's again.
    Apply(Range(2, 4, 2, 4), FormatChange::Bold(false));
    // The result looks like the default format, but the cell must not fall
    // back to the row's bold format.
    EXPECT_FALSE(IsBold(2, 4));
    EXPECT_TRUE(XfOf(2, 4).Equals(book->xfs[0]));
    EXPECT_TRUE(IsBold(1, 4));
    EXPECT_TRUE(IsBold(3, 4));
    // The same under a formatted column.
    Apply(Columns(6, 6), FormatChange::Italic(true));
    // The column case differs in that row 11 has no record yet, so both the row and the cell have
    // to be created.
    Apply(Range(6, 10, 6, 10), FormatChange::Italic(false));
    EXPECT_FALSE(IsItalic(6, 10));
    EXPECT_TRUE(IsItalic(6, 11));
}

TEST_F(FormatRangeTest, WholeSheetChangesColumnsAndExistingRows) {
    SetNumber(5, 20, 1);
    Apply(Range(5, 20, 5, 20), FormatChange::Fill(3));
    // A whole-sheet change is stored in the column records. Row 31 has a format that would hide
    // them, so it needs its own merge, and so does the filled cell F21.
    Apply(Rows(30, 30), FormatChange::Italic(true));
    int32_t rowCount = sheet->rows.GetSize();
    Apply(Range(0, 0, kLastColumn, kLastRow), FormatChange::Bold(true));
    EXPECT_EQ(sheet->rows.GetSize(), rowCount);
    EXPECT_FALSE(sheet->RowExists(100));
    EXPECT_TRUE(IsBold(0, 0));
    // The last cell of the sheet has neither a cell nor a row record, which shows that the change
    // reaches it through the column.
    EXPECT_TRUE(IsBold(kLastColumn, kLastRow));
    EXPECT_TRUE(IsBold(5, 20));
    EXPECT_EQ(XfOf(5, 20).GetFillPattern(), 3);
    EXPECT_TRUE(IsBold(7, 30) && IsItalic(7, 30));
}

TEST_F(FormatRangeTest, OutlineBoxDrawsThinLinesOnTheOuterSides) {
    Apply(Range(1, 1, 3, 3), FormatChange::OutlineBox());  // B2:D4
    struct Expected {
        // The last four numbers are line styles, 1 for a thin line and 0 for none. D2, the top
        // right corner, has lines on the right and top only.
        int32_t column, row, left, right, top, bottom;
    };
    const Expected table[] = {
        {1, 1, 1, 0, 1, 0},  // B2
        {2, 1, 0, 0, 1, 0},  // C2
        {3, 1, 0, 1, 1, 0},  // D2
        {1, 2, 1, 0, 0, 0},  // B3
        {2, 2, 0, 0, 0, 0},  // C3
        {3, 2, 0, 1, 0, 0},  // D3
        {1, 3, 1, 0, 0, 1},  // B4
        {2, 3, 0, 0, 0, 1},  // C4
        {3, 3, 0, 1, 0, 1},  // D4
        {0, 1, 0, 0, 0, 0},  // A2, outside
    };
    for (const Expected& e : table) {
        // Adds the column and row to the message of any failure in this pass of the loop.
        SCOPED_TRACE(testing::Message() << "column " << e.column << " row " << e.row);
        EXPECT_EQ(sheet->GetLeftBorderStyle(e.column, e.row), e.left);
        EXPECT_EQ(sheet->GetRightBorderStyle(e.column, e.row), e.right);
        EXPECT_EQ(sheet->GetTopBorderStyle(e.column, e.row), e.top);
        EXPECT_EQ(sheet->GetBottomBorderStyle(e.column, e.row), e.bottom);
    }
    EXPECT_EQ(XfOf(1, 1).GetLeftBorderColor(), kColourAutomatic);
    EXPECT_EQ(XfOf(1, 1).GetTopBorderColor(), kColourAutomatic);
    EXPECT_EQ(XfOf(3, 3).GetRightBorderColor(), kColourAutomatic);
    EXPECT_EQ(XfOf(3, 3).GetBottomBorderColor(), kColourAutomatic);
    // The inner cell is not written at all.
    EXPECT_EQ(OwnFormat(2, 2), -1);
}

TEST_F(FormatRangeTest, OutlineBoxWithOtherAttributesBoxesOnlyTheEdges) {
    // Bold has to reach all nine cells while the box touches only the outer eight. The two
    // attributes therefore give different results within one call, and the centre cell gets a
    // format without borders.
    FormatChange change = FormatChange::Bold(true);
    change.xfMask.entries[kXfMaskOutlineBox] = 1;
    Apply(Range(0, 0, 2, 2), change);
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 3; ++r) EXPECT_TRUE(IsBold(c, r)) << c << "," << r;
    EXPECT_EQ(XfOf(1, 1).borders, 0);
    EXPECT_EQ(sheet->GetTopBorderStyle(1, 0), 1);
    // B1 lies on the top edge but not on a corner, so it gets a top line and no left line.
    EXPECT_EQ(sheet->GetLeftBorderStyle(1, 0), 0);
    // A single cell gets all four sides.
    Apply(Range(5, 5, 5, 5), FormatChange::OutlineBox());
    // With style 1 on each of the four sides the sum is 4.
    EXPECT_EQ(XfOf(5, 5).GetLeftBorderStyle() + XfOf(5, 5).GetRightBorderStyle() + XfOf(5, 5).GetTopBorderStyle() +
                  XfOf(5, 5).GetBottomBorderStyle(),
              4);
}

TEST_F(FormatRangeTest, ARunOfEqualFormatsCostsOnePoolEntry) {
    for (int32_t r = 0; r < 500; ++r) SetNumber(0, r, r);
    int32_t xfCount = book->xfs.GetSize();
    // The range holds 2000 cells, 500 with numbers and 1500 that are created by the change. Since
    // they all start from the default format, a single new XF has to serve them all.
    Apply(Range(0, 0, 3, 499), FormatChange::Fill(2));
    EXPECT_EQ(book->xfs.GetSize(), xfCount + 1);
    EXPECT_EQ(OwnFormat(3, 499), OwnFormat(0, 0));
}

TEST_F(FormatRangeTest, OutOfMemoryStopsTheWalk) {
    SetNumber(0, 0, 1);
    SetNumber(0, 2, 3);
    // The simulated failure covers the Apply call alone. It is switched off before the checks, so
    // they run under normal conditions.
    SetAllocationFailure(0);
    Apply(Range(0, 0, 0, 2), FormatChange::Bold(true));
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    // Whatever was written is consistent: the values are intact and no cell
    // points beyond the pool.
    EXPECT_EQ(sheet->GetValuePtr(0, 0)->GetDouble(), 1);
    EXPECT_EQ(sheet->GetValuePtr(0, 2)->GetDouble(), 3);
    // An index at or past the pool's size could remain if a cell were written although adding its
    // format had failed.
    for (int32_t r = 0; r < 3; ++r) EXPECT_LT(sheet->GetCellFormat(0, r), book->xfs.GetSize());
    // Row 2 would have had to be created for A2, so its absence shows that the walk ended without
    // leaving an empty row behind.
    EXPECT_FALSE(sheet->RowExists(1));
}

TEST_F(FormatRangeTest, APooledFormatAppliedInFullGivesTheSameIndex) {
    Apply(Range(0, 0, 0, 0), FormatChange::Fill(6));
    Apply(Range(0, 0, 0, 0), FormatChange::Italic(true));
    Apply(Range(0, 0, 0, 0), FormatChange::Size(280));
    // B3 starts out bold, which the painted format is not. With all mask entries set, the format
    // must replace the old one completely, so the bold disappears as well.
    Apply(Range(1, 2, 1, 2), FormatChange::Bold(true));
    int16_t painted = OwnFormat(0, 0);
    int32_t xfCount = book->xfs.GetSize();
    XfMask xfMask;
    xfMask.SetAll();
    FontMask fontMask;
    fontMask.SetAll();
    // The records are passed straight from the pools, as a format painter does.
    const XfRecord& xf = book->xfs[painted];
    sheet->ApplyFormat(Range(1, 0, 1, 3), xf, xfMask, book->fonts[xf.font], fontMask);
    for (int32_t r = 0; r <= 3; ++r) EXPECT_EQ(OwnFormat(1, r), painted) << r;
    // The merged result already exists in the pool, so it has to be found there instead of being
    // added again.
    EXPECT_EQ(book->xfs.GetSize(), xfCount);
}

TEST_F(FormatRangeTest, ApplyToSelectionUsesTheSelection) {
    // The cells checked at the end lie just inside and just outside this block, C3:D4.
    Select(Range(2, 2, 3, 3), 2, 2);
    FormatChange change = FormatChange::Bold(true);
    sheet->ApplyFormatToSelection(change.xf, change.xfMask, change.font, change.fontMask);
    EXPECT_TRUE(IsBold(2, 2));
    EXPECT_TRUE(IsBold(3, 3));
    EXPECT_FALSE(IsBold(1, 2));
    EXPECT_FALSE(IsBold(4, 3));
}

// --- The format of the selection -------------------------------------------------

TEST_F(FormatRangeTest, SelectionFormatClearsTheMixedAttributes) {
    // All three cells get italic and the alignment, A1 alone gets bold and B1 alone a fill. Bold
    // and fill are therefore mixed, the others uniform.
    Apply(Range(0, 0, 2, 0), FormatChange::Italic(true));
    Apply(Range(0, 0, 0, 0), FormatChange::Bold(true));
    Apply(Range(0, 0, 2, 0), FormatChange::Alignment(3));
    Apply(Range(1, 0, 1, 0), FormatChange::Fill(7));
    Select(Range(0, 0, 2, 0), 0, 0);
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    // The records receive the active cell's values. A mask entry of 1 means that the selection
    // agrees on that attribute, 0 that it is mixed.
    sheet->GetSelectionFormat(xf, xfMask, font, fontMask);
    EXPECT_TRUE(font.IsBold());  // the active cell's
    EXPECT_EQ(fontMask.entries[kFontMaskBold], 0);
    EXPECT_EQ(fontMask.entries[kFontMaskItalic], 1);
    EXPECT_EQ(fontMask.entries[kFontMaskSize], 1);
    EXPECT_EQ(xfMask.entries[kXfMaskFillPattern], 0);
    EXPECT_EQ(xfMask.entries[kXfMaskHorizontalAlignment], 1);
    EXPECT_EQ(xfMask.entries[kXfMaskNumberFormat], 1);
    EXPECT_EQ(xfMask.entries[kXfMaskOutlineBox], 0);

    // False although the active cell is bold: the attribute must be set there and also be uniform
    // across the selection.
    EXPECT_FALSE(sheet->IsSelectionBold());
    EXPECT_TRUE(sheet->IsSelectionItalic());
    EXPECT_FALSE(sheet->IsSelectionUnderlined());
    EXPECT_TRUE(sheet->SelectionHasHorizontalAlignment(3));
    EXPECT_FALSE(sheet->SelectionHasHorizontalAlignment(1));
    Select(Range(0, 0, 0, 0), 0, 0);
    EXPECT_TRUE(sheet->IsSelectionBold());
}

TEST_F(FormatRangeTest, SelectionFormatSeesRowColumnAndAbsentRows) {
    Apply(Columns(0, 1), FormatChange::Bold(true));
    // Rows 1..99 absent: all bold through the columns.
    Select(Range(0, 0, 1, 99), 0, 0);
    EXPECT_TRUE(sheet->IsSelectionBold());
    // One existing row far down whose cell is not bold makes it mixed.
    Apply(Range(1, 80, 1, 80), FormatChange::Bold(false));
    EXPECT_FALSE(sheet->IsSelectionBold());
    // A selection of absent rows beyond it is bold again.
    Select(Range(0, 81, 1, 99), 0, 81);
    EXPECT_TRUE(sheet->IsSelectionBold());
    // An italic row inside a whole-column selection makes italic mixed.
    Apply(Rows(500, 500), FormatChange::Italic(true));
    // The active cell A501 is italic, but the other rows of the column are not, so italic is
    // mixed. Bold stays uniform because formatting the row merged the column's bold into A501.
    Select(Columns(0, 0), 0, 500);
    EXPECT_FALSE(sheet->IsSelectionItalic());
    EXPECT_TRUE(sheet->IsSelectionBold());
}

TEST_F(FormatRangeTest, SelectionFormatReportsMerge) {
    // Add returns the index of the new entry; a negative value means that nothing was added.
    ASSERT_GE(sheet->mergedRanges.Add(Range(1, 1, 2, 2)), 0);
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    // Exactly the merged range: merge on.
    Select(Range(1, 1, 2, 2), 1, 1);
    sheet->GetSelectionFormat(xf, xfMask, font, fontMask);
    // No format with a merge bit was applied to these cells, so the reported merge comes from the
    // list of merged ranges.
    EXPECT_TRUE(xf.IsMerge());
    EXPECT_EQ(xfMask.entries[kXfMaskMerge], 1);
    // A larger selection holding it: mixed.
    Select(Range(0, 0, 3, 3), 0, 0);
    sheet->GetSelectionFormat(xf, xfMask, font, fontMask);
    EXPECT_EQ(xfMask.entries[kXfMaskMerge], 0);
    // No merged range inside: the active cell's bit stands.
    Select(Range(4, 4, 5, 5), 4, 4);
    sheet->GetSelectionFormat(xf, xfMask, font, fontMask);
    EXPECT_FALSE(xf.IsMerge());
    EXPECT_EQ(xfMask.entries[kXfMaskMerge], 1);
}

// --- Row heights -----------------------------------------------------------------

constexpr double kPixelsPerWidthUnit = 7.0 / 256;

TEST_F(FormatRangeTest, DefaultRowHeightFollowsTheLargestColumnFont) {
    EXPECT_EQ(sheet->ComputeDefaultRowHeight(), 255);
    Apply(Columns(0, 3), FormatChange::Bold(true));  // still 10 points
    EXPECT_EQ(sheet->ComputeDefaultRowHeight(), 255);
    // The height is the font size in twips times 255 / 200, so the 200 twips of the default font
    // give 255 and 400 give 510. At 160 the product would be 204, and the lower limit of 255
    // applies.
    Apply(Columns(2, 2), FormatChange::Size(400));  // 20 points
    EXPECT_EQ(sheet->ComputeDefaultRowHeight(), 510);
    Apply(Columns(2, 2), FormatChange::Size(160));  // 8 points: never below 255
    EXPECT_EQ(sheet->ComputeDefaultRowHeight(), 255);
}

TEST_F(FormatRangeTest, BestFitRowHeightTakesTheTallestFontOfTheRow) {
    // The row does not exist yet, so there is nothing to measure and the sheet's default height is
    // returned.
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), sheet->defaultRowHeight);
    SetNumber(0, 3, 1);
    SetNumber(4, 3, 2);
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 255);
    Apply(Range(4, 3, 4, 3), FormatChange::Size(360));  // 18 points
    // 360 twips give 459. The largest font decides, so the cell at 10 points in the same row has
    // no influence.
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 360 * 255 / 200);
    // A column font counts for a row without a format of its own.
    Apply(Columns(9, 9), FormatChange::Size(480));
    // Column J has no cell in this row, yet its 480 twips raise the height to 612, because text
    // typed there would appear in that font.
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 480 * 255 / 200);
}

TEST_F(FormatRangeTest, BestFitRowHeightSkipsCellsMergedOverSeveralRows) {
    SetNumber(0, 3, 1);
    SetNumber(2, 3, 1);
    Apply(Range(2, 3, 2, 3), FormatChange::Size(480));
    // C4 now belongs to a block three rows high. Its large font cannot be charged to row 4 alone,
    // so the height falls back to that of the other cells.
    ASSERT_GE(sheet->mergedRanges.Add(Range(2, 3, 3, 5)), 0);
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 255);
    // The same format in a cell outside the merged range counts.
    SetNumber(6, 3, 1);
    Apply(Range(6, 3, 6, 3), FormatChange::Size(480));
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 480 * 255 / 200);
    // A merged range within one row does not stop the measuring.
    sheet->mergedRanges.SetSize(0);
    ASSERT_GE(sheet->mergedRanges.Add(Range(2, 3, 3, 3)), 0);
    SetNumber(6, 3, 1);
    // G4 goes back to 200 twips, which would give 255. The 612 expected below can then only come
    // from C4, now merged across columns within a single row.
    Apply(Range(6, 3, 6, 3), FormatChange::Size(200));
    EXPECT_EQ(sheet->BestFitRowHeight(3, kPixelsPerWidthUnit), 480 * 255 / 200);
}

TEST_F(FormatRangeTest, AutoFitSelectedRowsLeavesCustomHeightsAlone) {
    SetNumber(0, 1, 1);
    SetNumber(0, 2, 1);
    SetNumber(0, 3, 1);
    Apply(Range(0, 1, 0, 3), FormatChange::Size(400));
    // The last argument marks the height as custom. Rows 3 and 4 get the same 900 with different
    // marks, so the mark alone decides which one is fitted again.
    sheet->SetRowHeight(2, 900, true);
    sheet->SetRowHeight(3, 900, false);
    Select(Range(0, 1, 0, 3), 0, 1);
    sheet->AutoFitSelectedRows(kPixelsPerWidthUnit);
    EXPECT_EQ(sheet->GetRowHeight(1), 510);
    EXPECT_EQ(sheet->GetRowHeight(2), 900);
    EXPECT_TRUE(sheet->IsRowHeightCustom(2));
    EXPECT_EQ(sheet->GetRowHeight(3), 510);
    EXPECT_FALSE(sheet->IsRowHeightCustom(3));
    // Row 5 lies below the selection and must not be created by the fitting.
    EXPECT_FALSE(sheet->RowExists(4));
}

TEST_F(FormatRangeTest, AutoFitOfWholeColumnsSetsTheDefaultHeightUnlessCustom) {
    SetNumber(0, 7, 1);
    sheet->SetRowHeight(7, 900, false);
    Apply(Columns(1, 1), FormatChange::Size(300));
    // Column A is selected, but the larger font is in column B. The default height applies to the
    // whole sheet, so it takes the fonts of all columns into account: 300 twips give 382 in
    // integer arithmetic.
    Select(Columns(0, 0), 0, 0);
    sheet->AutoFitSelectedRows(kPixelsPerWidthUnit);
    EXPECT_EQ(sheet->defaultRowHeight, 300 * 255 / 200);
    // Row 8 takes its fonts: the default font and column B's.
    EXPECT_EQ(sheet->GetRowHeight(7), 300 * 255 / 200);

    // With this mark set, fitting whole columns must keep the default height, here 333, instead of
    // computing 382 again.
    sheet->customDefaultHeight = 1;
    sheet->defaultRowHeight = 333;
    sheet->AutoFitSelectedRows(kPixelsPerWidthUnit);
    EXPECT_EQ(sheet->defaultRowHeight, 333);
}

}  // namespace
