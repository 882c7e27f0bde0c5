/*
 * Draws the sheet with GDI: cells, merged areas, headers, outline bars and the selection.
 * PaintGrid is the entry; it measures the columns, computes the layout, sets the shared clip
 * rectangle and then chooses, by the sheet's redraw flags, between a full paint and an update of
 * the selection alone. A full paint draws bars and headers, then the panes made by the frozen rows
 * and columns, and the selection last, because that inverts pixels already drawn. The row painters
 * share the column widths, the format cache and the overflow flags in App, so backgrounds, texts
 * and borders must run in that order. A selection update inverts the old marks a second time to
 * remove them, which works while the remembered previous selection matches the screen.
 */
#include "shell/grid_paint.h"

#include <algorithm>
#include <cwchar>

#include "model/cell_ref.h"
#include "model/cell_task_markup.h"
#include "model/number_format.h"
#include "model/numeric_util.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "shell/filter_arrows.h"
#include "shell/screen_layout.h"
#include "shell/sheet_tab_bar.h"

namespace {

// The longest text drawn in one cell, and the longest repeated fill text.
constexpr int32_t kCellTextCapacity = 2048;
constexpr int32_t kFillTextLimit = 2047;
// Widths a text may take: 1000 for centring across the selection.
constexpr int32_t kCentreAcrossWidth = 1000;

// The numbers are compared directly with what a cell format returns, so they must not be
// renumbered. The order counts too: DrawCellText lets text flow into neighbours for values up to
// kAlignRight, which leaves out fill, justify and centre across.
enum HorizontalAlignment : int32_t {
    kAlignGeneral = 0,
    kAlignLeft = 1,
    kAlignCentre = 2,
    kAlignRight = 3,
    kAlignFill = 4,
    kAlignJustify = 5,
    kAlignCentreAcross = 6,
};
// Vertical justify makes a text wrap like wrap text does; the wrapped lines then start at the top
// of the cell, as for kAlignTop.
enum VerticalAlignment : int32_t { kAlignTop = 0, kAlignMiddle = 1, kAlignBottom = 2, kAlignVerticalJustify = 3 };

// Null when there is no workbook or it has no active sheet. PaintGrid returns in that case, which
// is why PaintEverything uses the result untested.
Sheet* ActiveSheet() { return g_workbook ? g_workbook->activeSheet : nullptr; }

// Created on the first call and then shared by later paints, so a caller selects it and puts the
// old brush back but must not delete it.
HBRUSH GridlineBrush() {
    static HBRUSH brush = CreateSolidBrush(kGridlineColour);
    return brush;
}

HBRUSH BlackBrush() { return static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)); }

// --- Checked table look-ups: an index from a cell or a file that names no
// entry paints with the default entry.

const XfRecord& XfAt(int32_t index) {
    // Static because the function returns a reference; a local record would be gone when the
    // caller reads it.
    static const XfRecord fallback = MakeDefaultXf();
    const Workbook* book = g_workbook;
    if (!book || book->xfs.GetSize() == 0) return fallback;
    if (index >= 0 && index < book->xfs.GetSize()) return book->xfs[index];
    return book->xfs[0];
}

// Returns a copy, so the built-in font can stand in when there is no font table. An index outside
// the table gives entry 0.
FontRecord FontAt(int32_t index) {
    const Workbook* book = g_workbook;
    if (!book || book->fonts.GetSize() == 0) return MakeBuiltinFont(0);
    if (index >= 0 && index < book->fonts.GetSize()) return book->fonts[index];
    return book->fonts[0];
}

// The smaller of the workbook's own count and the array size, so an index below it is within both.
// It is 0 without a workbook, and then the colour look-ups take their defaults before they touch
// the palette.
int32_t PaletteSize() {
    return g_workbook ? std::min<int32_t>(g_workbook->paletteCount, kPaletteSize) : 0;
}

// The fill of a cell format: the palette colour of its pattern colour, or
// white for no pattern, a colour that names no palette entry (indexes below
// 8 included) and entry 1.
bool FillColour(const XfRecord& format, bool needPattern, COLORREF& colour) {
    // Set before the first return, so a caller may paint with the colour even when the result is
    // false; the result only tells whether the cell counts as filled.
    colour = kCellBackground;
    // Plain cells pass true and need a pattern to be filled. Merged areas pass false, so there the
    // pattern colour alone decides.
    if (needPattern && format.GetFillPattern() == 0) return false;
    const int32_t entry = format.GetPatternColor() - kFirstPaletteColour;
    if (entry < 0 || entry >= PaletteSize() || entry == 1) return false;
    colour = g_workbook->palette[entry];
    return true;
}

// --- Clip regions --------------------------------------------------------------------------------

// The rectangle of the paint; every clip stays inside it (a paint into the
// back buffer has no update region to keep it there).
RECT g_paintClip = {};

// Replaces the clip region instead of narrowing it, so earlier ExcludeRect calls are lost. When
// the area misses the paint rectangle the region is empty and nothing is drawn until the next
// change of clip.
void ClipTo(HDC dc, const RECT& area) {
    RECT r;
    if (!IntersectRect(&r, &area, &g_paintClip)) SetRectEmpty(&r);
    HRGN region = CreateRectRgnIndirect(&r);
    SelectClipRgn(dc, region);
    // SelectClipRgn works on a copy, so the region can be deleted at once.
    DeleteObject(region);
}

// Cuts a rectangle out of the current clip. Drawing that must stay untouched is protected this
// way, and the next ClipTo ends the protection.
void ExcludeRect(HDC dc, const RECT& r) { ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom); }

void FillBlack(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height) {
    // The old brush goes back because PaintPane keeps the gridline brush selected over all its
    // rows and draws the row lines with whatever brush is in the DC.
    HGDIOBJ old = SelectObject(dc, BlackBrush());
    PatBlt(dc, x, y, width, height, PATCOPY);
    SelectObject(dc, old);
}

// --- Cell fonts ------------------------------------------------------------------------------------

// The cell font selected into the DC while a pane is drawn (null: none).
HFONT g_cellFont = nullptr;
// The font that was in the DC before the pane began. It has to return there before the last cell
// font can be deleted.
HGDIOBJ g_paneFont = nullptr;

void SelectCellFont(App& app, HDC dc, const XfRecord& format, int32_t zoom) {
    // One font is kept at a time, so neighbouring cells with the same font index reuse it.
    // PaintPane sets the index to -1, which makes the first text of a pane create its own font at
    // the current zoom.
    if (format.font == app.currentFontIndex && g_cellFont) return;
    const FontRecord font = FontAt(format.font);
    LOGFONTW logFont;
    font.ToLogFont(logFont);
    // Small zooms draw the text a little larger, so that it stays legible.
    const int32_t scale = zoom <= 84 ? zoom + 8 : zoom;
    // At zoom 80 the scale is 88, so a height of -16 becomes -16 * 88 / 100 = -14 instead of -12.
    logFont.lfHeight = logFont.lfHeight * scale / 100;
    HFONT made = CreateFontIndirectW(&logFont);
    // When no font can be made, the one already selected stays in use and the index is left
    // unchanged, so the next cell tries again.
    if (!made) return;
    // The new font is selected before the old one is deleted, because GDI does not delete a font
    // that is still selected into a DC.
    SelectObject(dc, made);
    if (g_cellFont) DeleteObject(g_cellFont);
    g_cellFont = made;
    app.currentFontIndex = format.font;
    const int32_t colour = font.colour;
    const int32_t entry = colour - kFirstPaletteColour;
    // The text colour is set together with the font, so cells that reuse the font reuse its
    // colour. A colour outside 9 to 63, or one past the palette, draws black.
    SetTextColor(dc, colour >= 9 && colour <= 63 && entry < PaletteSize() ? PaletteColor(entry) : RGB(0, 0, 0));
}

void ReleaseCellFont(HDC dc) {
    // Selecting the earlier font first frees the cell font for deletion. Both handles end as null,
    // which also makes the next SelectCellFont create a font whatever index it is given.
    if (g_paneFont) SelectObject(dc, g_paneFont);
    g_paneFont = nullptr;
    if (g_cellFont) DeleteObject(g_cellFont);
    g_cellFont = nullptr;
}

// Used to blank zeros when the sheet hides them. A string "0" or a logical value does not count as
// zero here.
bool IsZeroNumber(const CellValue& value) {
    return (value.type == kValueNumber || value.type == kValueDateTime) && value.GetDouble() == 0;
}

// The x of the left edge of each column from c0 to c1 + 1 in a row whose
// range starts at `left`.
struct ColumnEdges {
    int32_t first = 0;
    // One entry more than there are columns, for the right edge of the last one. Entries are
    // counted from `first`: with first 3, At(5) reads x[2].
    int32_t x[kMaxColumns + 1] = {};
    int32_t At(int32_t column) const { return x[column - first]; }
};

