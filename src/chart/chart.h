// The chart: one process-wide Chart, built from the selection each time it is
// drawn, whose options (type, orientation, titles, legend, axes, grid lines,
// automatic scaling) stay from one use to the next. The options travel as a
// short text of quoted items, which is how a chart is saved into a cell task.
#pragma once
#include <cstdint>
#include <windows.h>

#include "model/cell_ref.h"
#include "model/growable_array.h"

class Sheet;
struct Chart;

enum ChartType : int32_t {
    kChartBar = 0,
    kChartLine = 1,
    kChartLineMarkers = 2,
    kChartPie = 3,
    kChartXY = 4,
    kChartXYLines = 5,
    kChartXYLinesMarkers = 6,
};
constexpr int32_t kChartTypeCount = 7;
inline bool IsXYChartType(int32_t type) { return type >= kChartXY && type <= kChartXYLinesMarkers; }

// A title field holds 49 characters and the terminator.
constexpr int32_t kChartTitleCapacity = 50;
// The longest title item ParseOption takes, "Title:" included.
constexpr int32_t kChartTitleItemLimit = 64;
// Room for a label read from the sheet.
constexpr int32_t kChartLabelCapacity = 256;

// String-table ids.
constexpr int kStringChartTypeFirst = 2650;  // "Bar" .. "XY (lines+markers)"
constexpr int kStringChartLegend = 2569;
constexpr int kStringChartTitle = 2570;
constexpr int kStringChartSeries = 2571;     // "Ser"
constexpr int kStringChartRows = 2535;
constexpr int kStringChartColumns = 2536;

// One group of values: a line of the data range in the grouping direction.
// Its regions are where its values were drawn (empty where none was).
class ChartSeries {
public:
    ChartSeries(const Chart& chart, Sheet* sheet, int32_t index) : chart_(chart), sheet_(sheet), index(index) {}
    virtual ~ChartSeries();

    double GetValue(int32_t point) const;
    int32_t PointCount() const;
    double Max() const;
    double Min() const;
    int32_t NonZeroCount() const;
    double AbsSum() const;
    void SetRegion(int32_t point, const RECT& rect);
    // Replaces the point's region by the given one, which the group then owns.
    void SetRegionHandle(int32_t point, HRGN region);
    // The first point whose region holds the position, or -1.
    int32_t HitTest(POINT position) const;
    // 1 when the label came from the sheet.
    int32_t GroupLabel(wchar_t* out, int32_t capacity) const;

private:
    const Chart& chart_;
    Sheet* sheet_;

public:
    int32_t index;
    GrowableArray<HRGN> regions;
};

struct Chart {
    CellRange dataRange;
    CellRange sourceRange;
    int32_t type;
    int32_t seriesInRows;
    int32_t legend;
    wchar_t title[kChartTitleCapacity];
    wchar_t xTitle[kChartTitleCapacity];
    wchar_t yTitle[kChartTitleCapacity];
    int32_t xAxis;
    int32_t yAxis;
    int32_t xGrid;
    int32_t yGrid;
    int32_t noAutoScale;
    int32_t heightAbove = 0, heightBelow = 0;
    int32_t yTickPixels = 0;
    int32_t plotLeft = 0;
    int32_t originY = 0;
    RECT chartRect = {};
    RECT legendRect = {};
    RECT titleRect = {};
    GrowableArray<ChartSeries*> series;
    int32_t yTicksUp = 0, yTicksDown = 0;
    double yStep = 1;
    int32_t yDecimals = 0;
    double yOrigin = 0;
    int32_t plotWidth = 0;
    int32_t xOffset = 0;
    int32_t xTickPixels = 0;
    int32_t xTicksUp = 0, xTicksDown = 0;
    double xStep = 1;
    int32_t xDecimals = 0;
    double xOrigin = 0;
    int32_t xIsDate = 0;
    // The sheet the groups read (set by BuildFromSelection).
    Sheet* sheet = nullptr;

    Chart();
    ~Chart();
    Chart(const Chart&) = delete;
    Chart& operator=(const Chart&) = delete;

    void ResetOptions();
    // 1 when the item (without its quotes) was understood.
    int32_t ParseOption(const wchar_t* item);
    void BuildFromSelection(Sheet* activeSheet);
    void ClearSeries();
    // Groups are columns of the data range (else rows), taking the XY
    // inversion into account.
    bool GroupsAreColumns() const;
    void PointLabel(int32_t point, wchar_t* out, int32_t capacity) const;
    int32_t LegendEntryCount() const;
    double MaxValue() const;
    double MinValue() const;
    int32_t NonEmptyGroupCount() const;
    bool SourceRangeContains(int32_t column, int32_t row) const;
};

extern Chart g_chart;
// The number-format index of the X values of an XY chart (for date labels).
extern int32_t g_chartXFormat;

// The options that differ from the defaults as quoted items joined by ",";
// a `"` inside a title is doubled. Cut to capacity - 1, always terminated.
void ChartOptionsToText(const Chart& chart, wchar_t* out, int32_t capacity);
// Reads an options text: the chart's options reset, then every quoted (or
// bare) item parsed. Returns the number of items not understood.
int32_t ParseChartOptionsText(Chart& chart, const wchar_t* text);
int32_t ChartTypeFromName(const wchar_t* text);
void ChartTypeName(int32_t type, wchar_t* out, int32_t capacity);

// The axis scale of values from min to max (see ScaleAxis in chart_model.cpp).
struct AxisScale {
    double step = 1;
    int32_t decimals = 0;
    int32_t ticksUp = 0;
    int32_t ticksDown = 0;
    double origin = 0;
};
// False, with the scale of one tick of step 1 from 0, when a value is not
// finite.
bool ScaleAxis(const Chart& chart, double max, double min, AxisScale& out);

COLORREF SeriesColour(const Chart& chart, int32_t i);
COLORREF HlsToRgb(int32_t hue, int32_t lum, int32_t sat);

// The text of a string-table entry ("" when absent).
void LoadChartString(int id, wchar_t* out, int32_t capacity);
