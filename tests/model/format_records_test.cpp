/*
 * Checks the packed format records, their masks, and their conversion to the 16-byte file form and
 * to LOGFONTW. Most XF tests turn a record into its 22 bytes, make the same change by hand through
 * a Field description, and compare the whole images, so a stray change to a neighbouring bit is
 * caught. Tables link the setters and mask entries to their fields, and loops run every row
 * against several starting patterns. The font tests work in the same way with whole-record
 * comparison, and also check that fonts and formats derived from the defaults are found again in a
 * pool.
 */
#include <array>
#include <cstring>
#include <cwchar>
#include <vector>

#include "model/format_records.h"
#include "model/growable_array.h"
#include "test_support.h"

namespace {

class FormatRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

// --- Byte images ----------------------------------------------------------------
// The records are checked through their byte images, with the field positions
// written out here independently of the implementation.

using XfBytes = std::array<uint8_t, 22>;

XfBytes ImageOf(const XfRecord& xf) {
    XfBytes bytes;
    // The copy takes sizeof xf bytes into an array of 22, so the record must not grow without
    // XfBytes growing too; the layout test pins that size.
    std::memcpy(bytes.data(), &xf, sizeof xf);
    return bytes;
}

XfRecord XfFromImage(const XfBytes& bytes) {
    XfRecord xf;
    // Building a record from raw bytes lets a test set bits that no setter reaches, such as the
    // carried-along ones.
    std::memcpy(&xf, bytes.data(), sizeof xf);
    return xf;
}

XfBytes FilledImage(uint8_t a, uint8_t b) {
    XfBytes bytes;
    // Even offsets get a and odd ones b, so a two-byte field over 0xA5, 0x5A reads as 0x5AA5.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (i % 2) ? b : a;
    return bytes;
}

// A bit field of the XF image: little-endian word of `size` bytes at `offset`.
struct Field {
    int offset;
    int size;
    // The shift counts from the lowest bit of the whole word, not of a byte. The fill field {10,
    // 4, 26, 6} is therefore the top six bits of the four bytes from offset 10.
    int shift;
    int bits;
};

uint32_t ReadImageWord(const XfBytes& bytes, int offset, int size) {
    uint32_t word = 0;
    // The loop starts at the highest byte because the image is little-endian: the bytes 0xC0, 0x20
    // give 0x20C0.
    for (int i = size - 1; i >= 0; --i) word = (word << 8) | bytes[offset + i];
    return word;
}

void WriteImageWord(XfBytes& bytes, int offset, int size, uint32_t word) {
    // This is the reverse of ReadImageWord, lowest byte first.
    for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

// A shift of a 32-bit value by 32 is undefined in C++, so a full-width field is handled apart. A
// 3-bit field gives 7.
uint32_t FieldOnes(const Field& f) { return f.bits >= 32 ? 0xFFFFFFFFu : ((1u << f.bits) - 1u); }

uint32_t ReadField(const XfBytes& bytes, const Field& f) {
    // For example, the right colour in a word of 0x1595 is 0x1595 >> 7 = 0x2B, which the 7-bit
    // mask leaves as it is.
    return (ReadImageWord(bytes, f.offset, f.size) >> f.shift) & FieldOnes(f);
}

void WriteField(XfBytes& bytes, const Field& f, uint32_t value) {
    uint32_t mask = FieldOnes(f) << f.shift;
    uint32_t word = ReadImageWord(bytes, f.offset, f.size);
    // The value is masked after the shift, so extra high bits are dropped instead of reaching the
    // next field. The rest of the word is written back unchanged.
    WriteImageWord(bytes, f.offset, f.size, (word & ~mask) | ((value << f.shift) & mask));
}

// Offsets: borders 0, font 2, protection 4, indent 6, sideColours 8,
// colourWord 10 (4 bytes), alignment 14, rotation 15, patternColours 16,
// numberFormat 18, saveIndex 20.
constexpr Field kLeftStyle{0, 2, 0, 4};
constexpr Field kRightStyle{0, 2, 4, 4};
constexpr Field kTopStyle{0, 2, 8, 4};
constexpr Field kBottomStyle{0, 2, 12, 4};
constexpr Field kFontWord{2, 2, 0, 16};
constexpr Field kLockedBit{4, 2, 0, 1};
constexpr Field kHiddenBit{4, 2, 1, 1};
constexpr Field kIndentBits{6, 2, 0, 4};
constexpr Field kShrinkBit{6, 2, 4, 1};
// Indent, shrink and merge fill bits 0 to 5 of this word. The bits above them have no field here,
// and the top six carry the spare orientation bits of the file form.
constexpr Field kMergeBit{6, 2, 5, 1};
constexpr Field kLeftColour{8, 2, 0, 7};
// The two side colours take 14 of the 16 bits, which leaves bits 14 and 15 without a field.
constexpr Field kRightColour{8, 2, 7, 7};
constexpr Field kTopColour{10, 4, 0, 7};
constexpr Field kBottomColour{10, 4, 7, 7};
// The two colours end at bit 13 and the fill starts at bit 26, so bits 14 to 25 belong to no
// field. The mask 0x03FFC000 used further down covers exactly these.
constexpr Field kFill{10, 4, 26, 6};
constexpr Field kHorizontal{14, 1, 0, 3};
constexpr Field kWrapBit{14, 1, 3, 1};
// The alignment byte uses seven bits, 3 + 1 + 3; bit 7 is not mapped.
constexpr Field kVertical{14, 1, 4, 3};
constexpr Field kRotationByte{15, 1, 0, 8};
constexpr Field kPatternColour{16, 2, 0, 7};
constexpr Field kPatternBackground{16, 2, 7, 7};
constexpr Field kNumberFormatWord{18, 2, 0, 16};

// --- Layout ---------------------------------------------------------------------

TEST_F(FormatRecordsTest, RecordsArePackedAtTheirPoolSizes) {
    // The font record has an odd size: 14 bytes of fields, 64 of face name, 1 for the length and 2
    // for the save index make 81. A single padding byte would break this.
    EXPECT_EQ(sizeof(FontRecord), 81u);
    EXPECT_EQ(sizeof(XfRecord), 22u);
    EXPECT_EQ(sizeof(FileXfRecord), 16u);

    FontRecord font;
    // Each field gets its own value, so two fields that changed places would show in the bytes.
    font.tag = 0x11;
    font.underline = 0x22;
    font.options = 0x0A0B;
    font.height = 0x00C8;
    font.colour = 0x7FFF;
    font.weight = 0x02BC;
    font.escapement = 0x0384;
    font.family = 34;
    font.charset = 161;
    font.SetFace(L"Ab");
    font.saveIndex = 0x1234;
    uint8_t bytes[81];
    std::memcpy(bytes, &font, sizeof bytes);
    // The face name begins at byte 14 with two bytes per character, so this also relies on a
    // 16-bit wchar_t.
    const uint8_t head[] = {0x11, 0x22, 0x0B, 0x0A, 0xC8, 0x00, 0xFF, 0x7F, 0xBC, 0x02, 0x84, 0x03, 34, 161, 'A', 0, 'b', 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, head, sizeof head), 0);
    EXPECT_EQ(bytes[78], 2);  // face length
    EXPECT_EQ(bytes[79], 0x34);
    EXPECT_EQ(bytes[80], 0x12);
}

TEST_F(FormatRecordsTest, NewPoolEntriesAreZero) {
    GrowableArray<XfRecord> xfs;
    GrowableArray<FontRecord> fonts;
    ASSERT_TRUE(xfs.SetSize(3));
    ASSERT_TRUE(fonts.SetSize(2));
    // New entries are all zero, which is not the same as the default format: that one has the
    // locked bit set.
    const XfBytes zero{};
    for (const XfRecord& xf : xfs) EXPECT_EQ(ImageOf(xf), zero);
    uint8_t zeroFont[81] = {};
    for (const FontRecord& font : fonts) EXPECT_EQ(std::memcmp(&font, zeroFont, sizeof zeroFont), 0);
}

// --- Single-field setters --------------------------------------------------------

struct SetterCase {
    const char* name;
    // Plain function pointers are enough, since the lambdas in the table capture nothing.
    void (*set)(XfRecord&, int32_t);
    int32_t (*get)(const XfRecord&);
    Field field;
};

// The flag rows pass v != 0 to the setter, so any nonzero value becomes 1. Their getters name
// int32_t as return type because the lambda must match the pointer type in SetterCase.
const SetterCase kSetters[] = {
    {"locked", [](XfRecord& x, int32_t v) { x.SetLocked(v != 0); }, [](const XfRecord& x) -> int32_t { return x.IsLocked(); }, kLockedBit},
    {"hidden", [](XfRecord& x, int32_t v) { x.SetHidden(v != 0); }, [](const XfRecord& x) -> int32_t { return x.IsHidden(); }, kHiddenBit},
    {"horizontal", [](XfRecord& x, int32_t v) { x.SetHorizontalAlignment(v); }, [](const XfRecord& x) { return x.GetHorizontalAlignment(); }, kHorizontal},
    {"wrap", [](XfRecord& x, int32_t v) { x.SetWrapText(v != 0); }, [](const XfRecord& x) -> int32_t { return x.IsWrapText(); }, kWrapBit},
    {"vertical", [](XfRecord& x, int32_t v) { x.SetVerticalAlignment(v); }, [](const XfRecord& x) { return x.GetVerticalAlignment(); }, kVertical},
    {"rotation", [](XfRecord& x, int32_t v) { x.SetRotation(v); }, [](const XfRecord& x) { return x.GetRotation(); }, kRotationByte},
    {"indent", [](XfRecord& x, int32_t v) { x.SetIndent(v); }, [](const XfRecord& x) { return x.GetIndent(); }, kIndentBits},
    {"shrink", [](XfRecord& x, int32_t v) { x.SetShrinkToFit(v != 0); }, [](const XfRecord& x) -> int32_t { return x.IsShrinkToFit(); }, kShrinkBit},
    {"merge", [](XfRecord& x, int32_t v) { x.SetMerge(v != 0); }, [](const XfRecord& x) -> int32_t { return x.IsMerge(); }, kMergeBit},
    {"left style", [](XfRecord& x, int32_t v) { x.SetLeftBorderStyle(v); }, [](const XfRecord& x) { return x.GetLeftBorderStyle(); }, kLeftStyle},
    {"right style", [](XfRecord& x, int32_t v) { x.SetRightBorderStyle(v); }, [](const XfRecord& x) { return x.GetRightBorderStyle(); }, kRightStyle},
    {"top style", [](XfRecord& x, int32_t v) { x.SetTopBorderStyle(v); }, [](const XfRecord& x) { return x.GetTopBorderStyle(); }, kTopStyle},
    {"bottom style", [](XfRecord& x, int32_t v) { x.SetBottomBorderStyle(v); }, [](const XfRecord& x) { return x.GetBottomBorderStyle(); }, kBottomStyle},
    {"left colour", [](XfRecord& x, int32_t v) { x.SetLeftBorderColor(v); }, [](const XfRecord& x) { return x.GetLeftBorderColor(); }, kLeftColour},
    {"right colour", [](XfRecord& x, int32_t v) { x.SetRightBorderColor(v); }, [](const XfRecord& x) { return x.GetRightBorderColor(); }, kRightColour},
    {"top colour", [](XfRecord& x, int32_t v) { x.SetTopBorderColor(v); }, [](const XfRecord& x) { return x.GetTopBorderColor(); }, kTopColour},
    {"bottom colour", [](XfRecord& x, int32_t v) { x.SetBottomBorderColor(v); }, [](const XfRecord& x) { return x.GetBottomBorderColor(); }, kBottomColour},
    {"fill pattern", [](XfRecord& x, int32_t v) { x.SetFillPattern(v); }, [](const XfRecord& x) { return x.GetFillPattern(); }, kFill},
    {"pattern colour", [](XfRecord& x, int32_t v) { x.SetPatternColor(v); }, [](const XfRecord& x) { return x.GetPatternColor(); }, kPatternColour},
    {"pattern background", [](XfRecord& x, int32_t v) { x.SetPatternBackgroundColor(v); }, [](const XfRecord& x) { return x.GetPatternBackgroundColor(); }, kPatternBackground},
};

TEST_F(FormatRecordsTest, EachSetterReplacesOnlyItsField) {
    // The clear base shows bits set by mistake, the full one bits cleared by mistake, and the
    // mixed one has both kinds next to a field.
    const XfBytes bases[] = {FilledImage(0x00, 0x00), FilledImage(0xFF, 0xFF), FilledImage(0xA5, 0x5A)};
    for (const SetterCase& c : kSetters) {
        const uint32_t ones = FieldOnes(c.field);
        const bool flag = c.field.bits == 1;
        std::vector<int32_t> values = {0, 1};
        // Wider fields also try their largest value and 0x5A cut to their width, which gives 2 for
        // three bits, 10 for four and 26 for six.
        if (!flag) values.insert(values.end(), {static_cast<int32_t>(ones), static_cast<int32_t>(0x5A & ones)});
        for (const XfBytes& base : bases) {
            for (int32_t value : values) {
                XfRecord xf = XfFromImage(base);
                c.set(xf, value);
                XfBytes expected = base;
                WriteField(expected, c.field, static_cast<uint32_t>(value));
                // Comparing the whole image proves that the neighbours kept their bits, which the
                // getter alone could not show.
                EXPECT_EQ(ImageOf(xf), expected) << c.name << " = " << value;
                EXPECT_EQ(c.get(xf), value) << c.name;
            }
        }
    }
}

TEST_F(FormatRecordsTest, SetterValuesWiderThanTheFieldDoNotSpill) {
    for (const SetterCase& c : kSetters) {
        // A flag row turns its argument into a bool, so a wide value never reaches its setter.
        if (c.field.bits == 1) continue;
        const XfBytes base = FilledImage(0x00, 0x00);
        XfRecord xf = XfFromImage(base);
        // The value is 0x7FFFFF55, still positive as an int32_t. A 4-bit field must keep 5 and a
        // 7-bit field 0x55, and any spilled bit shows up against the zero base.
        const int32_t wide = 0x7FFFFF00 | 0x55;
        c.set(xf, wide);
        XfBytes expected = base;
        WriteField(expected, c.field, static_cast<uint32_t>(wide));
        EXPECT_EQ(ImageOf(xf), expected) << c.name;
    }
}

// --- XF masks ----------------------------------------------------------------------

// The field of every XfMask entry but the outline box (5).
const Field kEntryFields[kXfMaskCount] = {
    kNumberFormatWord, kTopStyle, kLeftStyle, kBottomStyle, kRightStyle, {0, 0, 0, 0},
    kTopColour, kLeftColour, kBottomColour, kRightColour, kPatternColour, kPatternBackground,
    kFill, kHorizontal, kVertical, kRotationByte, kWrapBit, kIndentBits, kShrinkBit, kMergeBit,
    kLockedBit, kHiddenBit, kFontWord,
};

TEST_F(FormatRecordsTest, MaskSetAllLeavesTheOutlineBoxAndExtraWord) {
    XfMask xfMask;
    // The extra word is not a mask entry. It gets a marker value so that both calls can be seen to
    // leave it alone.
    xfMask.extraWord = 0xBEEF;
    xfMask.SetAll();
    for (int e = 0; e < kXfMaskCount; ++e) EXPECT_EQ(xfMask.entries[e], e == kXfMaskOutlineBox ? 0 : 1) << e;
    EXPECT_EQ(xfMask.extraWord, 0xBEEF);
    // SetAll leaves this entry at 0, so it is set by hand to give ClearAll something to clear.
    xfMask.entries[kXfMaskOutlineBox] = 1;
    xfMask.ClearAll();
    for (int e = 0; e < kXfMaskCount; ++e) EXPECT_EQ(xfMask.entries[e], 0) << e;
    EXPECT_EQ(xfMask.extraWord, 0xBEEF);

    FontMask fontMask;
    fontMask.SetAll();
    // The font mask has no exception like the outline box: SetAll reaches all its entries.
    for (int32_t entry : fontMask.entries) EXPECT_EQ(entry, 1);
    fontMask.ClearAll();
    for (int32_t entry : fontMask.entries) EXPECT_EQ(entry, 0);
}

TEST_F(FormatRecordsTest, XfApplyMaskedCopiesEachSelectedField) {
    const XfBytes targets[] = {FilledImage(0x00, 0x00), FilledImage(0xFF, 0xFF)};
    const XfBytes source = FilledImage(0x96, 0x3C);
    for (const XfBytes& target : targets) {
        for (int e = 0; e < kXfMaskCount; ++e) {
            XfMask mask;
            // One entry is set in a fresh mask, which must therefore start out with all entries
            // clear.
            mask.entries[e] = 1;
            XfRecord xf = XfFromImage(target);
            // The result is true even for the outline box, which copies nothing, so it does not
            // say whether the record changed. FontRecord::ApplyMasked differs in this.
            EXPECT_TRUE(xf.ApplyMasked(XfFromImage(source), mask));
            XfBytes expected = target;
            // The expected image takes the field from the source by hand. For the outline box it
            // stays equal to the target.
            if (e != kXfMaskOutlineBox) WriteField(expected, kEntryFields[e], ReadField(source, kEntryFields[e]));
            EXPECT_EQ(ImageOf(xf), expected) << "entry " << e;
        }
    }
}

TEST_F(FormatRecordsTest, XfApplyMaskedWithEverythingKeepsUnmappedBits) {
    XfMask mask;
    mask.SetAll();
    XfRecord xf = XfFromImage(FilledImage(0x00, 0x00));
    xf.ApplyMasked(XfFromImage(FilledImage(0xFF, 0xFF)), mask);
    XfBytes expected = FilledImage(0x00, 0x00);
    for (int e = 0; e < kXfMaskCount; ++e) {
        // WriteField cuts the ones to the width of the field, so this marks exactly the bits that
        // the mask entries cover.
        if (e != kXfMaskOutlineBox) WriteField(expected, kEntryFields[e], 0xFFFFFFFFu);
    }
    EXPECT_EQ(ImageOf(xf), expected);
    // The carried-along bits and the save index were not copied.
    EXPECT_EQ(xf.protection, 0x0003);
    EXPECT_EQ(xf.indent, 0x003F);
    EXPECT_EQ(xf.sideColours, 0x3FFF);
    // The value is the six fill bits 0xFC000000 plus the fourteen colour bits 0x3FFF, with the
    // unmapped middle still zero.
    EXPECT_EQ(xf.colourWord, 0xFC003FFFu);
    EXPECT_EQ(xf.alignment, 0x7F);
    EXPECT_EQ(xf.patternColours, 0x3FFF);
    EXPECT_EQ(xf.saveIndex, 0);
}

TEST_F(FormatRecordsTest, XfClearDifferencesClearsOnlyTheDifferingEntry) {
    const XfBytes base = FilledImage(0xA5, 0x5A);
    for (int e = 0; e < kXfMaskCount; ++e) {
        if (e == kXfMaskOutlineBox) continue;
        XfBytes other = base;
        // Flipping the lowest bit makes the field differ by the smallest amount, so the comparison
        // must look at the full field.
        WriteField(other, kEntryFields[e], ReadField(base, kEntryFields[e]) ^ 1u);
        XfMask mask;
        mask.SetAll();
        // The mask starts completely full, including the entry SetAll skips, so each 0 found
        // afterwards was cleared by ClearDifferences.
        mask.entries[kXfMaskOutlineBox] = 1;
        XfFromImage(base).ClearDifferences(XfFromImage(other), mask);
        for (int k = 0; k < kXfMaskCount; ++k) {
            // Merge is decided by the selection logic; the outline box is never compared.
            const int expected = (k == e && e != kXfMaskMerge) ? 0 : 1;
            EXPECT_EQ(mask.entries[k], expected) << "changed " << e << ", entry " << k;
        }
    }
}

TEST_F(FormatRecordsTest, XfClearDifferencesIgnoresCarriedBits) {
    XfRecord a = XfFromImage(FilledImage(0x00, 0x00));
    XfRecord b = a;
    b.indent = 0xFF00;       // carried along unread
    b.protection = 0xFFF0;   // beyond locked and hidden
    // These are bits 14 to 25, between the bottom colour and the fill.
    b.colourWord = 0x03FFC000;
    b.saveIndex = 9;
    XfMask mask;
    mask.SetAll();
    a.ClearDifferences(b, mask);
    // No entry may be cleared here, although Equals would call such records different: it compares
    // the first 20 bytes whole, unmapped bits included.
    for (int e = 0; e < kXfMaskCount; ++e) EXPECT_EQ(mask.entries[e], e == kXfMaskOutlineBox ? 0 : 1) << e;
}

// --- XF equality, defaults and backgrounds ------------------------------------------

TEST_F(FormatRecordsTest, XfEqualsComparesTwentyBytes) {
    const XfRecord base = XfFromImage(FilledImage(0x12, 0x34));
    XfRecord other = base;
    other.saveIndex = 77;
    EXPECT_TRUE(base.Equals(other));
    // The loop stops before bytes 20 and 21, which hold the save index that Equals leaves out.
    for (int byte = 0; byte < 20; ++byte) {
        XfBytes image = ImageOf(base);
        // Flipping the top bit hits unmapped bits in some bytes, such as the protection word, and
        // these must count as well.
        image[byte] ^= 0x80;
        EXPECT_FALSE(base.Equals(XfFromImage(image))) << "byte " << byte;
    }
}

TEST_F(FormatRecordsTest, SetDefaultGivesTheNewFormatTemplate) {
    XfRecord xf = XfFromImage(FilledImage(0xFF, 0xFF));
    // The save index must survive SetDefault, so it gets a value that can be recognised in the
    // last two bytes.
    xf.saveIndex = 0x0102;
    xf.SetDefault();
    // Byte 4 is the locked bit. The 0x04 in byte 13 is fill pattern 1 at bit 26, 0x20 is vertical
    // alignment 2 shifted by 4, and 9 is the pattern colour over background 0.
    const XfBytes expected = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x20, 0, 9, 0, 0, 0, 0x02, 0x01};
    EXPECT_EQ(ImageOf(xf), expected);
    EXPECT_FALSE(xf.HasVisibleDecoration());
    EXPECT_TRUE(xf.HasDefaultBackground(56));
}

