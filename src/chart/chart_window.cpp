/*
 * Runs the chart window around one shared chart, g_chart, and one shared window state, g_state.
 * Commands do not draw: they change that state and invalidate the preview, whose owner-draw
 * message builds the series from the selection, draws them, makes a requested picture copy and
 * clears the series again. Chart Options writes into g_chart and g_cellTaskOrigin and leaves a
 * save request, which is carried out when the window ends. Saving turns the chart into task text
 * for a cell, so the source range and the target cell must both be known by then.
 */
#include "chart/chart_window.h"

#include <cwchar>
#include <string>

#include "chart/chart.h"
#include "chart/chart_draw.h"
#include "model/cell_task_markup.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/message_box.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "tasks/cell_task.h"

namespace {

constexpr int32_t kChartIcon = 5;
constexpr int32_t kZoomMin = 25;
constexpr int32_t kZoomMax = 200;
constexpr int kStringZoomRange = 2572;
// The reference of the cell to save into: at most 59 characters.
constexpr int32_t kSaveCellTextCapacity = 60;

// The chart window's state.
struct ChartWindowState {
    HWND window = nullptr;
    bool modeless = false;
    bool saveRequested = false;
    bool copyRequested = false;
    int32_t zoomPercent = 100;
    // A top of -999 means that no tooltip is on the preview, so there is nothing to erase.
    RECT tooltip = {0, -999, 0, -999};
};
ChartWindowState g_state;

Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// An XY chart needs at least two non-empty groups, other types one: with a single group the test
// is 1 > 1 for XY and 1 > 0 for the rest.
bool ChartIsDrawable(const Chart& chart) {
    return chart.NonEmptyGroupCount() > (IsXYChartType(chart.type) ? 1 : 0);
}

void InvalidatePreview(HWND dialog) {
    // The null test matters: InvalidateRect with a null window would repaint every window on the
    // screen.
    if (HWND preview = GetDlgItem(dialog, kIdChartPreview)) InvalidateRect(preview, nullptr, TRUE);
}

// --- Zoom Chart Picture ----------------------------------------------------------

INT_PTR CALLBACK ZoomDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemInt(dialog, kIdChartZoomPercent, static_cast<UINT>(g_state.zoomPercent), TRUE);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                BOOL read = FALSE;
                // Read as signed, so that -5 arrives as -5 and falls to the range test below.
                const int value = static_cast<int>(GetDlgItemInt(dialog, kIdChartZoomPercent, &read, TRUE));
                // Empty or non-numeric text leaves read at FALSE. The limits 25 and 200 are
                // themselves accepted; after a refusal the dialog stays open and the stored zoom
                // is unchanged.
                if (!read || value < kZoomMin || value > kZoomMax) {
                    wchar_t text[128];
                    LoadChartString(kStringZoomRange, text, 128);
                    ShowMessageBox(dialog, text, L"Velmo", MB_OK);
                    return TRUE;
                }
                g_state.zoomPercent = value;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

// --- Chart Options ------------------------------------------------------------------

struct CheckField {
    int id;
    int32_t Chart::*field;
};
// Pairs each check box with its chart field through a member pointer, so that filling and reading
// the dialog walk the same list and cannot drift apart.
constexpr CheckField kChecks[] = {{kIdChartLegend, &Chart::legend}, {kIdChartXAxis, &Chart::xAxis},
                                  {kIdChartYAxis, &Chart::yAxis},   {kIdChartXGrid, &Chart::xGrid},
                                  {kIdChartYGrid, &Chart::yGrid}};
struct TitleField {
    int id;
    wchar_t (Chart::*field)[kChartTitleCapacity];
};
constexpr TitleField kTitles[] = {
    {kIdChartTitle, &Chart::title}, {kIdChartXTitle, &Chart::xTitle}, {kIdChartYTitle, &Chart::yTitle}};

bool SheetIsProtected() { return IsProtected(g_workbook); }

void InitOptions(HWND dialog) {
    HWND list = GetDlgItem(dialog, kIdChartSeriesIn);
    wchar_t text[64];
    for (int id : {kStringChartRows, kStringChartColumns}) {
        LoadChartString(id, text, 64);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    // Rows are added before columns, so index 0 stands for rows and 1 for columns; ApplyOptions
    // turns the index back the same way.
    SendMessageW(list, CB_SETCURSEL, g_chart.seriesInRows == 1 ? 0 : 1, 0);
    for (const TitleField& t : kTitles) {
        // One character less than the field holds, which leaves room for the terminating null when
        // the title is read back.
        SendDlgItemMessageW(dialog, t.id, EM_LIMITTEXT, kChartTitleCapacity - 1, 0);
        SetDlgItemTextW(dialog, t.id, g_chart.*t.field);
    }
    for (const CheckField& c : kChecks) CheckDlgButton(dialog, c.id, g_chart.*c.field ? BST_CHECKED : BST_UNCHECKED);
    // The box shows the opposite of the stored field: checked means noAutoScale is 0.
    CheckDlgButton(dialog, kIdChartAutoScale, g_chart.noAutoScale == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kIdChartSaveToCell, g_state.saveRequested ? BST_CHECKED : BST_UNCHECKED);
    SendDlgItemMessageW(dialog, kIdChartSaveCell, EM_LIMITTEXT, kSaveCellTextCapacity - 1, 0);
    // In a protected workbook the save box is disabled. Otherwise the cell field is prefilled, but
    // only if a target cell is known; the Chart command sets the column to -1, which leaves the
    // field empty.
    if (SheetIsProtected()) {
        EnableWindow(GetDlgItem(dialog, kIdChartSaveToCell), FALSE);
    } else if (g_cellTaskOrigin.column >= 0) {
        SheetRef ref = {};
        // Kind 8 is used for a single cell; SaveChartToCell uses 9 for a range.
        ref.kind = 8;
        ref.firstSheet = ref.lastSheet = static_cast<uint8_t>(g_cellTaskOrigin.sheet);
        ref.range = CellRange::FromCell(CellRef{static_cast<uint16_t>(g_cellTaskOrigin.row),
                                                static_cast<uint16_t>(g_cellTaskOrigin.column)});
        wchar_t reference[kSheetRefTextCapacity];
        ref.ToText(reference, kSheetRefTextCapacity, false);
        SetDlgItemTextW(dialog, kIdChartSaveCell, reference);
    }
    EnableWindow(GetDlgItem(dialog, kIdChartSaveCell), g_state.saveRequested && !SheetIsProtected());
}

bool ReadSaveCell(HWND dialog, CellTaskOrigin& out) {
    wchar_t text[kSaveCellTextCapacity];
    GetDlgItemTextW(dialog, kIdChartSaveCell, text, kSaveCellTextCapacity);
    return ParseChartSaveCell(text, out);
}

// Moves the dialog's values into g_chart and g_state. The save cell is checked first, so a bad
// reference returns false before any chart field has changed, and the dialog stays open with the
// focus on that field.
bool ApplyOptions(HWND dialog) {
    if (IsDlgButtonChecked(dialog, kIdChartSaveToCell) == BST_CHECKED) {
        // Parsed into a local first, so that g_cellTaskOrigin keeps its old value when the text is
        // refused.
        CellTaskOrigin cell;
        if (!ReadSaveCell(dialog, cell)) {
            ReportError(dialog);
            SetFocus(GetDlgItem(dialog, kIdChartSaveCell));
            g_state.saveRequested = false;
            return false;
        }
        g_cellTaskOrigin = cell;
        g_state.saveRequested = true;
    } else {
        g_state.saveRequested = false;
    }
    for (const TitleField& t : kTitles) GetDlgItemTextW(dialog, t.id, g_chart.*t.field, kChartTitleCapacity);
    for (const CheckField& c : kChecks) g_chart.*c.field = IsDlgButtonChecked(dialog, c.id) == BST_CHECKED;
    g_chart.noAutoScale = IsDlgButtonChecked(dialog, kIdChartAutoScale) == BST_CHECKED ? 0 : 1;
    // No selection gives -1, which like index 0 counts as series in rows.
    g_chart.seriesInRows = SendDlgItemMessageW(dialog, kIdChartSeriesIn, CB_GETCURSEL, 0, 0) == 1 ? 0 : 1;
    return true;
}

INT_PTR CALLBACK ChartOptionsDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: InitOptions(dialog); return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case kIdChartSaveToCell:
                    // Keeps the cell field usable only while the box is checked; the click itself
                    // stores nothing, since the state is read at OK.
                    EnableWindow(GetDlgItem(dialog, kIdChartSaveCell),
                                 IsDlgButtonChecked(dialog, kIdChartSaveToCell) == BST_CHECKED);
                    return TRUE;
                case IDOK:
                    if (ApplyOptions(dialog)) EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
            }
            break;
    }
    return FALSE;
}

