/*
 * Packs and unpacks font and cell format (XF) records, compares them, and merges chosen attributes
 * of one into another. An XF attribute is a bit field described by a word, a shift and a width,
 * and the XF setters, the masked copy and the difference test work through these descriptions. A
 * loaded XF goes from 16 bytes through FileXfRecord::Read to FromFileXf; saving takes the reverse
 * path through ToFileXf and Write. Masks hold one entry per attribute: ClearDifferences switches
 * off the entries in which two records differ, and ApplyMasked copies those that are on.
 */
#include "model/format_records.h"

#include <cstddef>
#include <cstring>

// The XF layout matters: Equals compares the bytes before saveIndex as raw memory, and the 32-bit
// colourWord at offset 10 needs packed members, as natural alignment would move it to 12.
static_assert(offsetof(FontRecord, face) == 14);
static_assert(offsetof(FontRecord, saveIndex) == 79);
static_assert(offsetof(XfRecord, colourWord) == 10);
static_assert(offsetof(XfRecord, saveIndex) == 20);

namespace {

// Ends exactly where saveIndex starts, so two XFs that differ only in their save index compare
// equal.
constexpr size_t kXfLookBytes = 20;  // the part of an XF that Equals compares
constexpr uint8_t kProgramFontFamily = 34;  // variable pitch, Swiss
constexpr uint8_t kDefaultCharset = 1;

// --- XF bit fields ----------------------------------------------------------------

enum XfWord : uint8_t {
    kWordNone,
    kWordBorders,
    kWordFont,
    kWordProtection,
    kWordIndent,
    kWordSideColours,
    kWordColourWord,
    kWordAlignment,
    kWordRotation,
    kWordPatternColours,
    kWordNumberFormat,
};

// Where an attribute lives: its word, the position of its lowest bit and its width. A field must
// fit its word, because WriteWord cuts off whatever lies above the word's 8, 16 or 32 bits.
struct XfField {
    XfWord word;
    uint8_t shift;
    uint8_t bits;
};

// Four styles of 4 bits share the word: left 1, right 2, top 3 and bottom 4 give 0x4321.
constexpr XfField kBordersLeft{kWordBorders, 0, 4};
constexpr XfField kBordersRight{kWordBorders, 4, 4};
constexpr XfField kBordersTop{kWordBorders, 8, 4};
constexpr XfField kBordersBottom{kWordBorders, 12, 4};
constexpr XfField kLeftColour{kWordSideColours, 0, 7};
constexpr XfField kRightColour{kWordSideColours, 7, 7};
constexpr XfField kTopColour{kWordColourWord, 0, 7};
constexpr XfField kBottomColour{kWordColourWord, 7, 7};
constexpr XfField kFillPattern{kWordColourWord, 26, 6};
constexpr XfField kPatternColour{kWordPatternColours, 0, 7};
constexpr XfField kPatternBackground{kWordPatternColours, 7, 7};
constexpr XfField kHorizontal{kWordAlignment, 0, 3};
constexpr XfField kWrap{kWordAlignment, 3, 1};
constexpr XfField kVertical{kWordAlignment, 4, 3};
constexpr XfField kRotation{kWordRotation, 0, 8};
constexpr XfField kIndent{kWordIndent, 0, 4};
constexpr XfField kShrink{kWordIndent, 4, 1};
constexpr XfField kMerge{kWordIndent, 5, 1};
constexpr XfField kLocked{kWordProtection, 0, 1};
constexpr XfField kHidden{kWordProtection, 1, 1};
constexpr XfField kFontIndex{kWordFont, 0, 16};
constexpr XfField kNumberFormat{kWordNumberFormat, 0, 16};

// The field of each XfMask entry; the outline box has none.
constexpr XfField kMaskFields[kXfMaskCount] = {
    kNumberFormat,        // 0
    kBordersTop,          // 1
    kBordersLeft,         // 2
    kBordersBottom,       // 3
    kBordersRight,        // 4
    {kWordNone, 0, 0},    // 5 outline box
    kTopColour,           // 6
    kLeftColour,          // 7
    kBottomColour,        // 8
    kRightColour,         // 9
    kPatternColour,       // 10
    kPatternBackground,   // 11
    kFillPattern,         // 12
    kHorizontal,          // 13
    kVertical,            // 14
    kRotation,            // 15
    kWrap,                // 16
    kIndent,              // 17
    kShrink,              // 18
    kMerge,               // 19
    kLocked,              // 20
    kHidden,              // 21
    kFontIndex,           // 22
};

uint32_t ReadWord(const XfRecord& xf, XfWord word) {
    switch (word) {
    case kWordBorders: return xf.borders;
    case kWordFont: return xf.font;
    case kWordProtection: return xf.protection;
    case kWordIndent: return xf.indent;
    case kWordSideColours: return xf.sideColours;
    case kWordColourWord: return xf.colourWord;
    case kWordAlignment: return xf.alignment;
    case kWordRotation: return xf.rotation;
    case kWordPatternColours: return xf.patternColours;
    case kWordNumberFormat: return xf.numberFormat;
    case kWordNone: break;
    }
    return 0;
}

void WriteWord(XfRecord& xf, XfWord word, uint32_t value) {
    switch (word) {
    case kWordBorders: xf.borders = static_cast<uint16_t>(value); break;
    case kWordFont: xf.font = static_cast<uint16_t>(value); break;
    case kWordProtection: xf.protection = static_cast<uint16_t>(value); break;
    case kWordIndent: xf.indent = static_cast<uint16_t>(value); break;
    case kWordSideColours: xf.sideColours = static_cast<uint16_t>(value); break;
    case kWordColourWord: xf.colourWord = value; break;
    case kWordAlignment: xf.alignment = static_cast<uint8_t>(value); break;
    case kWordRotation: xf.rotation = static_cast<uint8_t>(value); break;
    case kWordPatternColours: xf.patternColours = static_cast<uint16_t>(value); break;
    case kWordNumberFormat: xf.numberFormat = static_cast<uint16_t>(value); break;
    case kWordNone: break;
    }
}

uint32_t FieldMask(XfField field) {
    // A shift by 32 would be undefined, hence the separate case for a full word. For kRightColour,
    // 7 bits at shift 7, the mask is 0x7F << 7 = 0x3F80.
    uint32_t ones = field.bits >= 32 ? 0xFFFFFFFFu : ((1u << field.bits) - 1u);
    return ones << field.shift;
}

uint32_t GetField(const XfRecord& xf, XfField field) {
    return (ReadWord(xf, field.word) & FieldMask(field)) >> field.shift;
}

// Replaces the field's bits; a value wider than the field is cut to it.
void SetField(XfRecord& xf, XfField field, uint32_t value) {
    uint32_t mask = FieldMask(field);
    uint32_t word = ReadWord(xf, field.word);
    // Clears the old bits, then sets the new ones and keeps the neighbours: vertical alignment 2
    // put into an alignment byte of 0x0B gives 0x2B.
    WriteWord(xf, field.word, (word & ~mask) | ((value << field.shift) & mask));
}

// The 3-bit line-style fields of the file form hold styles 0..7; the dashed
// styles above them are written as plain dashed so that the side keeps a line.
uint16_t FileLineStyle(int32_t style) {
    return static_cast<uint16_t>(style <= 7 ? style : 3);
}

}  // namespace