TEST_F(FormatRecordsTest, DefaultXfOfANewWorkbook) {
    // This is not the record SetDefault makes: the fill is 0 instead of 1 and the pattern colours
    // are 64 and 65 instead of 9 and 0. The two are not equal, yet both count as undecorated.
    const XfRecord xf = MakeDefaultXf();
    // Pattern colours 64 | 65 << 7 = 0x20C0; vertical alignment bottom = 0x20.
    const XfBytes expected = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0xC0, 0x20, 0, 0, 0, 0};
    EXPECT_EQ(ImageOf(xf), expected);
    EXPECT_TRUE(xf.IsLocked());
    EXPECT_EQ(xf.GetHorizontalAlignment(), 0);
    EXPECT_EQ(xf.GetVerticalAlignment(), 2);
    EXPECT_EQ(xf.GetFillPattern(), 0);
    EXPECT_TRUE(xf.HasDefaultBackground(56));
    EXPECT_FALSE(xf.HasVisibleDecoration());
}

// The pool's find-or-add compares by Equals; the default format must find
// itself again after the ways the program derives formats from it.
int32_t FindXf(const std::vector<XfRecord>& pool, const XfRecord& xf) {
    // The search returns the first match, so equal entries resolve to the lowest index, and -1
    // means that nothing matched.
    for (size_t i = 0; i < pool.size(); ++i) {
        if (pool[i].Equals(xf)) return static_cast<int32_t>(i);
    }
    return -1;
}

