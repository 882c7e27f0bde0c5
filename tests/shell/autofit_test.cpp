// Best-fit column widths and wrapped row heights, measured with real fonts on
// a device context. Every expected pixel value is measured here with the same
// font the sheet uses.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// Takes column before row, while CellRange is filled row first, so the braces swap the order.
// Range(2, 2, 2, 4) means column 2, rows 2 to 4, and becomes {2, 2, 4, 2}. The casts narrow
// without a check, so arguments must fit 16 bits.
CellRange Range(int32_t firstCol, int32_t firstRow, int32_t lastCol, int32_t lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstCol), static_cast<uint16_t>(lastRow),
                     static_cast<int16_t>(lastCol)};
}

// One pixel per 256 width units: column widths are easy to set to a pixel.
constexpr double kPixelsPerWidthUnit = 1.0 / 256;

// Fixture with a fresh one-sheet workbook and a screen device context for each test. The helpers
// write cells and formats through the sheet, and Extent measures the same strings independently,
// so expectations follow the fonts of the machine instead of fixed pixel counts.
class AutoFitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = std::make_unique<Workbook>();
        ASSERT_TRUE(book->InitNew(1));
        sheet = book->activeSheet;
        ASSERT_NE(sheet, nullptr);
        dc = GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp has failed, so dc can still be null here.
        if (dc) ReleaseDC(nullptr, dc);
        book.reset();
    }

    // The extent of a text in a pool font, its height scaled by percent.
    SIZE Extent(int32_t fontIndex, const wchar_t* text, int32_t scale = 100) {
        LOGFONTW logFont;
        book->fonts[fontIndex].ToLogFont(logFont);
        // Multiplies before dividing to stay in integers, and the quotient is cut toward zero: a
        // height of magnitude 13 at 85 percent gives 11. The scale has to be applied to the font,
        // because scaling a measured extent would round differently.
        logFont.lfHeight = logFont.lfHeight * scale / 100;
        HFONT font = CreateFontIndirectW(&logFont);
        HGDIOBJ previous = SelectObject(dc, font);
        SIZE size{0, 0};
        GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
        // The font must be out of the device context before it is deleted, hence the previous
        // object goes back first.
        SelectObject(dc, previous);
        DeleteObject(font);
        return size;
    }
    // Two lookups: the cell gives an index into the workbook's xfs, and that record gives the
    // index into the font pool which Extent expects.
    int32_t FontOf(int32_t column, int32_t row) const { return book->xfs[sheet->GetCellFormat(column, row)].font; }

    void SetText(int32_t column, int32_t row, const wchar_t* text) {
        Cell cell;
        CellValue::SetString(cell.value, text);
        sheet->SetCell(column, row, cell);
    }
    void SetNumber(int32_t column, int32_t row, double number) {
        Cell cell;
        cell.value.SetNumber(number);
        sheet->SetCell(column, row, cell);
    }
    // Sets a column to a width of `pixels` under kPixelsPerWidthUnit.
    void SetColumnPixels(int32_t column, int32_t pixels) {
        // The units give pixels - 1, and the width read back is one pixel more. For 71 pixels, 70
        // * 256 = 17920 units are stored. The assertion confirms the round trip, since later
        // expectations rest on the exact width.
        sheet->columns.SetWidth(column, column, (pixels - 1) * 256);
        ASSERT_EQ(sheet->GetColumnWidthPixels(column, kPixelsPerWidthUnit), pixels);
    }
    // The masks name the attributes to change, and values outside them are only defaults. With the
    // default fontMask no font attribute is selected. Note that ApplyFormat takes the record
    // before its mask, the reverse of this helper.
    void Apply(const CellRange& range, XfMask xfMask, const XfRecord& xf, FontMask fontMask = {},
               const FontRecord& font = {}) {
        sheet->ApplyFormat(range, xf, xfMask, font, fontMask);
    }
    // Twips are twentieths of a point, so 360 is 18 points. A font change needs two marks: the
    // font entry in the format mask and the size entry in the font mask.
    void ApplyFontHeight(const CellRange& range, int32_t twips) {
        XfMask xfMask;
        xfMask.entries[kXfMaskFont] = 1;
        FontMask fontMask;
        fontMask.entries[kFontMaskSize] = 1;
        FontRecord font;
        font.height = static_cast<uint16_t>(twips);
        Apply(range, xfMask, XfRecord{}, fontMask, font);
    }
    void ApplyBold(const CellRange& range) {
        XfMask xfMask;
        xfMask.entries[kXfMaskFont] = 1;
        FontMask fontMask;
        fontMask.entries[kFontMaskBold] = 1;
        FontRecord font;
        font.weight = kFontWeightBold;
        Apply(range, xfMask, XfRecord{}, fontMask, font);
    }
    void ApplyWrap(const CellRange& range) {
        XfMask xfMask;
        xfMask.entries[kXfMaskWrapText] = 1;
        XfRecord xf;
        xf.SetWrapText(true);
        Apply(range, xfMask, xf);
    }
    // The tests pass 6 for text centred across the selection.
    void ApplyAlignment(const CellRange& range, int32_t alignment) {
        XfMask xfMask;
        xfMask.entries[kXfMaskHorizontalAlignment] = 1;
        XfRecord xf;
        xf.SetHorizontalAlignment(alignment);
        Apply(range, xfMask, xf);
    }
    void ApplyNumberFormat(const CellRange& range, int32_t numberFormat) {
        XfMask xfMask;
        xfMask.entries[kXfMaskNumberFormat] = 1;
        XfRecord xf;
        xf.numberFormat = static_cast<uint16_t>(numberFormat);
        Apply(range, xfMask, xf);
    }

    std::unique_ptr<Workbook> book;
    // Points into book, which owns the sheet, so it must not be used after book is reset.
    Sheet* sheet = nullptr;
    HDC dc = nullptr;
};

