/*
 * Paints the chart with GDI and tells afterwards what lies under a position. DrawChart works in a
 * fixed order, because each step leaves geometry in the Chart for the next: the title sets
 * titleRect, the legend sets legendRect, and Layout combines both with the axis scales into the
 * origin, tick distances and plot size that the drawing routines read. Bars, markers and pie
 * slices store their regions in the groups as they are painted, and ChartTooltipText searches
 * these. Colours follow the point index, except in XY charts, where they follow the group.
 */
#include "chart/chart_draw.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "chart/chart.h"
#include "model/cell_value.h"
#include "model/format_records.h"
#include "model/locale_settings.h"
#include "model/number_format.h"
#include "model/workbook.h"

namespace {

constexpr int32_t kLabelFontHeight = 11;
constexpr int32_t kTitleFontHeight = 16;
// Equal to kLabelFontHeight, so legend lines follow each other without a gap; change the two
// together.
constexpr int32_t kLegendLineHeight = 11;
constexpr COLORREF kGridColour = RGB(192, 192, 192);
// A number printed with "%f" may run to the 309 digits of the largest double.
constexpr int32_t kNumberCapacity = 400;

// Takes the face from the default font record and sets size and weight itself. A negative lfHeight
// asks GDI for the character height without internal leading, and width 0 lets it choose the
// matching width. The caller deletes the font.
HFONT MakeFont(int32_t height, int32_t weight) {
    FontRecord record;
    record.SetDefault();
    LOGFONTW font = {};
    record.ToLogFont(font);
    font.lfHeight = -height;
    font.lfWidth = 0;
    font.lfWeight = weight;
    return CreateFontIndirectW(&font);
}

SIZE MeasureText(HDC dc, const wchar_t* text) {
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(std::wcslen(text)), &size);
    return size;
}

void DrawTextAt(HDC dc, int32_t x, int32_t y, const wchar_t* text) {
    TextOutW(dc, x, y, text, static_cast<int>(std::wcslen(text)));
}

void FillSolid(HDC dc, const RECT& rect, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &rect, brush);
    DeleteObject(brush);
}

