// Font and cell-format records: the entries of the workbook's font pool and
// XF (cell-format) pool, the masks that say which attributes an operation
// applies or a selection shares, masked merge and difference, the conversion
// of a font to a LOGFONT and the 16-byte file form of an XF.
//
// Both records are packed and little-endian: the native writer stores them
// byte for byte, so their layout is part of the file format.
#pragma once
#include <cstdint>
#include <windows.h>

struct FileXfRecord;

// --- Colours -------------------------------------------------------------------
// Font colours: 8..63 name palette entry (index - 8); 0x7FFF is automatic.
// Border and pattern colours are 7 bits: 8..63 palette entries, 64 the
// window-text colour (automatic border colour), 65 the automatic background.
constexpr uint16_t kFontColourAutomatic = 0x7FFF;
constexpr uint16_t kColourAutomatic = 64;
constexpr uint16_t kColourAutomaticBackground = 65;
constexpr uint16_t kFirstPaletteColour = 8;

constexpr uint16_t kFontWeightNormal = 400;
constexpr uint16_t kFontWeightBold = 700;
constexpr int32_t kFontFaceLength = 32;  // characters, terminator included

enum FontOptions : uint16_t {
    kFontItalic = 0x0002,
    kFontStrikeOut = 0x0008,
    // The bits that change how a font looks; the others are carried along.
    kFontLookOptions = kFontItalic | kFontStrikeOut,
};

// Mask entries of FontMask.
enum FontMaskEntry : int32_t {
    kFontMaskBold = 0,
    kFontMaskItalic = 1,
    kFontMaskUnderline = 2,
    kFontMaskStrikeOut = 3,
    kFontMaskSize = 4,
    kFontMaskColour = 5,
    kFontMaskFace = 6,  // face with family and charset
    kFontMaskCount = 7,
};

// Mask entries of XfMask.
enum XfMaskEntry : int32_t {
    kXfMaskNumberFormat = 0,
    kXfMaskTopStyle = 1,
    kXfMaskLeftStyle = 2,
    kXfMaskBottomStyle = 3,
    kXfMaskRightStyle = 4,
    kXfMaskOutlineBox = 5,  // not an attribute of one record: a thin box round a range
    kXfMaskTopColour = 6,
    kXfMaskLeftColour = 7,
    kXfMaskBottomColour = 8,
    kXfMaskRightColour = 9,
    kXfMaskPatternColour = 10,
    kXfMaskPatternBackground = 11,
    kXfMaskFillPattern = 12,
    kXfMaskHorizontalAlignment = 13,
    kXfMaskVerticalAlignment = 14,
    kXfMaskRotation = 15,
    kXfMaskWrapText = 16,
    kXfMaskIndent = 17,
    kXfMaskShrinkToFit = 18,
    kXfMaskMerge = 19,
    kXfMaskLocked = 20,
    kXfMaskHidden = 21,
    kXfMaskFont = 22,  // the font index is replaced by the operation's font
    kXfMaskCount = 23,
};

// Which FontRecord attributes an operation applies (each entry 0 or 1).
class ByteCodeBuilder;

struct FontMask {
    int32_t entries[kFontMaskCount] = {};

    void SetAll();
    void ClearAll();
    // Command-stream arguments: entries 0 to 6 as SmallInts; the pop reads them back.
    void EmitArguments(ByteCodeBuilder& builder) const;
    void PopArguments();
};

// Which XfRecord attributes an operation applies (each entry 0 or 1), and a
// word that command streams carry along unread.
struct XfMask {
    int32_t entries[kXfMaskCount] = {};
    uint16_t extraWord = 0;

    // Every attribute but the outline box; the extra word stays.
    void SetAll();
    void ClearAll();
    // Command-stream arguments: entries 0 to 22, then the extra word.
    void EmitArguments(ByteCodeBuilder& builder) const;
    void PopArguments();
};

#pragma pack(push, 1)

// One entry of the font pool (81 bytes). Face characters are read and written
// by index: the array is not aligned in the packed record.
struct FontRecord {
    uint8_t tag = 0;        // carried along, not part of the look (built-in font 0 has 55)
    uint8_t underline = 0;  // 0 none, nonzero underlined
    uint16_t options = 0;   // FontOptions
    uint16_t height = 0;    // twips; 200 = 10 points
    uint16_t colour = 0;    // 8..63 palette entry, 0x7FFF automatic
    uint16_t weight = 0;    // 400 normal, 700 bold
    uint16_t escapement = 0;
    uint8_t family = 0;
    uint8_t charset = 0;
    wchar_t face[kFontFaceLength] = {};
    uint8_t faceLength = 0;
    uint16_t saveIndex = 0;  // number under which the native writer stored it