// --- Column widths ---------------------------------------------------------------

TEST_F(AutoFitTest, TextNeedsItsExtentPlusTheMargin) {
    SetText(0, 0, L"Hello");
    // The margin is 6 pixels in total, added once to the measured extent.
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), Extent(0, L"Hello").cx + 6);
    // The widest text of the column decides.
    SetText(0, 5, L"A considerably longer text");
    SetText(0, 9, L"short");
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit),
              Extent(0, L"A considerably longer text").cx + 6);
}

TEST_F(AutoFitTest, EachCellIsMeasuredInItsOwnFont) {
    SetText(1, 0, L"Plain words");
    SetText(1, 1, L"Plain words");
    ApplyBold(Range(1, 1, 1, 1));
    ApplyFontHeight(Range(1, 1, 1, 1), 360);
    int32_t font = FontOf(1, 1);
    // Font 0 is the one used for unformatted cells here. A different index proves that the
    // formatting took effect, so the cell cannot pass by being measured in the default font.
    ASSERT_NE(font, 0);
    SIZE big = Extent(font, L"Plain words");
    ASSERT_GT(big.cx, Extent(0, L"Plain words").cx);
    EXPECT_EQ(sheet->BestFitColumnWidth(1, dc, kPixelsPerWidthUnit), big.cx + 6);
}

TEST_F(AutoFitTest, ZoomScalesTheFontsAndTheResultReturnsToFullSize) {
    SetText(0, 0, L"Measured at a zoom");
    struct Case {
        int32_t zoom;
        int32_t fontScale;
    };
    // At 150 and 85 the font scale equals the zoom, while at 84 and 50 it is 8 points larger. The
    // pair 85 and 84 sits on both sides of that change.
    for (Case c : {Case{150, 150}, Case{85, 85}, Case{84, 92}, Case{50, 58}}) {
        sheet->zoom = c.zoom;
        int32_t need = Extent(0, L"Measured at a zoom", c.fontScale).cx + 6;
        // The margin is added at the zoomed size and then scaled back with the text. The division
        // truncates: a need of 100 pixels at zoom 84 gives 10000 / 84 = 119.
        EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), need * 100 / c.zoom) << c.zoom;
    }
}

