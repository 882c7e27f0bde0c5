/*
 * Keeps a chart's options, splits a sheet selection into groups of points, and works out the
 * labels, axis scale and colours for them. Options have to be set before BuildFromSelection,
 * because the type and seriesInRows decide whether groups are columns or rows and so how many are
 * made. Groups store no values: they read their cells through the sheet pointer on request, so the
 * sheet must outlive them. For XY types group 0 holds the x values and the later groups the y
 * values. The value range then feeds ScaleAxis, while the options travel separately as a
 * comma-joined text of the settings that differ from the defaults.
 */
#include "chart/chart.h"

#include <cmath>
#include <cwchar>
#include <cstring>
#include <new>

#include "model/numeric_util.h"
#include "model/sheet.h"
#include "model/text_util.h"

Chart g_chart;
// Set by BuildFromSelection for XY types only; one global serves every chart, so the last XY build
// decides it.
int32_t g_chartXFormat = 0;

namespace {

// The index is the chart type value that ChartTypeFromName returns, so the order must stay in step
// with the type constants.
constexpr const wchar_t* kTypeKeywords[kChartTypeCount] = {L"Bar", L"Line", L"LineMarkers", L"Pie",
                                                           L"XY", L"XYLines", L"XYLinesMarkers"};

// Appends to a bounded text; what does not fit is cut.
struct BoundedText {
    wchar_t* out;
    int32_t capacity;
    int32_t length = 0;
    void Put(wchar_t c) {
        // Keeps one place free for the terminator, which is rewritten after each character so that
        // the text is a valid string even when cut. A capacity of 0 writes nothing.
        if (length + 1 < capacity) out[length++] = c;
        if (capacity > 0) out[length] = L'\0';
    }
    void Put(const wchar_t* text) {
        for (; *text; ++text) Put(*text);
    }
};

// One quoted item, with each `"` of the text doubled; items are joined by ",".
void PutItem(BoundedText& text, const wchar_t* key, const wchar_t* value) {
    // A length above 0 means an item is already there, so no comma leads or trails the list.
    if (text.length > 0) text.Put(L',');
    text.Put(L'"');
    // Only the value has its quotes doubled; the key is written as it is and must not hold any.
    // Title: with the value a "b" becomes "Title:a ""b""".
    text.Put(key);
    for (const wchar_t* p = value ? value : L""; *p; ++p) {
        if (*p == L'"') text.Put(L'"');
        text.Put(*p);
    }
    text.Put(L'"');
}

void PutSwitch(BoundedText& text, const wchar_t* key, int32_t value, int32_t defaultValue) {
    // Both sides are compared as on or off, so 1 and 2 count as equal. A switch at its default is
    // left out, since parsing starts from the defaults.
    if ((value != 0) == (defaultValue != 0)) return;
    wchar_t item[16];
    std::swprintf(item, 16, value ? L"%ls" : L"%ls:No", key);
    PutItem(text, item, nullptr);
}

enum KeywordMatch { kNoMatch, kExact, kYes, kNo, kValue };

// Matches a key without regard to case, either alone or followed by a colon and some text. For
// LEGEND, "Legend" is kExact, "legend:no" is kNo and "Legend:x" is kValue, while "Legends" and
// "Legend:" give kNoMatch.
KeywordMatch TestKeyword(const wchar_t* item, const wchar_t* key) {
    const size_t keyLength = std::wcslen(key);
    if (std::wcslen(item) < keyLength || _wcsnicmp(item, key, keyLength) != 0) return kNoMatch;
    const wchar_t* rest = item + keyLength;
    if (*rest == L'\0') return kExact;
    if (*rest != L':' || rest[1] == L'\0') return kNoMatch;
    if (_wcsicmp(rest + 1, L"YES") == 0) return kYes;
    if (_wcsicmp(rest + 1, L"NO") == 0) return kNo;
    return kValue;
}

// Copies a title cut to its field.
void SetTitle(wchar_t (&field)[kChartTitleCapacity], const wchar_t* text) {
    std::wcsncpy(field, text, kChartTitleCapacity - 1);
    field[kChartTitleCapacity - 1] = L'\0';
}

// A trailing ":" is no part of a label.
void TrimLabelColon(wchar_t* text) {
    const size_t length = std::wcslen(text);
    if (length > 0 && text[length - 1] == L':') text[length - 1] = L'\0';
}

bool IsChartedValue(const CellValue& value) {
    return value.type == kValueNumber || value.type == kValueDateTime;
}

// Rounds a positive step to one significant digit (up when `up`, else down),
// giving the power-of-ten exponent n (positive for decimals).
double NormaliseStep(double step, bool up, int32_t& n) {
    n = 0;
    // The step must be positive and finite, or these loops would not end: 0 stays 0 and infinity
    // stays infinite. ScaleAxis rules out both before the call.
    while (step >= 10) {
        step *= 0.1;
        --n;
    }
    while (step < 1) {
        step *= 10;
        ++n;
    }
    // The small allowance stops a rounding error just above a whole digit from pushing the step up
    // to the next one. Thus 250 becomes 2.5 with n = -2, giving 3 when rounding up and 2 when
    // rounding down. Rounding up can also give 10.
    return up ? std::ceil(step - 1e-9) : std::floor(step);
}

double ScaleBack(double step, int32_t n) {
    for (; n > 0; --n) step *= 0.1;
    for (; n < 0; ++n) step *= 10;
    return step;
}

int32_t TicksCovering(double distance, double step) {
    if (distance <= 0) return 0;
    // The allowance keeps a distance that is a whole number of steps from gaining an extra tick
    // through rounding error: 10 over a step of 5 gives 2, and 11 gives 3.
    const double ticks = std::ceil(distance / step - 1e-9);
    return ticks > 65535 ? 65535 : static_cast<int32_t>(ticks);
}

int32_t HueToValue(int32_t m1, int32_t m2, int32_t h) {
    while (h < 0) h += 240;
    while (h > 240) h -= 240;
    // Hue runs round a circle of 240: it climbs for 40 units, stays at m2 for 80, falls for 40 and
    // rests at m1. Adding 20 before dividing by 40 rounds to nearest.
    if (h < 40) return m1 + ((m2 - m1) * h + 20) / 40;
    if (h < 120) return m2;
    if (h < 160) return m1 + ((m2 - m1) * (160 - h) + 20) / 40;
    return m1;
}

}  // namespace