TEST_F(FormatRecordsTest, FormatsDerivedFromTheDefaultFindEntryZero) {
    std::vector<XfRecord> pool = {MakeDefaultXf()};
    pool.push_back(pool[0]);
    // The second entry differs only in the wrap bit, so the search has a wrong candidate to tell
    // apart from entry 0.
    pool[1].SetWrapText(true);

    XfRecord copy = pool[0];
    // The save index must not matter, or a format would be added again once it had been numbered.
    copy.saveIndex = 3;
    EXPECT_EQ(FindXf(pool, copy), 0);

    // Applying the selection's own common format changes nothing.
    XfMask all;
    all.SetAll();
    XfRecord applied = pool[0];
    // The fields are written over with their own values, so the record must still equal entry 0
    // byte for byte.
    applied.ApplyMasked(pool[0], all);
    EXPECT_EQ(FindXf(pool, applied), 0);

    // Wrap on, then off again.
    XfRecord toggled = pool[0];
    toggled.SetWrapText(true);
    EXPECT_EQ(FindXf(pool, toggled), 1);
    toggled.SetWrapText(false);
    EXPECT_EQ(FindXf(pool, toggled), 0);

    // Through the file form (native old-form record, Excel 95) and back.
    FileXfRecord file;
    // The way through the file form drops indent, shrink and merge. The default format has them at
    // zero, so nothing is lost here.
    pool[0].ToFileXf(file);
    XfRecord read;
    read.FromFileXf(file);
    EXPECT_EQ(FindXf(pool, read), 0);
}

