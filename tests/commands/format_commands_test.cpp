// The Format menu's commands on a workbook of their own: the sizes the row
// and column dialog shows and stores, the row and column operations with
// their undo, the font and alignment toggles, and the change the Format
// Cells dialog records from the state it shows.
#include <cmath>
#include <string>

#include "actions/format_actions.h"
#include "commands/format_cells.h"
#include "commands/format_commands.h"
#include "model/locale_settings.h"
#include "model/number_format.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// Builds a fresh workbook for each test, runs the format functions on its active sheet and checks
// the stored formats, sizes and undo history. The functions find their target through the global
// g_app and its selection, so Select comes before the call. Format Cells tests take a state with
// OpenState, edit a copy and hand both to ApplyFormatCellsChange, which acts on the differences.
// Xf and Font then read back what a cell really holds, and FormatCell prepares cells without going
// through a command.
class FormatCommandsTest : public ::testing::Test {
protected:
    // The modified flag is cleared last, so that a test can tell whether a command set it. If
    // InitNew fails, the test body is skipped but TearDown still runs and deletes the book.
    void SetUp() override {
        ResetProgramState();
        g_app.updateLock = 0;
        g_app.pointing = 0;
        g_app.cellArea = RECT{26, 14, 240, 300};
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(1));
        sheet_ = book_->activeSheet;
        book_->SetModified(false);
    }
    void TearDown() override {
        // The history is global, so it is emptied while the book still exists; otherwise entries
        // would outlive the workbook they act on.
        g_app.undoHistory.Clear();
        delete book_;
        ClearError();
    }
    // Selects columns/rows given zero-based, the active cell at the first.
    void Select(int32_t firstColumn, int32_t firstRow, int32_t lastColumn, int32_t lastRow) {
        g_app.MoveActiveCell(firstColumn, firstRow, kExtendNone, false);
        uint16_t extend = kExtendFromActive;
        // Only columns 0 to 255 differ by kLastColumn, so this marks a selection of whole rows;
        // the next test does the same for whole columns. Selecting the entire sheet sets both
        // flags.
        if (lastColumn - firstColumn == kLastColumn) extend |= kExtendRows;
        if (lastRow - firstRow == kLastRow) extend |= kExtendColumns;
        g_app.SetSelection(PackCell(firstColumn, firstRow), PackCell(lastColumn, lastRow), &sheet_->selection,
                           extend, true);
    }
    // A negative index from the sheet is read as format 0, so a cell without a format of its own
    // can be checked too. The record is returned as a copy, so later commands don't alter it.
    XfRecord Xf(int32_t column, int32_t row) const {
        int32_t index = sheet_->GetCellFormat(column, row);
        if (index < 0) index = 0;
        return book_->xfs[index];
    }
    FontRecord Font(int32_t column, int32_t row) const { return book_->fonts[Xf(column, row).font]; }
    // Applies a format to one cell through the model, as a test fixture.
    void FormatCell(int32_t column, int32_t row, void (*change)(XfRecord&, XfMask&, FontRecord&, FontMask&)) {
        // Both masks start empty, and the callback must mark every attribute it sets. A font
        // change needs the font entry in the format mask as well as the attribute's entry in the
        // font mask. The callback is a plain function pointer, so a lambda passed here can't
        // capture anything.
        XfRecord xf;
        XfMask xfMask;
        FontRecord font;
        FontMask fontMask;
        xfMask.ClearAll();
        fontMask.ClearAll();
        change(xf, xfMask, font, fontMask);
        CellRange range{static_cast<uint16_t>(row), static_cast<int16_t>(column), static_cast<uint16_t>(row),
                        static_cast<int16_t>(column)};
        sheet_->ApplyFormat(range, xf, xfMask, font, fontMask);
    }
    // The dialog's state over the selection, as the sheet opens it.
    void OpenState(FormatCellsState& state, FormatCellsSource& source) {
        // The masks tell which attributes the selected cells share; the tests expect -1 in the
        // state where they differ. Call it again after a change or a new selection, since the
        // state does not follow the sheet.
        XfRecord xf;
        XfMask xfMask;
        FontRecord font;
        FontMask fontMask;
        sheet_->GetSelectionFormat(xf, xfMask, font, fontMask);
        ReadFormatCellsState(xf, xfMask, font, fontMask, state, source);
    }
    int32_t UndoCount() const { return g_app.undoHistory.top; }

    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