// LineTo leaves out the end pixel, so a caller that needs it must pass one more.
void Line(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

// A tick label: FormatFixed at the axis's decimals, or "%.5g" when the step
// itself needs more than 8 characters.
void AxisLabel(double value, int32_t decimals, bool general, wchar_t* out, int32_t capacity) {
    if (general || decimals > 9)
        std::swprintf(out, static_cast<size_t>(capacity), L"%.5g", value);
    else
        FormatFixed(value, decimals, false, out, capacity);
}

// Decided once from the step, so that all labels of an axis share one form. A step of 100000000
// has nine digits even without decimals and switches its axis to the general form.
bool StepNeedsGeneral(double step, int32_t decimals) {
    if (decimals > 9) return true;
    wchar_t text[kNumberCapacity];
    FormatFixed(step, decimals, false, text, kNumberCapacity);
    return std::wcslen(text) > 8;
}

// An X label of an XY chart: the date in the kept number format, else the number.
void XLabel(const Chart& chart, double value, bool general, wchar_t* out, int32_t capacity) {
    if (chart.xIsDate && g_workbook) {
        CellValue date;
        date.SetDateTime(value);
        // A negative index falls back to record 0, and one past the end of xfs gives a null format
        // instead of a read outside the array.
        const int32_t xf = g_chartXFormat < 0 ? 0 : g_chartXFormat;
        const NumberFormat* format =
            xf < g_workbook->xfs.GetSize() ? GetNumberFormat(g_workbook->numberFormats, g_workbook->xfs[xf].numberFormat)
                                           : nullptr;
        CellValue::FormatForDisplay(date, format, 100, out, capacity, nullptr);
        return;
    }
    AxisLabel(value, chart.xDecimals, general, out, capacity);
}

// The y of a value on the Y axis; no division by a tick count of 0.
int32_t ValueY(const Chart& chart, double value) {
    const double offset = value - chart.yOrigin;
    if (offset >= 0) {
        // Upward ticks share heightAbove, downward ticks share heightBelow. With origin 0, four
        // ticks of step 5 and heightAbove 200, the value 10 lies 10 * 200 / 20 = 100 pixels above
        // originY.
        const double span = chart.yTicksUp * chart.yStep;
        return span > 0 ? chart.originY - static_cast<int32_t>(offset * chart.heightAbove / span) : chart.originY;
    }
    // The offset is negative here, so subtracting it moves y down the screen.
    const double span = chart.yTicksDown * chart.yStep;
    return span > 0 ? chart.originY - static_cast<int32_t>(offset * chart.heightBelow / span) : chart.originY;
}

// The horizontal counterpart of ValueY: plotLeft is the X origin, plotWidth covers the ticks to
// its right and xOffset those to its left. It holds only after Layout has reduced plotWidth to the
// part right of the origin.
int32_t ValueX(const Chart& chart, double value) {
    const double offset = value - chart.xOrigin;
    if (offset >= 0) {
        const double span = chart.xTicksUp * chart.xStep;
        return span > 0 ? chart.plotLeft + static_cast<int32_t>(offset * chart.plotWidth / span) : chart.plotLeft;
    }
    const double span = chart.xTicksDown * chart.xStep;
    return span > 0 ? chart.plotLeft + static_cast<int32_t>(offset * chart.xOffset / span) : chart.plotLeft;
}

// Gives 0 without a legend, because DrawChart empties the rectangle then.
int32_t LegendWidth(const Chart& chart) { return chart.legendRect.right - chart.legendRect.left; }

void DrawTitle(Chart& chart, HDC dc, HFONT titleFont) {
    chart.titleRect = chart.chartRect;
    if (chart.title[0]) {
        HGDIOBJ old = SelectObject(dc, titleFont);
        chart.titleRect.top += 1;
        // DT_CALCRECT draws nothing and fits the rectangle to the text. The sides are then put
        // back to the chart's full width, so the second call centres the title over the chart
        // while the measured bottom stays.
        DrawTextW(dc, chart.title, -1, &chart.titleRect, DT_CALCRECT | DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        chart.titleRect.right = chart.chartRect.right;
        chart.titleRect.left = chart.chartRect.left;
        DrawTextW(dc, chart.title, -1, &chart.titleRect, DT_SINGLELINE | DT_CENTER | DT_NOPREFIX);
        SelectObject(dc, old);
    } else {
        // A strip of no height, so that Layout takes nothing off the plot for a missing title.
        chart.titleRect.bottom = chart.chartRect.top;
    }
    // Layout subtracts the height of this strip from the room for the ticks, so ten more pixels
    // here leave space for the Y title that DrawLabels puts above the plot.
    if (chart.yTitle[0] && chart.type != kChartPie) chart.titleRect.bottom += 10;
}

void DrawLegend(Chart& chart, HDC dc) {
    const int32_t a = kLegendLineHeight;
    const int32_t n = chart.LegendEntryCount();
    const int32_t e = MaxPointLabelWidth(chart, dc);
    const int32_t width = chart.chartRect.right - chart.chartRect.left;
    const int32_t height = chart.chartRect.bottom - chart.chartRect.top;
    RECT& box = chart.legendRect;
    // Centres the box on the chart's height. Three entries make it 11 * 3 + 4 = 37 pixels high,
    // with two pixels of margin above and below the lines.
    box.top = chart.chartRect.top + height / 2 - (a * n + 4) / 2;
    box.bottom = box.top + a * n + 4;
    box.right = chart.chartRect.left + width - 4;
    // The 20 pixels beside the widest label are 4 of margin, 4 between text and colour field, 8
    // for the field and 4 of margin.
    box.left = box.right - e - 20;
    HBRUSH window = GetSysColorBrush(COLOR_WINDOW);
    HGDIOBJ oldBrush = SelectObject(dc, window);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, oldBrush);
    wchar_t label[kChartLabelCapacity];
    for (int32_t i = 0; i < n; ++i) {
        chart.PointLabel(i, label, kChartLabelCapacity);
        DrawTextAt(dc, box.left + 4, box.top + i * a + 2, label);
        RECT swatch = {box.left + e + 8, box.top + i * a + 3, box.right - 4, box.top + i * a + a + 2};
        // SelectObject returns the brush selected before, so `hollow` holds what has to be put
        // back, not the null brush.
        HGDIOBJ hollow = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, swatch.left, swatch.top, swatch.right, swatch.bottom);
        SelectObject(dc, hollow);
        // Shrunk by one pixel so that the fill leaves the outline just drawn visible.
        InflateRect(&swatch, -1, -1);
        FillSolid(dc, swatch, SeriesColour(chart, i));
    }
}