// --- The preview -----------------------------------------------------------------------

void BuildChart(HWND dialog) {
    if (dialog) {
        const LRESULT type = SendDlgItemMessageW(dialog, kIdChartTypeList, CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is selected; the chart then keeps its previous type.
        if (type >= 0 && type < kChartTypeCount) g_chart.type = static_cast<int32_t>(type);
    }
    g_chart.BuildFromSelection(ActiveSheet());
}

// A tap on the drawn chart: the old tooltip erased, the chart drawn over the
// preview, the text of the point found and, when any, its tooltip drawn.
void DrawPressed(HDC dc, const RECT& rect, POINT at, wchar_t* text, int32_t capacity) {
    if (g_state.tooltip.top != -999) FillRect(dc, &g_state.tooltip, GetSysColorBrush(COLOR_WINDOW));
    // Marked as gone before drawing, so a press that hits no point leaves no stale rectangle
    // behind.
    g_state.tooltip.top = -999;
    if (ChartIsDrawable(g_chart)) DrawChart(g_chart, dc, rect, false);
    text[0] = L'\0';
    if (PtInRect(&rect, at)) ChartTooltipText(g_chart, text, capacity, at);
    // The tooltip's rectangle is kept in g_state, where the next press finds it to erase.
    if (text[0]) DrawChartTooltip(dc, at.x, at.y, text, rect.left, g_state.tooltip);
}

// Paints the preview in one of two ways: a pressed button gets the tooltip, any other state gets a
// fresh background and the chart. The series exist only between BuildChart and ClearSeries within
// this call.
void OnDrawPreview(HWND dialog, const DRAWITEMSTRUCT& item) {
    BuildChart(dialog);
    const RECT rect = item.rcItem;
    if ((item.itemState & ODS_SELECTED) && (item.itemState & ODS_FOCUS)) {
        const DWORD position = GetMessagePos();
        // The position is in screen coordinates and can be negative on a monitor left of or above
        // the primary one; the casts to short keep the sign.
        POINT at = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
        ScreenToClient(item.hwndItem, &at);
        wchar_t text[kChartTooltipCapacity];
        DrawPressed(item.hDC, rect, at, text, kChartTooltipCapacity);
    } else {
        FillRect(item.hDC, &rect, GetSysColorBrush(COLOR_WINDOW));
        if (ChartIsDrawable(g_chart)) {
            DrawChart(g_chart, item.hDC, rect, true);
            // The copy is made here because the series are built at this moment. It renders its
            // own bitmap at the chosen zoom and takes only the size from the preview.
            if (g_state.copyRequested) {
                CopyChartPicture(g_chart, rect, g_state.zoomPercent, g_app.mainWindow);
                ReportError(dialog);
            }
        }
        g_state.tooltip.top = -999;
    }
    g_chart.ClearSeries();
    // Dropped even if nothing could be drawn, so that an unmet copy request does not fire at some
    // later repaint.
    g_state.copyRequested = false;
}

void InitChartWindow(HWND dialog) {
    g_state.window = dialog;
    g_state.saveRequested = false;
    g_state.tooltip.top = -999;
    HWND list = GetDlgItem(dialog, kIdChartTypeList);
    wchar_t name[64];
    // The type names have consecutive string numbers, so the list index equals the chart type:
    // index 2 shows string kStringChartTypeFirst + 2 and selects type 2.
    for (int32_t i = 0; i < kChartTypeCount; ++i) {
        LoadChartString(kStringChartTypeFirst + i, name, 64);
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(g_chart.type), 0);
}

// Ends the window in either mode. A requested save runs first, while the dialog still exists and
// can own an error message.
void EndChartWindow(HWND dialog, INT_PTR result) {
    if (g_state.saveRequested) {
        // Cleared before the save starts, so that ending the window again cannot save a second
        // time.
        g_state.saveRequested = false;
        SaveChartToCell(g_app);
        ReportError(dialog);
    }
    g_state.window = nullptr;
    // A window made by CreateDialogParamW must be destroyed, while a modal one must leave its own
    // message loop through EndDialog.
    if (g_state.modeless)
        DestroyWindow(dialog);
    else
        EndDialog(dialog, result);
    if (g_app.mainWindow) g_app.InvalidateView(0);
}

INT_PTR CALLBACK ChartWindowDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: InitChartWindow(dialog); return TRUE;
        case WM_DRAWITEM:
            if (wParam == kIdChartPreview) {
                OnDrawPreview(dialog, *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
                return TRUE;
            }
            break;
        case WM_DESTROY:
            // Covers a window destroyed without EndChartWindow, for example along with its owner;
            // otherwise ShowChartDialog would take the old handle for an open window.
            if (g_state.window == dialog) g_state.window = nullptr;
            break;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL: EndChartWindow(dialog, LOWORD(wParam)); return TRUE;
                case kIdChartTypeList:
                    // The list also reports focus changes and opening or closing; only a new
                    // selection needs a redraw.
                    if (HIWORD(wParam) != CBN_SELCHANGE) return TRUE;
                    break;
                case kIdChartOptions:
                    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogChartOptions), dialog,
                                    ChartOptionsDlgProc, 0);
                    break;
                case kIdChartCopyPicture:
                    // Each copy starts from 100 percent again, whatever was entered the time
                    // before.
                    g_state.zoomPercent = 100;
                    // OK only leaves a request; the invalidation below causes the paint that makes
                    // the copy.
                    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogChartZoom), dialog,
                                        ZoomDlgProc, 0) == IDOK)
                        g_state.copyRequested = true;
                    break;
                case kIdChartPreview:
                    // A tap: the pressed draw shows the tooltip.
                    return TRUE;
                default: return FALSE;
            }
            // Reached after a type change, Chart Options or the zoom dialog, even a cancelled one;
            // the repaint rebuilds the chart from the current settings.
            InvalidatePreview(dialog);
            return TRUE;
    }
    return FALSE;
}

