/*
 * Translates between cell format records and the plain numbers that format pages edit, where -1
 * stands for an attribute that is not common to the cells. ReadFormatCellsState produces such a
 * state and keeps the source records; BuildFormatCellsChange later compares the edited state with
 * the original one and returns records plus masks naming what to apply. Both steps must use the
 * same source, because details the state cannot express, such as the exact border style, are taken
 * from there. Deleting a custom number format shifts the indexes held in state and source. The
 * date functions split a pattern into three parts and two separators, check the parts and join
 * them again.
 */
#include "commands/format_cells.h"

#include <cwchar>

#include "model/cell_value.h"
#include "model/number_format.h"
#include "model/workbook.h"
#include "shell/app.h"

namespace {

// The palette colours that stand in for the automatic ones in the lists: automatic text is shown
// as black, an automatic background as white.
constexpr int32_t kBlack = 8;
constexpr int32_t kWhite = 9;
constexpr int32_t kCenterSelection = 6;  // XF value of list item 4
constexpr int32_t kThinLine = 1;

// The attribute when its mask entry stayed set, else -1.
int32_t IfCommon(int32_t entry, int32_t value) { return entry ? value : -1; }

// Set when the user changed it: determined now and not as it was.
bool Changed(int32_t edited, int32_t original) { return edited != -1 && edited != original; }

// One border side as the Border page sets it: a checked side keeps a line
// it has, else gets a thin one; its colour is 0 without a line and the
// automatic colour for a new line.
void ApplyBorderSide(XfRecord& xf, XfMask& mask, int32_t checked, int32_t style, void (XfRecord::*setStyle)(int32_t),
                     void (XfRecord::*setColour)(int32_t), XfMaskEntry styleEntry, XfMaskEntry colourEntry) {
    // With style 5, a checked side stays 5 and its colour is not touched; with style 0 it becomes
    // 1 in the automatic colour; unchecked, both style and colour become 0.
    const int32_t newStyle = checked ? (style != 0 ? style : kThinLine) : 0;
    (xf.*setStyle)(newStyle);
    // The style is always marked, the colour only when a line appears or goes, so a line that
    // stays does not have its colour overwritten.
    mask.entries[styleEntry] = 1;
    if (newStyle == 0) {
        (xf.*setColour)(0);
        mask.entries[colourEntry] = 1;
    } else if (style == 0) {
        (xf.*setColour)(kColourAutomatic);
        mask.entries[colourEntry] = 1;
    }
}

// Case matters: "m" or "D" is not a picture letter, and ParseDatePattern would take it for a
// separator.
bool IsPictureLetter(wchar_t c) { return c == L'M' || c == L'y' || c == L'd'; }

// The first letter of a part's picture; 0 for none.
wchar_t PictureLetter(int32_t part) {
    // DatePicture gives an empty text, not null, for part 0 or an index out of range, so reading
    // its first character yields the terminating 0.
    const wchar_t* picture = DatePicture(part);
    return picture[0];
}

}  // namespace

bool FormatCellsState::Differs(const FormatCellsState& other) const {
    // The two lists are compared position by position, so a new field has to be added to both at
    // the same place. The face is an array and is compared separately below.
    const int32_t* mine[] = {&numberFormat, &horizontal, &vertical, &wrap, &merge, &charset, &pitchAndFamily,
                             &size, &fontColour, &backColour, &bold, &italic, &underline, &left, &right, &top,
                             &bottom, &outline, &locked, &hidden};
    const int32_t* theirs[] = {&other.numberFormat, &other.horizontal, &other.vertical, &other.wrap, &other.merge,
                               &other.charset, &other.pitchAndFamily, &other.size, &other.fontColour,
                               &other.backColour, &other.bold, &other.italic, &other.underline, &other.left,
                               &other.right, &other.top, &other.bottom, &other.outline, &other.locked,
                               &other.hidden};
    for (size_t i = 0; i < sizeof mine / sizeof mine[0]; ++i)
        if (*mine[i] != *theirs[i]) return true;
    return std::wcsncmp(face, other.face, kFontFaceLength) != 0;
}

