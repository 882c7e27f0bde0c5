// The chart window's commands without a user: the checks of the selection,
// the copy of the chart as a picture and the save into a cell as a task.
#include <string>

#include "chart/chart.h"
#include "chart/chart_window.h"
#include "chart_fixture.h"
#include "model/cell_task_markup.h"
#include "model/cell_value.h"
#include "tasks/cell_task.h"

namespace {

// Runs the chart window's commands directly, on cells typed into a fresh workbook. A test selects
// cells and builds g_chart, then opens the window, copies the picture or saves the chart as task
// text into a cell. The target of a save is the global g_cellTaskOrigin, which must be set before
// SaveChartToCell. A refused command returns 0 and usually leaves a code in g_errorState, which
// the test clears before its next step so that the error is not taken for a later one.
class ChartWindowTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        g_cellTaskOrigin = CellTaskOrigin{};
    }
    // Undoes SetUp in reverse: the window closes before the base class clears the chart's series.
    // Tests that never open the window come through here too, so closing must work with none open.
    void TearDown() override {
        CloseChartWindow();
        g_cellTaskOrigin = CellTaskOrigin{};
        ChartFixture::TearDown();
    }
    // A missing cell or a number gives a marker text instead of a null pointer, so a failed
    // comparison shows what was wrong.
    std::wstring CellText(int32_t sheet, int32_t column, int32_t row) {
        const CellValue* value = g_workbook->sheets[sheet]->GetValuePtr(column, row);
        if (!value || value->type != kValueString) return L"<not a text>";
        const wchar_t* text = CellValue::GetString(*value);
        return text ? text : L"";
    }
    // Puts a text on the clipboard.
    static void PutClipboardText(const wchar_t* text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The size includes the terminator, which CF_UNICODETEXT data must have.
        const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), text, bytes);
        GlobalUnlock(block);
        // The clipboard owns the block once this succeeds, so it is not freed here; it has to be
        // movable memory for that.
        SetClipboardData(CF_UNICODETEXT, block);
        CloseClipboard();
    }
    static std::wstring ClipboardText() {
        std::wstring text = L"<none>";
        if (!OpenClipboard(nullptr)) return L"<busy>";
        // The handle stays the clipboard's property: the text is copied while it is locked, and
        // the handle is never freed.
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }
};

TEST_F(ChartWindowTest, SelectionChecks) {
    // 100 x 100 cells open the window; 10,001 are too many.
    Select(0, 0, 99, 99);
    EXPECT_EQ(ShowChartDialog(g_app, true), 1);
    EXPECT_NE(ChartWindowHandle(), nullptr);
    CloseChartWindow();
    EXPECT_EQ(ChartWindowHandle(), nullptr);
    // Rows 0 to 10000 of one column are 10,001 cells, one more than the limit.
    Select(0, 0, 0, 10000);
    EXPECT_EQ(ShowChartDialog(g_app, true), 0);
    EXPECT_EQ(g_errorState.code, kErrSelectionTooLarge);
    ClearError();
    // A single cell outside the last chart's range.
    EnterRow(0, 0, {L"1", L"2"});
    Select(0, 0, 1, 0);
    // Gives g_chart the range A1:B1, against which the single cells below are judged.
    Build(kChartBar);
    Select(5, 5, 5, 5);
    EXPECT_EQ(ShowChartDialog(g_app, true), 0);
    EXPECT_EQ(g_errorState.code, kErrChartSelection);
    ClearError();
    // One inside it selects the range again.
    Select(1, 0, 1, 0);
    EXPECT_EQ(ShowChartDialog(g_app, true), 1);
    // The selection was B1 alone and is now row 0, columns 0 to 1.
    EXPECT_TRUE(ActiveSheet()->selection.range.Equals(CellRange{0, 0, 0, 1}));
}

TEST_F(ChartWindowTest, CopyPutsAZoomedBitmapOnTheClipboard) {
    EnterRow(0, 0, {L"1", L"2", L"3"});
    Select(0, 0, 2, 0);
    Build(kChartBar);
    // A zoom of 50 percent turns 200 x 150 into 100 x 75.
    ASSERT_EQ(CopyChartPicture(g_chart, RECT{0, 0, 200, 150}, 50, nullptr), 1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_DIB);
    ASSERT_NE(data, nullptr);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 100);
    EXPECT_EQ(header->biHeight, 75);
    EXPECT_EQ(header->biPlanes, 1);
    EXPECT_EQ(header->biBitCount, 24);
    EXPECT_EQ(header->biCompression, 0u);
    // A row of 100 pixels takes 300 bytes, already a multiple of four, so no padding is added.
    EXPECT_EQ(header->biSizeImage, 75u * 300u);
    EXPECT_EQ(header->biXPelsPerMeter, 3780);
    EXPECT_EQ(header->biYPelsPerMeter, 3780);
    // GlobalSize may report more than was asked for, hence no exact comparison.
    EXPECT_GE(GlobalSize(data), sizeof(BITMAPINFOHEADER) + 75u * 300u);
    // The bars are in it: some pixel is the series' red (rows are BGR).
    const auto* pixels = reinterpret_cast<const uint8_t*>(header + 1);
    bool red = false;
    for (int y = 0; y < 75 && !red; ++y)
        for (int x = 0; x < 100 && !red; ++x) {
            const uint8_t* p = pixels + y * 300 + x * 3;
            red = p[2] == 255 && p[1] == 0 && p[0] == 0;
        }
    EXPECT_TRUE(red);
    GlobalUnlock(data);
    CloseClipboard();
}