// Writes the picture of the chart as a packed DIB into a new global block:
// the header and the rows, bottom-up. Null with error 15 when it cannot.
HGLOBAL RenderPicture(Chart& chart, int32_t width, int32_t height) {
    BITMAPINFO info = {};
    BITMAPINFOHEADER& header = info.bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows of a DIB are padded to four bytes. A width of 101 gives (2424 + 31) / 32 = 76, times 4
    // = 304 bytes for 303 bytes of pixels. The 64-bit arithmetic keeps large sizes from wrapping
    // before the limit is tested.
    const uint64_t stride = (24ull * static_cast<uint64_t>(width) + 31) / 32 * 4;
    const uint64_t imageSize = stride * static_cast<uint64_t>(height);
    if (imageSize > 0x7FFFFFFFull - sizeof(BITMAPINFOHEADER)) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    header.biSizeImage = static_cast<DWORD>(imageSize);
    header.biXPelsPerMeter = 3780;
    header.biYPelsPerMeter = 3780;
    HDC screen = GetDC(g_app.mainWindow);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    HGLOBAL block = nullptr;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        const RECT rect = {0, 0, width, height};
        DrawChart(chart, memory, rect, true);
        // GDI may batch its drawing; the flush makes sure the pixels are in the bitmap before they
        // are read directly.
        GdiFlush();
        block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + static_cast<size_t>(imageSize));
        if (auto* data = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr) {
            std::memcpy(data, &header, sizeof header);
            // The positive height makes the section bottom-up, the row order the block needs, so
            // the pixels are copied in one piece.
            std::memcpy(data + sizeof header, bits, static_cast<size_t>(imageSize));
            GlobalUnlock(block);
        } else if (block) {
            GlobalFree(block);
            block = nullptr;
        }
        // The bitmap must be out of the device context before DeleteObject can delete it.
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    if (memory) DeleteDC(memory);
    ReleaseDC(g_app.mainWindow, screen);
    // One place sets the error for every failure above: no device context, no bitmap, no memory or
    // no lock.
    if (!block) SetError(kErrOutOfMemory);
    return block;
}

}  // namespace