TEST_F(FormatRecordsTest, HasDefaultBackground) {
    struct Case {
        int colour, background, palette;
        bool expected;
    };
    // The cases fit a palette that starts at colour 8. With 56 entries it ends at 63, with 55 at
    // 62, so colour 63 is past the end in the last row and counts as default. Colours below 8
    // count as default too.
    const Case cases[] = {
        {9, 0, 56, true},   {9, 37, 56, true},  // 9 whatever the background
        {8, 0, 56, true},   {8, 1, 56, false},  // 8 only over background 0
        {10, 0, 56, false}, {63, 5, 56, false}, {7, 0, 56, true}, {0, 0, 56, true},
        {64, 65, 56, true}, {127, 0, 56, true},
        {62, 0, 55, false}, {63, 0, 55, true},  // beyond a shorter palette
    };
    for (const Case& c : cases) {
        XfRecord xf;
        xf.SetPatternColor(c.colour);
        xf.SetPatternBackgroundColor(c.background);
        // The fill pattern is the same in all cases, so the two colours and the palette size alone
        // decide.
        xf.SetFillPattern(1);
        EXPECT_EQ(xf.HasDefaultBackground(c.palette), c.expected)
            << c.colour << "/" << c.background << " palette " << c.palette;
    }
}

TEST_F(FormatRecordsTest, HasVisibleDecoration) {
    struct Case {
        const char* name;
        void (*change)(XfRecord&);
        bool expected;
    };
    // One border style is enough to count, but a border colour without a style is not. Colour 8
    // over background 0 counts as decoration here, although HasDefaultBackground accepts that
    // pair.
    const Case cases[] = {
        {"default", [](XfRecord&) {}, false},
        {"left line", [](XfRecord& x) { x.SetLeftBorderStyle(1); }, true},
        {"right line", [](XfRecord& x) { x.SetRightBorderStyle(2); }, true},
        {"top line", [](XfRecord& x) { x.SetTopBorderStyle(7); }, true},
        {"bottom line", [](XfRecord& x) { x.SetBottomBorderStyle(13); }, true},
        {"no fill", [](XfRecord& x) { x.SetFillPattern(0); }, false},
        {"pattern 2", [](XfRecord& x) { x.SetFillPattern(2); }, true},
        {"colour 8", [](XfRecord& x) { x.SetPatternColor(8); }, true},
        {"colour 10", [](XfRecord& x) { x.SetPatternColor(10); }, true},
        {"colour 63", [](XfRecord& x) { x.SetPatternColor(63); }, true},
        {"colour 64", [](XfRecord& x) { x.SetPatternColor(64); }, false},
        {"colour 7", [](XfRecord& x) { x.SetPatternColor(7); }, false},
        {"border colour only", [](XfRecord& x) { x.SetTopBorderColor(10); x.SetLeftBorderColor(12); }, false},
    };
    for (const Case& c : cases) {
        XfRecord xf;
        // Each case starts from pattern colour 9 and fill 1, so a row shows the effect of its own
        // change.
        xf.SetDefault();
        c.change(xf);
        EXPECT_EQ(xf.HasVisibleDecoration(), c.expected) << c.name;
    }
}

// --- File form --------------------------------------------------------------------

TEST_F(FormatRecordsTest, FromFileXfSpreadsTheFields) {
    // Top style 5, left 3, right 6, top colour 0x2A; fill 0x11, bottom style 7,
    // bottom colour 0x33; left colour 0x15, right 0x2B plus two stray bits;
    // orientation 2 with extra bits 0x2D.
    const uint8_t bytes[16] = {0x9D, 0x55, 0x02, 0x01, 0x04, 0x03, 0x03, 0x00,
                               0x34, 0x12, 0xD1, 0x67, 0x95, 0xD5, 0x6B, 0xB6};
    // The first word is 0x559D: its low three bits give top style 5, the next three left style 3,
    // the next three right style 6, and the seven bits from bit 9 the top colour 0x2A.
    FileXfRecord file;
    file.Read(bytes);
    // Starting from all ones shows any bit that FromFileXf should overwrite but leaves standing.
    XfRecord xf = XfFromImage(FilledImage(0xFF, 0xFF));
    xf.FromFileXf(file);

    EXPECT_EQ(xf.numberFormat, 0x0102);
    EXPECT_EQ(xf.font, 0x0304);
    EXPECT_EQ(xf.protection, 0x0003);
    EXPECT_EQ(xf.GetTopBorderStyle(), 5);
    EXPECT_EQ(xf.GetLeftBorderStyle(), 3);
    EXPECT_EQ(xf.GetRightBorderStyle(), 6);
    EXPECT_EQ(xf.GetBottomBorderStyle(), 7);
    // The record orders the styles left, right, top, bottom from the lowest four bits up, unlike
    // the file, which starts with the top style.
    EXPECT_EQ(xf.borders, 0x7563);
    // The file word is 0xD595. Its two highest bits are dropped, which leaves 0x1595.
    EXPECT_EQ(xf.sideColours, 0x1595);
    EXPECT_EQ(xf.GetLeftBorderColor(), 0x15);
    EXPECT_EQ(xf.GetRightBorderColor(), 0x2B);
    // The file keeps the fill in the low bits of its word, while the record has it at bit 26,
    // above the two colours.
    EXPECT_EQ(xf.colourWord, 0x2Au | (0x33u << 7) | (0x11u << 26));
    EXPECT_EQ(xf.patternColours, 0x1234);
    EXPECT_EQ(xf.alignment, 0x6B);
    // The last file byte 0xB6 is 0x2D << 2 plus orientation 2. The orientation becomes the
    // rotation of 90 below, and the spare 0x2D is kept in the top six bits of the indent word so
    // that it can be written back.
    EXPECT_EQ(xf.indent, 0x2D << 10);
    EXPECT_EQ(xf.rotation, 90);
}