bool FormatCellsState::IsDateFormat() const {
    if (!g_workbook) return false;
    // A number format that is not common (-1) is looked up as format 0.
    const NumberFormat* format = GetNumberFormat(g_workbook->numberFormats, numberFormat < 0 ? 0 : numberFormat);
    return format && format->kind == kValueDateTime;
}

// The first four entries are out of palette order; from the fifth on the colour is the index plus
// 6, so index 4 gives 10 and index 5 gives 11. An index outside the list gives -1.
int32_t ColorFromListIndex(int32_t index) {
    switch (index) {
        case 0: return kBlack;
        case 1: return kWhite;
        case 2: return 22;
        case 3: return 23;
        default: return index >= 4 && index < kColourListCount ? index + 6 : -1;
    }
}

// Searches through ColorFromListIndex, so the mapping is written down only once. A colour the list
// does not offer gives -1, the same as a mixed one, and is left alone unless the user picks
// another.
int32_t ListIndexFromColor(int32_t colour) {
    for (int32_t i = 0; i < kColourListCount; ++i)
        if (ColorFromListIndex(i) == colour) return i;
    return -1;
}

void ReadFormatCellsState(const XfRecord& xf, const XfMask& xfMask, const FontRecord& font, const FontMask& fontMask,
                          FormatCellsState& state, FormatCellsSource& source) {
    const int32_t* x = xfMask.entries;
    const int32_t* f = fontMask.entries;
    // Starts from the defaults, which remain in every field whose mask entry is clear and that is
    // not assigned below.
    state = FormatCellsState{};
    source.xf = xf;
    source.font = font;

    state.numberFormat = IfCommon(x[kXfMaskNumberFormat], xf.numberFormat);
    const int32_t horizontal = xf.GetHorizontalAlignment();
    // Alignments 0 to 3 are their own list positions and 6 is position 4. The others have no list
    // item, so the field keeps its default.
    if (x[kXfMaskHorizontalAlignment] && horizontal <= 3) state.horizontal = horizontal;
    if (x[kXfMaskHorizontalAlignment] && horizontal == kCenterSelection) state.horizontal = 4;
    state.vertical = IfCommon(x[kXfMaskVerticalAlignment], xf.GetVerticalAlignment());
    state.wrap = IfCommon(x[kXfMaskWrapText], xf.IsWrapText() ? 1 : 0);
    state.merge = IfCommon(x[kXfMaskMerge], xf.IsMerge() ? 1 : 0);

    // Face, character set and family share one mask entry and are read, and later written,
    // together.
    if (f[kFontMaskFace]) {
        font.GetFace(state.face);
        state.charset = font.charset;
        state.pitchAndFamily = font.family;
    }
    // Font heights are in twentieths of a point: 240 gives 12. The division drops a fraction, so
    // 210 shows as 10, but the height is rewritten only if the size is changed.
    state.size = IfCommon(f[kFontMaskSize], font.height / 20);
    if (f[kFontMaskColour]) {
        const int32_t colour = font.colour == kFontColourAutomatic ? kBlack : font.colour;
        state.fontColour = ListIndexFromColor(colour);
        // Black and automatic share a list item; this flag keeps the difference for
        // BuildFormatCellsChange.
        source.fontColourWasBlack = font.colour == kBlack;
    }
    if (x[kXfMaskPatternColour]) {
        const int32_t colour = xf.GetPatternColor() == kColourAutomatic ? kWhite : xf.GetPatternColor();
        state.backColour = ListIndexFromColor(colour);
        source.backColourWasWhite = xf.GetPatternColor() == kWhite;
    }
    // Only the exact bold weight counts as bold.
    state.bold = IfCommon(f[kFontMaskBold], font.weight == kFontWeightBold ? 1 : 0);
    state.italic = IfCommon(f[kFontMaskItalic], font.IsItalic() ? 1 : 0);
    // Every underline style reads as 1. A style other than the single one survives as long as the
    // user does not change the setting.
    state.underline = IfCommon(f[kFontMaskUnderline], font.underline != 0 ? 1 : 0);

    // The sides are reduced to line or no line; the actual styles stay in source.xf.
    state.left = IfCommon(x[kXfMaskLeftStyle], xf.GetLeftBorderStyle() != 0 ? 1 : 0);
    state.right = IfCommon(x[kXfMaskRightStyle], xf.GetRightBorderStyle() != 0 ? 1 : 0);
    state.top = IfCommon(x[kXfMaskTopStyle], xf.GetTopBorderStyle() != 0 ? 1 : 0);
    state.bottom = IfCommon(x[kXfMaskBottomStyle], xf.GetBottomBorderStyle() != 0 ? 1 : 0);
    // The outline is not read from the cells; it starts undetermined and counts only once it is
    // set to 1.
    state.outline = -1;
    state.locked = IfCommon(x[kXfMaskLocked], xf.IsLocked() ? 1 : 0);
    state.hidden = IfCommon(x[kXfMaskHidden], xf.IsHidden() ? 1 : 0);
}