bool ParseChartSaveCell(const wchar_t* text, CellTaskOrigin& out) {
    SheetRef ref = {};
    const bool parsed = g_workbook && text && ParseReferenceText(text, ref, nullptr);
    // Without a sheet name the active sheet is meant. This also runs after a failed parse, where
    // ref may hold nothing useful; the test below then stops at !parsed before it touches
    // g_workbook.
    const int32_t sheet = ref.NamesSheet() ? ref.firstSheet : (ActiveSheet() ? ActiveSheet()->index : 0);
    if (!parsed || ref.book != 0 || !ref.GetRange().IsSingleCell() || (ref.NamesSheet() && ref.firstSheet != ref.lastSheet) ||
        sheet >= g_workbook->GetSheetCount()) {
        // Replaces whatever error the parser left, so that each refusal reports the same one.
        ClearError();
        SetError(kErrReferenceExpected);
        return false;
    }
    out = CellTaskOrigin{sheet, ref.range.firstCol, ref.range.firstRow};
    return true;
}

int32_t CopyChartPicture(Chart& chart, const RECT& preview, int32_t percent, HWND owner) {
    // Fractions are cut off: 200 pixels at 150 percent give 300, 101 at 50 percent give 50, and 1
    // at 25 percent gives 0, which is refused below.
    const auto width = static_cast<int32_t>((preview.right - preview.left) * percent * 0.01);
    const auto height = static_cast<int32_t>((preview.bottom - preview.top) * percent * 0.01);
    if (width <= 0 || height <= 0) return 0;
    HGLOBAL block = RenderPicture(chart, width, height);
    if (!block) return 0;
    if (!OpenClipboard(owner)) {
        GlobalFree(block);
        SetError(kErrClipboard);
        return 0;
    }
    EmptyClipboard();
    // Once placed, the block belongs to the system and must not be freed here; it is freed only
    // when placing fails.
    const bool placed = SetClipboardData(CF_DIB, block) != nullptr;
    CloseClipboard();
    if (!placed) {
        GlobalFree(block);
        SetError(kErrClipboard);
        return 0;
    }
    return 1;
}