// Works out the geometry in the order it depends on itself: the scales first, then the left margin
// from the label widths the scales produce, then the heights, then the width that is left. XY
// charts finally round the width to whole ticks. The label font must be selected in the DC, since
// the texts are measured with it.
void Layout(Chart& chart, HDC dc, bool& yGeneral, bool& xGeneral) {
    const int32_t width = chart.chartRect.right - chart.chartRect.left;
    const int32_t height = chart.chartRect.bottom - chart.chartRect.top;
    const int32_t legendWidth = LegendWidth(chart);
    chart.xOffset = 0;
    // A pie has no axes, so no scale or label width is needed and both flags keep the caller's
    // values. The legend is not taken off plotWidth here; DrawPies does that itself.
    if (chart.type == kChartPie) {
        chart.plotWidth = width - 8;
        chart.heightAbove = height;
        chart.heightBelow = 0;
        chart.plotLeft = chart.chartRect.left + 4;
        chart.originY = height;
        return;
    }
    const bool xy = IsXYChartType(chart.type);
    AxisScale y;
    // The result can be ignored: for a value that is not finite the scale is one tick of step 1
    // from 0, so the fields below are filled either way.
    ScaleAxis(chart, chart.MaxValue(), chart.MinValue(), y);
    chart.yStep = y.step;
    chart.yDecimals = y.decimals;
    chart.yTicksUp = y.ticksUp;
    chart.yTicksDown = y.ticksDown;
    chart.yOrigin = y.origin;
    yGeneral = StepNeedsGeneral(chart.yStep, chart.yDecimals);
    if (xy && !chart.series.IsEmpty()) {
        AxisScale x;
        // In an XY chart the first group holds the X values, so its extremes alone set the X
        // scale.
        ScaleAxis(chart, chart.series[0]->Max(), chart.series[0]->Min(), x);
        chart.xStep = x.step;
        chart.xDecimals = x.decimals;
        chart.xTicksUp = x.ticksUp;
        chart.xTicksDown = x.ticksDown;
        chart.xOrigin = x.origin;
        xGeneral = StepNeedsGeneral(chart.xStep, chart.xDecimals);
    }
    // Larger than what the label functions are told they may fill, so the "-" appended below still
    // fits.
    wchar_t label[kNumberCapacity + 2];
    int32_t e = 0;
    for (int32_t i = 1; i <= chart.yTicksUp; ++i) {
        AxisLabel(chart.yStep * i + chart.yOrigin, chart.yDecimals, yGeneral, label, kNumberCapacity);
        if (MeasureText(dc, label).cx > e) e = MeasureText(dc, label).cx;
    }
    // The width of a label below the origin is estimated from the one i ticks above it, with a "-"
    // added for the sign.
    for (int32_t i = 1; i <= chart.yTicksDown; ++i) {
        AxisLabel(chart.yStep * i + chart.yOrigin, chart.yDecimals, yGeneral, label, kNumberCapacity);
        std::wcscat(label, L"-");
        if (MeasureText(dc, label).cx > e) e = MeasureText(dc, label).cx;
    }
    if (xy && chart.xTicksDown > 0) {
        XLabel(chart, chart.xStep, xGeneral, label, kNumberCapacity);
        std::wcscat(label, L"-");
        // With ticks left of the origin the Y axis stands inside the plot, so the margin just has
        // to hold half of the X label centred on the leftmost tick. Until xOffset is added further
        // down, plotLeft is the plot's left edge, not the origin.
        chart.plotLeft = chart.chartRect.left + MeasureText(dc, label).cx / 2 + 5;
    } else {
        chart.plotLeft = chart.chartRect.left + (chart.yAxis ? e : 0) + 9;
    }
    // Two text lines are kept free under the plot when X labels are shown and nothing lies below
    // the origin, because group names may alternate between two rows. With ticks below the origin
    // the labels stand inside the plot, and one line is enough.
    const int32_t labelHeight = MeasureText(dc, L"0").cy;
    const int32_t bottom =
        height - 3 - (chart.yTicksDown < 1 && chart.xAxis ? 2 * labelHeight : labelHeight);
    const int32_t ticks = chart.yTicksUp + chart.yTicksDown;
    // Each tick gets a whole number of pixels, so that grid lines, axis marks and values meet
    // exactly. With bottom 275, a title strip of 20 and 5 ticks, (275 - 20 - 8) / 5 is 49, and the
    // plot becomes 245 pixels high, not 247.
    chart.yTickPixels = ticks > 0 ? (bottom - (chart.titleRect.bottom - chart.chartRect.top) - 8) / ticks : 0;
    // A rectangle too low for its title and labels gives a negative distance; 0 flattens the plot
    // onto the origin instead of turning it upside down.
    if (chart.yTickPixels < 0) chart.yTickPixels = 0;
    chart.heightBelow = chart.yTicksDown * chart.yTickPixels;
    chart.originY = chart.chartRect.top + bottom - chart.heightBelow;
    chart.heightAbove = chart.yTicksUp * chart.yTickPixels;
    chart.plotWidth = width - legendWidth - (chart.plotLeft - chart.chartRect.left) - (xy ? 4 : 8);
    if (chart.legend) chart.plotWidth -= 4;
    if (xy && chart.xTicksUp > 0) {
        XLabel(chart, chart.xOrigin + chart.xStep * chart.xTicksUp, xGeneral, label, kNumberCapacity);
        // Half of the last X label reaches past the rightmost tick, so that much is held back at
        // the right.
        chart.plotWidth -= MeasureText(dc, label).cx / 2;
        const int32_t xTicks = chart.xTicksUp + chart.xTicksDown;
        // For 300 pixels with 2 ticks left and 5 right of the origin, a tick is 300 / 7 = 42
        // pixels: xOffset becomes 84, plotLeft moves right by it to the origin, and plotWidth
        // shrinks to 210, the part right of the origin.
        chart.xTickPixels = xTicks > 0 ? chart.plotWidth / xTicks : 0;
        chart.xOffset = chart.xTicksDown * chart.xTickPixels;
        chart.plotLeft += chart.xOffset;
        chart.plotWidth = chart.xTicksUp * chart.xTickPixels;
    }
    if (chart.plotWidth < 0) chart.plotWidth = 0;
}