// --- Groups ------------------------------------------------------------------------

int32_t ChartSeries::PointCount() const {
    // Points run across the groups: when groups are columns, each row is a point.
    return chart_.GroupsAreColumns() ? chart_.dataRange.RowCount() : chart_.dataRange.ColumnCount();
}

double ChartSeries::GetValue(int32_t point) const {
    if (!sheet_) return 0;
    const int32_t column = chart_.dataRange.firstCol + (chart_.GroupsAreColumns() ? index : point);
    const int32_t row = chart_.dataRange.firstRow + (chart_.GroupsAreColumns() ? point : index);
    CellValue value;
    sheet_->GetValue(column, row, value);
    // Text and empty cells count as 0, so they pull Min and Max towards 0 and are not counted by
    // NonZeroCount.
    return IsChartedValue(value) ? value.GetDouble() : 0;
}

double ChartSeries::Max() const {
    // With no points this start value is returned as it is; it is finite, so ScaleAxis does not
    // refuse it.
    double best = -1e50;
    for (int32_t i = 0, n = PointCount(); i < n; ++i)
        if (GetValue(i) > best) best = GetValue(i);
    return best;
}

double ChartSeries::Min() const {
    double best = 1e50;
    for (int32_t i = 0, n = PointCount(); i < n; ++i)
        if (GetValue(i) < best) best = GetValue(i);
    return best;
}

int32_t ChartSeries::NonZeroCount() const {
    int32_t count = 0;
    for (int32_t i = 0, n = PointCount(); i < n; ++i)
        if (GetValue(i) != 0) ++count;
    return count;
}

double ChartSeries::AbsSum() const {
    double sum = 0;
    for (int32_t i = 0, n = PointCount(); i < n; ++i) sum += std::fabs(GetValue(i));
    return sum;
}

// The group owns its GDI regions, and slots that were never filled hold null.
ChartSeries::~ChartSeries() {
    for (HRGN region : regions)
        if (region) DeleteObject(region);
}