TEST_F(ChartWindowTest, FailedCopiesLeaveTheClipboard) {
    EnterRow(0, 0, {L"1", L"2", L"3"});
    Select(0, 0, 2, 0);
    Build(kChartBar);
    PutClipboardText(L"kept");
    // No pixels: refused, nothing changes.
    EXPECT_EQ(CopyChartPicture(g_chart, RECT{0, 0, 3, 3}, 25, nullptr), 0);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(ClipboardText(), L"kept");
    // A picture too large to allocate: error 15 before the clipboard is emptied.
    EXPECT_EQ(CopyChartPicture(g_chart, RECT{0, 0, 60000, 60000}, 200, nullptr), 0);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ClearError();
    EXPECT_EQ(ClipboardText(), L"kept");
}

TEST_F(ChartWindowTest, SavedTaskKeepsAQuotedTitle) {
    EnterRow(0, 0, {L"1", L"2", L"3"});
    Select(0, 0, 2, 0);
    g_chart.type = kChartPie;
    // Set before Build, which keeps the title; the save then uses it as the cell's shown text,
    // because D5 is empty.
    std::wcscpy(g_chart.title, L"Say \"hi\"");
    Build(kChartPie);
    g_cellTaskOrigin = CellTaskOrigin{0, 3, 4};  // D5 of this sheet
    ASSERT_EQ(SaveChartToCell(g_app), 1);
    const std::wstring text = CellText(0, 3, 4);
    // The title appears twice: plain as the shown text, and with doubled quotes inside the
    // options. Sel names no sheet because the target cell is on the chart's own sheet.
    EXPECT_EQ(text, L"Say \"hi\"#Icon:5#Task:Sel($A$1:$C$1)\r\nChart(\"Title:Say \"\"hi\"\"\",\"Pie\")");
    // The options inside Chart( ) read back to the same title and type.
    const size_t open = text.find(L"Chart(");
    ASSERT_NE(open, std::wstring::npos);
    // Skips the six characters of "Chart(" and drops the closing parenthesis as well, hence 7.
    const std::wstring options = text.substr(open + 6, text.size() - open - 7);
    Chart back;
    EXPECT_EQ(ParseChartOptionsText(back, options.c_str()), 0);
    EXPECT_STREQ(back.title, L"Say \"hi\"");
    EXPECT_EQ(back.type, kChartPie);
    EXPECT_EQ(GetCellTaskIcon(text.c_str()), 5);
}

TEST_F(ChartWindowTest, SavingIntoAnotherSheetOrAGoneOne) {
    EnterRow(0, 0, {L"1", L"2"});
    EnterRow(0, 1, {L"3", L"4"});
    Select(0, 0, 1, 1);
    Build(kChartBar);
    // The cell's present text stays as the shown text.
    g_workbook->SetActiveSheet(g_workbook->sheets[1]);
    ASSERT_EQ(g_app.EnterCellText(0, 0, L"Sales", XfRecord{}), 1);
    g_workbook->SetActiveSheet(g_workbook->sheets[0]);
    g_cellTaskOrigin = CellTaskOrigin{1, 0, 0};
    ASSERT_EQ(SaveChartToCell(g_app), 1);
    // Saving moves to the sheet of the target cell.
    EXPECT_EQ(g_workbook->activeSheet, g_workbook->sheets[1]);
    const std::wstring name = g_workbook->sheets[0]->name;
    // With the target on another sheet, Sel carries the source sheet's name. The options are empty
    // because nothing differs from the defaults.
    EXPECT_EQ(CellText(1, 0, 0), L"Sales#Icon:5#Task:Sel(" + name + L"!$A$1:$B$2)\r\nChart()");
    // A sheet that no longer exists: refused, nothing written.
    g_cellTaskOrigin = CellTaskOrigin{7, 0, 0};
    EXPECT_EQ(SaveChartToCell(g_app), 0);
    EXPECT_EQ(g_errorState.code, kErrReferenceExpected);
    ClearError();
}

TEST_F(ChartWindowTest, SaveCellReferences) {
    struct Case {
        const wchar_t* text;
        bool accepted;
        // Compared only for accepted texts; the zeros of the refused rows are fillers.
        int32_t sheet, column, row;
    };
    // With the third sheet active, a reference without a sheet name must give sheet 2, which a
    // result left at 0 would not match.
    g_workbook->SetActiveSheet(g_workbook->sheets[2]);
    // Kept in a variable because the table below stores only a pointer into it.
    const std::wstring second = std::wstring(g_workbook->sheets[1]->name) + L"!C3";
    const Case cases[] = {
        {L"B2", true, 2, 1, 1},
        {second.c_str(), true, 1, 2, 2},
        {L"$D$4", true, 2, 3, 3},
        {L"A1:B2", false, 0, 0, 0},
        {L"[Other.xls]Sheet1!A1", false, 0, 0, 0},
        {L"Nowhere!A1", false, 0, 0, 0},
        {L"not a cell", false, 0, 0, 0},
        {L"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CellTaskOrigin cell;
        const bool accepted = ParseChartSaveCell(c.text, cell);
        EXPECT_EQ(accepted, c.accepted) << Narrow(c.text);
        if (accepted) {
            EXPECT_EQ(cell.sheet, c.sheet) << Narrow(c.text);
            EXPECT_EQ(cell.column, c.column) << Narrow(c.text);
            EXPECT_EQ(cell.row, c.row) << Narrow(c.text);
            EXPECT_FALSE(ErrorPending());
        } else {
            EXPECT_EQ(g_errorState.code, kErrReferenceExpected) << Narrow(c.text);
        }
        // Without this, an error from a refused text would fail the ErrorPending check of a later
        // accepted one.
        ClearError();
    }
}

}  // namespace