int32_t GroupCount(const Chart& chart) { return chart.series.GetSize(); }

void DrawGrid(const Chart& chart, HDC dc) {
    HPEN grey = CreatePen(PS_SOLID, 1, kGridColour);
    HGDIOBJ old = SelectObject(dc, grey);
    const bool xy = IsXYChartType(chart.type);
    for (int32_t i = -chart.yTicksDown; i <= chart.yTicksUp; ++i) {
        // The two outermost lines are drawn for the grid of the other direction as well, so that
        // its lines end on a closed frame.
        const bool edge = i == -chart.yTicksDown || i == chart.yTicksUp;
        if (!chart.yGrid && !(chart.xGrid && edge)) continue;
        const int32_t y = chart.originY - i * chart.yTickPixels;
        Line(dc, chart.plotLeft - (xy ? chart.xOffset : 0), y, chart.plotLeft + chart.plotWidth, y);
    }
    if (xy) {
        for (int32_t i = -chart.xTicksDown; i <= chart.xTicksUp; ++i) {
            const bool edge = i == -chart.xTicksDown || i == chart.xTicksUp;
            if (!chart.xGrid && !(chart.yGrid && edge)) continue;
            const int32_t x = chart.plotLeft + i * chart.xTickPixels;
            // The extra pixel makes up for the end pixel LineTo omits, so the line reaches the
            // lowest grid line.
            Line(dc, x, chart.originY - chart.heightAbove, x, chart.originY + chart.heightBelow + 1);
        }
    } else if (GroupCount(chart) > 0) {
        // Integer division: up to GroupCount - 1 pixels stay unused at the right, which is why the
        // closing border below is placed by plotWidth and not by a multiple of w.
        const int32_t w = chart.plotWidth / GroupCount(chart);
        if (chart.xGrid)
            for (int32_t k = 1; k < GroupCount(chart); ++k)
                Line(dc, chart.plotLeft + k * w, chart.originY - chart.heightAbove, chart.plotLeft + k * w,
                     chart.originY + chart.heightBelow);
        if (chart.xGrid || chart.yGrid)
            Line(dc, chart.plotLeft + chart.plotWidth, chart.originY - chart.heightAbove,
                 chart.plotLeft + chart.plotWidth, chart.originY + chart.heightBelow);
    }
    // The pen has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(grey);
}

void DrawAxes(const Chart& chart, HDC dc) {
    Line(dc, chart.plotLeft, chart.originY - chart.heightAbove, chart.plotLeft, chart.originY + chart.heightBelow);
    // xOffset is 0 unless an XY chart has ticks left of the origin; then the X axis begins that
    // far left of the Y axis.
    Line(dc, chart.plotLeft - chart.xOffset, chart.originY, chart.plotLeft + chart.plotWidth, chart.originY);
    if (chart.yAxis)
        for (int32_t i = -chart.yTicksDown; i <= chart.yTicksUp; ++i) {
            const int32_t y = chart.originY - i * chart.yTickPixels;
            Line(dc, chart.plotLeft - 4, y, chart.plotLeft + 4, y);
        }
    if (!chart.xAxis) return;
    if (IsXYChartType(chart.type)) {
        for (int32_t i = -chart.xTicksDown; i <= chart.xTicksUp; ++i) {
            const int32_t x = chart.plotLeft + i * chart.xTickPixels;
            Line(dc, x, chart.originY + 4, x, chart.originY - 4);
        }
    } else if (GroupCount(chart) > 0) {
        const int32_t w = chart.plotWidth / GroupCount(chart);
        for (int32_t k = 0; k < GroupCount(chart); ++k) {
            // The middle of group k: with w 50 the first mark is 25 pixels right of plotLeft, the
            // second 75. DrawLines and DrawLabels repeat this formula, and points, marks and names
            // line up only while all three agree.
            const int32_t x = chart.plotLeft + (k + 1) * w - w / 2;
            Line(dc, x, chart.originY + 4, x, chart.originY - 4);
        }
    }
}

// Fills and outlines a shape in a colour with the current pen.
struct ShapeBrush {
    HDC dc;
    HBRUSH brush;
    // Must stay declared after `brush`: members are initialised in the order of declaration, and
    // this one selects the brush just created.
    HGDIOBJ old;
    ShapeBrush(HDC dc, COLORREF colour) : dc(dc), brush(CreateSolidBrush(colour)), old(SelectObject(dc, brush)) {}
    ~ShapeBrush() {
        // Restores the old brush first, because a brush still selected in a DC must not be
        // deleted.
        SelectObject(dc, old);
        DeleteObject(brush);
    }
};