TEST_F(FormatRecordsTest, OrientationAndRotation) {
    const struct {
        int orientation, rotation;
    } reading[] = {{0, 0}, {1, 0}, {2, 90}, {3, 255}};
    // Four orientations map to three rotations, as 0 and 1 both read as 0.
    for (const auto& c : reading) {
        FileXfRecord file;
        file.orientation = static_cast<uint8_t>(c.orientation);
        XfRecord xf;
        xf.FromFileXf(file);
        EXPECT_EQ(xf.rotation, c.rotation) << "orientation " << c.orientation;
    }
    const struct {
        int rotation, orientation, back;
    } writing[] = {{0, 0, 0}, {90, 2, 90}, {180, 3, 255}, {255, 3, 255}, {45, 0, 0}, {135, 0, 0}};
    // The file form knows only a few directions, so other angles change on the way: 180 is written
    // as orientation 3 and comes back as 255, while 45 and 135 fall back to 0.
    for (const auto& c : writing) {
        XfRecord xf;
        xf.SetRotation(c.rotation);
        FileXfRecord file;
        xf.ToFileXf(file);
        EXPECT_EQ(file.orientation, c.orientation) << "rotation " << c.rotation;
        XfRecord back;
        back.FromFileXf(file);
        EXPECT_EQ(back.rotation, c.back) << "rotation " << c.rotation;
    }
}

TEST_F(FormatRecordsTest, ToFileXfPacksTheFields) {
    XfRecord xf;
    xf.numberFormat = 0x0102;
    xf.font = 0x0304;
    xf.protection = 0x0003;
    xf.SetTopBorderStyle(5);
    xf.SetLeftBorderStyle(3);
    xf.SetRightBorderStyle(6);
    xf.SetBottomBorderStyle(7);
    xf.SetTopBorderColor(0x2A);
    xf.SetBottomBorderColor(0x33);
    xf.SetFillPattern(0x11);
    xf.SetLeftBorderColor(0x15);
    xf.SetRightBorderColor(0x2B);
    xf.patternColours = 0x1234;
    xf.alignment = 0x6B;
    xf.SetRotation(90);
    // The spare bits are placed as FromFileXf leaves them. The cast brings the int result of the
    // shift back to 16 bits, and 0xB400 fits.
    xf.indent = static_cast<uint16_t>(0x2D << 10);
    FileXfRecord file;
    xf.ToFileXf(file);
    uint8_t bytes[16];
    file.Write(bytes);
    // These are the bytes of the reading test except for byte 13, which is 0x15 and not 0xD5
    // because the two stray colour bits were never kept.
    const uint8_t expected[16] = {0x9D, 0x55, 0x02, 0x01, 0x04, 0x03, 0x03, 0x00,
                                  0x34, 0x12, 0xD1, 0x67, 0x95, 0x15, 0x6B, 0xB6};
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);

    // Indent, shrink and merge have no place in the file form.
    XfRecord laidOut = xf;
    // These setters write bits 0 to 5 of the indent word, so the spare orientation bits at the
    // top, and with them the last file byte, must stay the same.
    laidOut.SetIndent(4);
    laidOut.SetShrinkToFit(true);
    laidOut.SetMerge(true);
    FileXfRecord same;
    laidOut.ToFileXf(same);
    uint8_t sameBytes[16];
    same.Write(sameBytes);
    EXPECT_EQ(std::memcmp(sameBytes, expected, 16), 0);
}

TEST_F(FormatRecordsTest, WideLineStylesStayInTheirFileFields) {
    XfRecord xf;
    xf.SetTopBorderStyle(13);
    xf.SetLeftBorderStyle(2);
    xf.SetRightBorderStyle(4);
    // The neighbouring fields hold known values, several of them with all bits set or near it, so
    // a style too wide for its file field would disturb them.
    xf.SetTopBorderColor(0x7F);
    xf.SetBottomBorderStyle(8);
    xf.SetFillPattern(0x3F);
    xf.SetBottomBorderColor(0x41);
    FileXfRecord file;
    xf.ToFileXf(file);
    XfRecord back;
    back.FromFileXf(file);
    EXPECT_EQ(back.GetLeftBorderStyle(), 2);
    EXPECT_EQ(back.GetRightBorderStyle(), 4);
    EXPECT_EQ(back.GetTopBorderColor(), 0x7F);
    EXPECT_EQ(back.GetFillPattern(), 0x3F);
    EXPECT_EQ(back.GetBottomBorderColor(), 0x41);
    // A dashed style the 3-bit field cannot hold is written as dashed (3).
    EXPECT_EQ(back.GetTopBorderStyle(), 3);
    EXPECT_EQ(back.GetBottomBorderStyle(), 3);
}

// Small deterministic generator for the round-trip images.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        // Unsigned arithmetic wraps at 32 bits, which serves as the modulus of the generator.
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, the last one simply
        // alternating, so they are thrown away.
        return state >> 8;
    }
};

TEST_F(FormatRecordsTest, FileFormRoundTripsThroughTheRecord) {
    Lcg random{12345};
    for (int i = 0; i < 300; ++i) {
        uint8_t bytes[16];
        // Any 16 bytes make a valid file record for this test, including stray bits that a normal
        // record would not have.
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(random.Next());
        FileXfRecord file;
        file.Read(bytes);
        XfRecord xf;
        xf.FromFileXf(file);
        FileXfRecord back;
        xf.ToFileXf(back);
        // Lost on the way: bits 14-15 of the side colours, orientation 1.
        FileXfRecord expected = file;
        expected.sideColours &= 0x3FFF;
        // Orientation 1 is read as rotation 0 and written back as 0, so the low two bits are
        // cleared and the six spare ones kept: 0xB5 becomes 0xB4.
        if ((expected.orientation & 3) == 1) expected.orientation &= 0xFC;
        uint8_t a[16], b[16];
        expected.Write(a);
        back.Write(b);
        EXPECT_EQ(std::memcmp(a, b, 16), 0) << "image " << i;
    }
}

TEST_F(FormatRecordsTest, RecordRoundTripsThroughTheFileForm) {
    Lcg random{777};
    // These three rotations are the ones that come back unchanged from the file form.
    const int rotations[] = {0, 90, 255};
    for (int i = 0; i < 300; ++i) {
        XfRecord xf;
        xf.font = static_cast<uint16_t>(random.Next());
        xf.numberFormat = static_cast<uint16_t>(random.Next());
        xf.protection = static_cast<uint16_t>(random.Next());
        // Styles stay below 8 because the file has three bits for each; larger ones come back as
        // another style.
        xf.SetLeftBorderStyle(random.Next() % 8);
        xf.SetRightBorderStyle(random.Next() % 8);
        xf.SetTopBorderStyle(random.Next() % 8);
        xf.SetBottomBorderStyle(random.Next() % 8);
        xf.SetLeftBorderColor(random.Next() % 128);
        xf.SetRightBorderColor(random.Next() % 128);
        xf.SetTopBorderColor(random.Next() % 128);
        xf.SetBottomBorderColor(random.Next() % 128);
        xf.SetFillPattern(random.Next() % 64);
        xf.patternColours = static_cast<uint16_t>(random.Next());
        xf.alignment = static_cast<uint8_t>(random.Next());
        xf.rotation = static_cast<uint8_t>(rotations[random.Next() % 3]);
        // Just the top six bits are filled, as indent, shrink and merge below them are not stored
        // in the file.
        xf.indent = static_cast<uint16_t>((random.Next() % 64) << 10);
        // The file form has no save index, so the record read back keeps its initial zero and the
        // source must match it.
        xf.saveIndex = 0;
        FileXfRecord file;
        xf.ToFileXf(file);
        XfRecord back;
        back.FromFileXf(file);
        EXPECT_EQ(ImageOf(back), ImageOf(xf)) << "record " << i;
    }
}