void MeasureEdges(const App& app, const CellRange& range, int32_t left, int32_t c0, int32_t c1, ColumnEdges& out) {
    // Columns before the pane get positions left of it, so that their text can flow in at the
    // right place. With left 100, a pane starting at column 5, c0 = 3 and widths of 60, start is
    // -20 and column 5 lands on 100 again.
    int32_t start = left;
    for (int32_t c = c0; c < range.firstCol; ++c) start -= app.columnPixels[c];
    out.first = c0;
    out.x[0] = start;
    for (int32_t c = c0; c <= c1; ++c) out.x[c - c0 + 1] = out.x[c - c0] + app.columnPixels[c];
}

void PaintBorders(HDC dc, const RECT& box, bool left, bool top, bool right, bool bottom) {
    // The right and bottom of the box are pixels to be drawn, not the first pixel outside, hence
    // the + 1. It also makes the lines meet in the corners.
    const int32_t width = box.right - box.left + 1;
    const int32_t height = box.bottom - box.top + 1;
    if (left) FillBlack(dc, box.left, box.top, 1, height);
    if (right) FillBlack(dc, box.right, box.top, 1, height);
    if (top) FillBlack(dc, box.left, box.top, width, 1);
    if (bottom) FillBlack(dc, box.left, box.bottom, width, 1);
}

// The header font at the sheet's zoom, selected while it lives.
class HeaderFont {
public:
    HeaderFont(HDC dc, int32_t zoom) : dc_(dc) {
        LOGFONTW logFont;
        SetDefaultLogFont(logFont);
        // Below zoom 85 this equals (zoom + 8) * 12 / 100, the same enlargement as for cell text:
        // zoom 100 gives 12, zoom 80 gives (960 + 96) / 100 = 10.
        logFont.lfHeight = (zoom * 12 + (zoom < 85 ? 96 : 0)) / 100;
        font_ = CreateFontIndirectW(&logFont);
        if (font_) old_ = SelectObject(dc, font_);
    }
    // The earlier font must be back in the DC before this one is deleted. If creation failed
    // nothing was selected, so there is nothing to undo.
    ~HeaderFont() {
        if (!font_) return;
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    // A copy would select the old font and delete the same handle a second time.
    HeaderFont(const HeaderFont&) = delete;
    HeaderFont& operator=(const HeaderFont&) = delete;

private:
    HDC dc_;
    HFONT font_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

// One header: its face, inverted inside the black edges when the selection
// spans its whole column (row).
void PaintHeaderFace(HDC dc, const RECT& face, const wchar_t* label, bool selected) {
    PaintButtonFace(dc, face, label);
    if (selected) InvertRectangle(dc, RECT{face.left, face.top, face.right - 1, face.bottom - 1});
}

void FillWhite(HDC dc, const RECT& r) {
    // The header painters pass what is left of their strip. When the last header runs past the
    // end, its left edge lies beyond its right one, and such a rectangle must be skipped, not
    // filled.
    if (r.right > r.left && r.bottom > r.top) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// --- The back buffer ------------------------------------------------------------------------------

// A bitmap of the client's size: a full paint is drawn there and copied to
// the window at once, so the order of drawing never shows.
struct BackBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    int32_t width = 0, height = 0;

    HDC Get(HDC screen, int32_t w, int32_t h) {
        // A larger buffer serves a smaller window, so the bitmap is replaced only when the client
        // outgrows it in width or height.
        if (dc && w <= width && h <= height) return dc;
        Release();
        dc = CreateCompatibleDC(screen);
        // Made from the screen DC on purpose: a new memory DC holds a one by one monochrome
        // bitmap, and a bitmap compatible with that would have no colours.
        bitmap = dc ? CreateCompatibleBitmap(screen, w, h) : nullptr;
        if (!bitmap) {
            Release();
            return nullptr;
        }
        original = SelectObject(dc, bitmap);
        width = w;
        height = h;
        return dc;
    }
    void Release() {
        if (dc && original) SelectObject(dc, original);
        if (bitmap) DeleteObject(bitmap);
        if (dc) DeleteDC(dc);
        *this = BackBuffer{};
    }
    ~BackBuffer() { Release(); }
};
BackBuffer g_backBuffer;

// --- The two kinds of paint ------------------------------------------------------------------------

void PaintEverything(App& app, HDC dc, const RECT& paint) {
    const Sheet* sheet = ActiveSheet();
    // Drawing goes from the outside in: bars, headers, cells, and the selection last. Inverting
    // earlier would be painted over by the cells.
    ClipTo(dc, paint);
    if (app.outlineSymbols) {
        PaintRowOutlineBar(app, dc, paint);
        PaintColumnOutlineBar(app, dc, paint);
    }
    if (sheet->showHeadings && !app.fullScreen) {
        PaintColumnHeaders(app, dc, paint);
        PaintRowHeaders(app, dc, paint);
    }
    PaintPanes(app, dc, paint);
    // The panes were drawn under the whole paint rectangle's clip. The frame reaches two pixels
    // outside the selection, so it is now held to the cell area and cannot invert header pixels.
    ClipTo(dc, app.cellArea);
    if (app.pointing) {
        DrawPointFrame(app, dc, app.pointSelection.range);
    } else if (RangeToScreenRect(sheet->selection.range, app.selectionRect)) {
        // The condition above has just stored the rectangle in app.selectionRect, which
        // DrawSelectionFrame reads, and FillHandleRect as well.
        DrawSelectionFrame(app, dc);
    }
    DrawSelectionHighlight(dc, sheet->selection);
    SelectClipRgn(dc, nullptr);
}

// The screen rectangle of the active cell grown over its merged area, with
// 2 pixels off each side when it is large enough.
RECT ActiveCellRect(const Sheet& sheet, const SheetSelection& selection) {
    CellRange cell = CellRange::FromCell(CellRef{selection.activeRow, selection.activeColumn});
    sheet.mergedRanges.FindContaining(selection.activeColumn, selection.activeRow, &cell);
    RECT r;
    // The result can be ignored: for a cell out of view the rectangle is a single pixel outside
    // the cell area, where the clip of the caller lets nothing through.
    RangeToScreenRect(cell, r);
    // The limit of 4 and the inset of 2 must equal those in DrawSelectionHighlight.
    // PaintSelectionChange inverts these same pixels again, and a different inset would leave
    // lines behind.
    if (r.right - r.left > 4 && r.bottom - r.top > 4) DeflateRectangle(r, 2, 2);
    return r;
}

void PaintSelectionChange(App& app, HDC dc, const RECT& paint, const Sheet& sheet) {
    ClipTo(dc, paint);
    if (app.pointing) {
        // Inverting the previous frame once more removes it; the second call then draws the new
        // one. If both ranges are the same the two calls cancel out and the frame is left
        // unchanged on the screen.
        DrawPointFrame(app, dc, app.previousPointSelection.range);
        DrawPointFrame(app, dc, app.pointSelection.range);
        return;
    }
    if (sheet.showHeadings && !app.fullScreen) {
        PaintColumnHeaders(app, dc, paint);
        PaintRowHeaders(app, dc, paint);
        // The headers are finished at this point. Cutting them out keeps the inversions below from
        // touching them.
        ExcludeRect(dc, app.columnHeaders);
        ExcludeRect(dc, app.rowHeaders);
        ExcludeRect(dc, app.cornerBox);
    }
    RECT cells;
    IntersectRect(&cells, &app.cellArea, &paint);
    HRGN region = CreateRectRgnIndirect(&cells);
    // RGN_AND narrows the present clip and so keeps the headers cut out; ClipTo would replace the
    // clip and lose them.
    ExtSelectClipRgn(dc, region, RGN_AND);
    DeleteObject(region);

    const SheetSelection& before = sheet.previousSelection;
    const SheetSelection& now = sheet.selection;
    // The old frame is inverted away first and the new one drawn second. The order also leaves
    // app.selectionRect at the new range when it is in view.
    if (RangeToScreenRect(before.range, app.selectionRect)) DrawSelectionFrame(app, dc);
    if (RangeToScreenRect(now.range, app.selectionRect)) DrawSelectionFrame(app, dc);

    CellRange oldActive = CellRange::FromCell(CellRef{before.activeRow, before.activeColumn});
    sheet.mergedRanges.FindContaining(before.activeColumn, before.activeRow, &oldActive);
    // When the new active cell lies in the same merged area as the old one, the plain spot on the
    // screen does not move and needs no drawing.
    if (!oldActive.Contains(now.activeColumn, now.activeRow)) {
        const RECT oldRect = ActiveCellRect(sheet, before);
        const RECT newRect = ActiveCellRect(sheet, now);
        // The new active cell was inverted as part of the old range, so one more inversion makes
        // it plain. Outside the old range it is plain already.
        if (before.range.Contains(now.activeColumn, now.activeRow)) InvertRectangle(dc, newRect);
        // Protects the now plain cell from the range inversions that follow.
        ExcludeRect(dc, newRect);
        // Gives the old active cell the inverted look of the rest of its range. If that range is
        // then inverted back below, this cell goes with it and ends up plain.
        InvertRectangle(dc, oldRect);
    }
    if (before.range.Equals(now.range)) {
        // With an unchanged range the swap of the two active cells was all there was to do.
        ExcludeRangeFromClip(dc, now.range);
    } else {
        CellRange overlap = before.range;
        // Cells in both ranges are inverted before and after, so they are cut out. Going from
        // A1:B2 to A1:C3 with the active cell unchanged, only column C and row 3 of the new range
        // are inverted.
        if (overlap.IntersectWith(now.range)) ExcludeRangeFromClip(dc, overlap);
        // Whatever is left of the old range turns plain, and whatever is left of the new one turns
        // inverted.
        DrawRangeInversion(dc, before.range);
        DrawRangeInversion(dc, now.range);
    }
    SelectClipRgn(dc, nullptr);
}

}  // namespace

// --- Rectangle helpers ------------------------------------------------------------------------------

bool IntersectRectangles(RECT& out, const RECT& a, const RECT& b) { return IntersectRect(&out, &a, &b) != 0; }
// Rectangles that merely share an edge do not intersect, and neither does an empty one.
bool RectanglesIntersect(const RECT& a, const RECT& b) {
    RECT r;
    return IntersectRect(&r, &a, &b) != 0;
}
void SetRectangle(RECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    r = RECT{left, top, right, bottom};
}
// The left and top edges belong to the rectangle, the right and bottom ones do not.
bool PointInRectangle(const RECT& r, int32_t x, int32_t y) { return PtInRect(&r, POINT{x, y}) != 0; }
int32_t RectWidth(const RECT& r) { return r.right - r.left; }
int32_t RectHeight(const RECT& r) { return r.bottom - r.top; }
// An empty rectangle is ignored, so a union can be built up from an empty start.
void UnionRectangles(RECT& out, const RECT& a, const RECT& b) { UnionRect(&out, &a, &b); }
// Takes dx and dy off each side without testing the size, so a rectangle smaller than twice the
// inset turns inside out. DrawRangeInversion and the active cell code compare the size first.
void DeflateRectangle(RECT& r, int32_t dx, int32_t dy) { InflateRect(&r, -dx, -dy); }
bool RectanglesEqual(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != 0; }

void ClampRectangleInside(RECT& r, const RECT& bounds) {
    // Right before left, and bottom before top, so that a rectangle larger than its bounds ends
    // aligned at the left and top. With bounds 0 to 100, one from 0 to 120 moves to -20 to 100 and
    // then back to 0 to 120.
    if (r.right > bounds.right) OffsetRect(&r, bounds.right - r.right, 0);
    if (r.left < bounds.left) OffsetRect(&r, bounds.left - r.left, 0);
    if (r.bottom > bounds.bottom) OffsetRect(&r, 0, bounds.bottom - r.bottom);
    if (r.top < bounds.top) OffsetRect(&r, 0, bounds.top - r.top);
}

void InvertRectangle(HDC dc, const RECT& r) {
    // Inverting the same pixels twice restores them. The selection and point frames are drawn and
    // removed this way, without repainting the cells below.
    PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
}

bool PointOnRectangleEdge(const RECT& r, int32_t x, int32_t y, int32_t tolerance) {
    // A hit lies in the grown rectangle but not in the shrunk one. With a left edge at 10 and a
    // tolerance of 2, x from 8 to 11 hits and 12 does not. When the rectangle is too small to
    // shrink, its whole inside counts as edge.
    RECT outer = r, inner = r;
    InflateRect(&outer, tolerance, tolerance);
    InflateRect(&inner, -tolerance, -tolerance);
    const POINT p{x, y};
    return PtInRect(&outer, p) && !PtInRect(&inner, p);
}

void PaintButtonFace(HDC dc, const RECT& r, const wchar_t* text) {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    if (text) {
        RECT area = r;
        // The text is drawn in the font the caller has selected. The transparent mode and the
        // black text colour stay in the DC afterwards.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        DrawTextW(dc, text, -1, &area, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    // The black lines are on the right and bottom only and lie inside the rectangle, so faces
    // placed side by side are parted by a single line.
    FillBlack(dc, r.right - 1, r.top, 1, r.bottom - r.top);
    FillBlack(dc, r.left, r.bottom - 1, r.right - r.left, 1);
}

void DrawBitmapResource(HDC dc, HINSTANCE instance, int32_t x, int32_t y, int32_t state, int32_t bitmapId) {
    HBITMAP bitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(bitmapId));
    // An unknown bitmap draws nothing. The bitmap is loaded for each call and freed at the end,
    // even when the memory DC could not be made.
    if (!bitmap) return;
    BITMAP info = {};
    GetObjectW(bitmap, sizeof info, &info);
    HDC source = CreateCompatibleDC(dc);
    if (source) {
        HGDIOBJ old = SelectObject(source, bitmap);
        // An odd state draws the picture one pixel further right and down.
        const int32_t shift = state & 1;
        BitBlt(dc, x + shift, y + shift, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before it can be deleted.
        SelectObject(source, old);
        DeleteDC(source);
    }
    DeleteObject(bitmap);
}

// --- Ranges on the screen -------------------------------------------------------------------------------

COLORREF PaletteColor(int32_t index) {
    // Takes a zero-based palette entry, not the colour number kept in a font or format; callers
    // subtract kFirstPaletteColour first. Outside the palette the result is the cell background.
    if (index < 0 || index >= PaletteSize()) return kCellBackground;
    return g_workbook->palette[index];
}

void VisibleRange(CellRange& out) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) {
        // Without a sheet the result is the single cell at row 0, column 0, so callers still get a
        // valid range.
        out = CellRange{0, 0, 0, 0};
        return;
    }
    // Covers the scrolling part only, from the top left scroll position and cut at the sheet's
    // last row and column. Frozen cells are added by VisibleRangeWithFrozen.
    out.firstRow = static_cast<uint16_t>(sheet->topRow);
    out.firstCol = static_cast<int16_t>(sheet->leftColumn);
    out.lastRow = static_cast<uint16_t>(std::min(LastVisibleRow(), kLastRow));
    out.lastCol = static_cast<int16_t>(std::min(LastVisibleColumn(), kLastColumn));
}