// --- Masks ------------------------------------------------------------------------

void FontMask::SetAll() {
    for (int32_t& entry : entries) entry = 1;
}

void FontMask::ClearAll() {
    for (int32_t& entry : entries) entry = 0;
}

void XfMask::SetAll() {
    for (int32_t& entry : entries) entry = 1;
    // The outline box has no bit field behind it, so it stays off here and the loops over the XF
    // mask skip it.
    entries[kXfMaskOutlineBox] = 0;
}

void XfMask::ClearAll() {
    for (int32_t& entry : entries) entry = 0;
}

// --- FontRecord -------------------------------------------------------------------

void FontRecord::SetDefault() {
    *this = FontRecord{};
    SetFace(L"Tahoma");
    // Heights are in twentieths of a point, so this is 10 points.
    height = 200;
    weight = kFontWeightNormal;
    colour = kFirstPaletteColour;
    family = kProgramFontFamily;
    charset = kDefaultCharset;
}

void FontRecord::SetItalic(bool on) {
    options = static_cast<uint16_t>(on ? (options | kFontItalic) : (options & ~kFontItalic));
}

void FontRecord::SetStrikeOut(bool on) {
    options = static_cast<uint16_t>(on ? (options | kFontStrikeOut) : (options & ~kFontStrikeOut));
}