TEST_F(AutoFitTest, NothingToMeasureGivesThePresentWidth) {
    SetColumnPixels(2, 71);
    EXPECT_EQ(sheet->BestFitColumnWidth(2, dc, kPixelsPerWidthUnit), 71);
    // Cells holding a cell task and cells centred across the selection are
    // not measured; neither are formatted empty cells.
    SetText(2, 0, L"Run it #Task:Go and a very long tail of text that would widen the column");
    SetText(2, 1, L"Centred across the selection with a long text");
    // Without this alignment the long text would be measured and widen the result beyond 71.
    ApplyAlignment(Range(2, 1, 2, 1), 6);
    ApplyBold(Range(2, 2, 2, 4));
    EXPECT_EQ(sheet->BestFitColumnWidth(2, dc, kPixelsPerWidthUnit), 71);
}

TEST_F(AutoFitTest, WrappedTextWiderThanTheColumnNeedsOnlyTheColumn) {
    SetColumnPixels(0, 60);
    SetText(0, 0, L"A wrapped text that is much wider than sixty pixels");
    ApplyWrap(Range(0, 0, 0, 0));
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), 60);
    // Zoomed: the zoomed width, taken back to full size.
    sheet->zoom = 200;
    // The 60 pixel column is 120 pixels wide at zoom 200, and dividing by the zoom brings it back
    // to 60.
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), 120 * 100 / 200);
    // A short wrapped text needs its extent as usual.
    sheet->zoom = 100;
    SetText(0, 0, L"ab");
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), Extent(0, L"ab").cx + 6);
}

TEST_F(AutoFitTest, FormattedNumbersMeasureTheirDisplayText) {
    SetNumber(0, 0, 1234.5);
    ApplyNumberFormat(Range(0, 0, 0, 0), 2);  // two decimals
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), Extent(0, L"1234.50").cx + 6);
    Cell cell;
    cell.value.SetLogical(true);
    sheet->SetCell(0, 1, cell);
    // The margin is added after taking the maximum, because both cells share the column and only
    // the wider text counts.
    int32_t widest = std::max(Extent(0, L"1234.50").cx, Extent(0, L"true").cx) + 6;
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), widest);
}

TEST_F(AutoFitTest, GeneralNumbersGrowInStepsOfTwoUntilTheyFit) {
    SetNumber(0, 0, 3.25);
    int32_t cx = Extent(0, L"3.25").cx;
    // Mirrors the growth from zero: an extent of 25 passes 30, where only 24 pixels remain after
    // the margin, and stops at 32. A plain extent plus margin would give 31, so this differs from
    // the rule for text.
    int32_t expected = 0;
    while (cx > expected - 6) expected += 2;
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), expected);
}

TEST_F(AutoFitTest, AGeneralNumberThatNeverFitsStopsAboveTheLimit) {
    // Nine digits of 72 points are far wider than 300 pixels.
    SetNumber(0, 0, 123456789);
    ApplyFontHeight(Range(0, 0, 0, 0), 1440);
    // Ensures that the number really cannot fit at the limit, otherwise the growth could end early
    // for another reason.
    ASSERT_GT(Extent(FontOf(0, 0), L"123456789").cx, 400);
    // Steps of two from zero reach 298, which is still within 299, and then stop at 300.
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), 300);

    // The growth starts from the width found so far: after a text of an odd
    // need it stops at the first odd width above 299.
    const wchar_t* texts[] = {L"i", L"ii", L"iii", L"l", L"ll", L"lll", L"x", L"xx"};
    const wchar_t* odd = nullptr;
    // Text extents depend on the installed font, so the test searches for a string whose need is
    // odd instead of assuming one.
    for (const wchar_t* t : texts)
        if ((Extent(0, t).cx + 6) % 2 == 1) {
            odd = t;
            break;
        }
    ASSERT_NE(odd, nullptr);
    sheet->SetCell(0, 0, Cell());
    SetText(0, 0, odd);
    // The number goes below the text so that the text's width has been found before the growth
    // starts.
    SetNumber(0, 1, 123456789);
    ApplyFontHeight(Range(0, 1, 0, 1), 1440);
    int32_t start = Extent(0, odd).cx + 6;
    // With a start of 9, adding two repeatedly gives 299, which is not yet above the limit, and
    // then 301.
    int32_t expected = start;
    while (expected <= 299) expected += 2;
    EXPECT_EQ(expected % 2, 1);
    EXPECT_EQ(sheet->BestFitColumnWidth(0, dc, kPixelsPerWidthUnit), expected);
}

