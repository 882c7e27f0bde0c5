/*
 * Runs paths that cross several parts of the model: reference text written and parsed again, a
 * number shown through its cell's format, and formula code shared by two cells. Each test opens
 * its own Workbook after ResetProgramState and works on the global state that goes with it, such
 * as the string pool.
 */
#include <cwchar>

#include "model/cell_ref.h"
#include "model/cell_input.h"
#include "model/format_records.h"
#include "model/ref_counted_pool.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// A reference written by the workbook must read back as the same reference,
// whatever the sheet names hold.
TEST(ReferenceRoundTrip, SheetPrefixesReadBack) {
    ResetProgramState();
    Workbook book;
    book.InitNew(1);
    const wchar_t* names[] = {L"Sheet 1", L"Bob's", L"2024", L"A1", L"Data_x", L"O''Neil's plan", L"True"};
    for (const wchar_t* name : names) book.AddSheet(name);
    const int32_t count = book.sheets.GetSize();
    for (int32_t first = 1; first < count; ++first) {
        // Tries the sheet alone and as the start of a range up to the last sheet, so the names are
        // also read back from a first:last prefix.
        for (int32_t last : {first, count - 1}) {
            SheetRef ref{};
            ref.kind = kValueAreaRef3D;
            ref.book = 0;
            ref.firstSheet = static_cast<uint8_t>(first);
            ref.lastSheet = static_cast<uint8_t>(last);
            // Order is first row, first column, last row, last column, counted from 0: this is
            // B3:D5.
            ref.range = CellRange{2, 1, 4, 3};
            wchar_t text[300];
            ref.ToText(text, 300, true);
            SheetRef back{};
            ASSERT_TRUE(ParseReferenceText(text, back, nullptr)) << Narrow(text);
            EXPECT_EQ(back.firstSheet, first) << Narrow(text);
            EXPECT_EQ(back.lastSheet, last) << Narrow(text);
            EXPECT_EQ(back.range.firstRow, 2);
            EXPECT_EQ(back.range.lastCol, 3);
        }
    }
    SheetRef single{};
    single.kind = kValueAreaRef3D;
    single.firstSheet = single.lastSheet = 2;  // Bob's
    single.range = CellRange{0, 0, 0, 0};
    wchar_t text[300];
    single.ToText(text, 300, false);
    EXPECT_STREQ(text, L"'Bob''s'!A1");
}

}  // namespace

namespace {

// Sheets serve display texts through their cell's number format.
TEST(SheetDisplayText, UsesTheCellsNumberFormat) {
    ResetProgramState();
    Workbook book;
    book.InitNew(1);
    Sheet* sheet = book.sheets[0];
    XfRecord percent = MakeDefaultXf();
    percent.numberFormat = 5;  // two decimals, percent
    int32_t xf = book.FindOrAddXf(percent);
    // Index 0 is the default format, so a result of 0 would mean the percent format was taken for
    // it.
    ASSERT_GT(xf, 0);
    Cell cell;
    cell.value.SetNumber(0.1234);
    cell.format = static_cast<int16_t>(xf);
    sheet->SetCell(0, 0, cell);
    // With -1 in place of a format index, the same number shows unformatted.
    cell.format = -1;
    sheet->SetCell(1, 0, cell);
    wchar_t text[64];
    sheet->GetDisplayText(0, 0, text, 64);
    EXPECT_STREQ(text, L"12.34%");
    sheet->GetDisplayText(1, 0, text, 64);
    EXPECT_STREQ(text, L"0.1234");
}

}  // namespace

namespace {

// The strings inside a formula's code live as long as the last cell that
// shares the code.
TEST(FormulaCellLifetime, SharedCodeReleasesItsStringsWithTheLastCell) {
    ResetProgramState();
    Workbook book;
    book.InitNew(1);
    Sheet* sheet = book.sheets[0];
    auto usedStrings = [] {
        int32_t used = 0;
        for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) used += g_stringPool->IsUsed(i) ? 1 : 0;
        return used;
    };
    // Counts are compared with this start value, so strings already in the pool do not matter.
    const int32_t baseline = usedStrings();
    Cell cell;
    ASSERT_TRUE(ParseCellInput(cell.value, L"=\"abc\"&1", CellPosition{0, 0, 0}, nullptr, false));
    sheet->SetCell(0, 0, cell);
    Cell copy;
    Cell::CopyTo(*sheet->GetCellPtr(0, 0), copy, 0, 1, 0, false);
    sheet->SetCell(1, 0, copy);
    // One string for two cells: the copy shares the code, and a duplicate of it would have given
    // baseline + 2.
    EXPECT_EQ(usedStrings(), baseline + 1);
    sheet->SetCell(0, 0, Cell());
    EXPECT_EQ(usedStrings(), baseline + 1) << "the copy still uses the code";
    sheet->SetCell(1, 0, Cell());
    // The locals cell and copy still exist here, so they hold no share of their own after SetCell.
    EXPECT_EQ(usedStrings(), baseline);
}

}  // namespace