void ChartSeries::SetRegion(int32_t point, const RECT& rect) {
    SetRegionHandle(point, CreateRectRgnIndirect(&rect));
}

// Takes ownership of the region on every path: it is either stored or deleted, so the caller must
// not use or delete it afterwards. A null region leaves any earlier one in place.
void ChartSeries::SetRegionHandle(int32_t point, HRGN region) {
    if (point < 0 || !region) {
        if (region) DeleteObject(region);
        return;
    }
    // Points may be recorded out of order, so the list is padded with null up to the index.
    while (regions.GetSize() <= point) {
        if (regions.Add(nullptr) < 0) {
            DeleteObject(region);
            return;
        }
    }
    // Drawing again replaces a point's region; without this delete the old GDI handle would leak.
    if (regions[point]) DeleteObject(regions[point]);
    regions[point] = region;
}

int32_t ChartSeries::HitTest(POINT position) const {
    // Where regions overlap, the lowest point index wins.
    for (int32_t i = 0; i < regions.GetSize(); ++i)
        if (regions[i] && PtInRegion(regions[i], position.x, position.y)) return i;
    return -1;
}

// Returns 1 only when the label came from a sheet cell. The header cell lies just before the data,
// above a column group or left of a row group, and counts only if it is inside the selected source
// range.
int32_t ChartSeries::GroupLabel(wchar_t* out, int32_t capacity) const {
    if (capacity <= 0) return 0;
    out[0] = L'\0';
    const CellRange& data = chart_.dataRange;
    const bool columns = chart_.GroupsAreColumns();
    int32_t column = columns ? data.firstCol + index : data.firstCol - 1;
    int32_t row = columns ? data.firstRow - 1 : data.firstRow + index;
    int32_t fromSheet = 0;
    if (sheet_ && column >= 0 && row >= 0 && chart_.SourceRangeContains(column, row) && sheet_->HasValue(column, row)) {
        sheet_->GetDisplayText(column, row, out, capacity);
        TrimLabelColon(out);
        // Tested after the colon is trimmed, so a cell showing just ":" counts as no label.
        fromSheet = out[0] != L'\0';
    }
    const bool noHeader = columns ? chart_.sourceRange.firstRow == data.firstRow
                                  : chart_.sourceRange.firstCol == data.firstCol;
    // Numbers start at 1 and are used only when the selection had no header; an empty header cell
    // leaves the label empty.
    if (!out[0] && noHeader) std::swprintf(out, static_cast<size_t>(capacity), L"%d", index + 1);
    return fromSheet;
}

// --- The chart -------------------------------------------------------------------------

Chart::Chart() {
    // Setting every bit makes the signed column fields -1, which SourceRangeContains takes to mean
    // that no range is set yet.
    std::memset(&dataRange, 0xFF, sizeof dataRange);
    std::memset(&sourceRange, 0xFF, sizeof sourceRange);
    ResetOptions();
}

Chart::~Chart() { ClearSeries(); }

// These defaults are part of the options text format: ChartOptionsToText leaves out what equals
// them and ParseChartOptionsText starts from them, so changing one changes what an existing text
// means. Ranges and groups are untouched.
void Chart::ResetOptions() {
    type = kChartBar;
    seriesInRows = 1;
    legend = 0;
    title[0] = xTitle[0] = yTitle[0] = L'\0';
    xAxis = 1;
    yAxis = 1;
    xGrid = 0;
    yGrid = 1;
    noAutoScale = 0;
}

// The chart owns its groups. Emptying the list after the deletes keeps the destructor or a later
// build from freeing them twice.
void Chart::ClearSeries() {
    for (ChartSeries* group : series) delete group;
    series.SetSize(0);
}

// The flag works the opposite way for XY types. With seriesInRows = 1 and data of 4 rows by 3
// columns, a bar chart has 3 groups of 4 points, but an XY chart has 4 groups of 3.
bool Chart::GroupsAreColumns() const { return IsXYChartType(type) ? seriesInRows == 0 : seriesInRows == 1; }

bool Chart::SourceRangeContains(int32_t column, int32_t row) const {
    return sourceRange.firstCol >= 0 && sourceRange.Contains(column, row);
}