// --- Wrapped row heights ---------------------------------------------------------

class WrappedRowTest : public AutoFitTest {
protected:
    // The base SetUp must come first, since Extent needs its workbook and device context.
    void SetUp() override {
        AutoFitTest::SetUp();
        word = Extent(0, L"mmmm");
        SIZE spaced = Extent(0, L" mmmm");
        // One word fits on a line, two do not.
        oneWordWidth = word.cx + spaced.cx + 5;
    }
    // Converts pixels to twips at 15 per pixel and adds 45 twips, which is three pixels. Three
    // lines of 16 pixels give 3 * 16 * 15 + 45 = 765.
    int32_t LinesHeight(int32_t lines) const { return lines * word.cy * 15 + 45; }

    SIZE word{};
    int32_t oneWordWidth = 0;
};

TEST_F(WrappedRowTest, WrappedTextGivesLinesTimesLineHeight) {
    SetColumnPixels(0, oneWordWidth);
    SetText(0, 0, L"mmmm mmmm mmmm");
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), 255);  // not wrapped: the font
    ApplyWrap(Range(0, 0, 0, 0));
    // Three lines must exceed the 255 twips of the unwrapped row, or the next check could not tell
    // wrapping from no wrapping.
    ASSERT_GT(LinesHeight(3), 255);
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), LinesHeight(3));
    // Stored by the auto-fit of the selected rows.
    sheet->selection.range = Range(0, 0, 0, 0);
    sheet->AutoFitSelectedRows(kPixelsPerWidthUnit);
    EXPECT_EQ(sheet->GetRowHeight(0), LinesHeight(3));
    // An automatic fit stores the height without marking the row as set by hand.
    EXPECT_FALSE(sheet->IsRowHeightCustom(0));
}

TEST_F(WrappedRowTest, EveryWrappedCellCountsNotOnlyTheFirstOfAFormat) {
    SetColumnPixels(0, oneWordWidth);
    SetColumnPixels(1, oneWordWidth);
    SetText(0, 0, L"mmmm");
    SetText(1, 0, L"mmmm mmmm mmmm mmmm");
    ApplyWrap(Range(0, 0, 1, 0));
    // Both cells must share one format index for the test to mean anything: measuring only the
    // first cell of that format would give one line instead of four.
    ASSERT_EQ(sheet->GetCellFormat(0, 0), sheet->GetCellFormat(1, 0));
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), LinesHeight(4));
}

TEST_F(WrappedRowTest, CentredAcrossTakesTheEmptyNeighboursWidth) {
    SetColumnPixels(0, oneWordWidth);
    SetColumnPixels(1, 200);
    SetText(0, 0, L"mmmm mmmm");
    ApplyWrap(Range(0, 0, 0, 0));
    ASSERT_GT(LinesHeight(2), 255);
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), LinesHeight(2));
    // Both columns get the alignment, so the text may use the empty neighbour's 200 pixels as well
    // and fits on one line.
    ApplyAlignment(Range(0, 0, 1, 0), 6);
    // One line can be lower than the default row: 13 pixels give 240 twips, and the height then
    // stays at 255.
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), std::max(255, LinesHeight(1)));
    // A value in the neighbour ends the span.
    SetNumber(1, 0, 1);
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), LinesHeight(2));
}

TEST_F(WrappedRowTest, MergedAndNarrowCellsAreNotWrapped) {
    SetColumnPixels(0, oneWordWidth);
    SetText(0, 0, L"mmmm mmmm mmmm");
    ApplyWrap(Range(0, 0, 0, 0));
    ASSERT_GE(sheet->mergedRanges.Add(Range(0, 0, 1, 0)), 0);
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), 255);
    // Drops the merge, so that the narrow width alone accounts for the next result.
    sheet->mergedRanges.SetSize(0);
    SetColumnPixels(0, 6);  // below 7 pixels nothing is wrapped
    EXPECT_EQ(sheet->BestFitRowHeight(0, kPixelsPerWidthUnit), 255);
}

}  // namespace