// Two decimals with trailing zeros dropped: 0.6853 gives "0.69" and exactly 1 gives "1".
std::wstring Shown(double value) {
    wchar_t text[32];
    FormatFixed(value, 2, true, text, 32);
    return text;
}

// --- The size dialog's conversions ------------------------------------------------------

TEST(SizeDialogConversions, ColumnWidthsShowInCharactersAndGoBackTruncated) {
    // From one character up, 182 units are taken off first: 2300 - 182 = 2118, and (438 - 182) /
    // 256 = 1. Below that the width is divided by 437.76, so 437 gives 0.998, which also shows as
    // 1.
    struct Case {
        int32_t width;
        const wchar_t* shown;
    };
    // 2118 / 256 = 8.2734375; 300 / 437.76 = 0.6853...
    for (const Case& c : {Case{2300, L"8.27"}, Case{300, L"0.69"}, Case{0, L"0"}, Case{438, L"1"}, Case{437, L"1"}, Case{100, L"0.23"}})
        EXPECT_EQ(Shown(ColumnWidthToCharacters(c.width)), c.shown) << c.width;
    // Because the result is truncated, a shown width need not come back unchanged: 2300 shows as
    // 8.27, which returns 2299. The upper limit gives 255 * 256 + 182 = 65462.
    struct Back {
        double characters;
        int32_t width;
    };
    // 8.27 * 256 + 182 = 2299.12; 0.5 * 437.76 = 218.88; 300 is cut to 255.
    for (const Back& b : {Back{8.27, 2299}, Back{0.5, 218}, Back{300, 65462}, Back{0, 0}, Back{1, 438}})
        EXPECT_EQ(CharactersToColumnWidth(b.characters), b.width) << b.characters;
}

// Heights are stored in twentieths of a point: 255 / 20 = 12.75, and 500 is first cut to 409,
// giving 409 * 20 = 8180.
TEST(SizeDialogConversions, RowHeightsShowInPointsAndAreCutAt409) {
    EXPECT_EQ(Shown(RowHeightToPoints(255)), L"12.75");
    EXPECT_EQ(PointsToRowHeight(500), 8180);
    EXPECT_EQ(PointsToRowHeight(12.75), 255);
    EXPECT_EQ(PointsToRowHeight(0), 0);
}

// --- Rows and columns ---------------------------------------------------------------------

TEST_F(FormatCommandsTest, WidthAndAutoFitUndoLeaveHiddenColumnsHidden) {
    // C gets a width of its own before it is hidden, so that undo has both a width and a hidden
    // state to bring back.
    sheet_->columns.SetWidth(2, 2, 3000);
    ASSERT_TRUE(SetColumnsHidden(2, true, false));  // C alone
    Select(1, 0, 3, 0);                             // B1:D1
    ASSERT_TRUE(SetColumnWidths(1, 4000, true));
    EXPECT_FALSE(sheet_->columns.IsHidden(2));
    EXPECT_EQ(sheet_->columns.GetWidth(3), 4000);
    g_app.undoHistory.Undo();
    EXPECT_TRUE(sheet_->columns.IsHidden(2));
    EXPECT_EQ(sheet_->columns.GetWidth(2), 3000);
    EXPECT_EQ(sheet_->columns.GetWidth(3), kDefaultColumnWidth);

    // The undo above left C hidden at 3000 again, so auto-fit starts from the same state. It also
    // unhides C and must restore both on undo.
    ASSERT_TRUE(AutoFitColumns(1, true));
    EXPECT_FALSE(sheet_->columns.IsHidden(2));
    g_app.undoHistory.Undo();
    EXPECT_TRUE(sheet_->columns.IsHidden(2));
    EXPECT_EQ(sheet_->columns.GetWidth(2), 3000);
}

