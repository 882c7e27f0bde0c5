// Formatting of ranges, the format common to a selection, the resetting of
// row and column records, and the best-fit row heights and column widths.
//
// A format change never edits a pooled record: the pools are shared by every
// cell. Each place in the range that carries a format takes the record that
// applies there now, merges the new attributes into a copy and points at the
// copy's find-or-add index.
#include <algorithm>
#include <cwchar>

#include "model/number_format.h"
#include "model/sheet.h"
#include "model/text_util.h"
#include "model/workbook.h"

namespace {

// Horizontal alignment "centre across the selection".
constexpr int32_t kAlignCentreAcross = 6;
// The height of a row in the 10-point default font, in twips.
constexpr int32_t kMinimumRowHeight = 255;
// Column widths: a General number grows in 2-pixel steps up to this width.
constexpr int32_t kGeneralGrowthLimit = 299;
// Room left and right of a cell's text, in pixels.
constexpr int32_t kCellTextMargin = 6;

// Pool entries by index. An index outside the pool (a damaged file) reads
// as entry 0, and an empty pool as the built-in default.
const XfRecord& XfAt(const Workbook* book, int32_t index) {
    static const XfRecord fallback = MakeDefaultXf();
    if (!book || book->xfs.GetSize() == 0) return fallback;
    if (index < 0 || index >= book->xfs.GetSize()) index = 0;
    return book->xfs[index];
}

const FontRecord& FontAt(const Workbook* book, int32_t index) {
    static const FontRecord fallback = MakeBuiltinFont(0);
    if (!book || book->fonts.GetSize() == 0) return fallback;
    if (index < 0 || index >= book->fonts.GetSize()) index = 0;
    return book->fonts[index];
}

const NumberFormat* NumberFormatAt(const Workbook* book, int32_t index) {
    if (!book || index < 0 || index >= book->numberFormats.GetSize()) return nullptr;
    return &book->numberFormats[index];
}

// Font height in twips as a row height: the font with its leading.
int32_t RowHeightForFont(const FontRecord& font) { return font.height * 255 / 200; }

// A string holding cell-task markup.
bool HoldsCellTask(const CellValue& value) {
    return value.type == kValueString && std::wcsstr(CellValue::GetString(value), L"#Task:") != nullptr;
}

// A font created from a LOGFONT and selected into a device context while it
// lives; the previous font is selected back and the font deleted at the end.
class SelectedFont {
public:
    SelectedFont() = default;
    ~SelectedFont() { Release(); }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

    void Select(HDC dc, const LOGFONTW& logFont) {
        Release();
        font_ = CreateFontIndirectW(&logFont);
        if (!font_) return;
        dc_ = dc;
        previous_ = SelectObject(dc, font_);
    }
    void Release() {
        if (!font_) return;
        SelectObject(dc_, previous_);
        DeleteObject(font_);
        font_ = nullptr;
        dc_ = nullptr;
        previous_ = nullptr;
    }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

// The work of one ApplyFormat call: the given records, the range and the
// remembered base and result, so that a run of places with the same base
// costs one merge and one pool search.
class FormatApplier {
public:
    FormatApplier(Sheet& sheet, Workbook& book, const CellRange& range, const XfRecord& xf, const XfMask& xfMask,
                  const FontRecord& font, const FontMask& fontMask)
        : sheet_(sheet), book_(book), range_(range), source_(xf), xfMask_(xfMask), font_(font),
          fontMask_(fontMask), box_(xfMask.entries[kXfMaskOutlineBox] != 0) {}

    bool Failed() const { return failed_ || OutOfMemoryPending(); }

    // The result for a row or column record (never boxed); -1 on failure.
    int32_t RecordResult(int32_t base) { return Result(base, 0); }