// Applies one item to the options and returns 1 when it is taken, 0 when no option matches. Items
// are tried in turn as a bare type name, a type with its key, a switch, the scaling, the direction
// and a title.
int32_t Chart::ParseOption(const wchar_t* item) {
    if (!item) return 0;
    const int32_t named = ChartTypeFromName(item);
    if (named >= 0) {
        type = named;
        return 1;
    }
    if (TestKeyword(item, L"TYPE") == kValue && std::wcslen(item) < 50) {
        // Skips the five characters of "TYPE:". An unknown name leaves the type as it was, yet the
        // item still counts as taken.
        const int32_t typed = ChartTypeFromName(item + 5);
        if (typed >= 0) type = typed;
        return 1;
    }
    struct Switch {
        const wchar_t* key;
        int32_t* field;
    };
    const Switch switches[] = {{L"LEGEND", &legend}, {L"XGRID", &xGrid}, {L"YGRID", &yGrid},
                               {L"XAXIS", &xAxis},   {L"YAXIS", &yAxis}};
    for (const Switch& s : switches) {
        const KeywordMatch match = TestKeyword(item, s.key);
        // Any other text after the colon, as in "Legend:maybe", falls through and ends up refused.
        if (match == kExact || match == kYes || match == kNo) {
            *s.field = match == kNo ? 0 : 1;
            return 1;
        }
    }
    const KeywordMatch autoScale = TestKeyword(item, L"AUTOSCALE");
    if (autoScale == kExact || autoScale == kYes || autoScale == kNo) {
        // The field is the reverse of the keyword: "AutoScale:No" stores 1.
        noAutoScale = autoScale == kNo ? 1 : 0;
        return 1;
    }
    if (_wcsicmp(item, L"SERIES:ROWS") == 0 || _wcsicmp(item, L"SERIES:COLUMNS") == 0) {
        seriesInRows = _wcsicmp(item, L"SERIES:ROWS") == 0 ? 1 : 0;
        return 1;
    }
    struct Title {
        const wchar_t* key;
        wchar_t (*field)[kChartTitleCapacity];
    };
    const Title titles[] = {{L"TITLE", &title}, {L"XTITLE", &xTitle}, {L"YTITLE", &yTitle}};
    for (const Title& t : titles) {
        if (TestKeyword(item, t.key) == kValue && std::wcslen(item) <= static_cast<size_t>(kChartTitleItemLimit)) {
            // The extra 1 steps over the colon.
            SetTitle(*t.field, item + std::wcslen(t.key) + 1);
            return 1;
        }
    }
    return 0;
}

// Rebuilds the groups from the sheet's current selection. A null sheet leaves the chart without
// groups. Later changes to the type or seriesInRows call for another build, because the number of
// groups is fixed here.
void Chart::BuildFromSelection(Sheet* activeSheet) {
    ClearSeries();
    sheet = activeSheet;
    if (!activeSheet) return;
    sourceRange = activeSheet->selection.range;
    int32_t r1 = sourceRange.firstRow, c1 = sourceRange.firstCol;
    const int32_t r2 = sourceRange.lastRow, c2 = sourceRange.lastCol;
    // An empty top-left cell, or one with a task, marks both a header row and a label column.
    // Otherwise text at the far end of the first row or column decides. For A1:C4 with A1 empty
    // the data is B2:C4, so a default bar chart gets 2 groups of 3 points.
    const bool corner = activeSheet->GetValueType(c1, r1) == kValueEmpty || activeSheet->CellHasTask(c1, r1);
    // Requiring r1 < r2 keeps at least one data row after the header is taken off; the column test
    // does the same.
    const bool headerRow = r1 < r2 && (corner || activeSheet->GetValueType(c2, r1) == kValueString);
    const bool labelColumn = c1 < c2 && (corner || activeSheet->GetValueType(c1, r2) == kValueString);
    if (headerRow) ++r1;
    if (labelColumn) ++c1;
    dataRange = CellRange{static_cast<uint16_t>(r1), static_cast<int16_t>(c1), static_cast<uint16_t>(r2),
                          static_cast<int16_t>(c2)};
    const bool columns = GroupsAreColumns();
    const int32_t groups = columns ? dataRange.ColumnCount() : dataRange.RowCount();
    if (IsXYChartType(type)) {
        // Picks the last point of group 0, the x values, as the sample for the date flag and the
        // number format of the whole x axis.
        const int32_t column = columns ? c1 : c2;
        const int32_t row = columns ? r2 : r1;
        xIsDate = activeSheet->GetValueType(column, row) == kValueDateTime;
        g_chartXFormat = activeSheet->GetCellFormat(column, row);
    }
    for (int32_t g = 0; g < groups; ++g) {
        auto* group = new (std::nothrow) ChartSeries(*this, activeSheet, g);
        // Running out of memory keeps the groups made so far, so series can be shorter than the
        // data range suggests.
        if (!group) break;
        if (series.Add(group) < 0) {
            // The list did not take the group, so ClearSeries would never free it.
            delete group;
            break;
        }
    }
}