void DrawBars(Chart& chart, HDC dc) {
    const int32_t groups = GroupCount(chart);
    const int32_t points = chart.series[0]->PointCount();
    if (groups < 1 || points < 1) return;
    const int32_t w = chart.plotWidth / groups;
    int32_t barWidth = w / points;
    if (groups > 1) barWidth = static_cast<int32_t>(barWidth * 0.9);
    // Whatever the bars leave of a group's width goes to its left. With plotWidth 300, 3 groups
    // and 2 points, w is 100, a bar is 50 * 0.9 = 45 wide and the gap is 10, so the first group's
    // bars run from 10 to 55 and from 55 to 100.
    const int32_t gap = w - barWidth * points;
    for (int32_t k = 0; k < groups; ++k) {
        ChartSeries& group = *chart.series[k];
        for (int32_t j = 0; j < points; ++j) {
            const int32_t left = chart.plotLeft + gap + k * w + j * barWidth;
            const int32_t top = ValueY(chart, group.GetValue(j));
            // A value below the origin has its y under originY, so the two edges are swapped to
            // keep the rectangle's top above its bottom.
            RECT bar = {left, top < chart.originY ? top : chart.originY, left + barWidth,
                        top < chart.originY ? chart.originY : top};
            ShapeBrush brush(dc, SeriesColour(chart, j));
            Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);
            group.SetRegion(j, bar);
        }
    }
}