int32_t SaveChartToCell(App& app) {
    const CellTaskOrigin origin = g_cellTaskOrigin;
    Sheet* active = ActiveSheet();
    // A column or row of -1, as the Chart command leaves it, means no cell was chosen, and a
    // negative first column means the chart has no source range.
    if (!g_workbook || !active || origin.column < 0 || origin.row < 0 || origin.sheet < 0 ||
        origin.sheet >= g_workbook->GetSheetCount() || g_chart.sourceRange.firstCol < 0) {
        SetError(kErrReferenceExpected);
        return 0;
    }
    wchar_t reference[kSheetRefTextCapacity];
    // On the source's own sheet the plain range is enough. For another sheet the reference names
    // the source sheet, and that sheet's index is read before the target is activated.
    if (origin.sheet == active->index) {
        g_chart.sourceRange.ToText(reference, kSheetRefTextCapacity, true);
    } else {
        SheetRef ref = {};
        ref.kind = g_chart.sourceRange.IsSingleCell() ? 8 : 9;
        ref.firstSheet = ref.lastSheet = static_cast<uint8_t>(active->index);
        ref.range = g_chart.sourceRange;
        ref.ToText(reference, kSheetRefTextCapacity, true);
        app.ActivateSheet(origin.sheet);
        // EnterCellText takes only a column and a row, so the target sheet must be the active one;
        // if activation did not get there, it is set directly.
        if (!g_workbook->activeSheet || g_workbook->activeSheet->index != origin.sheet)
            g_workbook->SetActiveSheet(g_workbook->sheets[origin.sheet]);
    }
    // The options text: each title may double every character.
    const int32_t optionsCapacity = 3 * (2 * kChartTitleCapacity + 16) + 256;
    std::wstring options(static_cast<size_t>(optionsCapacity), L'\0');
    ChartOptionsToText(g_chart, options.data(), optionsCapacity);
    // Cuts off the unused null characters, which would otherwise end up in the middle of the task
    // text.
    options.resize(std::wcslen(options.c_str()));
    // Selection comes before the chart because the chart is built from the selection. A range
    // A1:B5 gives a first line like Sel(A1:B5), in whatever form ToText writes it, and Chart with
    // the options on the second.
    const std::wstring task = L"Sel(" + std::wstring(reference) + L")\r\nChart(" + options + L")";

    Sheet* target = g_workbook->sheets[origin.sheet];
    // The cell keeps the text it displays: for a string, its display text without any task markup.
    // An empty cell or another value type falls back to the chart's title.
    std::wstring shown;
    const CellValue* present = target->GetValuePtr(origin.column, origin.row);
    if (present && present->type == kValueString) {
        const wchar_t* text = CellValue::GetString(*present);
        const size_t length = text ? std::wcslen(text) : 0;
        std::wstring plain(length + 1, L'\0');
        GetCellTaskDisplayText(text ? text : L"", plain.data(), static_cast<int32_t>(length + 1));
        shown = plain.c_str();
    }
    if (shown.empty()) shown = g_chart.title;
    // The extra 32 characters leave room for the markup and the icon number around the two texts.
    const auto capacity = static_cast<int32_t>(shown.size() + task.size() + 32);
    std::wstring cell(static_cast<size_t>(capacity), L'\0');
    FormatCellTaskText(cell.data(), capacity, shown.c_str(), task.c_str(), kChartIcon);
    XfRecord format = {};
    const int16_t xf = target->GetCellFormat(origin.column, origin.row);
    // The cell keeps its present format; an index outside the format table gives a zeroed record.
    if (xf >= 0 && xf < g_workbook->xfs.GetSize()) format = g_workbook->xfs[xf];
    return app.EnterCellText(origin.column, origin.row, cell.c_str(), format);
}