TEST_F(FormatCommandsTest, NoOperationLeavesEveryRowOrColumnHidden) {
    // With everything selected, hiding or a size of 0 would leave nothing visible, so all four
    // calls must return false and record no undo entry.
    Select(0, 0, kLastColumn, kLastRow);
    EXPECT_FALSE(SetRowsHidden(0, true, true));
    EXPECT_FALSE(SetRowHeights(0, 0, true));
    EXPECT_FALSE(SetColumnsHidden(0, true, true));
    EXPECT_FALSE(SetColumnWidths(0, 0, true));
    // Three whole rows still span all 256 columns, so hiding the selection's columns is refused
    // just as for the entire sheet.
    Select(0, 3, kLastColumn, 5);  // whole rows 4 to 6
    EXPECT_FALSE(SetColumnsHidden(0, true, true));
    EXPECT_EQ(UndoCount(), 0);
    for (int32_t c : {0, 100, 255}) EXPECT_FALSE(sheet_->columns.IsHidden(c));
}

TEST_F(FormatCommandsTest, UnhideOverTheWholeSheetShowsEveryHiddenRow) {
    Select(0, 4, 0, 4);
    ASSERT_TRUE(SetRowsHidden(4, true, true));
    Select(0, 70, 0, 71);
    ASSERT_TRUE(SetRowsHidden(70, true, true));
    // The rows were hidden in two separate steps, but one call shows them all and one undo must
    // hide all three again.
    Select(0, 0, kLastColumn, kLastRow);
    ASSERT_TRUE(SetRowsHidden(0, false, true));
    for (int32_t r : {4, 70, 71}) EXPECT_FALSE(sheet_->IsRowHidden(r)) << r;
    g_app.undoHistory.Undo();
    for (int32_t r : {4, 70, 71}) EXPECT_TRUE(sheet_->IsRowHidden(r)) << r;
}

TEST_F(FormatCommandsTest, RowHeightOverWholeColumnsSetsTheDefaultAndEveryRecord) {
    // Row 9 gets a height record of its own; row 5000 has none and follows the default. Setting
    // the height over a whole column must reach both kinds, and undo must restore the default, the
    // 400 and the custom mark.
    sheet_->SetRowHeight(9, 400, true);
    Select(1, 0, 1, kLastRow);  // column B
    ASSERT_TRUE(SetRowHeights(0, 600, true));
    EXPECT_EQ(sheet_->defaultRowHeight, 600);
    EXPECT_EQ(sheet_->GetRowHeight(9), 600);
    EXPECT_EQ(sheet_->GetRowHeight(5000), 600);
    g_app.undoHistory.Undo();
    EXPECT_EQ(sheet_->defaultRowHeight, kDefaultRowHeight);
    EXPECT_EQ(sheet_->GetRowHeight(9), 400);
    EXPECT_TRUE(sheet_->IsRowHeightCustom(9));
}

TEST_F(FormatCommandsTest, AHeaderRowOutsideTheSelectionIsTheOnlyOneChanged) {
    Select(0, 2, 2, 4);  // A3:C5, not whole rows
    // With false as the last argument only the row passed in changes, so row 3 keeps its default
    // height although it is selected. With true the selected rows change instead, and row 10 keeps
    // its 500.
    ASSERT_TRUE(SetRowHeights(10, 500, false));
    EXPECT_EQ(sheet_->GetRowHeight(10), 500);
    EXPECT_EQ(sheet_->GetRowHeight(3), kDefaultRowHeight);
    ASSERT_TRUE(SetRowHeights(10, 700, true));
    for (int32_t r : {2, 3, 4}) EXPECT_EQ(sheet_->GetRowHeight(r), 700);
    EXPECT_EQ(sheet_->GetRowHeight(10), 500);
}

// --- Toggles -------------------------------------------------------------------------------