    // Tahoma 10 points, normal weight, colour index 8, family 34, charset 1.
    void SetDefault();
    // Command-stream arguments: tag, underline, options, height, colour,
    // weight, escapement, family, charset, face (String), face length.
    void EmitArguments(ByteCodeBuilder& builder) const;
    void PopArguments();
    void SetItalic(bool on);
    void SetStrikeOut(bool on);
    bool IsItalic() const { return (options & kFontItalic) != 0; }
    bool IsStrikeOut() const { return (options & kFontStrikeOut) != 0; }
    bool IsBold() const { return weight == kFontWeightBold; }

    // Stores a face name of at most 31 characters (longer names are cut),
    // terminated, and its length.
    void SetFace(const wchar_t* text);
    // Copies the face name, terminated, into `out` (32 characters).
    void GetFace(wchar_t* out) const;
    // True when the face text (up to its terminator) equals `text`.
    bool FaceEquals(const wchar_t* text) const;
    bool SameFaceText(const FontRecord& other) const;

    // Same look: the italic and strike-out bits, height, colour, weight,
    // escapement, underline, charset, face text and face length. The tag,
    // the save index, the family (never used for drawing) and the option bits
    // that do not change the look are ignored, so a font the program makes
    // finds a built-in font with the same look.
    bool Equals(const FontRecord& other) const;

    // Copies the attributes the mask selects from `source` where they differ;
    // true when anything changed.
    bool ApplyMasked(const FontRecord& source, const FontMask& mask);
    // Clears every mask entry whose attribute differs from `other`.
    void ClearDifferences(const FontRecord& other, FontMask& mask) const;

    void ToLogFont(LOGFONTW& out) const;
};

// One entry of the XF pool: 20 bytes in the BIFF8 XF bit layout, then the
// save index of the native writer (22 bytes).
struct XfRecord {
    uint16_t borders = 0;         // line styles: 0-3 left, 4-7 right, 8-11 top, 12-15 bottom
    uint16_t font = 0;            // font pool index
    uint16_t protection = 0;      // 0 locked, 1 formula hidden
    uint16_t indent = 0;          // 0-3 indent, 4 shrink to fit, 5 merge, 8-15 carried along
    uint16_t sideColours = 0;     // 0-6 left border colour, 7-13 right border colour
    uint32_t colourWord = 0;      // 0-6 top border colour, 7-13 bottom, 26-31 fill pattern
    uint8_t alignment = 0;        // 0-2 horizontal, 3 wrap, 4-6 vertical
    uint8_t rotation = 0;         // 0 none, 90, 180, 255 stacked
    uint16_t patternColours = 0;  // 0-6 pattern colour, 7-13 pattern background colour
    uint16_t numberFormat = 0;    // number-format pool index
    uint16_t saveIndex = 0;

    // All 20 bytes 0, then locked, vertical alignment bottom, pattern colour 9,
    // solid fill. The save index is left alone.
    void SetDefault();
    // All 20 bytes equal.
    bool Equals(const XfRecord& other) const;
    // Command-stream arguments: borders, number format, font, protection,
    // alignment | rotation << 8, indent, side colours, colour word (Int),
    // pattern colours; the pop reads them back in reverse.
    void EmitArguments(ByteCodeBuilder& builder) const;
    void PopArguments();

    // Single-field setters: each replaces one bit field (the value cut to the
    // field's width) and leaves every other bit as it was.
    void SetLocked(bool on);
    void SetHidden(bool on);
    void SetHorizontalAlignment(int32_t value);
    void SetWrapText(bool on);
    void SetVerticalAlignment(int32_t value);
    void SetRotation(int32_t value);
    void SetIndent(int32_t value);
    void SetShrinkToFit(bool on);
    void SetMerge(bool on);
    void SetLeftBorderStyle(int32_t value);
    void SetRightBorderStyle(int32_t value);
    void SetTopBorderStyle(int32_t value);
    void SetBottomBorderStyle(int32_t value);
    void SetLeftBorderColor(int32_t value);
    void SetRightBorderColor(int32_t value);
    void SetTopBorderColor(int32_t value);
    void SetBottomBorderColor(int32_t value);
    void SetFillPattern(int32_t value);
    void SetPatternColor(int32_t value);
    void SetPatternBackgroundColor(int32_t value);