void VisibleRangeWithFrozen(CellRange& out) {
    VisibleRange(out);
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // The start moves back to the frozen block while the end stays, so the rows and columns
    // scrolled away between the two are counted in although they are not shown.
    if (sheet->frozenRows) out.firstRow = sheet->frozenBlock.firstRow;
    if (sheet->frozenColumns) out.firstCol = sheet->frozenBlock.firstCol;
}

void RangeRect(CellRef first, CellRef last, RECT& out) {
    // Not cut to the cell area, unlike RangeToScreenRect. Merged areas need their true edges, so
    // that their text is placed by the whole area even when part of it is scrolled away.
    out.left = g_app.ColumnLeft(first.column, false);
    out.top = g_app.RowTop(first.row, false);
    out.right = g_app.ColumnLeft(last.column + 1, false);
    out.bottom = g_app.RowTop(last.row + 1, false);
}

bool RangeToScreenRect(const CellRange& range, RECT& out) {
    const RECT& area = g_app.cellArea;
    CellRange visible;
    VisibleRangeWithFrozen(visible);
    if (!range.Intersects(visible)) {
        // Still a usable rectangle, one pixel in size and outside the cell area, because some
        // callers draw with it without looking at the result.
        out = RECT{area.left - 5, area.top - 5, area.left - 4, area.top - 4};
        return false;
    }
    out.left = g_app.ColumnLeft(range.firstCol, false);
    out.top = g_app.RowTop(range.firstRow, false);
    out.right = g_app.ColumnLeft(range.lastCol + 1, false);
    out.bottom = g_app.RowTop(range.lastRow + 1, false);
    // An edge out of view is put 5 pixels outside the cell area. The selection frame reaches only
    // 2 pixels to each side of the edge, so the clip hides that side completely and the range
    // looks open there.
    if (out.left < area.left) out.left = area.left - 5;
    if (out.top < area.top) out.top = area.top - 5;
    if (out.right > area.right) out.right = area.right + 5;
    if (out.bottom > area.bottom) out.bottom = area.bottom + 5;
    // Leaves out the last pixel column and row, where the gridline runs. A range of zero width,
    // such as a hidden column, thereby ends with right below left and gives false.
    --out.right;
    --out.bottom;
    return out.right >= out.left && out.bottom >= out.top;
}

bool IsCellOccupied(int32_t column, int32_t row) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return false;
    // Cells of a merged area count as occupied even when they hold no value, so text of a
    // neighbour does not flow into them.
    return sheet->HasValue(column, row) || sheet->mergedRanges.FindContaining(column, row, nullptr) >= 0;
}

// --- Selection drawing ---------------------------------------------------------------------------------

namespace {

void InvertFrame(HDC dc, const RECT& r, int32_t thickness) {
    // The four strips must not overlap, because a pixel inverted twice shows no frame. For a 10 by
    // 10 square with thickness 3 the top takes rows 0 to 2, the left rows 3 to 9, the bottom
    // starts at column 3 and the right keeps rows 3 to 6.
    InvertRectangle(dc, RECT{r.left, r.top, r.right, r.top + thickness});
    InvertRectangle(dc, RECT{r.left, r.top + thickness, r.left + thickness, r.bottom});
    InvertRectangle(dc, RECT{r.left + thickness, r.bottom - thickness, r.right, r.bottom});
    InvertRectangle(dc, RECT{r.right - thickness, r.top + thickness, r.right, r.bottom - thickness});
}

}  // namespace

