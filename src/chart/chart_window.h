// The chart window: the type list and the preview of the chart of the
// selection, Chart Options, the copy of the chart as a picture and the save
// of the chart into a cell as a task.
#pragma once
#include <cstdint>
#include <windows.h>

struct App;
struct Chart;
struct CellTaskOrigin;

// Dialog and control numbers.
enum ChartDialogIds : int {
    kDialogChart = 160,
    kDialogChartOptions = 121,
    kDialogChartZoom = 153,
    kIdChartPreview = 1093,
    kIdChartTypeList = 1076,
    kIdChartOptions = 1044,
    kIdChartCopyPicture = 1058,
    kIdChartSaveToCell = 1046,
    kIdChartSaveCell = 1031,
    kIdChartTitle = 1043,
    kIdChartXTitle = 1059,
    kIdChartYTitle = 1060,
    kIdChartSeriesIn = 1097,
    kIdChartLegend = 1096,
    kIdChartAutoScale = 1056,
    kIdChartXAxis = 1054,
    kIdChartYAxis = 1055,
    kIdChartXGrid = 1052,
    kIdChartYGrid = 1053,
    kIdChartZoomPercent = 1019,
};

// The selections the chart window takes: fewer than this many cells.
constexpr int32_t kChartCellLimit = 10001;

// The Chart command: the cell to save into becomes the active sheet with no
// cell, then the chart window opens as ShowChartDialog does.
void RunChartCommand(App& app);
// Opens the chart window for the selection: a single cell inside the last
// chart's range selects that range again; a larger selection opens the
// window (error 36 from 10,001 cells), a single cell elsewhere gives error
// 37. Modal, or with `modeless` left open (the script harness); returns 1
// when the window opened.
int32_t ShowChartDialog(App& app, bool modeless);
// The chart window while it shows (null otherwise).
HWND ChartWindowHandle();
// Closes a chart window left open (modeless) without saving.
void CloseChartWindow();

// Draws the chart into a 24-bit picture of the rectangle's size times the
// percent and puts it on the clipboard as CF_DIB. The picture is made before
// the clipboard is touched: error 15 when it cannot be, error 23 when the
// clipboard cannot be opened, each leaving the clipboard as it was. A
// picture of no pixels is refused (0, nothing changes). 1 when copied.
int32_t CopyChartPicture(Chart& chart, const RECT& preview, int32_t percent, HWND owner);
// The cell that Chart Options' "Save chart to cell:" names: a single cell
// of this workbook (on the active sheet when no sheet is named) on a sheet
// that exists. False with error 41 otherwise (another book, a range).
bool ParseChartSaveCell(const wchar_t* text, CellTaskOrigin& out);
// Saves the chart into the cell g_cellTaskOrigin names as a cell task
// "Sel(REF)\r\nChart(OPTIONS)" with the chart icon, as an undoable entry.
// A cell on a sheet that no longer exists is refused with error 41.
int32_t SaveChartToCell(App& app);
// The tooltip of a tap at a point of the preview, as the pressed preview
// finds it: the chart is built, drawn (into the preview when the window
// shows, else into a bitmap of the preview's size), looked up and cleared.
void ChartTooltipAt(POINT at, wchar_t* out, int32_t capacity);
// The preview's size while the chart window shows.
bool ChartPreviewRect(RECT& out);

// Installs the Chart command into the main window.
void InstallChartHooks();