    // Gives one cell the result for the format it showed before this call
    // (`base`) when that differs from what it shows now.
    void ApplyToCell(int32_t column, int32_t row, int32_t base) {
        int32_t sides = box_ ? EdgeSides(column, row) : 0;
        int32_t shown = sheet_.GetCellFormat(column, row);
        // Already showing the last result: merging again changes nothing.
        if (sides == 0 && base == lastResult_ && shown == base) return;
        int32_t result = Result(base, sides);
        if (result < 0) return;
        if (result == 0 && FallbackFormat(column, row) != 0) {
            // Own format 0 would let the row's or column's format show
            // through: the cell needs an index above 0 with the default look.
            result = DefaultTwin();
            if (result < 0) return;
        }
        if (result == shown) return;
        Cell cell;
        sheet_.GetCell(column, row, cell);
        cell.format = static_cast<int16_t>(result);
        sheet_.SetCellWithRelease(column, row, cell, false);
    }

private:
    enum Side { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

    int32_t EdgeSides(int32_t column, int32_t row) const {
        int32_t sides = 0;
        if (column == range_.firstCol) sides |= kLeft;
        if (column == range_.lastCol) sides |= kRight;
        if (row == range_.firstRow) sides |= kTop;
        if (row == range_.lastRow) sides |= kBottom;
        return sides;
    }

    // The format a cell shows when it has none of its own.
    int32_t FallbackFormat(int32_t column, int32_t row) const {
        const SheetRow* r = sheet_.GetRow(row);
        if (r && r->format != 0) return r->format;
        return sheet_.columns.GetFormat(column);
    }

    int32_t Result(int32_t base, int32_t sides) {
        if (failed_) return -1;
        if (sides == 0 && base == lastBase_) return lastResult_;
        int32_t result = Compute(base, sides);
        if (result < 0) {
            failed_ = true;
            return -1;
        }
        if (sides == 0) {
            lastBase_ = base;
            lastResult_ = result;
        }
        return result;
    }

    int32_t Compute(int32_t base, int32_t sides) {
        bool baseInPool = base >= 0 && base < book_.xfs.GetSize();
        XfRecord copy = XfAt(&book_, base);
        XfRecord source = source_;
        if (xfMask_.entries[kXfMaskFont]) {
            int32_t fontIndex = copy.font < book_.fonts.GetSize() ? copy.font : 0;
            FontRecord merged = FontAt(&book_, fontIndex);
            if (merged.ApplyMasked(font_, fontMask_)) {
                fontIndex = book_.FindOrAddFont(merged);
                if (fontIndex < 0) return -1;
            }
            source.font = static_cast<uint16_t>(fontIndex);
        }
        copy.ApplyMasked(source, xfMask_);
        if (sides & kLeft) {
            copy.SetLeftBorderStyle(1);
            copy.SetLeftBorderColor(kColourAutomatic);
        }
        if (sides & kRight) {
            copy.SetRightBorderStyle(1);
            copy.SetRightBorderColor(kColourAutomatic);
        }
        if (sides & kTop) {
            copy.SetTopBorderStyle(1);
            copy.SetTopBorderColor(kColourAutomatic);
        }
        if (sides & kBottom) {
            copy.SetBottomBorderStyle(1);
            copy.SetBottomBorderColor(kColourAutomatic);
        }
        // Nothing changed: the place keeps its own index, even where the
        // pool holds an equal entry before it.
        if (baseInPool && copy.Equals(book_.xfs[base])) return base;
        return book_.FindOrAddXf(copy);
    }

    // An XF index above 0 whose record equals entry 0, added when the pool
    // has none.
    int32_t DefaultTwin() {
        if (defaultTwin_ >= 0) return defaultTwin_;
        if (book_.xfs.GetSize() == 0) return 0;
        XfRecord standard = book_.xfs[0];
        for (int32_t i = 1; i < book_.xfs.GetSize(); ++i)
            if (book_.xfs[i].Equals(standard)) return defaultTwin_ = i;
        int32_t added = book_.xfs.Add(standard);
        if (added < 0) failed_ = true;
        return defaultTwin_ = added;
    }

