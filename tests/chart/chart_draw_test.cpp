// Drawing into a memory bitmap, read back pixel by pixel, and the tooltip of
// a tap on what was drawn.
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart.h"
#include "chart/chart_draw.h"
#include "chart_fixture.h"

namespace {

// A 24-bit DIB section on a memory device context, the chart drawn into it
// with its background filled.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down: row y at y
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    void Draw(Chart& chart) {
        RECT rect = {0, 0, width_, height_};
        DrawChart(chart, dc_, rect, true);
        GdiFlush();
    }
    COLORREF At(int x, int y) const {
        const int stride = (width_ * 3 + 3) & ~3;
        const auto* p = static_cast<const uint8_t*>(bits_) + y * stride + x * 3;
        return RGB(p[2], p[1], p[0]);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Runs of columns holding the colour, with the count of such pixels in
    // each run's middle column.
    std::vector<int> ColumnRunHeights(COLORREF colour) const {
        std::vector<int> heights;
        int runStart = -1;
        auto count = [&](int x) {
            int n = 0;
            for (int y = 0; y < height_; ++y) n += At(x, y) == colour;
            return n;
        };
        for (int x = 0; x <= width_; ++x) {
            const bool inRun = x < width_ && count(x) > 0;
            if (inRun && runStart < 0) runStart = x;
            if (!inRun && runStart >= 0) {
                heights.push_back(count((runStart + x - 1) / 2));
                runStart = -1;
            }
        }
        return heights;
    }
    bool Find(COLORREF colour, POINT& at) const {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) == colour) {
                    at = POINT{x, y};
                    return true;
                }
        return false;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

class ChartDrawTest : public ChartFixture {};

TEST_F(ChartDrawTest, BarsOfOneTwoThreeStandInRatio) {
    EnterRow(0, 0, {L"1", L"2", L"3"});
    Select(0, 0, 2, 0);
    // AutoScale off: the axis starts at 0, so the heights are 1 : 2 : 3. A
    // bar's outline is one pixel above and below the filled part.
    g_chart.noAutoScale = 1;
    Build(kChartBar);
    Canvas canvas(240, 180);
    canvas.Draw(g_chart);
    std::vector<int> bars = canvas.ColumnRunHeights(RGB(255, 0, 0));
    ASSERT_EQ(bars.size(), 3u);
    const double unit = (bars[0] + 2) / 1.0;
    EXPECT_GT(unit, 10);
    EXPECT_NEAR(bars[1] + 2, 2 * unit, 2);
    EXPECT_NEAR(bars[2] + 2, 3 * unit, 2);
    // AutoScale on: the scale of 1..3 for bars is step 0.5 from 0.5, so the
    // bars measure 0.5, 1.5 and 2.5 steps.
    g_chart.noAutoScale = 0;
    Build(kChartBar);
    canvas.Draw(g_chart);
    bars = canvas.ColumnRunHeights(RGB(255, 0, 0));
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_NEAR((bars[1] + 2) / static_cast<double>(bars[0] + 2), 3.0, 0.25);
    EXPECT_NEAR((bars[2] + 2) / static_cast<double>(bars[0] + 2), 5.0, 0.4);
    EXPECT_EQ(g_chart.yOrigin, 0.5);
    // Every bar is a region of its group: a tap inside it finds its value.
    wchar_t tip[kChartTooltipCapacity];
    POINT at = {};
    ASSERT_TRUE(canvas.Find(RGB(255, 0, 0), at));
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, at);
    EXPECT_STREQ(tip, L"Ser1: 3.00 (100.00%)");  // the topmost red pixel: the tallest bar
}

TEST_F(ChartDrawTest, PieSliceTooltipGivesItsShare) {
    EnterRow(0, 0, {L"1"});
    EnterRow(0, 1, {L"1"});
    EnterRow(0, 2, {L"2"});
    Select(0, 0, 0, 2);
    Build(kChartPie);
    Canvas canvas(200, 150);
    canvas.Draw(g_chart);
    // Three data series: the third slice is blue (hue 160).
    POINT at = {};
    ASSERT_TRUE(canvas.Find(RGB(0, 0, 255), at));
    at.x += 2;
    at.y += 2;
    wchar_t tip[kChartTooltipCapacity];
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, at);
    EXPECT_STREQ(tip, L"Ser3: 2.00 (50.00%)");
    ASSERT_TRUE(canvas.Find(RGB(255, 0, 0), at));
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{at.x + 1, at.y + 1});
    EXPECT_STREQ(tip, L"Ser1: 1.00 (25.00%)");
    // Outside everything: nothing.
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{0, 0});
    EXPECT_STREQ(tip, L"");
}