TEST_F(FormatCommandsTest, AToggleOnAMixedSelectionSetsAllThenClearsAll) {
    // Pairs each command with a check of the font attribute it switches; the name only labels
    // failures.
    struct Toggle {
        bool (*run)();
        const char* name;
        bool (*has)(const FontRecord&);
    };
    const Toggle toggles[] = {
        {ToggleBold, "bold", [](const FontRecord& f) { return f.weight == kFontWeightBold; }},
        {ToggleItalic, "italic", [](const FontRecord& f) { return f.IsItalic(); }},
        {ToggleUnderline, "underline", [](const FontRecord& f) { return f.underline != 0; }},
    };
    for (const Toggle& toggle : toggles) {
        // A2 alone is bold, italic and underlined; A1:A3 is selected.
        FormatCell(0, 1, [](XfRecord&, XfMask& xm, FontRecord& f, FontMask& fm) {
            xm.entries[kXfMaskFont] = 1;
            fm.entries[kFontMaskBold] = fm.entries[kFontMaskItalic] = fm.entries[kFontMaskUnderline] = 1;
            f.weight = kFontWeightBold;
            f.SetItalic(true);
            f.underline = 1;
        });
        Select(0, 0, 0, 2);
        // The selection is mixed, since A1 and A3 lack the attribute, so the first run sets it
        // everywhere. The second finds it on all three cells and clears it.
        ASSERT_TRUE(toggle.run());
        for (int32_t r = 0; r < 3; ++r) EXPECT_TRUE(toggle.has(Font(0, r))) << toggle.name << " row " << r;
        ASSERT_TRUE(toggle.run());
        for (int32_t r = 0; r < 3; ++r) EXPECT_FALSE(toggle.has(Font(0, r))) << toggle.name << " row " << r;
        // Each toggle is one undo step: the first undo brings back the all-set state, the second
        // the mixed one with only A2 set.
        g_app.undoHistory.Undo();
        g_app.undoHistory.Undo();
        EXPECT_FALSE(toggle.has(Font(0, 0))) << toggle.name;
        EXPECT_TRUE(toggle.has(Font(0, 1))) << toggle.name;
        // Clean slate for the next attribute.
        Select(0, 1, 0, 1);
        ASSERT_TRUE(toggle.run());
        EXPECT_FALSE(toggle.has(Font(0, 1))) << toggle.name;
    }
}

TEST_F(FormatCommandsTest, CenterOnAllCentredCellsGivesGeneral) {
    Select(0, 0, 1, 1);
    ASSERT_TRUE(SetHorizontalAlignment(2));
    EXPECT_EQ(Xf(1, 1).GetHorizontalAlignment(), 2);
    // Asking for the alignment that all selected cells already have resets them to 0, so the same
    // call twice gives 2 and then 0.
    ASSERT_TRUE(SetHorizontalAlignment(2));
    EXPECT_EQ(Xf(1, 1).GetHorizontalAlignment(), 0);
    ASSERT_TRUE(SetHorizontalAlignment(3));
    EXPECT_EQ(Xf(0, 0).GetHorizontalAlignment(), 3);
}

// --- Format Cells ------------------------------------------------------------------------