// The records come back complete, as copies of the source with the edits applied, but only the
// attributes marked in the masks are meant to be applied. Returns false when nothing was marked.
bool BuildFormatCellsChange(const FormatCellsSource& source, const FormatCellsState& original,
                            const FormatCellsState& edited, XfRecord& xf, XfMask& xfMask, FontRecord& font,
                            FontMask& fontMask, bool& fontsChange) {
    xf = source.xf;
    font = source.font;
    xfMask.ClearAll();
    fontMask.ClearAll();
    int32_t* x = xfMask.entries;
    int32_t* f = fontMask.entries;

    // An attribute left at -1 is not marked, so mixed cells keep their own values. Going from -1
    // to 0 does count as a change.
    if (Changed(edited.numberFormat, original.numberFormat)) {
        xf.numberFormat = static_cast<uint16_t>(edited.numberFormat);
        x[kXfMaskNumberFormat] = 1;
    }
    if (Changed(edited.horizontal, original.horizontal)) {
        xf.SetHorizontalAlignment(edited.horizontal == 4 ? kCenterSelection : edited.horizontal);
        x[kXfMaskHorizontalAlignment] = 1;
    }
    if (Changed(edited.vertical, original.vertical)) {
        xf.SetVerticalAlignment(edited.vertical);
        x[kXfMaskVerticalAlignment] = 1;
    }
    if (Changed(edited.wrap, original.wrap)) {
        xf.SetWrapText(edited.wrap != 0);
        x[kXfMaskWrapText] = 1;
    }
    if (Changed(edited.merge, original.merge)) {
        xf.SetMerge(edited.merge != 0);
        x[kXfMaskMerge] = 1;
    }

    // An empty face means that none was determined. A different character set alone is enough to
    // write the font name again.
    if (edited.face[0] && (std::wcsncmp(edited.face, original.face, kFontFaceLength) != 0 ||
                           edited.charset != original.charset)) {
        font.SetFace(edited.face);
        font.charset = static_cast<uint8_t>(edited.charset);
        font.family = static_cast<uint8_t>(edited.pitchAndFamily);
        f[kFontMaskFace] = 1;
    }
    if (Changed(edited.size, original.size)) {
        font.height = static_cast<uint16_t>(edited.size * 20);
        f[kFontMaskSize] = 1;
    }
    if (Changed(edited.fontColour, original.fontColour)) {
        int32_t colour = ColorFromListIndex(edited.fontColour);
        // The black item means automatic unless the source font was explicitly black. Going from
        // colour 10 to the first item gives 8 and then the automatic colour.
        if (colour == kBlack && !source.fontColourWasBlack) colour = kFontColourAutomatic;
        font.colour = static_cast<uint16_t>(colour);
        f[kFontMaskColour] = 1;
    }
    if (Changed(edited.backColour, original.backColour)) {
        int32_t colour = ColorFromListIndex(edited.backColour);
        if (colour == kWhite && !source.backColourWasWhite) colour = kColourAutomatic;
        xf.SetPatternColor(colour);
        // A colour shows only with a fill pattern, so pattern 0 becomes 1 while an existing
        // pattern is kept. The automatic colour removes the fill. Both entries are marked so that
        // colour and pattern arrive together.
        if (colour != kColourAutomatic && xf.GetFillPattern() == 0) xf.SetFillPattern(1);
        if (colour == kColourAutomatic && xf.GetFillPattern() != 0) xf.SetFillPattern(0);
        x[kXfMaskPatternColour] = 1;
        x[kXfMaskFillPattern] = 1;
    }
    if (Changed(edited.bold, original.bold)) {
        font.weight = edited.bold ? kFontWeightBold : kFontWeightNormal;
        f[kFontMaskBold] = 1;
    }
    if (Changed(edited.italic, original.italic)) {
        font.SetItalic(edited.italic != 0);
        f[kFontMaskItalic] = 1;
    }
    if (Changed(edited.underline, original.underline)) {
        font.underline = edited.underline ? 1 : 0;
        f[kFontMaskUnderline] = 1;
    }

    // The sides are judged by the styles the source had, which decide between keeping a line and
    // starting a thin one.
    const XfRecord before = source.xf;
    if (Changed(edited.left, original.left))
        ApplyBorderSide(xf, xfMask, edited.left, before.GetLeftBorderStyle(), &XfRecord::SetLeftBorderStyle,
                        &XfRecord::SetLeftBorderColor, kXfMaskLeftStyle, kXfMaskLeftColour);
    if (Changed(edited.right, original.right))
        ApplyBorderSide(xf, xfMask, edited.right, before.GetRightBorderStyle(), &XfRecord::SetRightBorderStyle,
                        &XfRecord::SetRightBorderColor, kXfMaskRightStyle, kXfMaskRightColour);
    if (Changed(edited.top, original.top))
        ApplyBorderSide(xf, xfMask, edited.top, before.GetTopBorderStyle(), &XfRecord::SetTopBorderStyle,
                        &XfRecord::SetTopBorderColor, kXfMaskTopStyle, kXfMaskTopColour);
    if (Changed(edited.bottom, original.bottom))
        ApplyBorderSide(xf, xfMask, edited.bottom, before.GetBottomBorderStyle(), &XfRecord::SetBottomBorderStyle,
                        &XfRecord::SetBottomBorderColor, kXfMaskBottomStyle, kXfMaskBottomColour);
    // The outline has no field in the record; the mask entry alone carries the request.
    if (edited.outline == 1) x[kXfMaskOutlineBox] = 1;

    if (Changed(edited.locked, original.locked)) {
        xf.SetLocked(edited.locked != 0);
        x[kXfMaskLocked] = 1;
    }
    if (Changed(edited.hidden, original.hidden)) {
        xf.SetHidden(edited.hidden != 0);
        x[kXfMaskHidden] = 1;
    }

    fontsChange = false;
    for (int32_t i = 0; i < kFontMaskCount; ++i)
        if (f[i]) fontsChange = true;
    // Any font change is also marked in the cell mask. This has to come before the scan below, or
    // a change of nothing but bold would be reported as no change.
    if (fontsChange) x[kXfMaskFont] = 1;
    for (int32_t i = 0; i < kXfMaskCount; ++i)
        if (x[i]) return true;
    return false;
}