    Sheet& sheet_;
    Workbook& book_;
    CellRange range_;
    // Copies: the caller may pass pool entries, which a find-or-add can move.
    XfRecord source_;
    XfMask xfMask_;
    FontRecord font_;
    FontMask fontMask_;
    bool box_;
    bool failed_ = false;
    int32_t lastBase_ = -1;
    int32_t lastResult_ = -1;
    int32_t defaultTwin_ = -1;
};

}  // namespace

// --- Applying a format -------------------------------------------------------------

void Sheet::ApplyFormat(const CellRange& range, const XfRecord& xf, const XfMask& xfMask, const FontRecord& font,
                        const FontMask& fontMask) {
    Workbook* book = g_workbook;
    if (!book) return;
    FormatApplier applier(*this, *book, range, xf, xfMask, font, fontMask);
    const bool wholeColumns = range.IsWholeColumns();
    const bool wholeRows = range.IsWholeRows();
    const int32_t firstColumn = std::max<int32_t>(range.firstCol, 0);
    const int32_t lastColumn = std::min<int32_t>(range.lastCol, kLastColumn);
    const int32_t firstRow = range.firstRow;
    const int32_t lastRow = range.lastRow;

    // Whole columns: the column records carry the format for every row that
    // has no record; absent rows are never created.
    if (wholeColumns) {
        for (int32_t c = firstColumn; c <= lastColumn && !applier.Failed(); ++c) {
            int32_t base = columns.GetFormat(c);
            if (base < 1) base = 0;
            int32_t result = applier.RecordResult(base);
            if (result >= 0 && result != base) columns.SetFormat(c, c, static_cast<int16_t>(result));
        }
    }

    if (!wholeRows) {
        for (int32_t r = firstRow; r <= lastRow && !applier.Failed();
             r = wholeColumns ? NextRow(r) : r + 1) {
            if (wholeColumns && !RowExists(r)) continue;  // only the first row can be absent here
            const SheetRow* row = GetRow(r);
            for (int32_t c = firstColumn; c <= lastColumn && !applier.Failed(); ++c) {
                const Cell* cell = GetCellPtr(c, r);
                bool own = cell && cell->format > 0;
                // A cell that only shows its column's new format is covered.
                if (wholeColumns && !own && row->format == 0) continue;
                applier.ApplyToCell(c, r, GetCellFormat(c, r));
            }
        }
    }

    if (wholeRows) {
        int32_t lastColumnRecord = columns.entries.GetSize() - 1;
        bool columnFormatted = false;
        for (int32_t c = firstColumn; c <= std::min(lastColumn, lastColumnRecord); ++c)
            if (columns.GetFormat(c) != 0) columnFormatted = true;
        for (int32_t r = firstRow; r <= lastRow && !applier.Failed(); r = wholeColumns ? NextRow(r) : r + 1) {
            SheetRow* row = GetRow(r);
            if (!row && wholeColumns) continue;
            int32_t previousRowFormat = row ? row->format : 0;
            if (row) {
                if (row->format != 0 || !wholeColumns) {
                    int32_t result = applier.RecordResult(row->format);
                    if (result < 0) break;
                    row->format = static_cast<uint16_t>(result);
                }
            } else {
                int32_t result = applier.RecordResult(0);
                if (result < 0) break;
                if (result != 0) {
                    row = GetOrCreateRow(r);
                    if (!row) break;
                    row->format = static_cast<uint16_t>(result);
                }
            }
            if (!row && !columnFormatted) continue;
            // Cells with a format of their own, and cells under a column
            // format that the row format now hides, get the merge of what
            // they showed with the new attributes.
            int32_t endColumn = row ? row->EndColumn() - 1 : -1;
            int32_t last = std::min(lastColumn, std::max(endColumn, lastColumnRecord));
            for (int32_t c = firstColumn; c <= last && !applier.Failed(); ++c) {
                const Cell* cell = GetCellPtr(c, r);
                bool own = cell && cell->format > 0;
                if (wholeColumns && !own && previousRowFormat == 0) continue;  // the column record covers it
                int32_t base;
                if (own)
                    base = cell->format;
                else if (previousRowFormat != 0)
                    base = previousRowFormat;
                else
                    base = std::max<int32_t>(columns.GetFormat(c), 0);
                applier.ApplyToCell(c, r, base);
            }
        }
    }
}

void Sheet::ApplyFormatToSelection(const XfRecord& xf, const XfMask& xfMask, const FontRecord& font,
                                   const FontMask& fontMask) {
    ApplyFormat(selection.range, xf, xfMask, font, fontMask);
}

// --- The format common to a selection ----------------------------------------------

void Sheet::GetSelectionFormat(XfRecord& xf, XfMask& xfMask, FontRecord& font, FontMask& fontMask) const {
    const Workbook* book = g_workbook;
    xf = XfAt(book, GetCellFormat(selection.activeColumn, selection.activeRow));
    xfMask.SetAll();
    int32_t merged = mergedRanges.FindInside(selection.range);
    if (merged >= 0) {
        if (mergedRanges[merged].Equals(selection.range))
            xf.SetMerge(true);
        else
            xfMask.entries[kXfMaskMerge] = 0;
    }
    font = FontAt(book, xf.font);
    fontMask.SetAll();
    GetSelectionFormatMasks(selection.range, xf, xfMask, font, fontMask);
}

void Sheet::GetSelectionFormatMasks(const CellRange& range, const XfRecord& xf, XfMask& xfMask,
                                    const FontRecord& font, FontMask& fontMask) const {
    const Workbook* book = g_workbook;
    const int32_t firstColumn = std::max<int32_t>(range.firstCol, 0);
    const int32_t lastColumn = std::min<int32_t>(range.lastCol, kLastColumn);
    int32_t previous = -1;
    bool absentVisited = false;
    // Every absent row shows the same row and column formats: one of them
    // stands for all.
    for (int32_t r = range.firstRow; r <= range.lastRow; ++r) {
        if (!RowExists(r)) {
            if (absentVisited) {
                int32_t next = NextRow(r);
                if (next > range.lastRow) break;
                r = next;
            } else {
                absentVisited = true;
            }
        }
        for (int32_t c = firstColumn; c <= lastColumn; ++c) {
            int32_t index = GetCellFormat(c, r);
            if (index == previous) continue;
            previous = index;
            const XfRecord& other = XfAt(book, index);
            xf.ClearDifferences(other, xfMask);
            font.ClearDifferences(FontAt(book, other.font), fontMask);
        }
    }
}

bool Sheet::SelectionHasHorizontalAlignment(int32_t alignment) const {
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    GetSelectionFormat(xf, xfMask, font, fontMask);
    return xfMask.entries[kXfMaskHorizontalAlignment] && xf.GetHorizontalAlignment() == alignment;
}

bool Sheet::IsSelectionBold() const {
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    GetSelectionFormat(xf, xfMask, font, fontMask);
    return fontMask.entries[kFontMaskBold] && font.weight == kFontWeightBold;
}

bool Sheet::IsSelectionItalic() const {
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    GetSelectionFormat(xf, xfMask, font, fontMask);
    return fontMask.entries[kFontMaskItalic] && font.IsItalic();
}

bool Sheet::IsSelectionUnderlined() const {
    XfRecord xf;
    XfMask xfMask;
    FontRecord font;
    FontMask fontMask;
    GetSelectionFormat(xf, xfMask, font, fontMask);
    return fontMask.entries[kFontMaskUnderline] && font.underline != 0;
}

int32_t Sheet::GetLeftBorderStyle(int32_t column, int32_t row) const {
    return XfAt(g_workbook, GetCellFormat(column, row)).GetLeftBorderStyle();
}
int32_t Sheet::GetRightBorderStyle(int32_t column, int32_t row) const {
    return XfAt(g_workbook, GetCellFormat(column, row)).GetRightBorderStyle();
}
int32_t Sheet::GetTopBorderStyle(int32_t column, int32_t row) const {
    return XfAt(g_workbook, GetCellFormat(column, row)).GetTopBorderStyle();
}
int32_t Sheet::GetBottomBorderStyle(int32_t column, int32_t row) const {
    return XfAt(g_workbook, GetCellFormat(column, row)).GetBottomBorderStyle();
}

// --- Row and column records ------------------------------------------------------

void Sheet::ResetRowAndColumnRecords(uint32_t firstCell, uint32_t lastCell) {
    int32_t firstRow = PackedCellRow(firstCell);
    int32_t lastRow = PackedCellRow(lastCell);
    int32_t firstColumn = PackedCellColumn(firstCell);
    int32_t lastColumn = PackedCellColumn(lastCell);
    if (lastRow - firstRow == kLastRow) columns.ResetRange(firstColumn, lastColumn);
    if (lastColumn - firstColumn == kLastColumn) {
        int32_t end = std::min(lastRow + 1, rows.GetSize());
        for (int32_t r = firstRow; r < end; ++r) {
            SheetRow* row = rows[r];
            if (!row) continue;
            row->flags = 0;
            row->format = 0;
            row->height = defaultRowHeight;
        }
    }
}

// --- Auto-fit --------------------------------------------------------------------

int32_t Sheet::ComputeDefaultRowHeight() const {
    const Workbook* book = g_workbook;
    int32_t height = kMinimumRowHeight;
    int32_t previousFormat = -1;
    int32_t lastFont = -1;
    int32_t last = std::max(1, columns.entries.GetSize() - 1);
    for (int32_t c = 0; c <= last; ++c) {
        int32_t format = columns.GetFormat(c);
        if (format == previousFormat) continue;
        previousFormat = format;
        int32_t font = XfAt(book, format).font;
        if (font == lastFont) continue;
        lastFont = font;
        height = std::max(height, RowHeightForFont(FontAt(book, font)));
    }
    return height;
}

int32_t Sheet::BestFitRowHeight(int32_t row, double pixelsPerWidthUnit) const {
    const SheetRow* record = GetRow(row);
    if (!record) return GetRowHeight(row);
    const Workbook* book = g_workbook;
    bool anyMerged = mergedRanges.AnyIntersects(CellRange{static_cast<uint16_t>(row), 0,
                                                          static_cast<uint16_t>(row), kLastColumn});
    int32_t lastColumn = record->EndColumn() - 1;
    if (record->format == 0) lastColumn = std::max(lastColumn, columns.entries.GetSize() - 1);
    lastColumn = std::min(lastColumn, kLastColumn);

    int32_t best = 0;
    int32_t previousFormat = -1;
    int32_t lastFont = -1;
    HDC screen = nullptr;
    // Column -1 stands for the row's own format.
    for (int32_t c = -1; c <= lastColumn; ++c) {
        int32_t format = c < 0 ? record->format : GetCellFormat(c, row);
        const XfRecord& xf = XfAt(book, format);
        int32_t mergedRows = 0;
        if (anyMerged && c >= 0) {
            CellRange area;
            if (mergedRanges.FindContaining(c, row, &area) >= 0) mergedRows = area.RowCount();
        }
        // A cell inside a merged area of several rows does not size the row;
        // its format is looked at again in the next cell outside one.
        if (format != previousFormat && mergedRows <= 1) {
            previousFormat = format;
            if (xf.font != lastFont) {
                lastFont = xf.font;
                best = std::max(best, RowHeightForFont(FontAt(book, xf.font)));
            }
        }
        // Wrapped text is measured cell by cell: two cells with the same
        // format can need different heights.
        if (c < 0 || !xf.IsWrapText() || mergedRows != 0) continue;
        const CellValue* value = GetValuePtr(c, row);
        if (!value || value->type != kValueString) continue;
        int32_t width = GetVisibleColumnWidthPixels(c, pixelsPerWidthUnit);
        if (xf.GetHorizontalAlignment() == kAlignCentreAcross) {
            for (int32_t next = c + 1; next < kLastColumn; ++next) {
                if (XfAt(book, GetCellFormat(next, row)).GetHorizontalAlignment() != kAlignCentreAcross ||
                    HasValue(next, row))
                    break;
                width += GetVisibleColumnWidthPixels(next, pixelsPerWidthUnit);
            }
        }
        if (width < 7) continue;
        if (!screen) screen = GetDC(nullptr);
        if (!screen) continue;
        LOGFONTW logFont;
        FontAt(book, xf.font).ToLogFont(logFont);
        SelectedFont selected;
        selected.Select(screen, logFont);
        WordWrapper wrapper;
        wrapper.Init(screen, CellValue::GetString(*value), width - kCellTextMargin);
        SIZE firstLine{0, 0};
        int32_t lines = wrapper.CountLines(&firstLine);
        best = std::max<int32_t>(best, lines * firstLine.cy * kTwipsPerPixel + 45);
    }
    if (screen) ReleaseDC(nullptr, screen);
    return best;
}

int32_t Sheet::BestFitColumnWidth(int32_t column, HDC dc, double pixelsPerWidthUnit) const {
    const Workbook* book = g_workbook;
    // A zoom read from a damaged file must not divide by zero.
    const int32_t percent = zoom > 0 ? zoom : 100;
    const int32_t scale = percent > 84 ? percent : percent + 8;
    const int32_t width = GetColumnWidthPixels(column, pixelsPerWidthUnit);
    const int32_t zoomedWidth = width * scale / 100;

    int32_t need = 0;
    bool measured = false;
    int32_t selectedFont = -1;
    SelectedFont font;
    wchar_t text[400];
    for (int32_t r = 0; r < rows.GetSize(); ++r) {
        const Cell* cell = GetCellPtr(column, r);
        if (!cell) continue;
        CellValue value;
        int16_t format = -1;
        GetValueAndFormat(column, r, value, format);
        if (value.type == kValueEmpty) continue;
        const XfRecord& xf = XfAt(book, format);
        if (xf.GetHorizontalAlignment() == kAlignCentreAcross || HoldsCellTask(cell->value)) continue;
        if (xf.font != selectedFont || selectedFont < 0) {
            selectedFont = xf.font;
            LOGFONTW logFont;
            FontAt(book, xf.font).ToLogFont(logFont);
            logFont.lfHeight = logFont.lfHeight * scale / 100;
            font.Select(dc, logFont);
        }
        const NumberFormat* numberFormat = NumberFormatAt(book, xf.numberFormat);
        int32_t cellNeed;
        if (value.type == kValueNumber && xf.numberFormat == 0) {
            // Widen until the General text fits whole (or keeps six
            // decimals); give up at the first width above the limit.
            cellNeed = need;
            while (!CellValue::FormatForDisplay(value, numberFormat, cellNeed - kCellTextMargin, text, 400, dc) &&
                   cellNeed <= kGeneralGrowthLimit)
                cellNeed += 2;
        } else {
            const wchar_t* shown = text;
            if (value.type == kValueString)
                shown = CellValue::GetString(value);
            else
                CellValue::FormatForDisplay(value, numberFormat, 1000, text, 400, dc);
            SIZE extent{0, 0};
            GetTextExtentPoint32W(dc, shown, static_cast<int>(std::wcslen(shown)), &extent);
            cellNeed = extent.cx + kCellTextMargin;
            if (value.type == kValueString && xf.IsWrapText() && extent.cx > zoomedWidth) cellNeed = zoomedWidth;
        }
        need = std::max<int32_t>(need, cellNeed);
        measured = true;
    }
    return measured ? need * 100 / percent : width;
}

void Sheet::AutoFitSelectedRows(double pixelsPerWidthUnit) {
    if (selection.range.IsWholeColumns()) {
        if (!customDefaultHeight) defaultRowHeight = static_cast<uint16_t>(ComputeDefaultRowHeight());
        for (int32_t r = 0; r < rows.GetSize(); ++r) {
            SheetRow* row = rows[r];
            if (!row || (row->flags & kRowCustomHeight)) continue;
            int32_t height = BestFitRowHeight(r, pixelsPerWidthUnit);
            if (height > 0) row->height = static_cast<uint16_t>(height & kRowHeightMask);
        }
        return;
    }
    for (int32_t r = selection.range.firstRow; r <= selection.range.lastRow; ++r) {
        SheetRow* row = GetRow(r);
        if (!row || (row->flags & kRowCustomHeight)) continue;
        int32_t height = BestFitRowHeight(r, pixelsPerWidthUnit);
        if (height > 0) row->height = static_cast<uint16_t>(height & kRowHeightMask);
    }
}