// A null text gives an empty face. At most kFontFaceLength - 1 characters are taken and the rest
// of the field is zeroed, so it ends in a terminator and nothing of a longer old name remains.
void FontRecord::SetFace(const wchar_t* text) {
    int32_t length = 0;
    if (text) {
        while (length < kFontFaceLength - 1 && text[length] != 0) {
            face[length] = text[length];
            ++length;
        }
    }
    for (int32_t i = length; i < kFontFaceLength; ++i) face[i] = 0;
    faceLength = static_cast<uint8_t>(length);
}

// `out` needs room for kFontFaceLength characters: the last one is reserved for the terminator,
// even when the field itself has none.
void FontRecord::GetFace(wchar_t* out) const {
    int32_t i = 0;
    for (; i < kFontFaceLength - 1 && face[i] != 0; ++i) out[i] = face[i];
    out[i] = 0;
}

bool FontRecord::FaceEquals(const wchar_t* text) const {
    for (int32_t i = 0; i < kFontFaceLength; ++i) {
        if (face[i] != text[i]) return false;
        if (face[i] == 0) return true;
    }
    return text[kFontFaceLength] == 0;  // a face that fills the whole field
}

bool FontRecord::SameFaceText(const FontRecord& other) const {
    for (int32_t i = 0; i < kFontFaceLength; ++i) {
        if (face[i] != other.face[i]) return false;
        if (face[i] == 0) return true;
    }
    return true;
}

// Family and tag take no part, so fonts that differ just there count as equal. Underline is
// compared by its exact value, while the mask methods only ask whether there is one.
bool FontRecord::Equals(const FontRecord& other) const {
    return (options & kFontLookOptions) == (other.options & kFontLookOptions) &&
           height == other.height && colour == other.colour && weight == other.weight &&
           escapement == other.escapement && underline == other.underline &&
           charset == other.charset && faceLength == other.faceLength && SameFaceText(other);
}

// Copies an attribute only where its entry is on and the two fonts differ, so the result tells
// whether anything changed. Some attributes are reduced on the way: bold becomes one of two
// weights, and underline 0 or 1.
bool FontRecord::ApplyMasked(const FontRecord& source, const FontMask& mask) {
    bool changed = false;
    if (mask.entries[kFontMaskBold] && source.IsBold() != IsBold()) {
        weight = source.IsBold() ? kFontWeightBold : kFontWeightNormal;
        changed = true;
    }
    if (mask.entries[kFontMaskItalic] && source.IsItalic() != IsItalic()) {
        SetItalic(source.IsItalic());
        changed = true;
    }
    if (mask.entries[kFontMaskUnderline] && (source.underline != 0) != (underline != 0)) {
        underline = source.underline != 0 ? 1 : 0;
        changed = true;
    }
    if (mask.entries[kFontMaskStrikeOut] && source.IsStrikeOut() != IsStrikeOut()) {
        SetStrikeOut(source.IsStrikeOut());
        changed = true;
    }
    // Sizes count in whole points: 210 and 200 both give 10 and change nothing, while 230 gives 11
    // and is stored as 220.
    if (mask.entries[kFontMaskSize] && source.height / 20 != height / 20) {
        height = static_cast<uint16_t>(source.height / 20 * 20);
        changed = true;
    }
    if (mask.entries[kFontMaskColour] && source.colour != colour) {
        colour = source.colour;
        changed = true;
    }
    if (mask.entries[kFontMaskFace] &&
        (!SameFaceText(source) || source.family != family || source.charset != charset)) {
        for (int32_t i = 0; i < kFontFaceLength; ++i) face[i] = source.face[i];
        faceLength = source.faceLength;
        family = source.family;
        charset = source.charset;
        changed = true;
    }
    return changed;
}