TEST_F(FormatCommandsTest, ChangingOnlyItalicKeepsEachCellsWeightUnderlineAndSize) {
    // A1 bold with a double underline at 10.5 points (as a file may bring
    // them); A2 plain.
    FontRecord bold = book_->fonts[0];
    bold.weight = kFontWeightBold;
    bold.underline = 2;
    bold.height = 210;
    XfRecord format = book_->xfs[0];
    // The font must be in the book's table first, because the format stores its index, and the
    // cell in turn stores the index of the format.
    format.font = static_cast<uint16_t>(book_->FindOrAddFont(bold));
    sheet_->SetCellFormat(0, 0, static_cast<int16_t>(book_->FindOrAddXf(format)));
    Select(0, 0, 0, 1);
    FormatCellsState opened, edited;
    FormatCellsSource source;
    OpenState(opened, source);
    EXPECT_EQ(opened.bold, -1);
    EXPECT_EQ(opened.underline, -1);
    edited = opened;
    edited.italic = 1;
    // Bold and underline are still -1 in both states, so only italic is written. A1 keeps weight,
    // double underline and 210, and A2 its normal weight and 200.
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Font(0, 0).weight, kFontWeightBold);
    EXPECT_EQ(Font(0, 0).underline, 2);
    EXPECT_EQ(Font(0, 0).height, 210);
    EXPECT_EQ(Font(0, 1).weight, kFontWeightNormal);
    EXPECT_EQ(Font(0, 1).height, 200);
    EXPECT_TRUE(Font(0, 0).IsItalic());
    EXPECT_TRUE(Font(0, 1).IsItalic());

    // The same over A1 alone: its weight, style and size are common, and
    // left as shown they are not rewritten as 700, 1 and 10 points.
    Select(0, 0, 0, 0);
    OpenState(opened, source);
    // 210 / 20 is 10.5, but the state shows 10. The edited size is compared with this shown value,
    // not with the cell, so the 210 survives.
    EXPECT_EQ(opened.size, 10);
    edited = opened;
    edited.italic = 0;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Font(0, 0).underline, 2);
    EXPECT_EQ(Font(0, 0).height, 210);
    EXPECT_FALSE(Font(0, 0).IsItalic());
}

TEST_F(FormatCommandsTest, AnUnchangedSheetRecordsNothing) {
    Select(0, 0, 2, 2);
    FormatCellsState opened;
    FormatCellsSource source;
    OpenState(opened, source);
    EXPECT_FALSE(ApplyFormatCellsChange(opened, opened, source));
    // A size the list does not hold reads back as none: still no change.
    FormatCellsState edited = opened;
    // In the edited state -1 means no value was given, so it must not count as a change even where
    // the opened state has one.
    edited.size = -1;
    edited.outline = -1;
    EXPECT_FALSE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(book_->modified);
}

TEST_F(FormatCommandsTest, MergedAreasStayAsTheyAreAfterAnUnrelatedChange) {
    sheet_->mergedRanges.Add(CellRange{0, 0, 0, 1});  // A1:B1
    sheet_->mergedRanges.Add(CellRange{2, 0, 2, 1});  // A3:B3
    Select(0, 0, 1, 2);
    FormatCellsState opened, edited;
    FormatCellsSource source;
    OpenState(opened, source);
    // A1:B3 holds two merged areas and an unmerged row between them, so the merge box has no
    // single answer.
    EXPECT_EQ(opened.merge, -1);
    edited = opened;
    edited.locked = 0;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 2);
    EXPECT_FALSE(Xf(0, 2).IsLocked());

    // A selection that is one merged area shows merge on; changing italic
    // neither unmerges nor merges it again.
    Select(0, 0, 1, 0);
    OpenState(opened, source);
    EXPECT_EQ(opened.merge, 1);
    edited = opened;
    edited.italic = 1;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 2);

    // Unchecking it unmerges; undo merges again.
    edited = opened;
    // This copy comes from the state opened before italic was set, so merge is the only
    // difference. Only A1:B1 is split and A3:B3 stays, which makes the count 1.
    edited.merge = 0;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 1);
    g_app.undoHistory.Undo();
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 2);
}