void DrawSelectionFrame(App& app, HDC dc) {
    if (IsRectEmpty(&app.selectionRect)) return;
    RECT r = app.selectionRect;
    // Two pixels out and a thickness of 4 centre the frame on the selection's edge, half outside
    // and half inside. Calling this again with the same rectangle removes the frame.
    InflateRect(&r, 2, 2);
    InvertFrame(dc, r, 4);
}

void DrawPointFrame(App& app, HDC dc, const CellRange& range) {
    RECT r;
    // A negative first column draws nothing, and so does a range that is out of view.
    if (range.firstCol < 0 || !RangeToScreenRect(range, r)) return;
    // Replaces the caller's clip and leaves the cell area clip in place after the frame is drawn.
    ClipTo(dc, app.cellArea);
    InvertFrame(dc, r, 3);
}

void DrawRangeInversion(HDC dc, const CellRange& range) {
    RECT r;
    // One pixel is taken off each side below, so anything 2 pixels wide or high would have nothing
    // left to invert.
    if (!RangeToScreenRect(range, r) || r.right - r.left <= 2 || r.bottom - r.top <= 2) return;
    DeflateRectangle(r, 1, 1);
    InvertRectangle(dc, r);
    // Cut out after the inversion, so that a second range drawn over the same pixels cannot turn
    // them back. Done before it, the inversion itself would be clipped away.
    ExcludeRect(dc, r);
}

void ExcludeRangeFromClip(HDC dc, const CellRange& range) {
    RECT r;
    if (!RangeToScreenRect(range, r)) return;
    // The same inset as in DrawRangeInversion, so that exactly the pixels that call would invert
    // are protected.
    DeflateRectangle(r, 1, 1);
    ExcludeRect(dc, r);
}

void DrawSelectionHighlight(HDC dc, const SheetSelection& selection) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    CellRange active = CellRange::FromCell(CellRef{selection.activeRow, selection.activeColumn});
    sheet->mergedRanges.FindContaining(selection.activeColumn, selection.activeRow, &active);
    RECT r;
    RangeToScreenRect(active, r);
    // The active cell is cut out first and so stays plain inside the inverted range. A cell of 4
    // pixels or less is not cut out and is inverted with the others.
    if (r.right - r.left > 4 && r.bottom - r.top > 4) {
        DeflateRectangle(r, 2, 2);
        ExcludeRect(dc, r);
    }
    // For a single selected cell this leaves a ring one pixel wide, which falls on the innermost
    // line of the selection frame and turns it back, so the frame shows 3 pixels wide.
    DrawRangeInversion(dc, selection.range);
}

void FillHandleRect(const App& app, RECT& out) {
    const RECT& s = app.selectionRect;
    // A square of 5 by 5 around the bottom right corner of the last stored selection rectangle: a
    // corner at 100, 50 gives 98 to 103 by 48 to 53.
    out = RECT{s.right - 2, s.bottom - 2, s.right + 3, s.bottom + 3};
}

// --- Columns -------------------------------------------------------------------------------------------

void MeasureColumns(App& app, HDC dc) {
    app.pixelsPerWidthUnit = 36.5;
    LOGFONTW logFont;
    const FontRecord font = FontAt(0);
    font.ToLogFont(logFont);
    // The font height is in twentieths of a point and a point is 1/72 inch: 200 is 10 points,
    // about 13 pixels at 96 dots per inch. The minus sign asks for the character height without
    // the leading.
    logFont.lfHeight = -ScaleByRatio(font.height / 20, GetDeviceCaps(dc, LOGPIXELSY), 72);
    HFONT made = CreateFontIndirectW(&logFont);
    HGDIOBJ old = made ? SelectObject(dc, made) : nullptr;
    SIZE size = {};
    // Column widths count in 1/256 of the width of "0" in the workbook's first font. A digit 7
    // pixels wide makes 7 / 256 pixels per unit.
    if (GetTextExtentExPointW(dc, L"0", 1, 0, nullptr, nullptr, &size)) app.pixelsPerWidthUnit = size.cx * (1.0 / 256);
    if (made) {
        SelectObject(dc, old);
        DeleteObject(made);
    }
    const Sheet* sheet = ActiveSheet();
    // Every column is measured, not just the visible ones, because text flow and merged areas also
    // use columns outside the view. Without a sheet the widths are 0.
    for (int32_t c = 0; c <= kLastColumn; ++c) {
        const int32_t pixels = sheet ? sheet->GetVisibleColumnWidthPixels(c, app.pixelsPerWidthUnit) : 0;
        app.columnPixels[c] = static_cast<int16_t>(app.ZoomWidth(pixels));
    }
}

// --- Cells ---------------------------------------------------------------------------------------------

void FillRowBackgrounds(App& app, HDC dc, const CellRange& range, const RECT& rowRect) {
    const Sheet* sheet = ActiveSheet();
    const bool gridlines = sheet && sheet->showGridlines;
    int32_t x = rowRect.left;
    for (int32_t c = range.firstCol; c <= range.lastCol;) {
        const XfRecord& format = XfAt(app.xfCache[c]);
        const int32_t pattern = format.GetFillPattern();
        const int32_t colourIndex = format.GetPatternColor();
        int32_t last = c;
        int32_t x1 = x + app.columnPixels[c];
        // Neighbours with the same pattern and colour are joined and filled in one call. This is
        // done for patterns 0 and 1; a column with a higher pattern is filled by itself.
        while (pattern <= 1 && last < range.lastCol) {
            const XfRecord& next = XfAt(app.xfCache[last + 1]);
            if (next.GetFillPattern() != pattern || next.GetPatternColor() != colourIndex) break;
            ++last;
            x1 += app.columnPixels[last];
        }
        // A run of hidden columns has no width and is skipped; its formats still take part in the
        // joining.
        if (x1 > x) {
            COLORREF colour;
            RECT run = {x, rowRect.top, x1, rowRect.bottom};
            if (FillColour(format, true, colour)) {
                // A coloured fill grows one pixel to the left and up to cover the gridlines there,
                // so that coloured cells adjoin without lines between them.
                run.left -= 1;
                run.top -= 1;
            } else if (gridlines) {
                // An unfilled run stops one pixel short, because the row's gridline has been drawn
                // there already.
                run.bottom -= 1;
            }
            SetBkColor(dc, colour);
            // With ETO_OPAQUE and no text this is a plain fill in the background colour. Unfilled
            // cells go through it as well, with the cell background colour.
            ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &run, nullptr, 0, nullptr);
        }
        x = x1;
        c = last + 1;
    }
    SetBkColor(dc, kCellBackground);
}

void DrawRowBorders(App& app, HDC dc, int32_t row, const CellRange& range, const RECT& rowRect) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const int32_t palette = PaletteSize();
    if (sheet->showGridlines) {
        // The horizontal line of the row is drawn earlier, in PaintPane. Only the vertical ones
        // are drawn here, after the texts, since the overflow flags are known by then.
        HGDIOBJ old = SelectObject(dc, GridlineBrush());
        int32_t x = rowRect.left;
        for (int32_t c = range.firstCol; c <= range.lastCol; ++c) {
            x += app.columnPixels[c];
            // The line at a column's right edge is drawn when the cells on both sides have the
            // default background and no text crosses it. For the last column of the range this
            // reads the cached format of the column after it.
            if (!XfAt(app.xfCache[c]).HasDefaultBackground(palette)) continue;
            if (c < kLastColumn && !XfAt(app.xfCache[c + 1]).HasDefaultBackground(palette)) continue;
            if (app.overflowFlags[c]) continue;
            PatBlt(dc, x - 1, rowRect.top, 1, rowRect.bottom - rowRect.top, PATCOPY);
        }
        SelectObject(dc, old);
    }
    int32_t x = rowRect.left;
    for (int32_t c = range.firstCol; c <= range.lastCol; ++c) {
        const int32_t right = x + app.columnPixels[c];
        const XfRecord& format = XfAt(app.xfCache[c]);
        // A left border is normally drawn by the column before, as its right edge. The first
        // column of the range has no such neighbour and draws its own.
        const bool leftEdge = c == range.firstCol && format.GetLeftBorderStyle() != 0;
        // In the same way a bottom border is drawn by the row below as its top edge, except in the
        // last row of the range.
        const bool bottomEdge = row == range.lastRow && format.GetBottomBorderStyle() != 0;
        // The row above is read from the sheet because the format cache holds the current row
        // only.
        const bool topEdge = format.GetTopBorderStyle() != 0 ||
                             (row > 0 && XfAt(sheet->GetCellFormat(c, row - 1)).GetBottomBorderStyle() != 0);
        bool rightEdge = false;
        // Text flowing across this edge suppresses the border as it does the gridline.
        if (!app.overflowFlags[c])
            rightEdge = format.GetRightBorderStyle() != 0 ||
                        (c < kLastColumn && XfAt(app.xfCache[c + 1]).GetLeftBorderStyle() != 0);
        if (leftEdge || bottomEdge || topEdge || rightEdge)
            PaintBorders(dc, RECT{x - 1, rowRect.top - 1, right - 1, rowRect.bottom - 1}, leftEdge, topEdge,
                         rightEdge, bottomEdge);
        x = right;
    }
}