// Entries are only switched off, never on. A mask started with SetAll and passed through one call
// per font ends with the entries in which all of them match this one.
void FontRecord::ClearDifferences(const FontRecord& other, FontMask& mask) const {
    if (IsBold() != other.IsBold()) mask.entries[kFontMaskBold] = 0;
    if (IsItalic() != other.IsItalic()) mask.entries[kFontMaskItalic] = 0;
    if ((underline != 0) != (other.underline != 0)) mask.entries[kFontMaskUnderline] = 0;
    if (IsStrikeOut() != other.IsStrikeOut()) mask.entries[kFontMaskStrikeOut] = 0;
    if (height / 20 != other.height / 20) mask.entries[kFontMaskSize] = 0;
    if (colour != other.colour) mask.entries[kFontMaskColour] = 0;
    if (!SameFaceText(other)) mask.entries[kFontMaskFace] = 0;
}

void FontRecord::ToLogFont(LOGFONTW& out) const {
    std::memset(&out, 0, sizeof out);
    out.lfHeight = height / 14;
    out.lfWeight = weight;
    out.lfItalic = IsItalic() ? 1 : 0;
    out.lfUnderline = underline != 0 ? 1 : 0;
    out.lfStrikeOut = IsStrikeOut() ? 1 : 0;
    out.lfCharSet = charset;
    out.lfPitchAndFamily = kProgramFontFamily;
    GetFace(out.lfFaceName);
}

void SetDefaultLogFont(LOGFONTW& out) {
    std::memset(&out, 0, sizeof out);
    out.lfHeight = 210;
    out.lfWeight = kFontWeightNormal;
    out.lfCharSet = kDefaultCharset;
    out.lfPitchAndFamily = kProgramFontFamily;
}

// --- XfRecord ---------------------------------------------------------------------

void XfRecord::SetDefault() {
    // Saved across the reset, because assigning a fresh record would wipe the index this XF
    // already has.
    uint16_t keptSaveIndex = saveIndex;
    *this = XfRecord{};
    saveIndex = keptSaveIndex;
    SetLocked(true);
    SetVerticalAlignment(2);
    SetPatternColor(9);
    SetFillPattern(1);
}

bool XfRecord::Equals(const XfRecord& other) const {
    return std::memcmp(this, &other, kXfLookBytes) == 0;
}

// The setters from here on go through SetField, so a value that is too large loses its high bits:
// a border colour of 200 is stored as 200 - 128 = 72, and -1 sets every bit of the field.
void XfRecord::SetLocked(bool on) { SetField(*this, kLocked, on ? 1 : 0); }
void XfRecord::SetHidden(bool on) { SetField(*this, kHidden, on ? 1 : 0); }
void XfRecord::SetHorizontalAlignment(int32_t value) { SetField(*this, kHorizontal, static_cast<uint32_t>(value)); }
void XfRecord::SetWrapText(bool on) { SetField(*this, kWrap, on ? 1 : 0); }
void XfRecord::SetVerticalAlignment(int32_t value) { SetField(*this, kVertical, static_cast<uint32_t>(value)); }
void XfRecord::SetRotation(int32_t value) { SetField(*this, kRotation, static_cast<uint32_t>(value)); }
void XfRecord::SetIndent(int32_t value) { SetField(*this, kIndent, static_cast<uint32_t>(value)); }
void XfRecord::SetShrinkToFit(bool on) { SetField(*this, kShrink, on ? 1 : 0); }
void XfRecord::SetMerge(bool on) { SetField(*this, kMerge, on ? 1 : 0); }
void XfRecord::SetLeftBorderStyle(int32_t value) { SetField(*this, kBordersLeft, static_cast<uint32_t>(value)); }
void XfRecord::SetRightBorderStyle(int32_t value) { SetField(*this, kBordersRight, static_cast<uint32_t>(value)); }
void XfRecord::SetTopBorderStyle(int32_t value) { SetField(*this, kBordersTop, static_cast<uint32_t>(value)); }
void XfRecord::SetBottomBorderStyle(int32_t value) { SetField(*this, kBordersBottom, static_cast<uint32_t>(value)); }
void XfRecord::SetLeftBorderColor(int32_t value) { SetField(*this, kLeftColour, static_cast<uint32_t>(value)); }
void XfRecord::SetRightBorderColor(int32_t value) { SetField(*this, kRightColour, static_cast<uint32_t>(value)); }
void XfRecord::SetTopBorderColor(int32_t value) { SetField(*this, kTopColour, static_cast<uint32_t>(value)); }
void XfRecord::SetBottomBorderColor(int32_t value) { SetField(*this, kBottomColour, static_cast<uint32_t>(value)); }
void XfRecord::SetFillPattern(int32_t value) { SetField(*this, kFillPattern, static_cast<uint32_t>(value)); }
void XfRecord::SetPatternColor(int32_t value) { SetField(*this, kPatternColour, static_cast<uint32_t>(value)); }
void XfRecord::SetPatternBackgroundColor(int32_t value) { SetField(*this, kPatternBackground, static_cast<uint32_t>(value)); }