TEST_F(FormatCommandsTest, BlackAndWhiteKeepAutomaticColoursAndFillsWhereTheyWere) {
    // A1 red text; A2 automatic colour; neither has a fill.
    FormatCell(0, 0, [](XfRecord&, XfMask& xm, FontRecord& f, FontMask& fm) {
        xm.entries[kXfMaskFont] = 1;
        fm.entries[kFontMaskColour] = 1;
        f.colour = 10;
    });
    Select(0, 0, 0, 1);
    FormatCellsState opened, edited;
    FormatCellsSource source;
    OpenState(opened, source);
    EXPECT_EQ(opened.fontColour, -1);
    // Cells without a fill show as white, palette entry 9, although no colour is stored in them.
    EXPECT_EQ(opened.backColour, ListIndexFromColor(9));
    edited = opened;
    // Item 0 stands for palette entry 8, yet the cells must end up with the automatic colour
    // rather than a fixed black.
    edited.fontColour = 0;  // "Black"
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Font(0, 0).colour, kFontColourAutomatic);
    EXPECT_EQ(Font(0, 1).colour, kFontColourAutomatic);

    // "Red" as back colour gives a solid fill; "White" takes it away again.
    OpenState(opened, source);
    edited = opened;
    // Item 4 is palette entry 10, stored as the pattern colour with fill pattern 1. Item 1 later
    // clears the pattern to 0 instead of storing a solid fill in colour 9.
    edited.backColour = 4;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Xf(0, 1).GetPatternColor(), 10);
    EXPECT_EQ(Xf(0, 1).GetFillPattern(), 1);
    OpenState(opened, source);
    edited = opened;
    edited.backColour = 1;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Xf(0, 1).GetPatternColor(), kColourAutomatic);
    EXPECT_EQ(Xf(0, 1).GetFillPattern(), 0);
}

TEST_F(FormatCommandsTest, BorderSidesKeepTheirLineAndTheOutlineBoxesTheSelection) {
    FormatCell(0, 0, [](XfRecord& x, XfMask& xm, FontRecord&, FontMask&) {
        xm.entries[kXfMaskLeftStyle] = 1;
        x.SetLeftBorderStyle(5);
    });
    Select(0, 0, 0, 1);  // A1 thick left line, A2 none: mixed
    FormatCellsState opened, edited;
    FormatCellsSource source;
    OpenState(opened, source);
    EXPECT_EQ(opened.left, -1);
    edited = opened;
    // Switching the side on for a mixed selection must not replace a line that is already there:
    // A1 keeps style 5 instead of dropping to 1.
    edited.left = 1;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Xf(0, 0).GetLeftBorderStyle(), 5);

    Select(1, 1, 3, 3);  // B2:D4
    OpenState(opened, source);
    edited = opened;
    // The outline draws only the selection's outer edge: B2 gets left and top, D4 right and
    // bottom, and C3 in the middle gets no line at all.
    edited.outline = 1;
    ASSERT_TRUE(ApplyFormatCellsChange(opened, edited, source));
    EXPECT_EQ(Xf(1, 1).GetLeftBorderStyle(), 1);
    EXPECT_EQ(Xf(1, 1).GetTopBorderStyle(), 1);
    EXPECT_EQ(Xf(3, 3).GetRightBorderStyle(), 1);
    EXPECT_EQ(Xf(3, 3).GetBottomBorderStyle(), 1);
    const XfRecord middle = Xf(2, 2);
    EXPECT_EQ(middle.GetLeftBorderStyle() + middle.GetRightBorderStyle() + middle.GetTopBorderStyle() +
                  middle.GetBottomBorderStyle(),
              0);
}

TEST_F(FormatCommandsTest, DeletingAFormatEmptiesTheHistoryAndMarksTheBookModified) {
    NumberFormat custom;
    ASSERT_TRUE(custom.InitNumeric(false, false, 3, nullptr, L" kg", nullptr, nullptr));
    const int32_t index = book_->FindOrAddNumberFormat(custom, -1);
    ASSERT_GE(index, kBuiltinNumberFormatCount);
    Select(0, 0, 0, 0);
    // Gives the history one entry, so that its emptying can be seen. The modified flag is cleared
    // afterwards so that only the deletion can set it.
    ASSERT_TRUE(ToggleBold());
    book_->SetModified(false);
    FormatCellsState opened;
    FormatCellsSource source;
    OpenState(opened, source);
    // Percent is a built-in format, so the deletion is refused and the history keeps its entry.
    EXPECT_FALSE(DeleteCustomNumberFormat(kNumberFormatPercent, opened, source));
    EXPECT_EQ(UndoCount(), 1);
    // The state is made to show the format about to be deleted, so that its fall back to 0 can be
    // checked.
    opened.numberFormat = index + 0;
    ASSERT_TRUE(DeleteCustomNumberFormat(index, opened, source));
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_FALSE(g_app.undoHistory.CanRedo());
    EXPECT_TRUE(book_->modified);
    EXPECT_EQ(opened.numberFormat, 0);
}