int32_t ShowChartDialog(App& app, bool modeless) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return 0;
    // A reference, so the moves and assignments below are visible in the later size tests.
    SheetSelection& selection = sheet->selection;
    // With A1:C5 charted last and only B2 selected, the selection grows back to A1:C5 before the
    // tests below.
    if (selection.range.IsSingleCell() && g_chart.SourceRangeContains(selection.activeColumn, selection.activeRow)) {
        const CellRange range = g_chart.sourceRange;
        // Goes to the first corner, then extends to the last. If the moves end with a different
        // range, the charted one is written into the selection directly.
        app.MoveActiveCell(range.firstCol, range.firstRow, kExtendNone, false);
        app.MoveActiveCell(range.lastCol, range.lastRow, kExtendFromActive, false);
        if (!sheet->selection.range.Equals(range)) {
            selection.range = range;
            selection.activeColumn = static_cast<uint16_t>(range.firstCol);
            selection.activeRow = range.firstRow;
        }
    }
    if (selection.range.IsSingleCell()) {
        SetError(kErrChartSelection);
        return 0;
    }
    // The product is taken in 64 bits, as whole rows or columns could overflow 32. 100 by 100 is
    // 10,000 and passes; 73 by 137 is 10,001 and is refused.
    if (static_cast<int64_t>(selection.range.RowCount()) * selection.range.ColumnCount() >= kChartCellLimit) {
        SetError(kErrSelectionTooLarge);
        return 0;
    }
    // An open window is reused and keeps the mode it was created with, since EndChartWindow
    // depends on it.
    if (g_state.window) {
        SetForegroundWindow(g_state.window);
        SendDlgItemMessageW(g_state.window, kIdChartTypeList, CB_SETCURSEL, static_cast<WPARAM>(g_chart.type), 0);
        // Setting the list's selection from code sends no CBN_SELCHANGE, so the redraw has to be
        // asked for.
        InvalidatePreview(g_state.window);
        return 1;
    }
    g_state.modeless = modeless;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (modeless) {
        HWND window = CreateDialogParamW(instance, MAKEINTRESOURCEW(kDialogChart), app.mainWindow,
                                         ChartWindowDlgProc, 0);
        if (!window) return 0;
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        return 1;
    }
    // Returns only after the window has closed, with any requested save already done.
    DialogBoxParamW(instance, MAKEINTRESOURCEW(kDialogChart), app.mainWindow, ChartWindowDlgProc, 0);
    return 1;
}