void Chart::PointLabel(int32_t point, wchar_t* out, int32_t capacity) const {
    if (capacity <= 0) return;
    out[0] = L'\0';
    const bool columns = GroupsAreColumns();
    int32_t column, row;
    if (IsXYChartType(type)) {
        // In an XY chart the labels name the y groups, not the points. The added 1 skips group 0,
        // so point 0 is the label of group 1.
        column = columns ? dataRange.firstCol + point + 1 : dataRange.firstCol - 1;
        row = columns ? dataRange.firstRow - 1 : dataRange.firstRow + point + 1;
    } else {
        column = columns ? dataRange.firstCol - 1 : dataRange.firstCol + point;
        row = columns ? dataRange.firstRow + point : dataRange.firstRow - 1;
    }
    if (sheet && column >= 0 && row >= 0 && SourceRangeContains(column, row) && sheet->HasValue(column, row)) {
        sheet->GetDisplayText(column, row, out, capacity);
        TrimLabelColon(out);
    }
    // An empty or missing label becomes the loaded prefix and a number from 1, so the result is
    // not empty when capacity allows text.
    if (!out[0]) {
        wchar_t prefix[16];
        LoadChartString(kStringChartSeries, prefix, 16);
        std::swprintf(out, static_cast<size_t>(capacity), L"%ls%d", prefix, point + 1);
    }
}

int32_t Chart::LegendEntryCount() const {
    if (IsXYChartType(type)) {
        const int32_t groups = GroupsAreColumns() ? dataRange.ColumnCount() : dataRange.RowCount();
        // Group 0 supplies x and gets no entry. Other types have one entry for each point of the
        // first group, not for each group.
        return groups - 1;
    }
    return series.IsEmpty() ? 0 : series[0]->PointCount();
}

double Chart::MaxValue() const {
    double best = -1e50;
    // Starts at group 1 for XY types, as x values must not stretch the y axis; MinValue does the
    // same.
    for (int32_t g = IsXYChartType(type) ? 1 : 0; g < series.GetSize(); ++g)
        if (series[g]->Max() > best) best = series[g]->Max();
    return best;
}

double Chart::MinValue() const {
    double best = 1e50;
    for (int32_t g = IsXYChartType(type) ? 1 : 0; g < series.GetSize(); ++g)
        if (series[g]->Min() < best) best = series[g]->Min();
    return best;
}

int32_t Chart::NonEmptyGroupCount() const {
    int32_t count = 0;
    for (ChartSeries* group : series)
        if (group->NonZeroCount() > 0) ++count;
    return count;
}

// --- Options text --------------------------------------------------------------------