namespace {

// After deleting format 20, 20 becomes 0, 23 becomes 22, and 5 or an undetermined -1 stays.
void RenumberAfterDelete(int32_t& format, int32_t deleted) {
    if (format == deleted)
        format = 0;
    else if (format > deleted)
        --format;
}

}  // namespace

// Returns false, with nothing changed here, when there is no workbook or it refuses the deletion.
// Only the opened state and the source are renumbered; a separate edited state is not touched.
bool DeleteCustomNumberFormat(int32_t index, FormatCellsState& opened, FormatCellsSource& source) {
    if (!g_workbook || !g_workbook->DeleteNumberFormat(index)) return false;
    // Cleared only after the deletion succeeded, so a refused one keeps the undo steps. The
    // deletion itself cannot be undone.
    g_app.undoHistory.Clear();
    g_workbook->SetModified(true);
    RenumberAfterDelete(opened.numberFormat, index);
    // The record's field is 16 bits wide, while the helper changes a 32-bit value in place, hence
    // the detour through a local.
    int32_t sourceFormat = source.xf.numberFormat;
    RenumberAfterDelete(sourceFormat, index);
    source.xf.numberFormat = static_cast<uint16_t>(sourceFormat);
    return true;
}

// --- Date & Time Format ----------------------------------------------------------------