// True when the pattern colour lies outside the palette, is 9, or is 8 with pattern background 0;
// the fill pattern itself is not looked at. The palette starts at kFirstPaletteColour, so a
// paletteSize of 0 makes the answer true for every colour.
bool XfRecord::HasDefaultBackground(int32_t paletteSize) const {
    int32_t colour = GetPatternColor();
    if (colour < kFirstPaletteColour || colour >= kFirstPaletteColour + paletteSize) return true;
    if (colour == 9) return true;
    return colour == 8 && GetPatternBackgroundColor() == 0;
}

// A border style on one side is enough, and so is a fill pattern above 1, whatever its colour.
// With patterns 0 and 1 the pattern colour decides: it must be a palette colour up to 63 and not
// 9, the colour SetDefault gives.
bool XfRecord::HasVisibleDecoration() const {
    if (borders != 0) return true;
    if (GetFillPattern() > 1) return true;
    int32_t colour = GetPatternColor();
    return colour >= kFirstPaletteColour && colour <= 63 && colour != 9;
}

// The result is true even when no bit changes, so unlike the font version it cannot show a
// difference. The font and number format entries copy bare indexes, so both records must refer to
// the same tables.
bool XfRecord::ApplyMasked(const XfRecord& source, const XfMask& mask) {
    for (int32_t entry = 0; entry < kXfMaskCount; ++entry) {
        if (entry == kXfMaskOutlineBox || !mask.entries[entry]) continue;
        SetField(*this, kMaskFields[entry], GetField(source, kMaskFields[entry]));
    }
    return true;
}

void XfRecord::ClearDifferences(const XfRecord& other, XfMask& mask) const {
    for (int32_t entry = 0; entry < kXfMaskCount; ++entry) {
        // Merge is left out of the comparison, so its entry keeps whatever the caller put there.
        if (entry == kXfMaskOutlineBox || entry == kXfMaskMerge) continue;
        if (GetField(*this, kMaskFields[entry]) != GetField(other, kMaskFields[entry])) {
            mask.entries[entry] = 0;
        }
    }
}

// Spreads the 3-bit line styles of the file form over 4-bit fields. A styleWord of 0x10D1 holds
// top style 1, left 2, right 3 and top colour 8; with a fillWord of 0, borders becomes 0x0132 and
// colourWord 8. saveIndex is not touched.
void XfRecord::FromFileXf(const FileXfRecord& file) {
    font = file.font;
    numberFormat = file.numberFormat;
    protection = file.protection;

    uint32_t styles = file.styleWord;
    uint32_t fill = file.fillWord;
    borders = static_cast<uint16_t>(((styles >> 3) & 7) |         // left
                                    (((styles >> 6) & 7) << 4) |  // right
                                    ((styles & 7) << 8) |         // top
                                    (((fill >> 6) & 7) << 12));   // bottom
    sideColours = static_cast<uint16_t>(file.sideColours & 0x3FFF);
    colourWord = ((styles >> 9) & 0x7F) | (((fill >> 9) & 0x7F) << 7) | ((fill & 0x3F) << 26);
    patternColours = file.patternColours;
    alignment = file.alignment;
    // Carries bits 2 to 7 of the orientation byte in bits 10 to 15, clear of the indent, shrink
    // and merge fields, so that ToFileXf can put them back: orientation 0x06 gives indent 0x0400
    // and rotation 90, and is written as 0x06 again.
    indent = static_cast<uint16_t>(((file.orientation >> 2) & 0x3F) << 10);
    switch (file.orientation & 3) {
    case 2: rotation = 90; break;
    case 3: rotation = 255; break;
    default: rotation = 0; break;
    }
}