    bool IsLocked() const { return (protection & 1) != 0; }
    bool IsHidden() const { return (protection & 2) != 0; }
    int32_t GetHorizontalAlignment() const { return alignment & 7; }
    bool IsWrapText() const { return (alignment & 8) != 0; }
    int32_t GetVerticalAlignment() const { return (alignment >> 4) & 7; }
    int32_t GetRotation() const { return rotation; }
    int32_t GetIndent() const { return indent & 15; }
    bool IsShrinkToFit() const { return (indent & 0x10) != 0; }
    bool IsMerge() const { return (indent & 0x20) != 0; }
    int32_t GetLeftBorderStyle() const { return borders & 15; }
    int32_t GetRightBorderStyle() const { return (borders >> 4) & 15; }
    int32_t GetTopBorderStyle() const { return (borders >> 8) & 15; }
    int32_t GetBottomBorderStyle() const { return (borders >> 12) & 15; }
    int32_t GetLeftBorderColor() const { return sideColours & 0x7F; }
    int32_t GetRightBorderColor() const { return (sideColours >> 7) & 0x7F; }
    int32_t GetTopBorderColor() const { return static_cast<int32_t>(colourWord & 0x7F); }
    int32_t GetBottomBorderColor() const { return static_cast<int32_t>((colourWord >> 7) & 0x7F); }
    int32_t GetFillPattern() const { return static_cast<int32_t>(colourWord >> 26); }
    int32_t GetPatternColor() const { return patternColours & 0x7F; }
    int32_t GetPatternBackgroundColor() const { return (patternColours >> 7) & 0x7F; }

    // True when the cell background is not painted: the pattern colour is no
    // palette entry, or is 9, or is 8 over pattern background colour 0.
    bool HasDefaultBackground(int32_t paletteSize) const;
    // True when a line, a fill pattern above solid or a pattern colour in
    // 8..63 other than 9 is visible.
    bool HasVisibleDecoration() const;

    // Copies the attributes the mask selects from `source` (the outline-box
    // entry is not read here). Always true.
    bool ApplyMasked(const XfRecord& source, const XfMask& mask);
    // Clears every mask entry whose attribute differs from `other`; the
    // outline-box and merge entries are never touched.
    void ClearDifferences(const XfRecord& other, XfMask& mask) const;

    void FromFileXf(const FileXfRecord& file);
    void ToFileXf(FileXfRecord& out) const;
};

#pragma pack(pop)

// The 16-byte XF of the file formats (native cell-format record of the old
// form, Excel 95); offsets in bytes, little-endian.
struct FileXfRecord {
    uint16_t styleWord = 0;       // 0: 0-2 top style, 3-5 left, 6-8 right, 9-15 top colour
    uint16_t numberFormat = 0;    // 2
    uint16_t font = 0;            // 4
    uint16_t protection = 0;      // 6
    uint16_t patternColours = 0;  // 8: 0-6 pattern colour, 7-13 pattern background
    uint16_t fillWord = 0;        // 10: 0-5 fill pattern, 6-8 bottom style, 9-15 bottom colour
    uint16_t sideColours = 0;     // 12: 0-6 left colour, 7-13 right colour
    uint8_t alignment = 0;        // 14
    uint8_t orientation = 0;      // 15: 0-1 orientation (0 none, 2 rotated 90, 3 stacked), 2-7 extra

    // Little-endian byte image (16 bytes).
    void Read(const uint8_t* bytes);
    void Write(uint8_t* bytes) const;
};

static_assert(sizeof(FontRecord) == 81, "font pool entries are 81 bytes");
static_assert(sizeof(XfRecord) == 22, "XF pool entries are 22 bytes");
static_assert(sizeof(FileXfRecord) == 16, "file XFs are 16 bytes");

// Height 210, weight 400, charset 1, pitch and family 34, no face name.
void SetDefaultLogFont(LOGFONTW& out);

// --- Built-in entries of a new workbook ----------------------------------------
// A new workbook's font pool starts with six built-in fonts (all 10 points,
// automatic colour, family 0, charset 1): 0 Tahoma (tag 55), 1 Arial bold,
// 2 Arial italic, 3 and 4 Arial bold italic, 5 Arial. Fonts 1 and 3 carry
// option bit 0 as the Excel files of that time did.
constexpr int32_t kBuiltinFontCount = 6;
// The built-in font `index` (0..5); any other index gives font 0.
FontRecord MakeBuiltinFont(int32_t index);
// XF pool entry 0 of a new workbook: font 0, number format 0, locked, General
// alignment at the bottom, no lines, no fill, pattern colours 64 and 65.
XfRecord MakeDefaultXf();