void DrawCellText(App& app, HDC dc, int32_t column, int32_t row, const CellValue& value, int16_t formatIndex,
                  const RECT& cellRect, const CellRange& range, bool noOverflow) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    const XfRecord& format = XfAt(formatIndex);
    int32_t horizontal = format.GetHorizontalAlignment();
    const int32_t vertical = format.GetVerticalAlignment();
    // Wrap text, vertical justify and justify break the text into lines. Fill wins over all three,
    // since its text is repeated on one line.
    bool multiLine = format.IsWrapText() || vertical == kAlignVerticalJustify || horizontal == kAlignJustify;
    if (horizontal == kAlignFill) multiLine = false;

    // Comes before the formatting and measuring below, which both depend on the font in the DC.
    SelectCellFont(app, dc, format, sheet->zoom);

    const int32_t mid = cellRect.left + (cellRect.right - cellRect.left) / 2;
    // A margin of 3 pixels on each side; the 6 pixels taken off the available width are the same
    // two margins.
    RECT box = {cellRect.left + 3, cellRect.top, cellRect.right - 3, cellRect.bottom};
    if (sheet->zoom > 94) box.bottom -= 1;
    // A column narrower than its margins gives 0, not a negative width.
    const int32_t available = std::max<int32_t>(0, cellRect.right - cellRect.left - 6);

    const NumberFormat* numberFormat =
        g_workbook ? GetNumberFormat(g_workbook->numberFormats, format.numberFormat) : nullptr;
    // One static buffer serves all cells, so the function must not be entered again while it runs.
    // The extra room is for the repeated text of a fill.
    static wchar_t text[kCellTextCapacity + kFillTextLimit];
    if (value.type == kValueString) {
        GetCellTaskDisplayText(CellValue::GetString(value), text, kCellTextCapacity);
    } else {
        if (!sheet->showZeroValues && IsZeroNumber(value)) return;
        // Numbers are turned into text for the width at hand. With centre across the text may run
        // over further columns, so the wide limit replaces the width of the cell.
        CellValue::FormatForDisplay(value, numberFormat,
                                    horizontal == kAlignCentreAcross ? kCentreAcrossWidth : available, text,
                                    kCellTextCapacity, dc);
    }
    int32_t length = static_cast<int32_t>(std::wcslen(text));
    if (length == 0) return;

    // Where the text stands in its box.
    int32_t align = kAlignLeft;
    // General alignment depends on the content: numbers and dates go right, logical values and
    // errors go to the centre, the rest left. A number format of the string kind sends even a
    // number left. Fill and justify keep the left start set above.
    switch (horizontal) {
        case kAlignGeneral:
            if (numberFormat && numberFormat->kind == kValueString)
                align = kAlignLeft;
            else if (value.type == kValueLogical || value.type == kValueError)
                align = kAlignCentre;
            else if (value.type == kValueNumber || value.type == kValueDateTime)
                align = kAlignRight;
            break;
        case kAlignCentre:
        case kAlignCentreAcross: align = kAlignCentre; break;
        case kAlignRight: align = kAlignRight; break;
        default: break;
    }

    SIZE size = {};
    // Wrapped text is not measured here. Its width stays 0, which also keeps it out of the flow
    // and fill branches.
    if (!multiLine && !GetTextExtentExPointW(dc, text, length, 0, nullptr, nullptr, &size)) return;
    int32_t width = size.cx;

    // Text flows into empty neighbours; the gridlines at the edges it
    // crosses are then left out.
    const bool flows = !multiLine && !noOverflow && value.type == kValueString && width > available &&
                       horizontal <= kAlignRight;
    if (flows && align == kAlignLeft) {
        // Grows to the right until the text fits or a neighbour is occupied. A text 150 wide in a
        // column of 64 starts with a box of 58; two empty columns of 64 make it 122 and then 186,
        // where it stops.
        for (int32_t c = column + 1; c <= kLastColumn; ++c) {
            if (IsCellOccupied(c, row) || box.right - box.left >= width) break;
            box.right += app.columnPixels[c];
            // Growing into column c crosses the right edge of column c - 1, so that one is
            // flagged. The test keeps out edges beyond the range being drawn.
            if (c <= range.lastCol + 1) app.overflowFlags[c - 1] = 1;
        }
    } else if (flows && align == kAlignRight) {
        for (int32_t c = column - 1; c >= 0; --c) {
            if (IsCellOccupied(c, row) || box.right - box.left >= width) break;
            box.left -= app.columnPixels[c];
            // To the left, the edge crossed on entering column c is the right edge of c itself.
            if (c >= range.firstCol) app.overflowFlags[c] = 1;
        }
    } else if (flows && align == kAlignCentre) {
        // Each side grows on its own until it holds half the text, so an occupied neighbour on one
        // side cuts the text there without moving its centre.
        for (int32_t c = column - 1; c >= 0 && mid - box.left < width / 2; --c) {
            if (IsCellOccupied(c, row)) break;
            box.left -= app.columnPixels[c];
            if (c >= range.firstCol) app.overflowFlags[c] = 1;
        }
        for (int32_t c = column + 1; c <= kLastColumn - 1 && box.right - mid < width / 2; ++c) {
            if (IsCellOccupied(c, row)) break;
            box.right += app.columnPixels[c];
            if (c <= range.lastCol + 1) app.overflowFlags[c - 1] = 1;
        }
    }

    int32_t centre = mid;
    // Repeating starts only if at least two copies fit.
    if (horizontal == kAlignFill && width > 0 && 2 * width < available) {
        // The text repeated while it fits.
        const int32_t unit = length;
        int32_t total = width;
        // With a width of 10 and 45 available the total goes 10, 20, 30, 40 and stops, giving four
        // copies. The first unit at the start of the buffer is the source each time, and the limit
        // on the length leaves room for the terminator.
        while (total + width < available && length + unit <= kFillTextLimit) {
            std::wmemcpy(text + length, text, static_cast<size_t>(unit));
            length += unit;
            total += width;
        }
        text[length] = L'\0';
        GetTextExtentExPointW(dc, text, length, 0, nullptr, nullptr, &size);
        width = size.cx;
    } else if (horizontal == kAlignCentreAcross && !noOverflow) {
        for (int32_t c = column + 1; c <= kLastColumn; ++c) {
            // The box grows over empty cells to the right that have the same alignment. The first
            // cell with another alignment or with content ends the span.
            if (XfAt(sheet->GetCellFormat(c, row)).GetHorizontalAlignment() != kAlignCentreAcross ||
                IsCellOccupied(c, row))
                break;
            box.right += app.columnPixels[c];
            if (c <= range.lastCol + 1) app.overflowFlags[c - 1] = 1;
        }
        // The middle of the widened box replaces the middle of the cell. Three columns of 64 from
        // x = 0 give a box from 3 to 189 and a centre at 96.
        centre = box.left + (box.right - box.left) / 2;
    }

    // The clip takes the margins back in, so glyphs that reach slightly past their box are not cut
    // at the margin.
    const RECT clip = {box.left - 3, box.top, box.right + 3, box.bottom};
    auto lineX = [&](int32_t lineWidth) {
        if (align == kAlignCentre) return centre - lineWidth / 2;
        if (align == kAlignRight) return static_cast<int32_t>(box.right) - lineWidth;
        return static_cast<int32_t>(box.left);
    };
    auto blockY = [&](int32_t height) {
        // Text taller than the cell starts at the top when centred vertically, while bottom
        // alignment keeps the last line and cuts the first. In a box from 0 to 20 a text 40 high
        // starts at 0 or at -20.
        if (vertical == kAlignMiddle)
            return static_cast<int32_t>(box.top + std::max<LONG>(0, box.bottom - height - box.top) / 2);
        if (vertical == kAlignBottom) return static_cast<int32_t>(box.bottom) - height;
        return static_cast<int32_t>(box.top);
    };
    if (!multiLine) {
        ExtTextOutW(dc, lineX(width), blockY(size.cy), ETO_CLIPPED, &clip, text, static_cast<UINT>(length), nullptr);
        return;
    }
    WordWrapper wrapper;
    wrapper.Init(dc, text, available);
    SIZE first = {};
    // The lines are counted before drawing because middle and bottom alignment need the height of
    // the whole block to place the first line.
    const int32_t lines = wrapper.CountLines(&first);
    if (lines == 0) return;
    int32_t y = vertical == kAlignMiddle || vertical == kAlignBottom ? blockY(lines * first.cy) : box.top;
    static wchar_t line[kCellTextCapacity];
    SIZE lineSize = {};
    while (wrapper.NextLine(line, kCellTextCapacity, &lineSize)) {
        ExtTextOutW(dc, lineX(lineSize.cx), y, ETO_CLIPPED, &clip, line, static_cast<UINT>(std::wcslen(line)),
                    nullptr);
        y += first.cy;
        // Lines below the cell would be clipped anyway, so the loop ends early.
        if (y > clip.bottom) break;
    }
}

// --- Panes ----------------------------------------------------------------------------------------------