void ChartOptionsToText(const Chart& chart, wchar_t* out, int32_t capacity) {
    BoundedText text{out, capacity};
    if (capacity > 0) out[0] = L'\0';
    // A chart built once serves as the reference, so the defaults for the switches live only in
    // ResetOptions.
    const Chart& defaults = [] () -> const Chart& {
        static Chart reset;
        return reset;
    }();
    if (chart.title[0]) PutItem(text, L"Title:", chart.title);
    if (chart.xTitle[0]) PutItem(text, L"XTitle:", chart.xTitle);
    if (chart.yTitle[0]) PutItem(text, L"YTitle:", chart.yTitle);
    // The type is compared with kChartBar rather than with the defaults object, so this test has
    // to change together with the default type in ResetOptions.
    if (chart.type != kChartBar) {
        wchar_t name[32];
        ChartTypeName(chart.type, name, 32);
        PutItem(text, name, nullptr);
    }
    if ((chart.seriesInRows != 0) != (defaults.seriesInRows != 0))
        PutItem(text, chart.seriesInRows ? L"Series:Rows" : L"Series:Columns", nullptr);
    PutSwitch(text, L"Legend", chart.legend, defaults.legend);
    PutSwitch(text, L"Xaxis", chart.xAxis, defaults.xAxis);
    PutSwitch(text, L"Yaxis", chart.yAxis, defaults.yAxis);
    PutSwitch(text, L"Xgrid", chart.xGrid, defaults.xGrid);
    PutSwitch(text, L"Ygrid", chart.yGrid, defaults.yGrid);
    if (chart.noAutoScale != defaults.noAutoScale) PutItem(text, L"AutoScale:No", nullptr);
}

// Resets the options, applies the items one by one and returns how many were refused. A refused
// item does not stop the ones after it; a null or empty text just gives the defaults.
int32_t ParseChartOptionsText(Chart& chart, const wchar_t* text) {
    chart.ResetOptions();
    int32_t refused = 0;
    // An item is at most a title item long; longer ones are refused whole.
    wchar_t item[kChartTitleItemLimit + 2];
    for (const wchar_t* p = text ? text : L""; *p;) {
        while (*p == L' ' || *p == L',') ++p;
        if (!*p) break;
        int32_t length = 0;
        bool tooLong = false;
        auto keep = [&](wchar_t c) {
            // One character beyond the limit is kept and the array has one more place for the
            // terminator, so a title item that is just too long reaches ParseOption and is refused
            // there.
            if (length < kChartTitleItemLimit + 1)
                item[length++] = c;
            else
                tooLong = true;
        };
        // Inside quotes a comma is ordinary text, a doubled quote gives one quote, and a single
        // quote ends the item. A missing closing quote runs to the end of the text.
        if (*p == L'"') {
            for (++p; *p; ++p) {
                if (*p == L'"') {
                    if (p[1] != L'"') {
                        ++p;
                        break;
                    }
                    ++p;
                }
                keep(*p);
            }
        } else {
            // Spaces inside or after an unquoted item are kept, so "Pie ,Legend" has its first
            // item refused.
            for (; *p && *p != L','; ++p) keep(*p);
        }
        item[length] = L'\0';
        if (tooLong || !chart.ParseOption(item)) ++refused;
    }
    return refused;
}

int32_t ChartTypeFromName(const wchar_t* text) {
    if (!text) return -1;
    for (int32_t i = 0; i < kChartTypeCount; ++i)
        if (_wcsicmp(text, kTypeKeywords[i]) == 0) return i;
    return -1;
}

void ChartTypeName(int32_t type, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    // A type out of range gets the name of type 0, "Bar".
    const wchar_t* name = type >= 1 && type < kChartTypeCount ? kTypeKeywords[type] : kTypeKeywords[0];
    std::wcsncpy(out, name, static_cast<size_t>(capacity - 1));
    out[capacity - 1] = L'\0';
}

// --- Axis scaling --------------------------------------------------------------------------