TEST(FormatCellsColours, ListItemsNameTheirPaletteEntries) {
    struct Case {
        int32_t item, colour;
    };
    // List order is not palette order: items 2 and 3 are entries 22 and 23, while items 4 and 15
    // both lie 6 below their entries. Each pair is checked in both directions.
    for (const Case& c : {Case{0, 8}, Case{1, 9}, Case{2, 22}, Case{3, 23}, Case{4, 10}, Case{15, 21}}) {
        EXPECT_EQ(ColorFromListIndex(c.item), c.colour);
        EXPECT_EQ(ListIndexFromColor(c.colour), c.item);
    }
    EXPECT_EQ(ListIndexFromColor(64), -1);
    EXPECT_EQ(ListIndexFromColor(0x7FFF), -1);
}

// --- Date & Time Format ------------------------------------------------------------------

TEST(DateTimeFormat, PatternsAreReadIntoPartsAndSeparators) {
    // Part codes are 0 for none, 1 for d, 2 for M, 3 for MMM, 4 for yy and 5 for yyyy. Separator i
    // stands after part i, so ".d.M" is read as an empty first part followed by a dot.
    struct Case {
        const wchar_t* pattern;
        int32_t parts[3];
        wchar_t separators[2];
    };
    const Case cases[] = {
        {L"d-MMM-yy", {1, 3, 4}, {L'-', L'-'}},
        {L"M/d/yyyy", {2, 1, 5}, {L'/', L'/'}},
        {L"MMM yyyy", {3, 5, 0}, {L' ', 0}},
        {L".d.M", {0, 1, 2}, {L'.', L'.'}},
        {L"yyyy.M.d", {5, 2, 1}, {L'.', L'.'}},
    };
    for (const Case& c : cases) {
        const DateParts parts = ParseDatePattern(c.pattern);
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(parts.parts[i], c.parts[i]) << Narrow(c.pattern) << " part " << i;
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(parts.separators[i], c.separators[i]) << Narrow(c.pattern) << " separator " << i;
    }
}

TEST(DateTimeFormat, TwoPartsOfOneLetterAreRefused) {
    DateParts dayDay;
    dayDay.parts[0] = 1, dayDay.parts[1] = 1, dayDay.parts[2] = 0;  // "d", "-", "d"
    EXPECT_FALSE(AreDatePartsValid(dayDay));
    DateParts monthMonth;
    // Codes 2 and 3 differ but are both months, so the check must compare the letter and not the
    // code.
    monthMonth.parts[0] = 2, monthMonth.parts[1] = 3, monthMonth.parts[2] = 5;  // "M" and "MMM"
    EXPECT_FALSE(AreDatePartsValid(monthMonth));
    DateParts twoNone;
    // A single part is refused too; a date pattern needs at least two.
    twoNone.parts[0] = 5, twoNone.parts[1] = 0, twoNone.parts[2] = 0;
    EXPECT_FALSE(AreDatePartsValid(twoNone));
    DateParts monthYear;
    monthYear.parts[0] = 3, monthYear.parts[1] = 5, monthYear.parts[2] = 0;
    // A separator of 0 between two used parts is still valid, and the built pattern has a space
    // there: "MMM yyyy".
    monthYear.separators[0] = 0;
    EXPECT_TRUE(AreDatePartsValid(monthYear));
    wchar_t pattern[32];
    BuildDatePattern(ParseDatePattern(L"d-MMM-yy"), pattern, 32);
    EXPECT_STREQ(pattern, L"d-MMM-yy");
    BuildDatePattern(monthYear, pattern, 32);
    EXPECT_STREQ(pattern, L"MMM yyyy");
    // The empty first part writes nothing but its separator is kept, so the leading dot survives
    // the round trip.
    DateParts leading = ParseDatePattern(L".d.M");
    BuildDatePattern(leading, pattern, 32);
    EXPECT_STREQ(pattern, L".d.M");
}

}  // namespace