const wchar_t* DatePicture(int32_t index) {
    // The positions are the part numbers kept in DateParts, with 0 for no part; the try order in
    // ParseDatePattern refers to them.
    static const wchar_t* const kPictures[kDatePictureCount] = {L"", L"d", L"M", L"MMM", L"yy", L"yyyy"};
    return index >= 0 && index < kDatePictureCount ? kPictures[index] : L"";
}

// "d/M/yyyy" gives parts 1, 2 and 5 with '/' twice. A null or empty pattern gives three zeros,
// which AreDatePartsValid rejects.
DateParts ParseDatePattern(const wchar_t* pattern) {
    // Longest first, as a pattern is read.
    static const int32_t kTryOrder[] = {5, 4, 3, 2, 1};
    DateParts out;
    const wchar_t* at = pattern ? pattern : L"";
    for (int32_t i = 0; i < 3; ++i) {
        out.parts[i] = 0;
        if (IsPictureLetter(*at)) {
            for (int32_t picture : kTryOrder) {
                const wchar_t* text = DatePicture(picture);
                const size_t length = std::wcslen(text);
                if (std::wcsncmp(at, text, length) == 0) {
                    out.parts[i] = picture;
                    at += length;
                    break;
                }
            }
            // A letter no picture fits ("y" alone) is passed over.
            if (out.parts[i] == 0) ++at;
        }
        // Three parts have only two separators between them, so the last round ends before it
        // would write a third.
        if (i == 2) break;
        out.separators[i] = 0;
        // One character is taken as the separator; 0 means the parts touch. A second one uses up
        // the next part: "d, MMM" gives parts 1, 0 and 3 with ',' and ' '.
        if (*at && !IsPictureLetter(*at)) out.separators[i] = *at++;
    }
    return out;
}

// Comparing first letters rejects two forms of the same part, such as "M" with "MMM". Absent parts
// compare as 0, so at most one of the three may be missing.
bool AreDatePartsValid(const DateParts& parts) {
    const wchar_t a = PictureLetter(parts.parts[0]);
    const wchar_t b = PictureLetter(parts.parts[1]);
    const wchar_t c = PictureLetter(parts.parts[2]);
    return a != b && a != c && b != c;
}

void BuildDatePattern(const DateParts& parts, wchar_t* out, int32_t capacity) {
    // A separator after the last part that is present would end the text
    // with it ("MMM yyyy-"); it is left out.
    const int32_t last = parts.parts[2] ? 2 : parts.parts[1] ? 1 : 0;
    // Each entry is a one-character text, empty unless filled below. Parts 3, 5 and 0 with '-'
    // give "MMM-yyyy"; a separator missing between present parts becomes a space.
    wchar_t separators[2][2] = {};
    for (int32_t i = 0; i < 2; ++i)
        if (i < last) separators[i][0] = parts.separators[i] ? parts.separators[i] : L' ';
    std::swprintf(out, static_cast<size_t>(capacity), L"%ls%ls%ls%ls%ls", DatePicture(parts.parts[0]),
                  separators[0], DatePicture(parts.parts[1]), separators[1], DatePicture(parts.parts[2]));
}