// The inverse of FromFileXf for what the file form can hold. Shrink and merge, which sit in the
// low bits of indent, are not written, and line styles above 7 become 3.
void XfRecord::ToFileXf(FileXfRecord& out) const {
    out = FileXfRecord{};
    out.numberFormat = numberFormat;
    out.font = font;
    out.protection = protection;
    out.alignment = alignment;
    out.styleWord = static_cast<uint16_t>(FileLineStyle(GetTopBorderStyle()) |
                                          (FileLineStyle(GetLeftBorderStyle()) << 3) |
                                          (FileLineStyle(GetRightBorderStyle()) << 6) |
                                          (GetTopBorderColor() << 9));
    out.fillWord = static_cast<uint16_t>(GetFillPattern() | (FileLineStyle(GetBottomBorderStyle()) << 6) |
                                         (GetBottomBorderColor() << 9));
    out.sideColours = static_cast<uint16_t>(sideColours & 0x3FFF);
    out.patternColours = patternColours;

    uint8_t orientation = 0;
    // Rotations other than 90, 180 and 255 are written as 0, and 180 comes back as 255 on reading.
    if (rotation == 90) orientation = 2;
    else if (rotation == 180 || rotation == 255) orientation = 3;
    // Bits 2-7 are the bits 10-15 of the indent word that reading filled.
    out.orientation = static_cast<uint8_t>(orientation | (((indent >> 10) & 0x3F) << 2));
}

// --- FileXfRecord -----------------------------------------------------------------

void FileXfRecord::Read(const uint8_t* bytes) {
    // Words are put together from single bytes, low byte first, so neither the alignment of
    // `bytes` nor the machine's byte order matters: 0x34 0x12 gives 0x1234. The record takes 16
    // bytes, all of which must be readable.
    auto word = [bytes](int offset) {
        return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    };
    styleWord = word(0);
    numberFormat = word(2);
    font = word(4);
    protection = word(6);
    patternColours = word(8);
    fillWord = word(10);
    sideColours = word(12);
    alignment = bytes[14];
    orientation = bytes[15];
}

// Uses the same offsets as Read, so a change to one must be made in the other. `bytes` needs room
// for 16 bytes.
void FileXfRecord::Write(uint8_t* bytes) const {
    auto put = [bytes](int offset, uint16_t value) {
        bytes[offset] = static_cast<uint8_t>(value & 0xFF);
        bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    put(0, styleWord);
    put(2, numberFormat);
    put(4, font);
    put(6, protection);
    put(8, patternColours);
    put(10, fillWord);
    put(12, sideColours);
    bytes[14] = alignment;
    bytes[15] = orientation;
}

// --- Built-in entries of a new workbook ----------------------------------------

FontRecord MakeBuiltinFont(int32_t index) {
    struct BuiltinFont {
        const wchar_t* face;
        uint16_t weight;
        uint16_t options;
        uint8_t tag;
    };
    // The index picks the row directly, so the order of the rows matters. Bold rows set option bit
    // 0 along with the bold weight.
    static const BuiltinFont kFonts[kBuiltinFontCount] = {
        {L"Tahoma", kFontWeightNormal, 0, 55},
        {L"Arial", kFontWeightBold, 1, 0},
        {L"Arial", kFontWeightNormal, 2, 0},
        {L"Arial", kFontWeightBold, 3, 0},
        {L"Arial", kFontWeightBold, 3, 0},
        {L"Arial", kFontWeightNormal, 0, 0},
    };
    // An index outside the table, such as -1, gets the first font.
    if (index < 0 || index >= kBuiltinFontCount) index = 0;
    const BuiltinFont& entry = kFonts[index];
    FontRecord font;
    font.SetFace(entry.face);
    font.tag = entry.tag;
    font.weight = entry.weight;
    font.options = entry.options;
    font.height = 200;
    font.colour = kFontColourAutomatic;
    font.family = 0;
    font.charset = kDefaultCharset;
    return font;
}

// Unlike SetDefault, this takes the automatic colours instead of colour 9 and sets no fill
// pattern.
XfRecord MakeDefaultXf() {
    XfRecord xf;
    xf.SetLocked(true);
    xf.SetVerticalAlignment(2);
    xf.SetPatternColor(kColourAutomatic);
    xf.SetPatternBackgroundColor(kColourAutomaticBackground);
    return xf;
}