void DrawLines(Chart& chart, HDC dc) {
    const int32_t groups = GroupCount(chart);
    const int32_t points = chart.series[0]->PointCount();
    if (groups < 1) return;
    const int32_t w = chart.plotWidth / groups;
    // A line joins the same point of successive groups, so the outer loop runs over the points and
    // the colour matches the legend entry with the same index.
    for (int32_t i = 0; i < points; ++i) {
        const COLORREF colour = SeriesColour(chart, i);
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        POINT previous = {};
        for (int32_t j = 0; j < groups; ++j) {
            const POINT at = {chart.plotLeft + (j + 1) * w - w / 2, ValueY(chart, chart.series[j]->GetValue(i))};
            if (j > 0) Line(dc, previous.x, previous.y, at.x, at.y);
            // Only markers store a region; a line drawn without them gives the tooltip nothing to
            // find.
            if (chart.type == kChartLineMarkers) {
                ShapeBrush brush(dc, colour);
                Ellipse(dc, at.x - 3, at.y - 3, at.x + 3, at.y + 3);
                chart.series[j]->SetRegion(i, RECT{at.x - 3, at.y - 3, at.x + 3, at.y + 3});
            }
            previous = at;
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
}

void DrawXY(Chart& chart, HDC dc) {
    const ChartSeries& xs = *chart.series[0];
    const int32_t points = xs.PointCount();
    const bool lines = chart.type != kChartXY;
    const bool markers = chart.type != kChartXYLines;
    // Group 0 supplies the X values, so drawing starts at 1 and the colour index is one lower:
    // group 1 has the colour of legend entry 0. ChartTooltipText shifts its label index in the
    // same way.
    for (int32_t c = 1; c < GroupCount(chart); ++c) {
        ChartSeries& group = *chart.series[c];
        const COLORREF colour = SeriesColour(chart, c - 1);
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        POINT previous = {};
        for (int32_t i = 0; i < points; ++i) {
            const POINT at = {ValueX(chart, xs.GetValue(i)), ValueY(chart, group.GetValue(i))};
            // Points are joined in the order they have in the data, not sorted by X, so a line may
            // run backwards.
            if (lines && i > 0) Line(dc, previous.x, previous.y, at.x, at.y);
            if (markers) {
                ShapeBrush brush(dc, colour);
                Ellipse(dc, at.x - 2, at.y - 2, at.x + 4, at.y + 4);
                group.SetRegion(i, RECT{at.x - 2, at.y - 2, at.x + 4, at.y + 4});
            }
            previous = at;
        }
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
}

// Angle 0 lies left of the centre and angles grow counter-clockwise on the screen, where y points
// down. With r 100, 0 degrees gives (cx - 100, cy) and 90 degrees gives (cx, cy + 100).
POINT ArcPoint(int32_t cx, int32_t cy, int32_t r, int32_t degrees) {
    const double angle = degrees * 3.14159265358979323846 / 180;
    return POINT{cx - static_cast<LONG>(std::lround(r * std::cos(angle))),
                 cy + static_cast<LONG>(std::lround(r * std::sin(angle)))};
}

void DrawPies(Chart& chart, HDC dc) {
    const int32_t p = chart.NonEmptyGroupCount();
    if (p == 0) return;
    const int32_t legendWidth = LegendWidth(chart);
    const int32_t slot = (chart.plotWidth - legendWidth) / p;
    // The side of the square each pie gets: the smaller of the height, less 19 pixels for the name
    // under it, and the width of its slot.
    int32_t f = chart.heightAbove - 19 < slot ? chart.heightAbove - 19 : slot;
    wchar_t label[kChartLabelCapacity];
    bool alternate = false;
    for (ChartSeries* group : chart.series) {
        group->GroupLabel(label, kChartLabelCapacity);
        if (MeasureText(dc, label).cx > f) alternate = true;
    }
    // Names in two rows need more height, so the pies shrink, but only where the height is what
    // limits them or nearly does.
    if (alternate && chart.heightAbove - 30 < slot) f -= 22;
    if (f < 1) return;
    // Centres the row of pies when the height limits them. With plotWidth 400, no legend, two pies
    // and heightAbove 150, f is 131 and plotLeft moves by (400 - 262) / 2 = 69. Layout sets
    // plotLeft anew on each drawing, so the shifts do not add up.
    if (f * p + 8 < chart.plotWidth - legendWidth) chart.plotLeft += (chart.plotWidth - f * p - legendWidth) / 2;
    const int32_t r = static_cast<int32_t>(f * 0.45);
    // Counts the pies drawn, not the groups, so a group of zeros leaves no hole in the row.
    int32_t u = 0;
    for (ChartSeries* group : chart.series) {
        if (group->NonZeroCount() == 0) continue;
        const int32_t left = chart.plotLeft + 4 + u * f;
        const int32_t cx = left + r, cy = chart.heightAbove / 2;
        const int32_t fromSheet = group->GroupLabel(label, kChartLabelCapacity);
        // A name that did not come from the sheet is left out when there is a single group, as it
        // would tell nothing apart.
        if (fromSheet || chart.series.GetSize() > 1) {
            const int32_t y = cy + r + (alternate && u % 2 == 1 ? 15 : 4);
            DrawTextAt(dc, cx - MeasureText(dc, label).cx / 2, y, label);
        }
        const double sum = group->AbsSum();
        double running = 0, previousEnd = 0;
        for (int32_t k = 0, n = group->PointCount(); k < n; ++k) {
            const double value = group->GetValue(k);
            if (value == 0 || sum <= 0) continue;
            // Negative values take a slice by their size, in keeping with AbsSum as the whole.
            running += std::fabs(value);
            // Slices are kept as running percentages, so each begins exactly where the last one
            // ended. Values 1, 1 and 2 end at 25, 50 and 100.
            const double end = 100 / sum * running;
            // The arc is sampled at multiples of 3 percent. 3 to 99 are at most 33 points, so with
            // the centre, the start and the end a slice needs 36 of the 40 places.
            POINT shape[40];
            int32_t count = 0;
            shape[count++] = POINT{cx, cy};
            shape[count++] = ArcPoint(cx, cy, r, static_cast<int32_t>(previousEnd * 3.6));
            for (int32_t q = (static_cast<int32_t>(previousEnd) / 3 + 1) * 3; q < end && count < 38; q += 3)
                if (q > static_cast<int32_t>(previousEnd)) shape[count++] = ArcPoint(cx, cy, r, static_cast<int32_t>(q * 3.6));
            shape[count++] = ArcPoint(cx, cy, r, static_cast<int32_t>(end * 3.6));
            const bool full = end - previousEnd >= 100 - 1e-9;
            const bool closed = shape[1].x == shape[count - 1].x && shape[1].y == shape[count - 1].y;
            // Moved on before the test below, so that a slice too thin to draw still takes its
            // share and the next one starts in the right place. A full circle also ends on its
            // first point, hence the separate flag.
            previousEnd = end;
            if (closed && !full) continue;
            ShapeBrush brush(dc, SeriesColour(chart, k));
            if (full) {
                Ellipse(dc, cx - r, cy - r, cx + r, cy + r);
                // The group owns the region from here on, so it is not deleted in this function.
                group->SetRegionHandle(k, CreateEllipticRgn(cx - r, cy - r, cx + r, cy + r));
            } else {
                Polygon(dc, shape, count);
                group->SetRegionHandle(k, CreatePolygonRgn(shape, count, WINDING));
            }
        }
        ++u;
    }
}

void DrawLabels(const Chart& chart, HDC dc, bool yGeneral, bool xGeneral) {
    const bool xy = IsXYChartType(chart.type);
    if (chart.yTitle[0]) {
        const SIZE size = MeasureText(dc, chart.yTitle);
        RECT box = {chart.plotLeft - chart.xOffset, chart.originY - size.cy - chart.heightAbove - 4, 0, 0};
        box.right = box.left + size.cx;
        box.bottom = box.top + size.cy;
        // The Y title starts at the plot's left edge and can be wider than the chart; the clip box
        // cut to chartRect keeps it inside.
        IntersectRect(&box, &box, &chart.chartRect);
        ExtTextOutW(dc, chart.plotLeft - chart.xOffset, chart.originY - size.cy - chart.heightAbove - 4, ETO_CLIPPED,
                    &box, chart.yTitle, static_cast<UINT>(std::wcslen(chart.yTitle)), nullptr);
    }
    if (chart.xTitle[0]) {
        const SIZE size = MeasureText(dc, chart.xTitle);
        const int32_t x = chart.plotLeft + chart.plotWidth - size.cx;
        const int32_t y = chart.chartRect.bottom - chart.chartRect.top - size.cy - 2;
        ExtTextOutW(dc, x, y, ETO_CLIPPED, &chart.chartRect, chart.xTitle, static_cast<UINT>(std::wcslen(chart.xTitle)),
                    nullptr);
    }
    wchar_t label[kNumberCapacity];
    if (chart.yAxis) {
        for (int32_t i = -chart.yTicksDown; i <= chart.yTicksUp; ++i) {
            // When the X axis runs on to the left of the Y axis, the label at the origin would lie
            // across it, so it is left out.
            if (xy && i == 0 && chart.xOffset > 0) continue;
            AxisLabel(chart.yStep * i + chart.yOrigin, chart.yDecimals, yGeneral, label, kNumberCapacity);
            const SIZE size = MeasureText(dc, label);
            DrawTextAt(dc, chart.plotLeft - size.cx - 7, chart.originY - i * chart.yTickPixels - size.cy / 2, label);
        }
    }
    if (!chart.xAxis) return;
    if (!xy) {
        const int32_t groups = GroupCount(chart);
        if (groups < 1) return;
        const int32_t w = chart.plotWidth / groups;
        wchar_t text[kChartLabelCapacity];
        // One name wider than its group is enough to move every second name 11 pixels down, into
        // the second line Layout keeps free.
        bool alternate = false;
        for (ChartSeries* group : chart.series) {
            group->GroupLabel(text, kChartLabelCapacity);
            if (MeasureText(dc, text).cx > w) alternate = true;
        }
        for (int32_t k = 0; k < groups; ++k) {
            chart.series[k]->GroupLabel(text, kChartLabelCapacity);
            const int32_t x = chart.plotLeft + (k + 1) * w - w / 2 - MeasureText(dc, text).cx / 2;
            DrawTextAt(dc, x, chart.originY + 4 + (alternate && k % 2 == 1 ? 11 : 0), text);
        }
        return;
    }
    // Picks one label to stand for the width of all: the leftmost when there are ticks left of the
    // origin, as it carries a minus sign, otherwise, and for dates, the rightmost.
    const bool rightmost = chart.xIsDate || chart.xOffset < 1;
    XLabel(chart, rightmost ? chart.xOrigin + chart.xTicksUp * chart.xStep : chart.xOrigin - chart.xTicksDown * chart.xStep,
           xGeneral, label, kNumberCapacity);
    // If that label does not fit the tick distance with 4 pixels to spare, only the outermost
    // label on each side is drawn.
    const bool onlyLast = MeasureText(dc, label).cx >= chart.xTickPixels - 4;
    wchar_t previous[kNumberCapacity] = L"";
    auto put = [&](int32_t i, double value) {
        XLabel(chart, value, xGeneral, label, kNumberCapacity);
        // Neighbouring ticks can come out as the same date text when the step is finer than the
        // format shows; the repetition is dropped.
        if (chart.xIsDate && std::wcscmp(label, previous) == 0) return;
        std::wcscpy(previous, label);
        DrawTextAt(dc, chart.plotLeft + i * chart.xTickPixels - MeasureText(dc, label).cx / 2, chart.originY + 4, label);
    };
    // The label at the origin is drawn only when nothing lies below the X axis; otherwise the Y
    // axis would run through it.
    for (int32_t i = chart.heightBelow < 1 ? 0 : 1; i <= chart.xTicksUp; ++i)
        if (!onlyLast || i == chart.xTicksUp) put(i, chart.xOrigin + i * chart.xStep);
    if (chart.xOffset > 0)
        for (int32_t i = 1; i <= chart.xTicksDown; ++i)
            if (!onlyLast || i == chart.xTicksDown) put(-i, chart.xOrigin - i * chart.xStep);
}

// Appends to a bounded text.
void Append(wchar_t* out, int32_t capacity, const wchar_t* text) {
    const size_t length = std::wcslen(out);
    if (length + 1 >= static_cast<size_t>(capacity)) return;
    // wcsncat adds the terminator on top of the count it is given, hence the 1 taken off.
    std::wcsncat(out, text, static_cast<size_t>(capacity) - length - 1);
}

}  // namespace

// Measures with the font selected in the DC, so the label font must be selected before the call,
// as DrawChart does ahead of the legend.
int32_t MaxPointLabelWidth(const Chart& chart, HDC dc) {
    wchar_t label[kChartLabelCapacity];
    int32_t widest = 0;
    for (int32_t i = 0, n = chart.LegendEntryCount(); i < n; ++i) {
        chart.PointLabel(i, label, kChartLabelCapacity);
        const int32_t width = MeasureText(dc, label).cx;
        if (width > widest) widest = width;
    }
    return widest;
}

void DrawChart(Chart& chart, HDC dc, const RECT& rect, bool fillBackground) {
    chart.chartRect = rect;
    // DrawBars, DrawLines and DrawXY read series[0] without a test of their own and rely on this
    // one.
    if (chart.series.IsEmpty() || chart.series[0]->PointCount() < 1) return;
    if (fillBackground) FillRect(dc, &rect, GetSysColorBrush(COLOR_WINDOW));
    HFONT labelFont = MakeFont(kLabelFontHeight, FW_NORMAL);
    HFONT titleFont = MakeFont(kTitleFontHeight, FW_BOLD);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    HGDIOBJ oldFont = SelectObject(dc, labelFont);
    DrawTitle(chart, dc, titleFont);
    // A rectangle left from an earlier drawing has to be emptied when the legend is off, since
    // Layout subtracts its width and the tooltip tests positions against it.
    if (chart.legend)
        DrawLegend(chart, dc);
    else
        SetRectEmpty(&chart.legendRect);
    bool yGeneral = false, xGeneral = false;
    Layout(chart, dc, yGeneral, xGeneral);
    if (chart.type != kChartPie) {
        DrawGrid(chart, dc);
        DrawAxes(chart, dc);
    }
    switch (chart.type) {
        case kChartLine:
        case kChartLineMarkers: DrawLines(chart, dc); break;
        case kChartPie: DrawPies(chart, dc); break;
        case kChartXY:
        case kChartXYLines:
        case kChartXYLinesMarkers: DrawXY(chart, dc); break;
        // Also takes any type value outside the enumeration, so an odd one still draws as bars.
        default: DrawBars(chart, dc); break;
    }
    if (chart.type != kChartPie) DrawLabels(chart, dc, yGeneral, xGeneral);
    // Puts the DC's own font back before the label font is deleted; DrawTitle has already
    // deselected the title font.
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    DeleteObject(labelFont);
    DeleteObject(titleFont);
}

void ChartTooltipText(const Chart& chart, wchar_t* out, int32_t capacity, POINT at) {
    if (capacity <= 0) return;
    out[0] = L'\0';
    // The first hit wins, in the order legend, title, groups. When nothing is hit the text stays
    // empty.
    if (PtInRect(&chart.legendRect, at)) {
        LoadChartString(kStringChartLegend, out, capacity);
        return;
    }
    if (PtInRect(&chart.titleRect, at)) {
        LoadChartString(kStringChartTitle, out, capacity);
        return;
    }
    const bool xy = IsXYChartType(chart.type);
    // In an XY chart the group of X values has no markers of its own and is passed over.
    for (int32_t g = xy ? 1 : 0; g < chart.series.GetSize(); ++g) {
        const ChartSeries& group = *chart.series[g];
        const int32_t c = group.HitTest(at);
        if (c < 0) continue;
        wchar_t label[kChartLabelCapacity];
        chart.PointLabel(xy ? g - 1 : c, label, kChartLabelCapacity);
        // Holds two numbers of 309 digits with their decimals and the text between them.
        wchar_t numbers[2 * kNumberCapacity];
        const double value = group.GetValue(c);
        if (xy) {
            std::swprintf(numbers, 2 * kNumberCapacity, L"%.2f y=%.2f", chart.series[0]->GetValue(c), value);
        } else {
            // A group of zeros has no share to give.
            const double sum = group.AbsSum();
            // For the value 25 in a group whose absolute values add up to 200 this gives "25.00
            // (12.50%)"; a negative value shows a negative share.
            std::swprintf(numbers, 2 * kNumberCapacity, L"%.2f (%.2f%%)", value, sum > 0 ? value * 100 / sum : 0.0);
        }
        Append(out, capacity, label);
        // The x value stands first in `numbers` without its name, so "x=" comes from here.
        Append(out, capacity, xy ? L": x=" : L": ");
        Append(out, capacity, numbers);
        return;
    }
}

void DrawChartTooltip(HDC dc, int32_t x, int32_t y, const wchar_t* text, int32_t leftLimit, RECT& out) {
    HFONT font = MakeFont(kLabelFontHeight, FW_NORMAL);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const SIZE size = MeasureText(dc, text);
    // The position is the box's lower right corner, and the box grows to the left and upwards: a
    // text of 60 by 14 pixels at (200, 100) gives a box from (136, 84) to (200, 100).
    int32_t left = x - size.cx - 4;
    if (left < leftLimit) left = leftLimit;
    out = RECT{left, y - size.cy - 2, x, y};
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    Rectangle(dc, out.left, out.top, out.right, out.bottom);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextAt(dc, left + 1, out.top, text);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    DeleteObject(yellow);
    SelectObject(dc, oldFont);
    DeleteObject(font);
}
