// Drawing the chart with GDI into any device context, and the tooltip of a tap.
#pragma once
#include <cstdint>
#include <windows.h>

struct Chart;

// The tooltip text holds a label, a colon and two numbers.
constexpr int32_t kChartTooltipCapacity = 320;

// Lays out and draws the chart's groups into the rectangle (its top taken as
// y = 0), filling the background first when asked; records where every bar,
// marker and slice went. Nothing when the groups have no points.
void DrawChart(Chart& chart, HDC dc, const RECT& rect, bool fillBackground);
// The text for a tap at a point of the last drawing: "Legend", "Title", a
// value's label with its value and share, or empty when nothing was hit.
void ChartTooltipText(const Chart& chart, wchar_t* out, int32_t capacity, POINT at);
// Draws the text in a yellow box whose bottom-right corner is (x, y), kept at
// or right of `leftLimit`; returns the box.
void DrawChartTooltip(HDC dc, int32_t x, int32_t y, const wchar_t* text, int32_t leftLimit, RECT& out);
// The widest legend label in the chart's 11-pixel font.
int32_t MaxPointLabelWidth(const Chart& chart, HDC dc);