TEST_F(ChartDrawTest, TooltipTextsAreBounded) {
    EnterRow(0, 0, {L"Name", L"0", L"0"});
    EnterRow(0, 1, {L"Big", L"1E+300", L"-1E+300"});
    Select(0, 0, 2, 1);
    g_chart.seriesInRows = 0;
    Build(kChartBar);
    ASSERT_EQ(g_chart.series.GetSize(), 2);
    // A group of zeros has a share of 0.
    g_chart.series[0]->SetRegion(0, RECT{10, 10, 20, 20});
    wchar_t tip[kChartTooltipCapacity];
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{12, 12});
    EXPECT_STREQ(tip, L"Ser1: 0.00 (0.00%)");
    // A number of 301 digits is cut to the buffer, which is never overrun.
    g_chart.series[1]->SetRegion(0, RECT{30, 10, 40, 20});
    wchar_t small[24];
    small[23] = L'#';
    ChartTooltipText(g_chart, small, 23, POINT{32, 12});
    EXPECT_EQ(small[23], L'#');
    EXPECT_EQ(std::wcslen(small), 22u);
    EXPECT_EQ(std::wstring(small).substr(0, 8), L"Ser1: 10");
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{32, 12});
    EXPECT_EQ(std::wcslen(tip), static_cast<size_t>(kChartTooltipCapacity - 1));
}

TEST_F(ChartDrawTest, EveryTypeDrawsWithLegendAndTitles) {
    EnterRow(0, 0, {L"", L"A", L"B"});
    EnterRow(0, 1, {L"1", L"-3", L"4"});
    EnterRow(0, 2, {L"2", L"7", L"5"});
    EnterRow(0, 3, {L"3", L"2", L"-1"});
    Select(0, 0, 2, 3);
    g_chart.legend = 1;
    g_chart.xGrid = 1;
    std::wcscpy(g_chart.title, L"Title");
    std::wcscpy(g_chart.xTitle, L"Across");
    std::wcscpy(g_chart.yTitle, L"Up");
    Canvas canvas(240, 180);
    for (int32_t type = 0; type < kChartTypeCount; ++type) {
        Build(type);
        canvas.Draw(g_chart);
        POINT at = {};
        // The first series' colour shows somewhere, and the legend box too.
        EXPECT_TRUE(canvas.Find(SeriesColour(g_chart, 0), at)) << type;
        EXPECT_FALSE(IsRectEmpty(&g_chart.legendRect)) << type;
        wchar_t tip[kChartTooltipCapacity];
        ChartTooltipText(g_chart, tip, kChartTooltipCapacity,
                         POINT{(g_chart.legendRect.left + g_chart.legendRect.right) / 2, g_chart.legendRect.top + 1});
        EXPECT_STREQ(tip, L"Legend") << type;
        ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{g_chart.chartRect.right / 2, 3});
        EXPECT_STREQ(tip, L"Title") << type;
        g_chart.ClearSeries();
    }
}

TEST_F(ChartDrawTest, MarkerTooltipAndXYTooltip) {
    EnterRow(0, 0, {L"", L"Jan", L"Feb"});
    EnterRow(0, 1, {L"Sales", L"3", L"1"});
    Select(0, 0, 2, 1);
    g_chart.seriesInRows = 0;
    Build(kChartLineMarkers);
    Canvas canvas(240, 180);
    canvas.Draw(g_chart);
    POINT at = {};
    ASSERT_TRUE(canvas.Find(SeriesColour(g_chart, 0), at));
    // Groups are rows here: one group "Sales" of the points Jan and Feb.
    wchar_t tip[kChartTooltipCapacity];
    bool found = false;
    for (int dy = 0; dy < 4 && !found; ++dy) {
        ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{at.x + 1, at.y + dy});
        found = tip[0] != L'\0';
    }
    EXPECT_STREQ(tip, L"Jan: 3.00 (75.00%)");

    g_chart.ClearSeries();
    EnterRow(0, 3, {L"1", L"2"});
    EnterRow(0, 4, {L"10", L"20"});
    Select(0, 3, 1, 4);
    g_chart.seriesInRows = 1;
    Build(kChartXY);
    canvas.Draw(g_chart);
    ASSERT_GE(g_chart.series.GetSize(), 2);
    ASSERT_GT(g_chart.series[1]->regions.GetSize(), 1);
    RECT box;
    GetRgnBox(g_chart.series[1]->regions[1], &box);
    ChartTooltipText(g_chart, tip, kChartTooltipCapacity, POINT{box.left + 2, box.top + 2});
    EXPECT_STREQ(tip, L"Ser1: x=2.00 y=20.00");
}

TEST(ChartTooltipBox, DrawsYellowUpToThePoint) {
    Canvas canvas(120, 60);
    RECT box;
    DrawChartTooltip(canvas.Dc(), 100, 40, L"Some tip", 0, box);
    GdiFlush();
    EXPECT_EQ(box.right, 100);
    EXPECT_EQ(box.bottom, 40);
    EXPECT_LT(box.left, 100);
    EXPECT_EQ(canvas.At(box.right - 2, box.bottom - 2), RGB(255, 255, 0));
    // Kept right of the left limit.
    DrawChartTooltip(canvas.Dc(), 10, 40, L"A long tooltip text", 5, box);
    EXPECT_EQ(box.left, 5);
}

}  // namespace