// The step, decimals, ticks and origin of an axis over values from min to max.
// The origin is 0 when AutoScale is off or the values reach or cross 0, and
// otherwise starts near the data. Values that are not finite are refused with
// a plain one-tick scale; equal non-zero values get one tick from 0.
bool ScaleAxis(const Chart& chart, double max, double min, AxisScale& out) {
    // Filled in first so that each refusal below leaves the caller with a usable one-tick scale.
    out = AxisScale{};
    out.ticksUp = 1;
    if (!std::isfinite(max) || !std::isfinite(min)) return false;
    bool fixed = chart.noAutoScale || SignOfNumber(max) != SignOfNumber(min);
    double origin = 0;
    // The origin is held as a distance from 0 on either side, so negative data shares the
    // arithmetic of positive data; the sign returns at the end.
    if (!fixed) origin = min > 0 ? min : -max;
    double maxClamped = max > 0 ? max : 0;
    const double minClamped = min < 0 ? min : 0;
    const double extent = maxClamped > -minClamped ? maxClamped : -minClamped;
    // When the value nearest 0 is under a fifth of the farthest, the axis starts at 0: 10 to 100
    // gives 0.1 and does so, 80 to 100 gives 0.8 and does not.
    if (!fixed && extent != 0 && origin / extent < 0.2) {
        origin = 0;
        fixed = true;
    }
    const bool equalNonZero = max == min && max != 0;
    if (equalNonZero) {
        origin = 0;
        fixed = true;
    }
    // Aims at about three steps. Equal values use their full size, rounded up so that one tick
    // covers it: 250 gives a step of 300.
    double step = equalNonZero ? extent : (extent - origin) / 3;
    if (!std::isfinite(step)) return false;
    // Reached when all values are 0; the axis then runs from 0 to 1 with one tick.
    if (step == 0) {
        step = 1;
        maxClamped = 1;
    }
    int32_t n = 0;
    step = NormaliseStep(step, equalNonZero, n);
    if (!equalNonZero) {
        const int32_t digit = static_cast<int32_t>(step);
        // Leaves only 1, 2, 5 or 10 as leading digits. For 0 to 100, 33.3 becomes 3, then 5, so
        // the step is 50 with two ticks.
        if (digit == 3 || digit == 4 || digit == 6 || digit == 7) step = 5;
        else if (digit == 8 || digit == 9) step = 10;
    }
    out.decimals = n > 0 ? (n > 15 ? 15 : n) : 0;
    step = ScaleBack(step, n);
    // Scaling back can overflow: equal values near the largest double round up past it.
    if (!(step > 0) || !std::isfinite(step)) return false;
    if (!fixed) {
        if (chart.type == kChartBar) {
            // Bars start a step lower so that the smallest still has some height. For 80 to 100
            // the step is 5 and the origin 75, with 5 ticks; other types start at 80.
            origin = (std::floor(origin / step) - 1) * step;
            if (origin < 0) origin = 0;
        } else {
            origin = std::floor(origin / step) * step;
        }
    }
    const double up = maxClamped - origin;
    const double down = origin + minClamped;
    out.step = step;
    out.ticksUp = TicksCovering(up, step);
    out.ticksDown = TicksCovering(-down, step);
    // Ticks below the origin mean negative data here: -100 to -80 gives 5 ticks down from -75. The
    // next line turns a negative zero into a plain 0.
    if (out.ticksDown > 0) origin = -origin;
    out.origin = origin == 0 ? 0 : origin;
    return true;
}

// --- Colours --------------------------------------------------------------------------------

COLORREF SeriesColour(const Chart& chart, int32_t i) {
    int32_t n = chart.LegendEntryCount();
    if (n < 1) n = 1;
    // Spreads the hues evenly round the 240-unit circle: three entries get 0, 80 and 160, which
    // are red, green and blue.
    const int32_t hue = (i * (240 / n)) & 0xFFFF;
    return HlsToRgb(hue, 120, 240);
}

COLORREF HlsToRgb(int32_t hue, int32_t lum, int32_t sat) {
    if (sat == 0) {
        const int32_t grey = lum * 255 / 240;
        return RGB(grey, grey, grey);
    }
    // Hue, lightness and saturation all run from 0 to 240; adding 120 before dividing by 240
    // rounds to nearest. Lightness 120 with saturation 240 gives m2 = 240 and m1 = 0, the purest
    // colours.
    const int32_t m2 = lum <= 120 ? (lum * (240 + sat) + 120) / 240 : lum + sat - (lum * sat + 120) / 240;
    const int32_t m1 = 2 * lum - m2;
    const int32_t red = (HueToValue(m1, m2, hue + 80) * 255 + 120) / 240;
    const int32_t green = (HueToValue(m1, m2, hue) * 255 + 120) / 240;
    const int32_t blue = (HueToValue(m1, m2, hue - 80) * 255 + 120) / 240;
    return RGB(red, green, blue);
}

void LoadChartString(int id, wchar_t* out, int32_t capacity) {
    // This check matters because LoadStringW with a size of 0 writes a pointer to the resource
    // into the buffer instead of text.
    if (capacity <= 0) return;
    if (LoadStringW(GetModuleHandleW(nullptr), static_cast<UINT>(id), out, capacity) <= 0) out[0] = L'\0';
}