void PaintPane(App& app, HDC dc, const CellRange& paneRange, const RECT& paneRect, const RECT& clip) {
    Sheet* sheet = ActiveSheet();
    // Layers go down row by row: gridline, backgrounds, texts, borders, filter arrows. Merged
    // areas follow after the last row and cover what the rows drew beneath them.
    if (!sheet || !RectanglesIntersect(paneRect, clip)) return;
    CellRange range = paneRange;
    range.lastCol = static_cast<int16_t>(std::min<int32_t>(range.lastCol, kLastColumn));
    RECT paneClip;
    IntersectRect(&paneClip, &app.cellArea, &paneRect);
    // The clip is the part common to the cell area, the pane and the area to be painted. Text from
    // cells beside the pane therefore shows only inside the pane.
    IntersectRect(&paneClip, &paneClip, &clip);
    ClipTo(dc, paneClip);
    // No font index is -1, so the first text selects its own font and colour.
    app.currentFontIndex = -1;
    // The former font is kept in a global until ReleaseCellFont, so one pane must be finished
    // before the next one starts.
    g_paneFont = SelectObject(dc, g_tabBarGdi.boldFont);
    HGDIOBJ oldBrush = SelectObject(dc, GridlineBrush());
    SetBkColor(dc, kCellBackground);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));

    static ColumnEdges edges;
    int32_t y = paneRect.top;
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row) {
        const int32_t height = app.ZoomHeight(sheet->GetVisibleRowHeightPixels(row));
        const RECT rowRect = {paneRect.left, y, paneRect.right, y + height};
        // Moved on before the tests below, so skipped rows still take up their height.
        y += height;
        if (height <= 0) continue;
        // Rows further down cannot be visible, so the loop ends. A row above the area is merely
        // skipped.
        if (rowRect.top >= clip.bottom || rowRect.top >= app.cellArea.bottom) break;
        if (!RectanglesIntersect(rowRect, clip)) continue;

        // The flags describe one row, so they are cleared for each. One column past the range is
        // included.
        for (int32_t c = range.firstCol; c <= std::min<int32_t>(range.lastCol + 1, kLastColumn); ++c)
            app.overflowFlags[c] = 0;
        // Text of cells beside the pane may flow into it.
        int32_t c0 = range.firstCol, c1 = range.lastCol;
        if (sheet->RowExists(row)) {
            // An empty first cell may show text that flows in from the left, so drawing begins at
            // the nearest used cell before the pane. An occupied first cell would stop such text.
            if (sheet->GetRowFirstColumn(row) < range.firstCol && !IsCellOccupied(range.firstCol, row)) {
                const int32_t before = sheet->PreviousUsedColumnInRow(row, range.firstCol);
                if (before >= 0) c0 = before;
            }
            if (!IsCellOccupied(range.lastCol, row)) {
                // Likewise on the right, where right-aligned or centred text of the next used cell
                // may reach back into the pane.
                const int32_t after = sheet->NextUsedColumnInRow(row, range.lastCol);
                if (after >= 0 && after <= kLastColumn) c1 = after;
            }
        }
        // One column beyond the last is cached, because DrawRowBorders looks at the left border
        // and background of the right-hand neighbour.
        for (int32_t c = c0; c <= std::min(c1 + 1, kLastColumn); ++c) app.xfCache[c] = sheet->GetCellFormat(c, row);

        if (sheet->showGridlines)
            PatBlt(dc, rowRect.left, rowRect.bottom - 1, rowRect.right - rowRect.left, 1, PATCOPY);
        // The whole row gets its background before the first text. Filling cell by cell would wipe
        // out text that has flowed into a neighbour.
        FillRowBackgrounds(app, dc, range, rowRect);

        MeasureEdges(app, range, paneRect.left, c0, c1, edges);
        for (int32_t c = c1; c >= c0; --c) {
            // A hidden column draws no text, not even into its empty neighbours.
            if (app.columnPixels[c] < 1) continue;
            const RECT cellRect = {edges.At(c), rowRect.top, edges.At(c + 1), rowRect.bottom};
            CellValue value;
            sheet->GetValue(c, row, value);
            if (value.type == kValueEmpty) continue;
            // Cells in merged areas leave their text to the loop after the rows, which places it
            // in the whole area.
            if (sheet->mergedRanges.FindContaining(c, row, nullptr) < 0)
                DrawCellText(app, dc, c, row, value, app.xfCache[c], cellRect, range, false);
            if (value.type == kValueString && g_workbook) {
                const int32_t icon = g_workbook->GetCellTaskIcon(sheet->index, c, row);
                if (const int32_t bitmap = TaskIconBitmapId(icon))
                    DrawBitmapResource(dc, app.instance, cellRect.right - 16, cellRect.top, 0, bitmap);
            }
        }
        // Must follow the texts of the row, which set the overflow flags that decide about
        // gridlines and right borders.
        DrawRowBorders(app, dc, row, range, rowRect);
        if (sheet->autoFilter.on && row == sheet->autoFilter.range.firstRow)
            PaintFilterArrows(app, dc, range, paneRect.left, rowRect.top);
    }

    // Merged areas: one fill, one text, their outer borders.
    for (const CellRange& merged : sheet->mergedRanges) {
        if (!merged.Intersects(range)) continue;
        RECT area;
        RangeRect(merged.FirstCell(), merged.LastCell(), area);
        CellValue value;
        int16_t formatIndex = -1;
        // The top left cell supplies both the text and the format of the whole area. A format
        // index left at -1 takes the table's first entry.
        sheet->GetValueAndFormat(merged.firstCol, merged.firstRow, value, formatIndex);
        const XfRecord& format = XfAt(formatIndex);
        COLORREF colour;
        const bool filled = FillColour(format, false, colour);
        RECT fill = area;
        // The same rule as for single cells: a coloured fill also covers the gridlines to the left
        // and above, an unfilled one leaves the line at its bottom.
        if (filled) {
            fill.left -= 1;
            fill.top -= 1;
        } else {
            fill.bottom -= 1;
        }
        RECT areaClip;
        IntersectRect(&areaClip, &fill, &paneClip);
        ClipTo(dc, areaClip);
        SetBkColor(dc, colour);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr);
        SetBkColor(dc, kCellBackground);
        if (!filled && sheet->showGridlines) {
            HGDIOBJ old = SelectObject(dc, GridlineBrush());
            // The fill has just covered the gridline at the area's right edge, so it is drawn
            // again.
            PatBlt(dc, area.right - 1, area.top, 1, area.bottom - area.top, PATCOPY);
            SelectObject(dc, old);
        }
        if (value.type != kValueEmpty)
            DrawCellText(app, dc, merged.firstCol, merged.firstRow, value, formatIndex, area, range, true);
        for (int32_t c = merged.firstCol; c <= merged.lastCol; ++c) {
            const int32_t x0 = app.ColumnLeft(c, false) - 1;
            const int32_t x1 = app.ColumnLeft(c + 1, false) - 1;
            // Borders are tested column by column, and the cell above the area counts too, since
            // either of the two may carry the border. The tests against 0 and the last row or
            // column keep the look-up inside the sheet.
            const bool top = XfAt(sheet->GetCellFormat(c, merged.firstRow)).GetTopBorderStyle() != 0 ||
                             (merged.firstRow > 0 &&
                              XfAt(sheet->GetCellFormat(c, merged.firstRow - 1)).GetBottomBorderStyle() != 0);
            const bool bottom = XfAt(sheet->GetCellFormat(c, merged.lastRow)).GetBottomBorderStyle() != 0 ||
                                (merged.lastRow < kLastRow &&
                                 XfAt(sheet->GetCellFormat(c, merged.lastRow + 1)).GetTopBorderStyle() != 0);
            if (top) FillBlack(dc, x0, area.top - 1, x1 - x0 + 1, 1);
            if (bottom) FillBlack(dc, x0, area.bottom - 1, x1 - x0 + 1, 1);
        }
        for (int32_t r = merged.firstRow; r <= merged.lastRow; ++r) {
            const int32_t y0 = app.RowTop(r, false) - 1;
            const int32_t y1 = app.RowTop(r + 1, false) - 1;
            const bool left = XfAt(sheet->GetCellFormat(merged.firstCol, r)).GetLeftBorderStyle() != 0 ||
                              (merged.firstCol > 0 &&
                               XfAt(sheet->GetCellFormat(merged.firstCol - 1, r)).GetRightBorderStyle() != 0);
            const bool right = XfAt(sheet->GetCellFormat(merged.lastCol, r)).GetRightBorderStyle() != 0 ||
                               (merged.lastCol < kLastColumn &&
                                XfAt(sheet->GetCellFormat(merged.lastCol + 1, r)).GetLeftBorderStyle() != 0);
            if (left) FillBlack(dc, area.left - 1, y0, 1, y1 - y0 + 1);
            if (right) FillBlack(dc, area.right - 1, y0, 1, y1 - y0 + 1);
        }
        // The clip was cut down to this area; the next merged area starts again from that of the
        // pane.
        ClipTo(dc, paneClip);
    }

    SelectObject(dc, oldBrush);
    ReleaseCellFont(dc);
}