// --- Fonts -------------------------------------------------------------------------

FontRecord MakeFont(const wchar_t* face, uint16_t height, uint16_t weight) {
    FontRecord font;
    // The fields not passed in come from SetDefault: colour 8, family 34 and charset 1.
    font.SetDefault();
    font.SetFace(face);
    font.height = height;
    font.weight = weight;
    return font;
}

// This is stricter than Equals, since it also sees the tag, the family, the save index and the
// characters after the face name. The record is packed, so no padding bytes can disturb it.
bool SameBytes(const FontRecord& a, const FontRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(FormatRecordsTest, FontSetDefault) {
    FontRecord font;
    // The fill pattern exposes a field that SetDefault forgets. The cast to void* tells the
    // compiler that writing raw bytes over the record is intended.
    std::memset(static_cast<void*>(&font), 0xCC, sizeof font);
    font.SetDefault();
    EXPECT_EQ(font.tag, 0);
    EXPECT_TRUE(font.FaceEquals(L"Tahoma"));
    EXPECT_EQ(font.faceLength, 6);
    // Heights are in twips, 20 to a point, so 200 is a 10 point font.
    EXPECT_EQ(font.height, 200);
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(font.colour, 8);
    EXPECT_EQ(font.family, 34);
    EXPECT_EQ(font.charset, 1);
    EXPECT_EQ(font.options, 0);
    EXPECT_EQ(font.underline, 0);
    EXPECT_EQ(font.escapement, 0);
}

TEST_F(FormatRecordsTest, FontOptionSetters) {
    FontRecord font;
    // Italic is bit 1 and strike-out bit 3, so both together turn 0x0F01 into 0x0F0B. The other
    // bits must survive every step.
    font.options = 0x0F01;
    font.SetItalic(true);
    font.SetStrikeOut(true);
    EXPECT_EQ(font.options, 0x0F0B);
    font.SetItalic(false);
    EXPECT_EQ(font.options, 0x0F09);
    font.SetStrikeOut(false);
    EXPECT_EQ(font.options, 0x0F01);
}

TEST_F(FormatRecordsTest, FontFaceIsCutToThirtyOneCharacters) {
    FontRecord font;
    const wchar_t* longName = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";  // 36 characters
    font.SetFace(longName);
    // The field has room for 32 characters, and the last one is reserved for the terminator.
    EXPECT_EQ(font.faceLength, 31);
    EXPECT_EQ(font.face[31], 0);
    wchar_t out[kFontFaceLength];
    font.GetFace(out);
    EXPECT_EQ(std::wcslen(out), 31u);
    EXPECT_EQ(std::wcsncmp(out, longName, 31), 0);
}

TEST_F(FormatRecordsTest, FontEqualsComparesTheLook) {
    const FontRecord base = MakeFont(L"Arial", 200, 400);
    struct Case {
        const char* name;
        void (*change)(FontRecord&);
        bool equal;
    };
    // Of the option bits only italic and strike-out count. The face is compared over its stored
    // length and with regard to case, so a character at position 20 of a 5-letter name is ignored
    // while a small a at the start is not.
    const Case cases[] = {
        {"tag", [](FontRecord& f) { f.tag = 55; }, true},
        {"save index", [](FontRecord& f) { f.saveIndex = 12; }, true},
        {"family", [](FontRecord& f) { f.family = 0; }, true},
        {"option bit 0", [](FontRecord& f) { f.options |= 1; }, true},
        {"option bit 2", [](FontRecord& f) { f.options |= 4; }, true},
        {"bytes after the face", [](FontRecord& f) { f.face[20] = L'x'; }, true},
        {"italic", [](FontRecord& f) { f.SetItalic(true); }, false},
        {"strike-out", [](FontRecord& f) { f.SetStrikeOut(true); }, false},
        {"height", [](FontRecord& f) { f.height = 201; }, false},
        {"colour", [](FontRecord& f) { f.colour = kFontColourAutomatic; }, false},
        {"weight", [](FontRecord& f) { f.weight = 700; }, false},
        {"escapement", [](FontRecord& f) { f.escapement = 900; }, false},
        {"underline", [](FontRecord& f) { f.underline = 2; }, false},
        {"charset", [](FontRecord& f) { f.charset = 0; }, false},
        {"face", [](FontRecord& f) { f.face[0] = L'a'; }, false},
        {"face length", [](FontRecord& f) { f.faceLength = 4; }, false},
    };
    for (const Case& c : cases) {
        FontRecord other = base;
        c.change(other);
        EXPECT_EQ(base.Equals(other), c.equal) << c.name;
        // The comparison must give the same answer from both sides.
        EXPECT_EQ(other.Equals(base), c.equal) << c.name;
    }
}

TEST_F(FormatRecordsTest, FontApplyMasked) {
    struct Case {
        const char* name;
        int entry;
        void (*setThis)(FontRecord&);
        void (*setSource)(FontRecord&);
        // The return value to expect, true only if the record really changed.
        bool changed;
        void (*expect)(FontRecord&);  // applied to a copy of `this` to give the result
    };
    // Sizes are compared and copied in whole points: 230 / 20 gives 11, stored as 220, while 210
    // and 200 are both 10 and change nothing. Only weight 700 counts as bold, so 600 and 800 do
    // not, and switching bold off writes 400 rather than the source weight. Underline is on or
    // off, and switching it on writes 1.
    const Case cases[] = {
        {"11 points over 10 gives 220", kFontMaskSize,
         [](FontRecord& f) { f.height = 200; }, [](FontRecord& f) { f.height = 230; },
         true, [](FontRecord& f) { f.height = 220; }},
        {"210 and 200 are both 10 points", kFontMaskSize,
         [](FontRecord& f) { f.height = 200; }, [](FontRecord& f) { f.height = 210; },
         false, [](FontRecord&) {}},
        {"9 points over 10", kFontMaskSize,
         [](FontRecord& f) { f.height = 210; }, [](FontRecord& f) { f.height = 199; },
         true, [](FontRecord& f) { f.height = 180; }},
        {"bold on", kFontMaskBold,
         [](FontRecord& f) { f.weight = 400; }, [](FontRecord& f) { f.weight = 700; },
         true, [](FontRecord& f) { f.weight = 700; }},
        {"bold off", kFontMaskBold,
         [](FontRecord& f) { f.weight = 700; }, [](FontRecord& f) { f.weight = 600; },
         true, [](FontRecord& f) { f.weight = 400; }},
        {"neither is bold", kFontMaskBold,
         [](FontRecord& f) { f.weight = 800; }, [](FontRecord& f) { f.weight = 400; },
         false, [](FontRecord&) {}},
        {"italic on keeps other bits", kFontMaskItalic,
         [](FontRecord& f) { f.options = 0x0101; }, [](FontRecord& f) { f.options = 0x0002; },
         true, [](FontRecord& f) { f.options = 0x0103; }},
        {"italic same", kFontMaskItalic,
         [](FontRecord& f) { f.options = 0x0002; }, [](FontRecord& f) { f.options = 0x000A; },
         false, [](FontRecord&) {}},
        {"strike-out off", kFontMaskStrikeOut,
         [](FontRecord& f) { f.options = 0x000A; }, [](FontRecord& f) { f.options = 0x0000; },
         true, [](FontRecord& f) { f.options = 0x0002; }},
        {"underline becomes 1", kFontMaskUnderline,
         [](FontRecord& f) { f.underline = 0; }, [](FontRecord& f) { f.underline = 2; },
         true, [](FontRecord& f) { f.underline = 1; }},
        {"underline off", kFontMaskUnderline,
         [](FontRecord& f) { f.underline = 2; }, [](FontRecord& f) { f.underline = 0; },
         true, [](FontRecord& f) { f.underline = 0; }},
        {"both underlined", kFontMaskUnderline,
         [](FontRecord& f) { f.underline = 1; }, [](FontRecord& f) { f.underline = 3; },
         false, [](FontRecord&) {}},
        {"colour", kFontMaskColour,
         [](FontRecord& f) { f.colour = 8; }, [](FontRecord& f) { f.colour = kFontColourAutomatic; },
         true, [](FontRecord& f) { f.colour = kFontColourAutomatic; }},
        {"face with family and charset", kFontMaskFace,
         [](FontRecord&) {}, [](FontRecord& f) { f.SetFace(L"Arial"); f.family = 0; f.charset = 161; },
         true, [](FontRecord& f) { f.SetFace(L"Arial"); f.family = 0; f.charset = 161; }},
        {"same face, other family", kFontMaskFace,
         [](FontRecord&) {}, [](FontRecord& f) { f.family = 0; },
         true, [](FontRecord& f) { f.family = 0; }},
        {"same face, family and charset", kFontMaskFace,
         [](FontRecord& f) { f.tag = 9; }, [](FontRecord&) {},
         false, [](FontRecord&) {}},
    };
    for (const Case& c : cases) {
        FontRecord target = MakeFont(L"Tahoma", 200, 400);
        c.setThis(target);
        FontRecord source = MakeFont(L"Tahoma", 200, 400);
        c.setSource(source);
        // The expected record is taken from the target before the call, so whatever a row does not
        // mention must stay as it was.
        FontRecord expected = target;
        c.expect(expected);
        FontMask mask;
        mask.entries[c.entry] = 1;
        EXPECT_EQ(target.ApplyMasked(source, mask), c.changed) << c.name;
        EXPECT_TRUE(SameBytes(target, expected)) << c.name;
    }
}

TEST_F(FormatRecordsTest, FontApplyMaskedTouchesOnlySelectedAttributes) {
    FontRecord target = MakeFont(L"Tahoma", 200, 400);
    FontRecord source = MakeFont(L"Arial", 360, 700);
    source.SetItalic(true);
    source.SetStrikeOut(true);
    source.underline = 1;
    source.colour = 12;
    source.tag = 55;
    source.escapement = 900;
    const FontRecord before = target;

    FontMask none;
    EXPECT_FALSE(target.ApplyMasked(source, none));
    // An empty mask must leave the record alone down to the last byte, not just report that
    // nothing changed.
    EXPECT_TRUE(SameBytes(target, before));

    FontMask boldOnly;
    boldOnly.entries[kFontMaskBold] = 1;
    EXPECT_TRUE(target.ApplyMasked(source, boldOnly));
    FontRecord expected = before;
    expected.weight = 700;
    EXPECT_TRUE(SameBytes(target, expected));

    FontMask all;
    all.SetAll();
    // The source height of 360 is exactly 18 points, so it arrives without rounding; otherwise the
    // comparison with Equals below could not succeed.
    EXPECT_TRUE(target.ApplyMasked(source, all));
    EXPECT_FALSE(target.Equals(source));  // escapement is never applied
    target.escapement = 900;
    EXPECT_TRUE(target.Equals(source));
    // Equals ignores the tag, so a separate check is needed to show that 55 was not copied.
    EXPECT_EQ(target.tag, 0);
}

TEST_F(FormatRecordsTest, FontClearDifferences) {
    struct Case {
        const char* name;
        void (*setOther)(FontRecord&);
        int cleared;  // entry expected cleared, -1 none
    };
    // Attributes are compared as ApplyMasked applies them, in whole points and as bold or not. The
    // face entry is the exception: here a different family or charset alone does not clear it,
    // whereas ApplyMasked counts it as a change.
    const Case cases[] = {
        {"210 is still 10 points", [](FontRecord& f) { f.height = 210; }, -1},
        {"11 points", [](FontRecord& f) { f.height = 220; }, kFontMaskSize},
        {"bold", [](FontRecord& f) { f.weight = 700; }, kFontMaskBold},
        {"600 is not bold", [](FontRecord& f) { f.weight = 600; }, -1},
        {"italic", [](FontRecord& f) { f.SetItalic(true); }, kFontMaskItalic},
        {"strike-out", [](FontRecord& f) { f.SetStrikeOut(true); }, kFontMaskStrikeOut},
        {"underline", [](FontRecord& f) { f.underline = 1; }, kFontMaskUnderline},
        {"colour 8 against automatic", [](FontRecord& f) { f.colour = kFontColourAutomatic; }, kFontMaskColour},
        {"face", [](FontRecord& f) { f.SetFace(L"Arial"); }, kFontMaskFace},
        {"family and charset only", [](FontRecord& f) { f.family = 0; f.charset = 0; }, -1},
        {"tag and other option bits", [](FontRecord& f) { f.tag = 55; f.options |= 1; }, -1},
    };
    for (const Case& c : cases) {
        FontRecord self = MakeFont(L"Tahoma", 200, 400);
        FontRecord other = self;
        c.setOther(other);
        FontMask mask;
        mask.SetAll();
        self.ClearDifferences(other, mask);
        // Each entry is checked, so a row also fails if it clears an attribute that did not
        // differ.
        for (int e = 0; e < kFontMaskCount; ++e) EXPECT_EQ(mask.entries[e], e == c.cleared ? 0 : 1) << c.name << ", entry " << e;
    }
    // Underline compared as zero / nonzero.
    FontRecord one = MakeFont(L"Tahoma", 200, 400);
    FontRecord two = one;
    one.underline = 1;
    two.underline = 2;
    FontMask mask;
    mask.SetAll();
    one.ClearDifferences(two, mask);
    EXPECT_EQ(mask.entries[kFontMaskUnderline], 1);
}

// --- Built-in fonts --------------------------------------------------------------

TEST_F(FormatRecordsTest, BuiltinFontsOfANewWorkbook) {
    struct Expected {
        const wchar_t* face;
        uint16_t weight, options;
        uint8_t tag;
    };
    // Option bit 0 goes with weight 700 and bit 1 with italic, so bold italic has 3. Equals
    // ignores bit 0, which lets a bold font made without it match these.
    const Expected expected[kBuiltinFontCount] = {
        {L"Tahoma", 400, 0, 55}, {L"Arial", 700, 1, 0}, {L"Arial", 400, 2, 0},
        {L"Arial", 700, 3, 0},   {L"Arial", 700, 3, 0}, {L"Arial", 400, 0, 0},
    };
    for (int i = 0; i < kBuiltinFontCount; ++i) {
        const FontRecord font = MakeBuiltinFont(i);
        EXPECT_TRUE(font.FaceEquals(expected[i].face)) << i;
        EXPECT_EQ(static_cast<size_t>(font.faceLength), std::wcslen(expected[i].face)) << i;
        EXPECT_EQ(font.weight, expected[i].weight) << i;
        EXPECT_EQ(font.options, expected[i].options) << i;
        EXPECT_EQ(font.tag, expected[i].tag) << i;
        EXPECT_EQ(font.height, 200) << i;
        EXPECT_EQ(font.colour, kFontColourAutomatic) << i;
        EXPECT_EQ(font.underline, 0) << i;
        EXPECT_EQ(font.escapement, 0) << i;
        EXPECT_EQ(font.family, 0) << i;
        EXPECT_EQ(font.charset, 1) << i;
        EXPECT_EQ(font.saveIndex, 0) << i;
    }
    // Entries 3 and 4 are the same record, so a search by Equals stops at 3.
    EXPECT_TRUE(SameBytes(MakeBuiltinFont(3), MakeBuiltinFont(4)));
    // An index outside 0 to 5, below or above, gives the first font instead of failing.
    EXPECT_TRUE(SameBytes(MakeBuiltinFont(-1), MakeBuiltinFont(0)));
    EXPECT_TRUE(SameBytes(MakeBuiltinFont(6), MakeBuiltinFont(0)));
}

int32_t FindFont(const std::vector<FontRecord>& pool, const FontRecord& font) {
    for (size_t i = 0; i < pool.size(); ++i) {
        // The first match wins, which matters because the built-in list contains one font twice.
        if (pool[i].Equals(font)) return static_cast<int32_t>(i);
    }
    return -1;
}

TEST_F(FormatRecordsTest, FontsTheProgramMakesFindTheBuiltinOnes) {
    std::vector<FontRecord> pool;
    for (int i = 0; i < kBuiltinFontCount; ++i) pool.push_back(MakeBuiltinFont(i));

    // A face chosen in a font list comes with the program's family 34: it
    // changes the record but finds font 0 again.
    FontRecord chosen = pool[0];
    FontRecord face = pool[0];
    // The built-in font has family 0, so 34 is a change for ApplyMasked, which therefore returns
    // true. Equals does not look at the family, so the search still ends at font 0.
    face.family = 34;
    FontMask faceMask;
    faceMask.entries[kFontMaskFace] = 1;
    EXPECT_TRUE(chosen.ApplyMasked(face, faceMask));
    EXPECT_EQ(FindFont(pool, chosen), 0);

    // Bold on and off again.
    FontRecord toggled = pool[0];
    FontRecord bold;
    // The other fields of this record do not matter, as the mask picks out bold alone.
    bold.weight = 700;
    FontMask boldMask;
    boldMask.entries[kFontMaskBold] = 1;
    toggled.ApplyMasked(bold, boldMask);
    // No built-in font is Tahoma bold, so the search must fail here and would lead to a new entry.
    EXPECT_EQ(FindFont(pool, toggled), -1);
    bold.weight = 400;
    toggled.ApplyMasked(bold, boldMask);
    EXPECT_EQ(FindFont(pool, toggled), 0);

    // Arial bold, bold italic and italic made by the program (option bits 1
    // and 3 only) find the built-in fonts.
    FontRecord arial = pool[5];
    // Entry 5 is plain Arial with no option bits. Only the weight is set, and the search still
    // reaches entry 1, which has option bit 0 as well.
    arial.weight = 700;
    EXPECT_EQ(FindFont(pool, arial), 1);
    arial.SetItalic(true);
    // Both 3 and 4 would match, and the search gives the lower one.
    EXPECT_EQ(FindFont(pool, arial), 3);
    arial.weight = 400;
    EXPECT_EQ(FindFont(pool, arial), 2);

    // The drawing default differs from font 0 in its explicit colour.
    FontRecord drawing;
    // SetDefault gives colour 8, while the built-in fonts use the automatic colour.
    drawing.SetDefault();
    EXPECT_FALSE(drawing.Equals(pool[0]));
}

// --- LOGFONT -----------------------------------------------------------------------

TEST_F(FormatRecordsTest, ToLogFontHeightIsTwipsDividedByFourteen) {
    const struct {
        uint16_t twips;
        LONG height;
    } cases[] = {{200, 14}, {240, 17}, {210, 15}, {13, 0}, {14, 1}, {0, 0}, {65535, 4681}};
    // The division drops the remainder: 200 / 14 is 14 and 13 / 14 is 0. The largest value, 65535,
    // must be treated as unsigned to give 4681.
    for (const auto& c : cases) {
        FontRecord font = MakeFont(L"Tahoma", c.twips, 400);
        LOGFONTW log;
        font.ToLogFont(log);
        EXPECT_EQ(log.lfHeight, c.height) << c.twips;
    }
}

TEST_F(FormatRecordsTest, ToLogFontFields) {
    FontRecord font = MakeFont(L"Arial", 200, 700);
    font.SetItalic(true);
    font.SetStrikeOut(true);
    font.underline = 2;
    font.charset = 161;
    font.family = 0;
    font.escapement = 900;
    LOGFONTW log;
    // A nonzero fill shows any field that ToLogFont does not write.
    std::memset(&log, 0x5A, sizeof log);
    font.ToLogFont(log);
    EXPECT_EQ(log.lfWeight, 700);
    EXPECT_EQ(log.lfItalic, 1);
    // The stored underline is 2, but the Windows field is a yes or no, so it becomes 1.
    EXPECT_EQ(log.lfUnderline, 1);
    EXPECT_EQ(log.lfStrikeOut, 1);
    EXPECT_EQ(log.lfCharSet, 161);
    // The font has family 0, yet the result is 34, variable pitch and the Swiss family: the stored
    // value is not passed on.
    EXPECT_EQ(log.lfPitchAndFamily, 34);
    EXPECT_STREQ(log.lfFaceName, L"Arial");
    EXPECT_EQ(log.lfWidth, 0);
    // The escapement of 900 in the font must not turn the text, so it is left out of the LOGFONTW.
    EXPECT_EQ(log.lfEscapement, 0);
    EXPECT_EQ(log.lfOrientation, 0);
    EXPECT_EQ(log.lfOutPrecision, 0);
    EXPECT_EQ(log.lfClipPrecision, 0);
    EXPECT_EQ(log.lfQuality, 0);
    // Arial and its terminator take positions 0 to 5. The rest of the name must be cleared too,
    // not left with the old fill.
    for (int i = 6; i < LF_FACESIZE; ++i) EXPECT_EQ(log.lfFaceName[i], 0) << i;

    FontRecord plain = MakeFont(L"Tahoma", 200, 400);
    // The same structure is used again, so flags still set from the previous font must be written
    // back to 0.
    plain.ToLogFont(log);
    EXPECT_EQ(log.lfItalic, 0);
    EXPECT_EQ(log.lfUnderline, 0);
    EXPECT_EQ(log.lfStrikeOut, 0);
}

TEST_F(FormatRecordsTest, ToLogFontTerminatesAFullFaceField) {
    FontRecord font = MakeFont(L"Tahoma", 200, 400);
    // This fills all 32 places and leaves no terminator, a state that SetFace itself never
    // produces but a record made from raw bytes can have.
    for (int i = 0; i < kFontFaceLength; ++i) font.face[i] = static_cast<wchar_t>(L'A' + i % 26);
    font.faceLength = 32;
    LOGFONTW log;
    font.ToLogFont(log);
    // The last character gives way to the terminator, so 31 remain and the one at index 30 is
    // still the original E.
    EXPECT_EQ(std::wcslen(log.lfFaceName), 31u);
    EXPECT_EQ(log.lfFaceName[30], static_cast<wchar_t>(L'A' + 30 % 26));
}

TEST_F(FormatRecordsTest, DefaultLogFont) {
    LOGFONTW log;
    std::memset(&log, 0x5A, sizeof log);
    SetDefaultLogFont(log);
    LOGFONTW expected;
    std::memset(&expected, 0, sizeof expected);
    // This height is a fixed 210, not the result of the division by 14 that ToLogFont uses.
    expected.lfHeight = 210;
    expected.lfWeight = 400;
    expected.lfCharSet = 1;
    expected.lfPitchAndFamily = 34;
    // Comparing the whole structure also checks that every field not named above is zero.
    EXPECT_EQ(std::memcmp(&log, &expected, sizeof log), 0);
}

}  // namespace