void RunChartCommand(App& app) {
    g_cellTaskOrigin = CellTaskOrigin{ActiveSheet() ? ActiveSheet()->index : 0, -1, -1};
    ShowChartDialog(app, false);
}

// A handle whose window has been destroyed counts as no window.
HWND ChartWindowHandle() { return g_state.window && IsWindow(g_state.window) ? g_state.window : nullptr; }

void CloseChartWindow() {
    if (HWND window = ChartWindowHandle()) {
        // Withdraws the request first, because EndChartWindow would otherwise carry out the save.
        g_state.saveRequested = false;
        EndChartWindow(window, IDCANCEL);
    }
}

bool ChartPreviewRect(RECT& out) {
    HWND window = ChartWindowHandle();
    HWND preview = window ? GetDlgItem(window, kIdChartPreview) : nullptr;
    // Client coordinates, so left and top are 0; without a window out is left untouched.
    return preview && GetClientRect(preview, &out);
}

void ChartTooltipAt(POINT at, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    out[0] = L'\0';
    HWND window = ChartWindowHandle();
    HWND preview = window ? GetDlgItem(window, kIdChartPreview) : nullptr;
    // Stands in for the preview's size when no chart window is open.
    RECT rect = {0, 0, 200, 150};
    if (preview) GetClientRect(preview, &rect);
    // With a null window the chart keeps the type it already has.
    BuildChart(window);
    wchar_t text[kChartTooltipCapacity];
    if (preview) {
        HDC dc = GetDC(preview);
        DrawPressed(dc, rect, at, text, kChartTooltipCapacity);
        ReleaseDC(preview, dc);
    } else {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, rect.right, rect.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawPressed(dc, rect, at, text, kChartTooltipCapacity);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        // This tooltip was drawn into the bitmap just deleted, so a later press on a real preview
        // must not try to erase it.
        g_state.tooltip.top = -999;
    }
    g_chart.ClearSeries();
    std::wcsncpy(out, text, static_cast<size_t>(capacity - 1));
    // wcsncpy adds no terminator when the text fills the buffer, so the last place is always set
    // to null.
    out[capacity - 1] = L'\0';
}

void InstallChartHooks() { g_mainWindowHooks.runChart = RunChartCommand; }