void PaintPanes(App& app, HDC dc, const RECT& clip) {
    const Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    CellRange visible;
    VisibleRange(visible);
    // Nothing else covers the space past the sheet's last column and row.
    if (visible.lastCol >= kLastColumn || visible.lastRow >= kLastRow) {
        RECT white;
        if (IntersectRect(&white, &app.cellArea, &clip)) FillWhite(dc, white);
    }
    const CellRange& frozen = sheet->frozenBlock;
    const uint16_t lastRow = visible.lastRow;
    const int16_t lastCol = visible.lastCol;
    CellRange panes[4];
    int32_t count = 0;
    // Up to four panes. With rows 0 to 1 and column 0 frozen and the view scrolled to row 10,
    // column 5, they are the corner, rows 0 to 1 from column 5, column 0 from row 10, and the
    // scrolling part.
    if (sheet->frozenRows && sheet->frozenColumns)
        panes[count++] = CellRange{frozen.firstRow, frozen.firstCol, std::min(frozen.lastRow, lastRow),
                                   std::min(frozen.lastCol, lastCol)};
    if (sheet->frozenRows)
        panes[count++] = CellRange{frozen.firstRow, static_cast<int16_t>(sheet->leftColumn),
                                   std::min(frozen.lastRow, lastRow), lastCol};
    if (sheet->frozenColumns)
        panes[count++] = CellRange{static_cast<uint16_t>(sheet->topRow), frozen.firstCol, lastRow,
                                   std::min(frozen.lastCol, lastCol)};
    panes[count++] = visible;
    for (int32_t i = 0; i < count; ++i) {
        RECT paneRect;
        // A pane without visible size is left out, for example when its columns are all hidden.
        if (!RangeToScreenRect(panes[i], paneRect)) continue;
        PaintPane(app, dc, panes[i], paneRect, clip);
        // PaintPane leaves its own narrow clip behind; the next pane and the freeze lines need the
        // wider one.
        ClipTo(dc, clip);
    }
    // The freeze lines.
    if (sheet->frozenRows) {
        // The line takes the last pixel row before the first scrolling row.
        const int32_t y = app.RowTop(sheet->topRow, false) - 1;
        if (y <= app.cellArea.bottom) FillBlack(dc, app.cellArea.left, y, app.cellArea.right - app.cellArea.left, 1);
    }
    if (sheet->frozenColumns) {
        const int32_t x = app.ColumnLeft(sheet->leftColumn, false) - 1;
        FillBlack(dc, x, app.cellArea.top, 1, app.cellArea.bottom - app.cellArea.top);
    }
}

// --- Headers --------------------------------------------------------------------------------------------

void PaintCornerBox(App& app, HDC dc) {
    const Sheet* sheet = ActiveSheet();
    // The corner carries no label and is inverted when the whole sheet is selected.
    PaintHeaderFace(dc, app.cornerBox, nullptr, sheet && sheet->selection.range.IsWholeSheet());
}

void PaintColumnHeaders(App& app, HDC dc, const RECT& clip) {
    // Painted before the test of the strip, and not by PaintRowHeaders, so both kinds of paint
    // that show headings get the corner from here.
    PaintCornerBox(app, dc);
    const Sheet* sheet = ActiveSheet();
    const RECT& strip = app.columnHeaders;
    if (!sheet || !RectanglesIntersect(strip, clip)) return;
    HeaderFont font(dc, sheet->zoom);
    const CellRange& selected = sheet->selection.range;
    int32_t x = strip.left;
    int32_t column = sheet->frozenColumns ? sheet->frozenBlock.firstCol : sheet->leftColumn;
    while (x < strip.right && column <= kLastColumn) {
        const int32_t width = app.columnPixels[column];
        const RECT face = {x, strip.top, x + width, strip.bottom};
        if (width > 0) {
            wchar_t letters[kColumnTextCapacity];
            ColumnToLetters(column, letters, kColumnTextCapacity);
            PaintHeaderFace(dc, face, letters, selected.IsWholeColumnsContaining(column));
        }
        x += width;
        // After the last frozen column the headers jump to the first scrolled one: with columns 0
        // to 1 frozen and the view at 5 the order is 0, 1, 5, 6. The comparison keeps the column
        // from going back.
        if (sheet->frozenColumns && column == sheet->frozenBlock.lastCol && sheet->leftColumn > column)
            column = sheet->leftColumn;
        else
            ++column;
    }
    FillWhite(dc, RECT{x, strip.top, strip.right, strip.bottom});
    if ((app.outlineSymbols && sheet->columnOutlineLevels) || !app.formulaBar.permanent)
        FillBlack(dc, app.gridArea.left, app.gridArea.top, app.gridArea.right - app.gridArea.left, 1);
}

void PaintRowHeaders(App& app, HDC dc, const RECT& clip) {
    const Sheet* sheet = ActiveSheet();
    const RECT& strip = app.rowHeaders;
    if (!sheet || !RectanglesIntersect(strip, clip)) return;
    HeaderFont font(dc, sheet->zoom);
    const CellRange& selected = sheet->selection.range;
    int32_t y = strip.top;
    int32_t row = sheet->frozenRows ? sheet->frozenBlock.firstRow : sheet->topRow;
    while (y < strip.bottom && row <= kLastRow) {
        // Row heights have no table like the column widths and are looked up on the way. Hidden
        // rows take no space and get no header.
        const int32_t height = app.ZoomHeight(sheet->GetVisibleRowHeightPixels(row));
        const RECT face = {strip.left, y, strip.right, y + height};
        if (height > 0 && RectanglesIntersect(face, clip)) {
            wchar_t number[kRowTextCapacity];
            RowToText(row, number, kRowTextCapacity);
            PaintHeaderFace(dc, face, number, selected.IsWholeRowsContaining(row));
        }
        y += height;
        if (sheet->frozenRows && row == sheet->frozenBlock.lastRow && sheet->topRow > row)
            row = sheet->topRow;
        else
            ++row;
    }
    FillWhite(dc, RECT{strip.left, y, strip.right, strip.bottom});
    if (app.outlineSymbols && sheet->rowOutlineLevels)
        FillBlack(dc, app.gridArea.left, app.gridArea.top, 1, app.gridArea.bottom - app.gridArea.top);
}

// --- Outline bars ----------------------------------------------------------------------------------------

