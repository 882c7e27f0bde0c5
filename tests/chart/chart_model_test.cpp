// The chart model: axis scales, colours, the options text and the groups
// and labels read from the selection.
#include <cmath>
#include <limits>
#include <string>

#include "chart/chart.h"
#include "chart_fixture.h"

namespace {

// Checks the chart's logic without drawing anything. Tests of axis scaling, colour conversion and
// the options text call the functions on values or local Chart objects. Tests on the fixture type
// cells into a fresh workbook, select them and call Build, which fills g_chart.series; groups,
// labels, extremes and series colours are then read from g_chart. Options set on g_chart must be
// in place before Build, since they decide how the selection is split into groups.
struct ScaleCase {
    const char* name;
    int32_t type;
    int32_t noAutoScale;
    // The maximum comes before the minimum, in the argument order of ScaleAxis.
    double max, min;
    double step;
    // Ticks are counted from the origin, so the axis runs from origin - down * step to origin + up
    // * step.
    int32_t decimals, up, down;
    double origin;
};

TEST(ChartScaleAxis, ExamplesAndEdges) {
    // Each row must cover its values: for -3 to 7, four ticks of 2 up from 0 reach 8 and two down
    // reach -4. For -50 to -10 the origin is the top, -10, and four ticks of 10 down end exactly
    // at -50.
    const ScaleCase cases[] = {
        // The worked examples of the axis scaling.
        {"line 10 to 50", kChartLine, 0, 50, 10, 10, 0, 4, 0, 10},
        {"bar 10 to 50", kChartBar, 0, 50, 10, 10, 0, 5, 0, 0},
        {"line -50 to -10", kChartLine, 0, -10, -50, 10, 0, 0, 4, -10},
        {"line -3 to 7", kChartLine, 0, 7, -3, 2, 0, 4, 2, 0},
        {"all zero", kChartBar, 0, 0, 0, 1, 0, 1, 0, 0},
        // AutoScale off keeps the origin at 0: 50 / 3 = 16.7 -> 1 -> step 10.
        {"no autoscale", kChartLine, 1, 50, 10, 10, 0, 5, 0, 0},
        // Small values: (0.3 - 0.1) / 3 = 0.0667 -> 6 at two decimals -> 0.05.
        {"decimals", kChartLine, 0, 0.3, 0.1, 0.05, 2, 4, 0, 0.1},
        // Equal values that are not 0: one tick from 0 covering them.
        {"equal 5", kChartLine, 0, 5, 5, 5, 0, 1, 0, 0},
        {"equal 7.5", kChartBar, 0, 7.5, 7.5, 8, 0, 1, 0, 0},
        {"equal -0.123", kChartLine, 0, -0.123, -0.123, 0.2, 1, 0, 1, 0},
    };
    // One chart serves all rows because the loop sets both options that vary. A row that needs
    // another option must have it set for the other rows too.
    Chart chart;
    for (const ScaleCase& c : cases) {
        chart.type = c.type;
        chart.noAutoScale = c.noAutoScale;
        AxisScale scale;
        EXPECT_TRUE(ScaleAxis(chart, c.max, c.min, scale)) << c.name;
        // Steps such as 0.05 have no exact binary form, so step and origin get a tolerance while
        // the tick and decimal counts are compared exactly.
        EXPECT_NEAR(scale.step, c.step, 1e-12) << c.name;
        EXPECT_EQ(scale.decimals, c.decimals) << c.name;
        EXPECT_EQ(scale.ticksUp, c.up) << c.name;
        EXPECT_EQ(scale.ticksDown, c.down) << c.name;
        EXPECT_NEAR(scale.origin, c.origin, 1e-12) << c.name;
    }
}

TEST(ChartScaleAxis, RefusesNonFiniteAndCapsDecimals) {
    Chart chart;
    AxisScale scale;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each bad value is tried as maximum and as minimum. A refusal still leaves a scale with a
    // step of 1 and one tick, not a step of zero.
    for (double bad : {inf, -inf, nan}) {
        EXPECT_FALSE(ScaleAxis(chart, bad, 1, scale));
        EXPECT_FALSE(ScaleAxis(chart, 1, bad, scale));
        EXPECT_EQ(scale.step, 1);
        EXPECT_EQ(scale.ticksUp, 1);
        EXPECT_EQ(scale.origin, 0);
    }
    // The largest values still scale: 1.7e308 / 3 -> 5e307, 4 ticks each way.
    EXPECT_TRUE(ScaleAxis(chart, 1.7e308, -1.7e308, scale));
    // The difference of these two values, 3.4e308, is beyond the largest double, so a step taken
    // from a plain subtraction would be infinite. The tolerance is about 2e-14 of the step, since
    // 1e-12 would mean nothing at this size.
    EXPECT_NEAR(scale.step, 5e307, 1e294);
    EXPECT_EQ(scale.ticksUp, 4);
    EXPECT_EQ(scale.ticksDown, 4);
    // A step of 1e-20 would want 20 decimals.
    EXPECT_TRUE(ScaleAxis(chart, 3e-20, -1e-20, scale));
    EXPECT_EQ(scale.decimals, 15);
    EXPECT_GT(scale.ticksUp, 0);
}

// The arguments are hue, lightness and saturation. A third of the hue circle is 80, so hue 40 lies
// halfway between red and green and gives yellow.
TEST(ChartColours, HlsToRgbAndSeriesHues) {
    // The standard HLS model (as Python's colorsys.hls_to_rgb) on 0..240.
    EXPECT_EQ(HlsToRgb(0, 120, 240), RGB(255, 0, 0));
    EXPECT_EQ(HlsToRgb(80, 120, 240), RGB(0, 255, 0));
    EXPECT_EQ(HlsToRgb(160, 120, 240), RGB(0, 0, 255));
    EXPECT_EQ(HlsToRgb(40, 120, 240), RGB(255, 255, 0));
    EXPECT_EQ(HlsToRgb(0, 240, 0), RGB(255, 255, 255));
    // The grey here and the dark red below both come to 127.5 in exact arithmetic, yet 127 is
    // expected for one and 128 for the other. A single rounding rule for both would fail one of
    // them.
    EXPECT_EQ(HlsToRgb(0, 120, 0), RGB(127, 127, 127));
    EXPECT_EQ(HlsToRgb(0, 60, 240), RGB(128, 0, 0));
}

TEST(ChartOptionsText, WritesWhatDiffersInOrder) {
    Chart chart;
    wchar_t text[512];
    ChartOptionsToText(chart, text, 512);
    // A fresh chart holds only defaults, so its text is empty.
    EXPECT_STREQ(text, L"");
    chart.type = kChartPie;
    chart.legend = 1;
    std::wcscpy(chart.title, L"T");
    ChartOptionsToText(chart, text, 512);
    // The items come in the writer's fixed order, not in the order the fields were set above.
    EXPECT_STREQ(text, L"\"Title:T\",\"Pie\",\"Legend\"");
    chart.ResetOptions();
    std::wcscpy(chart.xTitle, L"X");
    std::wcscpy(chart.yTitle, L"Y");
    chart.type = kChartXYLinesMarkers;
    chart.seriesInRows = 0;
    // The axes and the Y grid are on by default and are written with ":No" when off. The X grid is
    // off by default, so its bare name turns it on.
    chart.xAxis = chart.yAxis = 0;
    chart.xGrid = 1;
    chart.yGrid = 0;
    chart.noAutoScale = 1;
    ChartOptionsToText(chart, text, 512);
    EXPECT_STREQ(text,
                 L"\"XTitle:X\",\"YTitle:Y\",\"XYLinesMarkers\",\"Series:Columns\",\"Xaxis:No\",\"Yaxis:No\","
                 L"\"Xgrid\",\"Ygrid:No\",\"AutoScale:No\"");
    // A short buffer is cut and terminated.
    wchar_t small[8];
    // The capacity includes the terminator: 8 leaves seven characters, the opening quote and
    // "XTitle".
    ChartOptionsToText(chart, small, 8);
    EXPECT_STREQ(small, L"\"XTitle");
}

TEST(ChartOptionsText, ReadsBackToTheSameChart) {
    Chart chart;
    // Quotes enclose the items and commas part them, so these titles try both inside a value. A
    // quote is doubled when written: the lone quote of yTitle becomes "YTitle:"""" with its
    // closing quote.
    std::wcscpy(chart.title, L"Say \"hi\", twice");
    std::wcscpy(chart.xTitle, L"a\"");
    std::wcscpy(chart.yTitle, L"\"");
    chart.type = kChartLineMarkers;
    chart.seriesInRows = 0;
    chart.legend = 1;
    chart.xAxis = 0;
    chart.yGrid = 0;
    chart.xGrid = 1;
    chart.noAutoScale = 1;
    wchar_t text[512];
    ChartOptionsToText(chart, text, 512);
    EXPECT_NE(std::wstring(text).find(L"\"Title:Say \"\"hi\"\", twice\""), std::wstring::npos) << Narrow(text);
    Chart back;
    // Starting from another type shows that the type is really read from the text.
    back.type = kChartPie;
    // The result is 0 when no item was refused.
    EXPECT_EQ(ParseChartOptionsText(back, text), 0);
    EXPECT_STREQ(back.title, chart.title);
    EXPECT_STREQ(back.xTitle, chart.xTitle);
    EXPECT_STREQ(back.yTitle, chart.yTitle);
    EXPECT_EQ(back.type, chart.type);
    EXPECT_EQ(back.seriesInRows, chart.seriesInRows);
    EXPECT_EQ(back.legend, chart.legend);
    EXPECT_EQ(back.xAxis, chart.xAxis);
    EXPECT_EQ(back.yAxis, chart.yAxis);
    EXPECT_EQ(back.xGrid, chart.xGrid);
    EXPECT_EQ(back.yGrid, chart.yGrid);
    EXPECT_EQ(back.noAutoScale, chart.noAutoScale);
}

TEST(ChartParseOption, Items) {
    struct Case {
        const wchar_t* item;
        // What ParseOption returns: 1 for an item it recognises, which does not mean the chart
        // changed, as Type:Foo shows further down.
        int32_t understood;
    };
    Chart chart;
    const Case cases[] = {{L"legend:yes", 1}, {L"LEGEND", 1}, {L"Legend:", 0}, {L"Legend:maybe", 0},
                          {L"Type:XYLines", 1}, {L"Type:Foo", 1}, {L"pie", 1}, {L"Series:Sideways", 0},
                          {L"Title:YES", 0}, {L"Nonsense", 0}};
    for (const Case& c : cases) {
        chart.ResetOptions();
        EXPECT_EQ(chart.ParseOption(c.item), c.understood) << Narrow(c.item);
    }
    chart.ResetOptions();
    chart.ParseOption(L"Legend:");
    EXPECT_EQ(chart.legend, 0);
    // There is no reset from here on: Legend:No proves something only because legend:yes came just
    // before it.
    chart.ParseOption(L"legend:yes");
    EXPECT_EQ(chart.legend, 1);
    chart.ParseOption(L"Legend:No");
    EXPECT_EQ(chart.legend, 0);
    chart.ParseOption(L"Type:XYLines");
    EXPECT_EQ(chart.type, kChartXYLines);
    // An unknown type name counts as understood but keeps the type set before.
    chart.ParseOption(L"Type:Foo");
    EXPECT_EQ(chart.type, kChartXYLines);
    chart.ParseOption(L"AutoScale:No");
    EXPECT_EQ(chart.noAutoScale, 1);
    // A bare name means yes whatever its case. The field is the inverse of the option, so this
    // clears it.
    chart.ParseOption(L"autoscale");
    EXPECT_EQ(chart.noAutoScale, 0);
    chart.ParseOption(L"Series:Columns");
    EXPECT_EQ(chart.seriesInRows, 0);
}

TEST(ChartParseOption, TitlesAreCutToTheirField) {
    Chart chart;
    // 58 characters after "Title:" (64 in all): the field keeps 49.
    const std::wstring text(58, L'x');
    // "Title:" and 58 characters make exactly 64, the longest item accepted; "XTitle:" makes the
    // same text 65.
    EXPECT_EQ(chart.ParseOption((L"Title:" + text).c_str()), 1);
    EXPECT_EQ(std::wcslen(chart.title), 49u);
    EXPECT_EQ(std::wstring(chart.title), text.substr(0, 49));
    // One more makes the item too long: refused, the title stays.
    EXPECT_EQ(chart.ParseOption((L"XTitle:" + text).c_str()), 0);
    EXPECT_STREQ(chart.xTitle, L"");
    // An options text with an overlong item refuses that item alone.
    EXPECT_EQ(ParseChartOptionsText(chart, (L"\"Title:" + std::wstring(200, L'y') + L"\",\"Pie\"").c_str()), 1);
    EXPECT_EQ(chart.type, kChartPie);
    EXPECT_STREQ(chart.title, L"");
}

class ChartBuildTest : public ChartFixture {};

TEST_F(ChartBuildTest, HeadersLabelsAndGroups) {
    // An empty corner: the first row and column are labels.
    EnterRow(0, 0, {L"", L"North", L"South:"});
    EnterRow(0, 1, {L"Q1", L"1", L"2"});
    EnterRow(0, 2, {L"Q2", L"3", L"text"});
    Select(0, 0, 2, 2);
    Build(kChartBar);
    // CellRange takes row before column, while Select and EnterRow take column before row.
    EXPECT_TRUE(g_chart.dataRange.Equals(CellRange{1, 1, 2, 2}));
    ASSERT_EQ(g_chart.series.GetSize(), 2);  // groups are columns
    EXPECT_EQ(g_chart.series[0]->PointCount(), 2);
    EXPECT_EQ(g_chart.series[0]->GetValue(1), 3);
    EXPECT_EQ(g_chart.series[1]->GetValue(1), 0);  // text counts as 0
    wchar_t label[64];
    // GroupLabel returns 1 when the label comes from a header cell and 0 when it falls back to the
    // group's number.
    EXPECT_EQ(g_chart.series[1]->GroupLabel(label, 64), 1);
    EXPECT_STREQ(label, L"South");  // the trailing colon goes
    g_chart.PointLabel(1, label, 64);
    EXPECT_STREQ(label, L"Q2");
    EXPECT_EQ(g_chart.LegendEntryCount(), 2);
    EXPECT_EQ(g_chart.MaxValue(), 3);
    // The minimum is the 0 counted for the text cell, not the 1 of Q1.
    EXPECT_EQ(g_chart.MinValue(), 0);
    // By rows the groups are the rows.
    g_chart.seriesInRows = 0;
    Build(kChartBar);
    ASSERT_EQ(g_chart.series.GetSize(), 2);
    // Group 0 is now the row Q1 with 1 and 2; by columns its second point was 3.
    EXPECT_EQ(g_chart.series[0]->GetValue(1), 2);
    g_chart.series[1]->GroupLabel(label, 64);
    EXPECT_STREQ(label, L"Q2");
}

TEST_F(ChartBuildTest, OneRowOfNumbersHasNoHeader) {
    EnterRow(0, 0, {L"4", L"5", L"6"});
    Select(0, 0, 2, 0);
    Build(kChartBar);
    EXPECT_TRUE(g_chart.dataRange.Equals(CellRange{0, 0, 0, 2}));
    // Three columns of one row make three groups of a single point each.
    ASSERT_EQ(g_chart.series.GetSize(), 3);
    EXPECT_EQ(g_chart.series[2]->GetValue(0), 6);
    wchar_t label[64];
    EXPECT_EQ(g_chart.series[2]->GroupLabel(label, 64), 0);
    EXPECT_STREQ(label, L"3");  // no header: the group's number
    g_chart.PointLabel(0, label, 64);
    EXPECT_STREQ(label, L"Ser1");
    EXPECT_EQ(g_chart.NonEmptyGroupCount(), 3);
}

TEST_F(ChartBuildTest, XYGroupsRunTheOtherWay) {
    EnterRow(0, 0, {L"1", L"2", L"3"});
    EnterRow(0, 1, {L"10", L"20", L"30"});
    EnterRow(0, 2, {L"5", L"6", L"7"});
    Select(0, 0, 2, 2);
    Build(kChartXY);
    // seriesInRows 1: for the XY types the groups are rows; the first holds X.
    ASSERT_EQ(g_chart.series.GetSize(), 3);
    EXPECT_EQ(g_chart.series[0]->GetValue(2), 3);
    EXPECT_EQ(g_chart.series[1]->GetValue(2), 30);
    EXPECT_EQ(g_chart.LegendEntryCount(), 2);
    EXPECT_EQ(g_chart.MaxValue(), 30);
    // X values stay out of the extremes: with them the minimum would be 1. They get no legend
    // entry either, hence two entries for three groups.
    EXPECT_EQ(g_chart.MinValue(), 5);
    // Three data series give hues 0, 80 and 160.
    EnterRow(0, 3, {L"8", L"9", L"10"});
    // The fourth row makes three data series beside X, and 240 / 3 spaces their hues 80 apart.
    Select(0, 0, 2, 3);
    Build(kChartXY);
    EXPECT_EQ(SeriesColour(g_chart, 0), RGB(255, 0, 0));
    EXPECT_EQ(SeriesColour(g_chart, 1), RGB(0, 255, 0));
    EXPECT_EQ(SeriesColour(g_chart, 2), RGB(0, 0, 255));
}

}  // namespace