namespace {

// One outline bar: rows down the row bar, or columns across the column bar.
void PaintOutlineBar(App& app, HDC dc, const RECT& clip, bool rows) {
    const Sheet* sheet = ActiveSheet();
    // A sheet without levels in this direction has no bar to paint, and neither has a missing
    // sheet.
    const int32_t depth = sheet ? (rows ? sheet->rowOutlineLevels : sheet->columnOutlineLevels) : 0;
    const RECT& bar = rows ? app.rowOutlineBar : app.columnOutlineBar;
    if (depth == 0 || !RectanglesIntersect(bar, clip)) return;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_BTNFACE));
    const int32_t step = OutlineLevelSize();
    LOGFONTW logFont;
    SetDefaultLogFont(logFont);
    // The same enlargement below zoom 85 as for other text: zoom 100 gives 8, zoom 80 gives 88 * 8
    // / 100 = 7.
    logFont.lfHeight = sheet->zoom < 85 ? (sheet->zoom + 8) * 8 / 100 : sheet->zoom * 8 / 100;
    HFONT font = CreateFontIndirectW(&logFont);
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    if (sheet->showHeadings && !app.fullScreen) {
        int32_t x = rows ? app.rowOutlineBar.left + 1 : app.rowOutlineBar.right + 1;
        int32_t y = rows ? app.columnOutlineBar.bottom + 1 : app.columnOutlineBar.top + 1;
        for (int32_t level = 0; level < depth; ++level) {
            // A digit has room for one character, so levels past the ninth would also show 9.
            wchar_t digit[2] = {static_cast<wchar_t>(L'1' + std::min(level, 8)), 0};
            // For the row bar the buttons run to the right, for the column bar they run down; the
            // same step is used as for the symbols.
            PaintButtonFace(dc, RECT{x, y, x + step, y + step}, digit);
            (rows ? x : y) += step;
        }
        // The buttons keep the part of the bar beside the headers.
        if (rows)
            ExcludeClipRect(dc, bar.left, app.columnHeaders.top, bar.right, app.columnHeaders.bottom);
        else
            ExcludeClipRect(dc, app.rowHeaders.left, bar.top, app.rowHeaders.right, bar.bottom);
    }
    // The symbols, walking the rows (columns) shown: a dot per grouped row
    // in its level's column, and at each summary row a box, "+" when the
    // group above it is hidden, else "-" with a bracket up the group.
    const bool frozen = rows ? sheet->frozenRows != 0 : sheet->frozenColumns != 0;
    const int32_t firstFrozen = rows ? sheet->frozenBlock.firstRow : sheet->frozenBlock.firstCol;
    const int32_t lastFrozen = rows ? sheet->frozenBlock.lastRow : sheet->frozenBlock.lastCol;
    const int32_t scroll = rows ? sheet->topRow : sheet->leftColumn;
    const int32_t last = rows ? kLastRow : kLastColumn;
    const int32_t end = rows ? app.rowOutlineBar.bottom : app.columnOutlineBar.right;
    const int32_t barStart = rows ? bar.left : bar.top;
    auto sizeOf = [&](int32_t i) {
        // Hidden rows and columns have size 0. The walk below uses that to skip their symbols and
        // to tell a collapsed group.
        return rows ? app.ZoomHeight(sheet->GetVisibleRowHeightPixels(i)) : static_cast<int32_t>(app.columnPixels[i]);
    };
    auto levelOf = [&](int32_t i) { return rows ? sheet->GetRowOutlineLevel(i) : sheet->GetColumnOutlineLevel(i); };
    // A box or line given along and across the bar.
    auto fill = [&](int32_t along, int32_t across, int32_t length, int32_t width) {
        if (rows)
            FillBlack(dc, across, along, width, length);
        else
            FillBlack(dc, along, across, length, width);
    };
    int32_t at = rows ? app.cellArea.top : app.cellArea.left;
    const int32_t scrollStart = (rows ? app.RowTop(scroll, false) : app.ColumnLeft(scroll, false));
    for (int32_t i = frozen ? firstFrozen : scroll; i <= last && (at < end || levelOf(i) != 0);) {
        const int32_t size = sizeOf(i);
        const int32_t level = levelOf(i);
        if (size > 0) {
            // A dot of 2 by 2 pixels in the middle of the row, moved across the bar by one step
            // per level.
            if (level > 0) fill(at + size / 2 - 1, barStart + level * step + step / 2 + 1, 2, 2);
            const int32_t previous = i > 0 ? levelOf(i - 1) : 0;
            // A drop in level marks the end of a group. With levels 0, 1, 1, 0 the last row is the
            // summary row, and its box stands in the place of level 0.
            if (level < previous) {
                // The box is centred in a larger row, and in a smaller one it starts at the row's
                // own edge.
                const int32_t boxAlong = at + (size > step ? (size - step) / 2 : 0);
                const int32_t boxAcross = barStart + level * step + 1;
                RECT box = rows ? RECT{boxAcross, boxAlong, boxAcross + step, boxAlong + step}
                                : RECT{boxAlong, boxAcross, boxAlong + step, boxAcross + step};
                FillWhite(dc, box);
                fill(boxAlong, boxAcross, step, 1);
                fill(boxAlong + step - 1, boxAcross, 1, step);
                fill(boxAlong, boxAcross, 1, step);
                fill(boxAlong, boxAcross + step - 1, step, 1);
                // The minus, and the upright of the plus, kept inside the
                // frame however small the zoom makes the box.
                const int32_t inset = step > 6 ? 2 : 1;
                // With a step of 10 the inset is 2 and the stroke 6 long; with 3 it is 1 and 1;
                // with 2 nothing remains and the box stays empty.
                const int32_t stroke = step - 2 * inset;
                if (stroke > 0) FillBlack(dc, box.left + inset, box.top + step / 2, stroke, 1);
                // i is above 0 here, because the level before row 0 counts as 0 and no drop can
                // occur there.
                if (sizeOf(i - 1) == 0) {
                    if (stroke > 0) FillBlack(dc, box.left + step / 2, box.top + inset, 1, stroke);
                } else {
                    // Up the group from the row above while its level is
                    // higher, not into the frozen rows.
                    int32_t top = boxAlong;
                    const int32_t stop = frozen && i > lastFrozen ? lastFrozen + 1 : 0;
                    for (int32_t j = i - 1; j >= stop && levelOf(j) > level; --j) top -= sizeOf(j);
                    // Rows scrolled away still add their size in the loop above, so the bracket is
                    // cut at the place where the scrolling part begins.
                    if (frozen && i > lastFrozen) top = std::max(top, scrollStart);
                    const int32_t lineAcross = barStart + level * step + 3;
                    fill(top, lineAcross, boxAlong - 1 - top, 2);
                    // The short arm at the far end of the bracket, a third of a step long.
                    fill(top + 1, lineAcross, 2, step / 3);
                }
            }
        }
        at += size;
        // Skips the rows or columns scrolled away behind the frozen ones, as the headers do, so
        // that symbols stay beside their headers.
        i = frozen && i == lastFrozen && scroll > i ? scroll : i + 1;
    }
    if (font) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
}

}  // namespace

int32_t OutlineLevelSize() {
    const Sheet* sheet = ActiveSheet();
    const int32_t step = sheet ? sheet->zoom * 10 / 100 : 10;
    // At least 1, because the level look-ups divide by it: a zoom of 5 would otherwise give 5 * 10
    // / 100 = 0. Zoom 100 gives 10.
    return step > 0 ? step : 1;
}

// The inverse of the button positions, which start one pixel inside the bar. With the bar at 0 and
// a step of 10, x from 1 to 10 is level 1 and 11 begins level 2. The result is not limited to the
// levels the sheet has.
int32_t App::RowOutlineLevelAt(int32_t x) const { return (x - (rowOutlineBar.left + 1)) / OutlineLevelSize() + 1; }
int32_t App::ColumnOutlineLevelAt(int32_t y) const {
    return (y - (columnOutlineBar.top + 1)) / OutlineLevelSize() + 1;
}

void PaintRowOutlineBar(App& app, HDC dc, const RECT& clip) { PaintOutlineBar(app, dc, clip, true); }
void PaintColumnOutlineBar(App& app, HDC dc, const RECT& clip) { PaintOutlineBar(app, dc, clip, false); }

// --- The paint ---------------------------------------------------------------------------------------------

void PaintGrid(App& app, HDC dc, const RECT& updateRect) {
    Sheet* sheet = ActiveSheet();
    if (!sheet) return;
    // Runs before any drawing, since headers, cells and the column bar all read the pixel widths
    // it stores.
    MeasureColumns(app, dc);
    RECT client = {};
    GridClientRect(app, client);
    RECT layout = client;
    layout.top -= 1;
    app.ComputeLayout(layout, false);
    // The soft-key bar below the grid paints itself.
    RECT paintRect;
    if (!IntersectRect(&paintRect, &updateRect, &client)) SetRectEmpty(&paintRect);
    // Must be set before the first ClipTo of this paint, which would otherwise cut to the
    // rectangle of the paint before.
    g_paintClip = paintRect;
    // Flags of 0 mean that nobody asked for a certain redraw, for instance when another window has
    // uncovered this one; the update area is then painted in full.
    const uint16_t flags = sheet->redrawFlags;

    const bool tabsAsked = app.tabBar && app.tabBar->repaintRequested;
    if (app.dragMode == 0 || app.dragMode == 6 || tabsAsked || (flags & kRedrawAll) || flags == 0) {
        if (RectanglesIntersect(app.tabStripRect, paintRect)) {
            FillRect(dc, &app.tabStripRect, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
            if (app.tabBar) app.tabBar->PaintIfVisible(dc, paintRect);
            if (app.splitter) app.splitter->PaintIfVisible(dc, paintRect);
            SelectClipRgn(dc, nullptr);
            // The finished tab strip is cut out of the clip.
            ExcludeRect(dc, app.tabStripRect);
        }
        if (app.dragMode == 6 || tabsAsked) {
            if (app.tabBar) app.tabBar->repaintRequested = 0;
            // Leaves before the redraw flags are cleared, so a request for the grid stays noted
            // for a later paint.
            return;
        }
    }
    // The resize lines of drags 2 and 3 belong to the stylus handlers, which
    // this program does not route.
    if (!(flags & kRedrawAll) && !RectanglesIntersect(app.gridArea, paintRect)) return;

    if ((flags & (kRedrawAll | kRedrawScrolled)) || flags == 0) {
        const int32_t width = paintRect.right - paintRect.left;
        const int32_t height = paintRect.bottom - paintRect.top;
        // Sized by the client, not by the paint rectangle, so that the same coordinates hold in
        // the buffer and in the window.
        HDC buffer = width > 0 && height > 0 ? g_backBuffer.Get(dc, client.right, client.bottom) : nullptr;
        if (buffer) {
            // The window's pixels are fetched first because the grid painters do not cover all of
            // the rectangle; the tab strip, for one, was drawn directly. Otherwise old buffer
            // content would be copied over it.
            BitBlt(buffer, paintRect.left, paintRect.top, width, height, dc, paintRect.left, paintRect.top, SRCCOPY);
            PaintEverything(app, buffer, paintRect);
            BitBlt(dc, paintRect.left, paintRect.top, width, height, buffer, paintRect.left, paintRect.top, SRCCOPY);
        } else {
            PaintEverything(app, dc, paintRect);
        }
    } else if (flags & kRedrawSelection) {
        // Works directly on the window, because it changes pixels that are already there by
        // inverting them.
        PaintSelectionChange(app, dc, paintRect, *sheet);
    }

    sheet->redrawFlags = 0;
    // Remembers what is on the screen now. The next selection update compares with this state to
    // remove the old marks, so it must be stored after the drawing, not before.
    sheet->previousSelection = sheet->selection;
    app.previousPointSelection = app.pointSelection;
    sheet->previousLeftColumn = sheet->leftColumn;
    sheet->previousTopRow = sheet->topRow;
}
