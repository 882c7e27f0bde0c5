// The Excel workbook writer, BIFF8 and BIFF5 from one code path.
//
// Globals: BOF, WRITEACCESS, CODEPAGE, TABID, (BIFF5: EXTERNCOUNT,
// EXTERNSHEET, NAME), WINDOWPROTECT, PROTECT, PASSWORD, WINDOW1, DATEMODE,
// FONT, FORMAT, XF, STYLE, PALETTE, BOUNDSHEET, (BIFF8: SUPBOOK, EXTERNSHEET,
// NAME, SST), EOF. Each sheet: BOF, CALCMODE, GUTS, DEFAULTROWHEIGHT,
// (BIFF5: COUNTRY), HEADER, FOOTER, the margins, PROTECT, (BIFF5: EXTERNCOUNT,
// EXTERNSHEET), DEFCOLWIDTH, COLINFO, DIMENSIONS, ROW and cell records in
// blocks of 32 rows, WINDOW2, SELECTION, (BIFF8: DVAL, DV), SCL, PANE,
// (BIFF8: MERGEDCELLS), EOF.
#include "fileio/excel_writer.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "fileio/biff_formula.h"
#include "fileio/biff_records.h"
#include "fileio/file_dispatch.h"
#include "fileio/stream.h"
#include "fileio/task_sheet.h"
#include "fileio/excel_reader.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/string_list.h"
#include "model/workbook.h"
#include "platform/message_box.h"

namespace {

// Excel reads no record longer than this.
constexpr uint32_t kRecordLimit = kBiffSstRecordLimit;
// Merged ranges per MERGEDCELLS record.
constexpr int32_t kMergedPerRecord = 1026;
// Characters of a validation list as one string token.
constexpr uint32_t kListLimit = 255;
// Characters Excel keeps of a header or footer.
constexpr uint32_t kHeaderLimit = 255;
// Bytes of a BIFF5 one-byte length.
constexpr uint32_t kShortLimit = 255;
// Bit 4 of this value is the bit that WriteXfs and WriteStyles test to tell a style XF from a cell
// XF.
constexpr uint16_t kStyleXfProtection = 0xFFF5;
// With no style XFs in the pool this many are generated, so the cell XF that follows them has file
// index 15.
constexpr int32_t kStyleXfCount = 15;
constexpr uint16_t kRowAlwaysFlag = 0x100;
// Rows without content beyond the last used row that are still written.
constexpr int32_t kRowsBeyondLastUsed = 300;

enum : uint16_t {
    kBiffCalcMode = 0x0D,
    kBiffPassword = 0x13,
    kBiffExternCount = 0x16,
    kBiffWindowProtect = 0x19,
    kBiffDefColWidth = 0x55,
    kBiffWriteAccess = 0x5C,
    kBiffGuts = 0x80,
    kBiffCountry = 0x8C,
    kBiffTabId = 0x13D,
    kBiffDval = 0x1B2,
    kBiffDimensions = 0x200,
    kBiffDefaultRowHeight = 0x225,
    kBiffStyle = 0x293,
};

// A record body under construction, never longer than the record limit: a
// field that does not fit marks the body as cut and is left out.
struct RecordBody {
    // Only the first `size` bytes mean anything; Clear resets the count and leaves the old bytes
    // in place.
    uint8_t data[kRecordLimit];
    uint32_t size = 0;
    bool cut = false;

    void Clear() { size = 0, cut = false; }
    uint32_t Room() const { return kRecordLimit - size; }
    // A field goes in whole or not at all. The test compares with the room left rather than adding
    // to `size`, so a huge `n` cannot wrap around and pass.
    void Bytes(const void* bytes, uint32_t n) {
        if (n > Room()) {
            cut = true;
            return;
        }
        std::memcpy(data + size, bytes, n);
        size += n;
    }
    void U8(uint32_t v) {
        uint8_t b = static_cast<uint8_t>(v);
        Bytes(&b, 1);
    }
    void U16(uint32_t v) {
        // The low byte goes first, as BIFF stores numbers; 0x1234 becomes 34 12.
        const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
        Bytes(b, 2);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double v) { Bytes(&v, 8); }
    void Zeros(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) U8(0);
    }
    // Fills in a size or count that is known only after the bytes behind it were appended. It
    // touches bytes already in the body, so a placeholder that was itself cut is left alone.
    void PutU16At(uint32_t at, uint32_t v) {
        if (at + 2 > size) return;
        data[at] = static_cast<uint8_t>(v);
        data[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    // UTF-16 characters, as many as fit.
    void Chars(const wchar_t* text, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) U16(static_cast<uint16_t>(text[i]));
    }
};

// A null text counts as empty, and the scan stops at `limit`, so a result equal to `limit` can
// mean that the text goes on.
uint32_t TextLength(const wchar_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (text && text[n] && n < limit) ++n;
    return n;
}

// Characters of `text` whose code-page bytes fit in `limit` bytes, converted
// into `out`; the byte count is the result. A text is cut between
// characters, never inside one.
uint32_t CodePageBytes(const wchar_t* text, uint32_t codePage, uint32_t limit, char* out) {
    uint32_t chars = TextLength(text, limit);
    // WideCharToMultiByte returns 0 when the result does not fit, so one character is dropped per
    // attempt until it does. With a limit of 255, 200 two-byte characters need 400 bytes; the loop
    // comes down to 127 characters and returns 254. The bytes get no terminating NUL, so callers
    // must use the count.
    for (; chars > 0; --chars) {
        int written = WideCharToMultiByte(codePage, 0, text, static_cast<int>(chars), out, static_cast<int>(limit),
                                          nullptr, nullptr);
        if (written > 0) return static_cast<uint32_t>(written);
    }
    return 0;
}


// One object serves one save. Records are built in the shared `body_` and sent by Write, which
// also empties it, so a record has to be finished before the next one is begun. `failed_` stays
// set once a write fails. The preparation methods settle the XF, font and reference numbering that
// the record methods later look up.
class ExcelWriter {
public:
    ExcelWriter(Workbook& book, Stream& stream, int32_t fileType)
        : book_(book), stream_(stream), biff8_(fileType == kFileTypeExcel97) {
        mode_ = biff8_ ? kBiffMode8 : kBiffMode5;
        // A workbook without a code page of its own takes the system's ANSI code page; the
        // CODEPAGE record and the BIFF5 text conversions both use this value.
        codePage_ = book.codePage > 0 ? static_cast<uint32_t>(book.codePage) : GetACP();
    }

    void Run();

private:
    // --- Records
    bool Write(uint16_t type) {
        // After a failure later records are dropped and the body is no longer emptied. It fills up
        // to its limit and refuses further fields, so the record methods can run on without
        // testing every call.
        if (failed_) return false;
        if (!stream_.WriteRecord(type, static_cast<uint16_t>(body_.size), body_.data)) failed_ = true;
        body_.Clear();
        return !failed_;
    }
    // A BIFF8 text of u16 count, option 1 and UTF-16, at most `limit`
    // characters and what the body has room for.
    void LongText16(const wchar_t* text, uint32_t limit) {
        uint32_t n = TextLength(text, limit);
        // Three bytes go to the count and the option byte, and the rest is halved for UTF-16: 103
        // bytes of room hold 50 characters. The count is reduced before it is written, so it
        // agrees with the characters that follow.
        uint32_t room = body_.Room() >= 3 ? (body_.Room() - 3) / 2 : 0;
        if (n > room) n = room, body_.cut = true;
        body_.U16(n);
        body_.U8(1);
        body_.Chars(text, n);
    }
    // A one-byte count and the name: BIFF8 option 1 and UTF-16, BIFF5
    // code-page bytes.
    void ShortText(const wchar_t* text) {
        // The count is in characters for BIFF8 and in bytes for BIFF5. BIFF8 needs up to 512 bytes
        // of room, 2 + 255 * 2, because the count is not lowered for a full body; call it while
        // the record is still short.
        if (biff8_) {
            uint32_t n = TextLength(text, kShortLimit);
            body_.U8(n);
            body_.U8(1);
            body_.Chars(text, n);
        } else {
            // No terminating NUL is stored here; the length comes from CodePageBytes.
            char bytes[kShortLimit];
            uint32_t n = CodePageBytes(text ? text : L"", codePage_, kShortLimit, bytes);
            body_.U8(n);
            body_.Bytes(bytes, n);
        }
    }
    // A BIFF5 text of u16 length and code-page bytes, at most 255 bytes.
    void LongText8(const wchar_t* text) {
        char bytes[kShortLimit];
        uint32_t n = CodePageBytes(text ? text : L"", codePage_, kShortLimit, bytes);
        body_.U16(n);
        body_.Bytes(bytes, n);
    }

    // --- Preparation
    void ChooseXfOffset();
    void PrepareFonts();
    bool CollectExternalReferences();
    void AddTriples(const ByteCode* code);
    uint16_t FileXf(int32_t poolIndex) const;
    uint16_t ExcelFormatId(int32_t poolIndex) const;

    // --- The globals
    void WriteGlobals();
    void WriteFonts();
    void WriteFormats();
    void WriteXfs();
    void WriteXfBody(const XfRecord& xf);
    void WriteStyles();
    void WriteNames();
    void WriteBiff5ExternSheets();
    void WriteSupBooks();

    // --- Sheets
    void WriteSheet(Sheet& sheet);
    void WriteSheetBof(int32_t position);
    void WriteRows(Sheet& sheet);
    void WriteCell(Sheet& sheet, int32_t column, int32_t row, const Cell& cell);
    void WriteFormula(Sheet& sheet, int32_t column, int32_t row, uint16_t xf, const FormulaNode* node);
    void WriteValueCell(int32_t column, int32_t row, uint16_t xf, const CellValue& value);
    void WriteWindow(Sheet& sheet);
    void WriteValidation(Sheet& sheet);
    void WriteValidationFormula(const ValidationRule& rule, const ByteCode* code, bool first);
    void WriteMergedCells(Sheet& sheet);
    void TellUser();
    void WriteTaskSheet();
    static void WriteTaskCell(void* context, int32_t row, int32_t column, const wchar_t* text);

    Workbook& book_;
    Stream& stream_;
    bool biff8_;
    int32_t mode_ = kBiffMode8;
    uint32_t codePage_ = 0;
    bool failed_ = false;
    bool taskSheet_ = false;
    RecordBody body_;
    // Added to a pool XF index to get the file index: 15 when style XFs are generated in front of
    // the pool, 0 when the pool brings its own.
    int32_t xfOffset_ = 15;
    int32_t extraCellXf_ = -1;       // file index of the cell XF for pool XF 0 when XF 0 is a style XF
    int32_t fontFourIndex_ = -1;     // file index a pool font 4 is written under
    bool fontFourAppended_ = false;  // that font is written after the pool's
    // Stream position of the offset field in each BOUNDSHEET record. WriteGlobals notes it and
    // WriteSheetBof overwrites the field there; the slot beyond the last sheet is for the task
    // sheet.
    uint32_t boundSheetAt_[kMaxSheets + 1] = {};
    int32_t bookReferences_ = 0;     // BIFF5 formulas written as their results
    int32_t listsCut_ = 0;           // validation lists cut to 255 characters
    // Scratch space for converted formula tokens. The next conversion overwrites it, so tokens
    // must be copied into the body first.
    uint8_t tokens_[kRecordLimit];
};

// --- Preparation ----------------------------------------------------------------------

void ExcelWriter::ChooseXfOffset() {
    const GrowableArray<XfRecord>& xfs = book_.xfs;
    // A pool of more than 15 XFs whose entry 14 is a style XF already has the file's layout and is
    // written one to one. Otherwise 15 style XFs and a default cell XF come first, and pool XF 1
    // becomes file XF 16, pool XF 2 file XF 17.
    xfOffset_ = xfs.GetSize() > kStyleXfCount && xfs[kStyleXfCount - 1].protection == kStyleXfProtection ? 0 : 15;
    // Pool XF 0 is written as the style XF 0; cells of format 0 then get a
    // cell XF of their own after the pool's.
    if (xfOffset_ == 0) extraCellXf_ = xfs.GetSize();
}

uint16_t ExcelWriter::FileXf(int32_t poolIndex) const {
    // Index 0, a negative index and one beyond the pool all fall back to the default cell XF,
    // which is file XF 15 or the extra one appended after the pool. A cell must not name file XF
    // 0, since that is a style XF on both paths.
    if (poolIndex <= 0 || poolIndex >= book_.xfs.GetSize()) return static_cast<uint16_t>(xfOffset_ ? 15 : extraCellXf_);
    return static_cast<uint16_t>(poolIndex + xfOffset_);
}

uint16_t ExcelWriter::ExcelFormatId(int32_t poolIndex) const {
    // Built-in ids of the first 16 pool formats, in pool order; the ids are not ascending, as pool
    // format 11 is 20 and 12 is 19.
    static const uint16_t kIds[16] = {0, 1, 2, 5, 7, 10, 14, 15, 16, 17, 18, 20, 19, 21, 22, 49};
    if (poolIndex < 0) return 0;
    if (poolIndex < 16) return kIds[poolIndex];
    // Custom ids begin at 164 in Excel's files, and pool format 16 gives 16 + 148 = 164.
    return static_cast<uint16_t>(poolIndex + 148);
}

// Index 4 is skipped in the numbering, so the other pool fonts keep their own index in the file. A
// pool of 7 writes fonts 0 to 3, 5 and 6, and a copy of font 4 appended behind them has index 7,
// the pool's size.
void ExcelWriter::PrepareFonts() {
    // The files have no font 4: a format whose font is pool font 4 names an
    // equal font, else a copy written after the pool's fonts.
    const GrowableArray<FontRecord>& fonts = book_.fonts;
    // With four fonts or fewer there is no pool font 4, and `fontFourIndex_` stays at -1.
    if (fonts.GetSize() <= 4) return;
    // Font 5 is tried first, so it wins over an equal font with a lower index.
    if (fonts.GetSize() > 5 && fonts[5].Equals(fonts[4])) {
        fontFourIndex_ = 5;
        return;
    }
    for (int32_t i = 0; i < fonts.GetSize(); ++i) {
        if (i != 4 && fonts[i].Equals(fonts[4])) {
            fontFourIndex_ = i;
            return;
        }
    }
    fontFourIndex_ = fonts.GetSize();
    fontFourAppended_ = true;
}

// Adds the 3-D references of one formula to the reference table. Null code, as for a validation
// rule with no second formula, adds nothing.
void ExcelWriter::AddTriples(const ByteCode* code) {
    if (!code || !book_.externSheets) return;
    ExternSheetTable& table = *book_.externSheets;
    ForEachToken(const_cast<uint8_t*>(code->Tokens()), code->length, [&](uint8_t opcode, const uint8_t* operand) {
        if (opcode != kOpCellRef3D && opcode != kOpAreaRef3D) return;
        // The three bytes from operand[1] on form one table entry; the first is the book, with 0
        // for this workbook, as RefersToOtherBook tests it. The code is only read, despite the
        // cast that ForEachToken needs.
        table.Add(operand[1], operand[2], operand[3], true);
    });
}

// Rebuilds the reference table from the formulas of cells, validations and defined names. This has
// to happen before the globals, because EXTERNSHEET is written there, ahead of the sheets whose
// formulas point into it.
bool ExcelWriter::CollectExternalReferences() {
    ExternSheetTable& table = *book_.externSheets;
    table.xti.SetSize(0);
    table.bookMap.SetSize(0);
    if (!table.Init()) return false;
    for (Sheet* sheet : book_.sheets) {
        for (int32_t r = 0; r < sheet->rows.GetSize(); ++r) {
            const SheetRow* row = sheet->rows[r];
            // Row slots may be null; a row that was not created has no formulas to look at.
            if (!row) continue;
            for (int32_t c = row->firstColumn; c < row->EndColumn(); ++c)
                if (row->cells[c].value.type == kValueFormula)
                    AddTriples(FormulaCodeOf(row->cells[c].value.GetFormula()));
        }
        for (const ValidationEntry& entry : sheet->validations) {
            if (!entry.rule) continue;
            AddTriples(entry.rule->formula1);
            AddTriples(entry.rule->formula2);
        }
    }
    if (book_.definedNames)
        for (const DefinedName& name : *book_.definedNames) AddTriples(name.code);
    // SUPBOOK n is book n of the list.
    for (int32_t i = 0; i < book_.externalBooks.GetSize() || i == 0; ++i)
        if (table.bookMap.Add(static_cast<uint16_t>(i)) < 0) return false;
    // AddTriples does not look at the result of Add. An error that is pending by now makes this
    // method fail, and Run then writes no record.
    table.StoreCount();
    return !ErrorPending();
}

// --- The globals ----------------------------------------------------------------------

void ExcelWriter::WriteFonts() {
    const GrowableArray<FontRecord>& fonts = book_.fonts;
    // Writes one FONT record; shared by the pool loop and the appended copy so that both have the
    // same layout.
    auto write = [&](const FontRecord& font) {
        body_.U16(font.height);
        body_.U16(font.options);
        body_.U16(font.colour);
        body_.U16(font.weight);
        body_.U16(0);
        body_.U8(font.underline);
        body_.U8(font.family);
        body_.U8(font.charset);
        body_.U8(font.tag);
        wchar_t face[kFontFaceLength];
        font.GetFace(face);
        ShortText(face);
        Write(kBiffFont);
    };
    for (int32_t i = 0; i < fonts.GetSize(); ++i)
        if (i != 4) write(fonts[i]);
    // This has to stay behind the loop: PrepareFonts gave the copy the index that follows the last
    // pool font.
    if (fontFourAppended_) write(fonts[4]);
}

void ExcelWriter::WriteFormats() {
    for (int32_t i = 0; i < book_.numberFormats.GetSize(); ++i) {
        // Excel knows the built-in date and time ids by themselves.
        if (i != 3 && i != 4 && i < 16) continue;
        wchar_t text[256];
        FormatToExcelString(book_.numberFormats[i], text, 256);
        body_.U16(ExcelFormatId(i));
        if (biff8_)
            LongText16(text, 255);
        else
            ShortText(text);
        Write(kBiffFormat);
    }
}

void ExcelWriter::WriteXfBody(const XfRecord& source) {
    XfRecord xf = source;  // a copy: the pool stays as it is
    // A side without a line gets colour 0, so a leftover colour does not reach the file.
    if (xf.GetLeftBorderStyle() == 0) xf.SetLeftBorderColor(0);
    if (xf.GetRightBorderStyle() == 0) xf.SetRightBorderColor(0);
    if (xf.GetTopBorderStyle() == 0) xf.SetTopBorderColor(0);
    if (xf.GetBottomBorderStyle() == 0) xf.SetBottomBorderColor(0);
    // Pool font 4 is replaced by the index chosen in PrepareFonts. The check below admits one
    // index beyond the pool when a copy is appended and turns whatever lies outside into font 0.
    uint16_t font = xf.font == 4 && fontFourIndex_ >= 0 ? static_cast<uint16_t>(fontFourIndex_) : xf.font;
    if (font >= book_.fonts.GetSize() + (fontFourAppended_ ? 1 : 0)) font = 0;
    // The fields add up to the 20 bytes of a BIFF8 XF. The BIFF5 form has 16 bytes and packs the
    // same properties differently, so it goes through FileXfRecord.
    if (biff8_) {
        body_.U16(font);
        body_.U16(ExcelFormatId(xf.numberFormat));
        body_.U16(xf.protection);
        body_.U8(xf.alignment);
        body_.U8(xf.rotation);
        body_.U16(xf.indent);
        body_.U16(xf.borders);
        body_.U16(xf.sideColours);
        body_.U32(xf.colourWord);
        body_.U16(xf.patternColours);
    } else {
        FileXfRecord file;
        xf.ToFileXf(file);
        file.font = font;
        file.numberFormat = ExcelFormatId(xf.numberFormat);
        uint8_t image[16], bytes[16];
        file.Write(image);
        // `kBiff5XfBytes[i]` names the byte of the image that belongs at place i of the BIFF5
        // record.
        for (int i = 0; i < 16; ++i) bytes[i] = image[kBiff5XfBytes[i]];
        uint16_t word = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
        // When bits 7 to 12 are all clear, bit 13 is set: 0x0009 becomes 0x2009, while 0x0089
        // stays as it is.
        if ((word & 0x1F80) == 0) word |= 0x2000;
        bytes[8] = static_cast<uint8_t>(word);
        bytes[9] = static_cast<uint8_t>(word >> 8);
        body_.Bytes(bytes, 16);
    }
    Write(kBiffXf);
}

// The order of the records written here is the XF numbering that FileXf hands out; a change to one
// needs the same change in the other.
void ExcelWriter::WriteXfs() {
    const GrowableArray<XfRecord>& xfs = book_.xfs;
    if (xfOffset_ == 15) {
        // XFs 0 to 14 are style XFs and 15 is the default cell XF, which stands for pool XF 0.
        // Some name font 1 or 2; WriteXfBody falls back to font 0 if the pool is too small for
        // them.
        for (int32_t i = 0; i < 16; ++i) {
            XfRecord xf{};
            xf.font = static_cast<uint16_t>(i == 1 || i == 2 ? 1 : i == 3 || i == 4 ? 2 : 0);
            xf.protection = i == 15 ? 1 : kStyleXfProtection;
            xf.alignment = 0x20;
            xf.indent = i == 0 || i == 15 ? 0 : 0x00F4;
            xf.patternColours = 0x20C0;
            WriteXfBody(xf);
        }
        // Starts at 1, so that pool XF 1 lands on file index 16 as FileXf expects.
        for (int32_t i = 1; i < xfs.GetSize(); ++i) WriteXfBody(xfs[i]);
        return;
    }
    for (int32_t i = 0; i < xfs.GetSize(); ++i) {
        XfRecord xf = xfs[i];
        // The change is made in the copy; cells with format 0 use the extra cell XF below instead.
        if (i == 0) xf.protection = kStyleXfProtection;
        WriteXfBody(xf);
    }
    // The cell XF of format 0.
    XfRecord cell = xfs[0];
    // If pool XF 0 is marked as a style, its copy must lose that mark to be usable by cells. This
    // record comes last, so its index is the pool's size, the value held in `extraCellXf_`. Run
    // refuses an empty pool, so entry 0 exists.
    if (cell.protection & 4) cell.protection = 1;
    WriteXfBody(cell);
}

void ExcelWriter::WriteStyles() {
    static const struct {
        uint16_t xf;
        uint8_t style;
    } kStyles[] = {{16, 3}, {17, 6}, {18, 4}, {19, 7}, {0, 0}, {20, 5}};
    for (const auto& entry : kStyles) {
        // A style names a style XF; in a file whose XFs 16 to 20 are cell
        // formats only Normal is written.
        bool isStyle = entry.xf == 0 || (xfOffset_ == 0 && entry.xf < book_.xfs.GetSize() &&
                                         (book_.xfs[entry.xf].protection & 4) != 0);
        if (!isStyle) continue;
        // The high bit marks a built-in style, which is followed by a style number and a level
        // byte instead of a name.
        body_.U16(entry.xf | 0x8000);
        body_.U8(entry.style);
        body_.U8(0xFF);
        Write(kBiffStyle);
    }
}

// One NAME record goes out for each table entry, in table order, because BIFF formulas refer to a
// name by its position. An entry with no name therefore gets a made-up one: the third becomes
// "_Removed3" and the names behind it keep their numbers.
void ExcelWriter::WriteNames() {
    if (!book_.definedNames) return;
    DefinedNameTable& names = *book_.definedNames;
    for (int32_t i = 0; i < names.GetSize(); ++i) {
        const DefinedName& entry = names[i];
        wchar_t text[kSheetNameCapacity + 256];
        if (entry.name)
            std::wcsncpy(text, entry.name, sizeof text / sizeof text[0] - 1);
        else
            swprintf(text, sizeof text / sizeof text[0], L"_Removed%d", i + 1);
        // wcsncpy leaves the text unterminated when the name fills the buffer.
        text[sizeof text / sizeof text[0] - 1] = L'\0';
        // A sheet's own name, kept as "SHEET!NAME", is that sheet's again.
        const wchar_t* name = text;
        uint32_t sheetNumber = 0;
        // "Sheet2!Total", with Sheet2 as the second sheet, becomes the name "Total" with sheet
        // number 2. If the part before the mark is no sheet, the mark is put back and the whole
        // text is a name of the workbook, with sheet number 0.
        if (wchar_t* bang = std::wcschr(text, L'!')) {
            *bang = L'\0';
            int32_t sheet = book_.FindSheet(text);
            if (sheet >= 0) {
                sheetNumber = static_cast<uint32_t>(sheet) + 1;
                name = bang + 1;
            } else {
                *bang = L'!';
            }
        }
        uint16_t size = 0;
        // The 600 bytes held back cover the rest of the record: 14 bytes of fixed fields, the
        // option byte and up to 255 UTF-16 characters make 525.
        bool converted =
            entry.code && ByteCodeToPtgs(0, 0, entry.code, &size, tokens_, kRecordLimit - 600, mode_, true);
        // A name whose formula cannot be converted is still written, with an empty formula, so
        // that later names keep their position.
        if (!converted) size = 0;
        uint32_t length = TextLength(name, kShortLimit);
        // A first character below 32 is the code of a built-in name, and 0x20 is the flag that
        // says so.
        body_.U16(name[0] && name[0] < 32 ? 0x20 : 0);
        body_.U8(0);
        body_.U8(length);
        body_.U16(size);
        body_.U16(0);
        body_.U16(sheetNumber);
        body_.Zeros(4);
        if (biff8_) {
            body_.U8(1);
            body_.Chars(name, length);
        } else {
            char bytes[kShortLimit];
            uint32_t n = CodePageBytes(name, codePage_, kShortLimit, bytes);
            // The BIFF5 length counts bytes, not characters, so the value written above is
            // replaced: two double-byte characters change it from 2 to 4. Offset 3 is behind the
            // two-byte flags and one more byte.
            body_.data[3] = static_cast<uint8_t>(n);
            body_.Bytes(bytes, n);
        }
        body_.Bytes(tokens_, size);
        Write(kBiffName);
    }
}

// Lists the workbook's sheets in order. It is called once for the globals and again inside each
// sheet.
void ExcelWriter::WriteBiff5ExternSheets() {
    body_.U16(static_cast<uint32_t>(book_.GetSheetCount()));
    Write(kBiffExternCount);
    for (Sheet* sheet : book_.sheets) {
        char bytes[kShortLimit];
        uint32_t n = CodePageBytes(sheet->name, codePage_, kShortLimit - 1, bytes);
        body_.U8(n);
        body_.U8(3);
        body_.Bytes(bytes, n);
        Write(kBiffExternSheet);
    }
}

void ExcelWriter::WriteSupBooks() {
    ExternSheetTable& table = *book_.externSheets;
    // Without 3-D references neither SUPBOOK nor EXTERNSHEET is written.
    if (table.Count() == 0) return;
    // SUPBOOK 0 is this workbook and carries just its sheet count and a mark. Entry 0 of the
    // external books stands for it too, which is why the loop starts at 1.
    body_.U16(static_cast<uint32_t>(book_.GetSheetCount()));
    body_.U16(0x0401);
    Write(kBiffSupBook);
    for (int32_t i = 1; i < book_.externalBooks.GetSize(); ++i) {
        const ExternalBook* linked = book_.externalBooks[i];
        // A null entry still gets a SUPBOOK, with no sheets and an empty file name, so that the
        // numbers of the books behind it do not shift.
        int32_t sheets = linked ? linked->sheets.GetSize() : 0;
        body_.U16(static_cast<uint32_t>(sheets));
        wchar_t encoded[MAX_PATH + 1];
        // The leading character 1 marks an encoded file name. It takes one place of the buffer, so
        // at most MAX_PATH - 1 characters of the name are copied and the last place is left for
        // the NUL.
        encoded[0] = 1;
        std::wcsncpy(encoded + 1, linked ? linked->fileName : L"", MAX_PATH - 1);
        encoded[MAX_PATH] = L'\0';
        LongText16(encoded, MAX_PATH);
        for (int32_t s = 0; s < sheets && !body_.cut; ++s) LongText16(linked->sheets[s]->name, kSheetNameCapacity);
        // A list of sheets too long for the record keeps those that fit.
        if (body_.cut) body_.PutU16At(0, 0);
        Write(kBiffSupBook);
    }
    uint32_t count = static_cast<uint32_t>(table.Count());
    // Two bytes of count and six bytes per entry have to fit one body; entries beyond that are
    // left out and the count says so.
    if (count > (kRecordLimit - 2) / 6) count = (kRecordLimit - 2) / 6;
    body_.U16(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t supbook = 0, first = 0, last = 0;
        table.Get(static_cast<int32_t>(i), &supbook, &first, &last);
        body_.U16(supbook);
        body_.U16(first);
        body_.U16(last);
    }
    Write(kBiffExternSheet);
}

// The order of the records is part of the format. Fonts and formats come before the XFs that refer
// to them, and BIFF5 has its names near the start where BIFF8 has them after the sheet list.
void ExcelWriter::WriteGlobals() {
    static const uint8_t kBof8[16] = {0x00, 0x06, 0x05, 0x00, 0xAF, 0x18, 0xCD, 0x07,
                                      0xC1, 0x40, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00};
    static const uint8_t kBof5[8] = {0x00, 0x05, 0x05, 0x00, 0x3D, 0x11, 0xCA, 0x07};
    body_.Bytes(biff8_ ? kBof8 : kBof5, biff8_ ? 16 : 8);
    Write(kBiffBof);
    // The user name field has a fixed size and is filled up with blanks, to 112 bytes in BIFF8 and
    // 32 in BIFF5.
    if (biff8_) {
        body_.U16(4);
        body_.U8(0);
        body_.Bytes("Name", 4);
        while (body_.size < 112) body_.U8(0x20);
    } else {
        body_.U8(0);
        while (body_.size < 32) body_.U8(0x20);
    }
    Write(kBiffWriteAccess);
    body_.U16(codePage_);
    Write(kBiffCodePage);
    // The task sheet is no member of `book_.sheets`, so it is counted separately and takes the
    // last tab id.
    int32_t tabs = book_.GetSheetCount() + (taskSheet_ ? 1 : 0);
    for (int32_t i = 0; i < tabs; ++i) body_.U16(static_cast<uint32_t>(i) + 1);
    Write(kBiffTabId);
    if (!biff8_) {
        WriteBiff5ExternSheets();
        WriteNames();
    }
    body_.U16(0);
    Write(kBiffWindowProtect);
    body_.U16(book_.isProtected ? 1 : 0);
    Write(kBiffProtect);
    body_.U16(0);
    Write(kBiffPassword);
    // The first tab to show must be a visible one. If all sheets are hidden the search runs to the
    // end and 0 is written.
    int32_t firstShown = 0;
    while (firstShown < book_.GetSheetCount() && book_.sheets[firstShown]->visibility != kSheetShown) ++firstShown;
    uint16_t options = 0x0038;
    // Bit 0x20 shows the sheet tabs; only BIFF8 files carry the setting, and BIFF5 files keep the
    // tabs shown.
    if (biff8_ && !book_.showSheetTabs) options = static_cast<uint16_t>(options & ~0x20);
    body_.U16(360);
    body_.U16(120);
    body_.U16(11280);
    body_.U16(6225);
    body_.U16(options);
    body_.U16(book_.activeSheet ? static_cast<uint32_t>(book_.activeSheet->index) : 0);
    body_.U16(static_cast<uint32_t>(firstShown < book_.GetSheetCount() ? firstShown : 0));
    body_.U16(1);
    body_.U16(600);
    Write(kBiffWindow1);
    // 0 selects the 1900 date system.
    body_.U16(0);
    Write(kBiffDateMode);
    WriteFonts();
    WriteFormats();
    WriteXfs();
    WriteStyles();
    if (book_.customPalette) {
        body_.U16(kPaletteSize);
        // The mask clears the fourth byte, which is not part of the colour.
        for (int32_t i = 0; i < kPaletteSize; ++i) body_.U32(book_.palette[i] & 0x00FFFFFFu);
        Write(kBiffPalette);
    }
    for (int32_t i = 0; i < book_.GetSheetCount(); ++i) {
        Sheet& sheet = *book_.sheets[i];
        // The four bytes skipped are the record's type and length, so this is the place of the
        // offset field written next. For a record starting at 1000 it is 1004. It must be taken
        // before Write moves the stream on.
        boundSheetAt_[i] = stream_.position + 4;
        body_.U32(0);
        body_.U16(static_cast<uint32_t>(sheet.visibility) & 3);
        ShortText(sheet.name);
        Write(kBiffBoundSheet);
    }
    if (taskSheet_) {
        // The task sheet's slot is the one behind the last real sheet; WriteTaskSheet passes the
        // same number to WriteSheetBof.
        boundSheetAt_[book_.GetSheetCount()] = stream_.position + 4;
        body_.U32(0);
        body_.U16(0);
        ShortText(kInternalSheetName);
        Write(kBiffBoundSheet);
    }
    if (biff8_) {
        WriteSupBooks();
        WriteNames();
        // The string table goes straight to the stream and not through `body_`, so its failure has
        // to be carried over to `failed_` here.
        if (!failed_ && !WriteSharedStringTable(stream_)) failed_ = true;
    }
    Write(kBiffEof);
}

// --- Sheets ---------------------------------------------------------------------------

void ExcelWriter::WriteValueCell(int32_t column, int32_t row, uint16_t xf, const CellValue& value) {
    // Every cell record begins with these three fields; the value's type then decides the record
    // type.
    body_.U16(static_cast<uint32_t>(row));
    body_.U16(static_cast<uint32_t>(column));
    body_.U16(xf);
    switch (value.type) {
        case kValueLogical:
        case kValueError:
            body_.U8(static_cast<uint32_t>(value.GetInt()));
            // The second byte tells an error code from a logical value, as both share this record.
            body_.U8(value.type == kValueError ? 1 : 0);
            Write(kBiffBoolErr);
            return;
        case kValueNumber:
        // A date is stored as a plain number; the number format of its XF is what makes it show as
        // a date.
        case kValueDateTime:
            body_.F64(value.GetDouble());
            Write(kBiffNumber);
            return;
        case kValueString: {
            int32_t slot = value.GetInt();
            // A `saveIndex` of 0 or more is the string's place in the shared string table, and the
            // cell needs just that number. A negative one means the string has no place there, and
            // its text is written into the cell as a LABEL.
            if (biff8_ && slot >= 0 && g_stringPool && g_stringPool->Header(slot)->saveIndex >= 0) {
                body_.U32(static_cast<uint32_t>(g_stringPool->Header(slot)->saveIndex));
                Write(kBiffLabelSst);
                return;
            }
            const wchar_t* text = CellValue::GetString(value);
            if (biff8_)
                LongText16(text ? text : L"", kBiffStringCharacters);
            else
                LongText8(text);
            Write(kBiffLabel);
            return;
        }
        // Other types have no value to store; the BLANK record keeps the cell's format.
        default:
            Write(kBiffBlank);
            return;
    }
}

void ExcelWriter::WriteFormula(Sheet& sheet, int32_t column, int32_t row, uint16_t xf, const FormulaNode* node) {
    (void)sheet;
    const ByteCode* code = FormulaCodeOf(node);
    const CellValue& cached = node->cachedValue;
    // The older forms cannot name another book: such a formula keeps its
    // result.
    if (!biff8_ && RefersToOtherBook(code)) {
        // Counted for the message that TellUser shows after the save.
        ++bookReferences_;
        WriteValueCell(column, row, xf, cached);
        return;
    }
    uint16_t size = 0;
    // The 22 bytes are the fixed part of the record: 6 for position and XF, 8 for the result, 6 of
    // flags and reserved bytes and 2 for the token size.
    uint32_t capacity = kRecordLimit - 22;
    if (!code || !ByteCodeToPtgs(column, row, code, &size, tokens_, capacity, mode_, false)) {
        // A formula that is missing or cannot be converted becomes a single error token for #N/A.
        // The cached result below is still written.
        tokens_[0] = 0x1C;
        tokens_[1] = kCellErrorNA;
        size = 2;
    }
    body_.U16(static_cast<uint32_t>(row));
    body_.U16(static_cast<uint32_t>(column));
    body_.U16(xf);
    bool text = false;
    switch (cached.type) {
        case kValueNumber:
        case kValueDateTime:
            body_.F64(cached.GetDouble());
            break;
        case kValueLogical:
        case kValueError:
            // A result that is no number also takes eight bytes: the first gives the kind, 0
            // string, 1 logical, 2 error, 3 empty string, the third holds the value, and 0xFFFF at
            // the end tells it from a double.
            body_.U8(cached.type == kValueLogical ? 1 : 2);
            body_.U8(0);
            body_.U8(static_cast<uint32_t>(cached.GetInt()));
            body_.Zeros(3);
            body_.U16(0xFFFF);
            break;
        case kValueString: {
            const wchar_t* value = CellValue::GetString(cached);
            // An empty string is a kind of its own and has no STRING record; for kind 0 the text
            // must follow in a STRING record directly after the formula.
            text = value && value[0];
            body_.U8(text ? 0 : 3);
            body_.Zeros(5);
            body_.U16(0xFFFF);
            break;
        }
        default:
            body_.F64(0.0);
            break;
    }
    body_.U16(0);
    body_.U32(0);
    body_.U16(size);
    body_.Bytes(tokens_, size);
    Write(kBiffFormula2);
    if (text) {
        const wchar_t* value = CellValue::GetString(cached);
        if (biff8_)
            LongText16(value, kBiffStringCharacters);
        else
            LongText8(value);
        Write(kBiffString);
    }
}

void ExcelWriter::WriteCell(Sheet& sheet, int32_t column, int32_t row, const Cell& cell) {
    uint16_t xf = FileXf(cell.format);
    if (cell.value.type == kValueFormula)
        WriteFormula(sheet, column, row, xf, cell.value.GetFormula());
    else
        WriteValueCell(column, row, xf, cell.value);
}

void ExcelWriter::WriteRows(Sheet& sheet) {
    int32_t lastUsed = sheet.LastUsedRow(-1);
    // Rows without content are kept up to 300 beyond the last used one, within the sheet: with
    // last used row 49 the limit is row 349. This keeps a long tail of formatted but empty rows
    // out of the file.
    int32_t rowLimit = lastUsed >= kMaxRows - kRowsBeyondLastUsed ? kMaxRows - 1 : lastUsed + kRowsBeyondLastUsed;
    int32_t rowCount = sheet.rows.GetSize();
    // Decides whether a row goes into the file. Both passes of a block ask it, so the cells
    // written belong to rows that have a ROW record. A row with content qualifies at once; an
    // empty one needs a height, format or flag of its own and a place within the limit.
    auto written = [&](int32_t r) -> const SheetRow* {
        const SheetRow* row = r < rowCount ? sheet.rows[r] : nullptr;
        if (!row) return nullptr;
        if (sheet.LastUsedColumnInRow(r) >= 0) return row;
        bool differs = (row->height & kRowHeightMask) != (sheet.defaultRowHeight & kRowHeightMask) ||
                       row->format != 0 || row->flags != 0;
        return differs && r <= rowLimit ? row : nullptr;
    };
    // Each block holds the ROW records of up to 32 rows and then the cells of those rows. 70 rows
    // give the blocks 0 to 31, 32 to 63 and 64 to 69.
    for (int32_t block = 0; block < rowCount && !failed_; block += 32) {
        int32_t end = block + 32 < rowCount ? block + 32 : rowCount;
        for (int32_t r = block; r < end; ++r) {
            const SheetRow* row = written(r);
            if (!row) continue;
            int32_t first = sheet.GetRowFirstColumn(r);
            int32_t last = sheet.LastContentColumnInRow(r);
            // The record stores the column after the last one, so a row without content is written
            // with the empty range 0 to 0.
            if (first < 0 || last < 0) first = 0, last = -1;
            // The format flag is worked out again from `row->format`, so a stale bit in the stored
            // flags does not survive.
            uint16_t flags = static_cast<uint16_t>((row->flags & ~kRowHasFormat) | kRowAlwaysFlag);
            if (row->format) flags |= kRowHasFormat;
            body_.U16(static_cast<uint32_t>(r));
            body_.U16(static_cast<uint32_t>(first));
            body_.U16(static_cast<uint32_t>(last + 1));
            body_.U16(row->height & kRowHeightMask);
            body_.U32(0);
            body_.U16(flags);
            body_.U16(FileXf(row->format));
            Write(kBiffRow);
        }
        for (int32_t r = block; r < end; ++r) {
            const SheetRow* row = written(r);
            if (!row) continue;
            for (int32_t c = row->firstColumn; c < row->EndColumn(); ++c) {
                const Cell& cell = row->cells[c];
                // An empty cell is written only for its format; with the default format it carries
                // nothing.
                if (cell.value.type == kValueEmpty && cell.format <= 0) continue;
                WriteCell(sheet, c, r, cell);
            }
        }
    }
}

void ExcelWriter::WriteWindow(Sheet& sheet) {
    bool rowsFrozen = sheet.frozenRows != 0, columnsFrozen = sheet.frozenColumns != 0;
    // The bits 2, 4 and 0x10 are set in this start value, so each subtraction below clears exactly
    // one of them. Without gridlines and zero values 0xB6 becomes 0xA4.
    uint16_t options = 0xB6;
    if (&sheet == book_.activeSheet) options |= 0x600;
    if (!sheet.showGridlines) options = static_cast<uint16_t>(options - 2);
    if (!sheet.showHeadings) options = static_cast<uint16_t>(options - 4);
    if (!sheet.showZeroValues) options = static_cast<uint16_t>(options - 0x10);
    // Frozen panes need both bits, frozen and frozen without a split.
    if (rowsFrozen || columnsFrozen) options |= 0x108;
    body_.U16(options);
    // With frozen rows or columns the window starts at the frozen block; the scrolled part is
    // described by the PANE record below.
    body_.U16(rowsFrozen ? sheet.frozenBlock.firstRow : static_cast<uint32_t>(sheet.topRow));
    body_.U16(columnsFrozen ? static_cast<uint32_t>(sheet.frozenBlock.firstCol)
                            : static_cast<uint32_t>(sheet.leftColumn));
    body_.U16(64);
    // The padding brings the record to 18 bytes in BIFF8 and 10 in BIFF5.
    body_.Zeros(biff8_ ? 10 : 2);
    Write(kBiffWindow2);

    const SheetSelection& selection = sheet.selection;
    body_.U8(3);
    body_.U16(selection.activeRow);
    body_.U16(selection.activeColumn);
    body_.U16(0);
    body_.U16(1);
    body_.U16(selection.range.firstRow);
    body_.U16(selection.range.lastRow);
    // This record stores columns in one byte, unlike the two-byte rows beside them.
    body_.U8(static_cast<uint32_t>(selection.range.firstCol));
    body_.U8(static_cast<uint32_t>(selection.range.lastCol));
    Write(kBiffSelection);

    if (biff8_) WriteValidation(sheet);

    // The zoom is a fraction, so 75 percent is written as 75 over 100.
    body_.U16(static_cast<uint32_t>(sheet.zoom));
    body_.U16(100);
    Write(kBiffScl);

    if (rowsFrozen || columnsFrozen) {
        const CellRange& frozen = sheet.frozenBlock;
        // The block's ends are inclusive. Frozen rows 0 to 2 give a height of 3 and row 3 as the
        // first row of the lower pane. An axis that is not frozen gets 0 for both values.
        body_.U16(columnsFrozen ? static_cast<uint32_t>(frozen.lastCol - frozen.firstCol + 1) : 0);
        body_.U16(rowsFrozen ? static_cast<uint32_t>(frozen.lastRow - frozen.firstRow + 1) : 0);
        body_.U16(rowsFrozen ? static_cast<uint32_t>(frozen.lastRow) + 1 : 0);
        body_.U16(columnsFrozen ? static_cast<uint32_t>(frozen.lastCol) + 1 : 0);
        // Number of the active pane: 1 is the top right, 2 the bottom left and 0 the bottom right,
        // the one that scrolls when both axes are frozen.
        body_.U16(columnsFrozen && !rowsFrozen ? 1 : rowsFrozen && !columnsFrozen ? 2 : 0);
        Write(kBiffPane);
    }
}

// Writes a size, two unused bytes and the tokens; the size is filled in at the end and does not
// count those first four bytes. `first` marks the rule's first formula, the only place where a
// list of items can stand.
void ExcelWriter::WriteValidationFormula(const ValidationRule& rule, const ByteCode* code, bool first) {
    uint32_t sizeAt = body_.size;
    body_.U16(0);
    body_.U16(0);
    uint32_t start = body_.size;
    if (first && rule.GetType() == kValidateList && rule.listItems) {
        // The items as one string separated by NUL characters, at most 255
        // characters: a longer list keeps the items that fit.
        uint32_t total = 0;
        int32_t items = 0;
        for (; items < rule.listItems->GetSize(); ++items) {
            // Counting to 256 lets an overlong item fail the test below. Items after the first
            // cost one more character for the separator: three items of 100 characters add up to
            // 100, 201 and 302, so two are kept.
            uint32_t length = TextLength(rule.listItems->Get(items), kListLimit + 1) + (items ? 1 : 0);
            if (total + length > kListLimit) break;
            total += length;
        }
        if (items < rule.listItems->GetSize()) ++listsCut_;
        // A string token: its code, the length in characters, which is at most 255 and fits the
        // byte, and the option byte for UTF-16.
        body_.U8(0x17);
        body_.U8(total);
        body_.U8(1);
        for (int32_t i = 0; i < items; ++i) {
            if (i) body_.U16(0);
            const wchar_t* item = rule.listItems->Get(i);
            body_.Chars(item, TextLength(item, kListLimit));
        }
    } else if (code) {
        uint16_t size = 0;
        // 512 bytes are held back for the fields that follow. A formula that does not convert
        // within the rest is left empty, with size 0. The mode is fixed because WriteWindow writes
        // validations for BIFF8 alone.
        uint32_t room = body_.Room() > 512 ? body_.Room() - 512 : 0;
        if (ByteCodeToPtgs(0, 0, code, &size, tokens_, room, kBiffMode8, true)) body_.Bytes(tokens_, size);
    }
    body_.PutU16At(sizeAt, body_.size - start);
}

void ExcelWriter::WriteValidation(Sheet& sheet) {
    ValidationList& list = sheet.validations;
    if (list.GetSize() == 0) return;
    // One DV per distinct rule (in order of first use), each with the ranges
    // of every entry that uses it; a rule with more ranges than a record
    // holds takes several records.
    constexpr uint32_t kRangesPerRecord = 1000;
    // DVAL announces the number of DV records before they are written, so this count must follow
    // the same rules as the loop below. A rule with 2500 ranges counts as (2500 + 999) / 1000 = 3
    // records.
    uint32_t records = 0;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        const ValidationRule* rule = list[i].rule;
        bool seen = false;
        // Rules are compared by address: entries belong together when they share the rule object,
        // not when two rules have equal contents.
        for (int32_t k = 0; k < i && !seen; ++k) seen = list[k].rule == rule;
        if (!rule || seen) continue;
        uint32_t ranges = 0;
        for (int32_t k = i; k < list.GetSize(); ++k) ranges += list[k].rule == rule ? 1 : 0;
        records += (ranges + kRangesPerRecord - 1) / kRangesPerRecord;
    }
    body_.U16(4);
    body_.Zeros(8);
    body_.U32(0xFFFFFFFFu);
    body_.U32(records);
    Write(kBiffDval);
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        const ValidationRule* rule = list[i].rule;
        bool seen = false;
        for (int32_t k = 0; k < i && !seen; ++k) seen = list[k].rule == rule;
        if (!rule || seen) continue;
        int32_t next = i;
        // `next` keeps its place from one record to the next. After each DV it moves on to the
        // rule's next entry or to the end of the list, so no record is begun without a range.
        while (next < list.GetSize()) {
            body_.U32(rule->flags);
            const wchar_t* texts[4] = {rule->inputTitle, rule->errorTitle, rule->inputMessage, rule->errorMessage};
            for (const wchar_t* text : texts) {
                if (!text || !text[0]) {
                    // An empty text is written as one NUL character: count 1, then an option byte
                    // and a character byte, both 0.
                    body_.U16(1);
                    body_.U16(0);
                } else {
                    LongText16(text, kHeaderLimit);
                }
            }
            WriteValidationFormula(*rule, rule->formula1, true);
            WriteValidationFormula(*rule, rule->formula2, false);
            // The number of ranges is filled in afterwards, because entries of other rules are
            // skipped on the way.
            uint32_t countAt = body_.size;
            body_.U16(0);
            uint32_t count = 0;
            for (; next < list.GetSize() && count < kRangesPerRecord; ++next) {
                if (list[next].rule != rule) continue;
                const CellRange& range = list[next].range;
                body_.U16(range.firstRow);
                body_.U16(range.lastRow);
                body_.U16(static_cast<uint32_t>(range.firstCol));
                body_.U16(static_cast<uint32_t>(range.lastCol));
                ++count;
            }
            body_.PutU16At(countAt, count);
            Write(kBiffDv);
            while (next < list.GetSize() && list[next].rule != rule) ++next;
        }
    }
}

void ExcelWriter::WriteMergedCells(Sheet& sheet) {
    const RangeList& ranges = sheet.mergedRanges;
    // A full record takes 2 + 1026 * 8 = 8210 bytes; a sheet without merged cells gets no record.
    for (int32_t start = 0; start < ranges.GetSize(); start += kMergedPerRecord) {
        int32_t count = ranges.GetSize() - start < kMergedPerRecord ? ranges.GetSize() - start : kMergedPerRecord;
        body_.U16(static_cast<uint32_t>(count));
        for (int32_t i = start; i < start + count; ++i) {
            body_.U16(ranges[i].firstRow);
            body_.U16(ranges[i].lastRow);
            body_.U16(static_cast<uint32_t>(ranges[i].firstCol));
            body_.U16(static_cast<uint32_t>(ranges[i].lastCol));
        }
        Write(kBiffMergedCells);
    }
}

// A sheet's BOF; its BOUNDSHEET gets the BOF's position.
void ExcelWriter::WriteSheetBof(int32_t position) {
    // The sheet's BOF differs from that of the globals in the third byte, 0x10 for a sheet instead
    // of 0x05.
    static const uint8_t kBof8[16] = {0x00, 0x06, 0x10, 0x00, 0xAF, 0x18, 0xCD, 0x07,
                                      0xC1, 0x40, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00};
    static const uint8_t kBof5[8] = {0x00, 0x05, 0x10, 0x00, 0x3D, 0x11, 0xCA, 0x07};
    // Taken before the record is written, since the BOUNDSHEET has to point at the start of the
    // BOF.
    uint32_t bofAt = stream_.position;
    body_.Bytes(biff8_ ? kBof8 : kBof5, biff8_ ? 16 : 8);
    Write(kBiffBof);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bofAt), static_cast<uint8_t>(bofAt >> 8),
                                 static_cast<uint8_t>(bofAt >> 16), static_cast<uint8_t>(bofAt >> 24)};
    if (!failed_ && !stream_.WriteAt(boundSheetAt_[position], bytes, 4)) failed_ = true;
}

void ExcelWriter::WriteSheet(Sheet& sheet) {
    // `sheet.index` must equal the sheet's place in `book_.sheets`, because WriteGlobals filled
    // the positions in that order.
    WriteSheetBof(sheet.index);
    body_.U16(1);
    Write(kBiffCalcMode);
    if (sheet.rowOutlineLevels || sheet.columnOutlineLevels) {
        body_.U16(0);
        body_.U16(0);
        body_.U16(sheet.rowOutlineLevels);
        body_.U16(sheet.columnOutlineLevels);
        Write(kBiffGuts);
    }
    body_.U16(sheet.customDefaultHeight ? 1 : 0);
    body_.U16(sheet.defaultRowHeight);
    Write(kBiffDefaultRowHeight);
    if (!biff8_) {
        body_.U16(sheet.countryCode);
        body_.U16(sheet.windowsCountryCode);
        Write(kBiffCountry);
    }
    const PageSetup& setup = sheet.pageSetup;
    const wchar_t* headers[2] = {setup.headerText, setup.footerText};
    for (int i = 0; i < 2; ++i) {
        if (!headers[i] || !headers[i][0]) continue;
        if (biff8_)
            LongText16(headers[i], kHeaderLimit);
        else
            ShortText(headers[i]);
        Write(i == 0 ? kBiffHeader : kBiffFooter);
    }
    const double margins[4] = {setup.leftMargin, setup.rightMargin, setup.topMargin, setup.bottomMargin};
    for (int i = 0; i < 4; ++i) {
        body_.F64(margins[i]);
        // The four margin records have consecutive types, so the order of the array above must
        // stay left, right, top, bottom.
        Write(static_cast<uint16_t>(kBiffLeftMargin + i));
    }
    if (sheet.isProtected) {
        body_.U16(1);
        Write(kBiffProtect);
    }
    if (!biff8_) WriteBiff5ExternSheets();
    body_.U16(8);
    Write(kBiffDefColWidth);
    int32_t first = 0, last = 0;
    ColumnInfo entry;
    // NextRun takes the column to start from in `first` and returns a run of columns that share
    // one entry. Going on at `last + 1` is what moves the loop forward.
    while (!failed_ && sheet.columns.NextRun(first, last, entry)) {
        body_.U16(static_cast<uint32_t>(first));
        body_.U16(static_cast<uint32_t>(last));
        // Widths are in 1/256 of a character; a run without a width of its own gets 2340, about
        // 9.1 characters.
        body_.U16(entry.width > 0 ? static_cast<uint32_t>(entry.width) : 2340);
        body_.U16(FileXf(entry.format));
        body_.U16(entry.flags);
        body_.U16(0);
        Write(kBiffColInfo);
        first = last + 1;
    }
    // DIMENSIONS stores the row and column after the last used ones, so last row 9 is written as
    // 10. BIFF8 has four bytes for a row and BIFF5 two.
    int32_t lastRow = sheet.LastUsedRow(-1);
    int32_t lastColumn = sheet.LastUsedColumn();
    if (biff8_) {
        body_.U32(0);
        body_.U32(static_cast<uint32_t>(lastRow + 1));
    } else {
        body_.U16(0);
        body_.U16(static_cast<uint32_t>(lastRow + 1));
    }
    body_.U16(0);
    body_.U16(static_cast<uint32_t>(lastColumn + 1));
    body_.U16(0);
    Write(kBiffDimensions);
    WriteRows(sheet);
    WriteWindow(sheet);
    if (biff8_) WriteMergedCells(sheet);
    Write(kBiffEof);
}

// A static method, since WriteTaskSheetCells takes a plain function and a context pointer; the
// context is the writer itself. The cells get the default cell XF.
void ExcelWriter::WriteTaskCell(void* context, int32_t row, int32_t column, const wchar_t* text) {
    auto& writer = *static_cast<ExcelWriter*>(context);
    writer.body_.U16(static_cast<uint32_t>(row));
    writer.body_.U16(static_cast<uint32_t>(column));
    writer.body_.U16(writer.FileXf(0));
    if (writer.biff8_)
        writer.LongText16(text, kBiffStringCharacters);
    else
        writer.LongText8(text);
    writer.Write(kBiffLabel);
}

// The task sheet: its text cells only, as LABEL records.
void ExcelWriter::WriteTaskSheet() {
    // Uses the slot that WriteGlobals filled for the task sheet.
    WriteSheetBof(book_.GetSheetCount());
    WriteTaskSheetCells(book_, WriteTaskCell, this);
    Write(kBiffEof);
}

void ExcelWriter::TellUser() {
    // One message per kind of loss, however many formulas or lists were affected.
    if (bookReferences_ > 0)
        ShowMessageBox(nullptr,
                       L"Formulas that refer to other workbooks cannot be saved in this format; they were saved as "
                       L"their values.",
                       L"Velmo", MB_OK | MB_ICONWARNING);
    if (listsCut_ > 0)
        ShowMessageBox(nullptr,
                       L"A validation list is longer than 255 characters; only the items that fit were saved.",
                       L"Velmo", MB_OK | MB_ICONWARNING);
}

void ExcelWriter::Run() {
    // `boundSheetAt_` has kMaxSheets + 1 slots, so a full workbook still leaves one for the task
    // sheet.
    if (book_.GetSheetCount() > kMaxSheets || !book_.externSheets || book_.xfs.GetSize() == 0) {
        SetError(book_.xfs.GetSize() == 0 ? kErrFileWrite : kErrOutOfMemory);
        return;
    }
    // These choices must be made before WriteGlobals, which writes fonts, XFs, tab ids and
    // BOUNDSHEET records by them.
    ChooseXfOffset();
    PrepareFonts();
    taskSheet_ = HasTaskSheet(book_);
    // The table of 3-D references is the file's own for the time of the
    // save; the workbook gets its own back afterwards.
    ExternSheetTable& table = *book_.externSheets;
    // The arrays are moved out, not copied. From here to the lines that move them back there must
    // be no early return, or the workbook would lose its own table.
    XtiWordArray savedXti(static_cast<XtiWordArray&&>(table.xti));
    GrowableArray<uint16_t> savedMap(static_cast<GrowableArray<uint16_t>&&>(table.bookMap));
    if (!biff8_ || CollectExternalReferences()) {
        WriteGlobals();
        for (Sheet* sheet : book_.sheets) {
            if (failed_) break;
            WriteSheet(*sheet);
        }
        if (taskSheet_ && !failed_) WriteTaskSheet();
    }
    table.xti = static_cast<XtiWordArray&&>(savedXti);
    table.bookMap = static_cast<GrowableArray<uint16_t>&&>(savedMap);
    // A more specific error that is already pending is kept. The notes to the user appear only
    // when no error is pending.
    if (failed_ && !ErrorPending()) SetError(kErrFileWrite);
    if (!ErrorPending()) TellUser();
}

}  // namespace

// --- Number-format texts --------------------------------------------------------------

namespace {

// Builds a text in a caller's buffer. The text is terminated after each character added, and what
// does not fit is dropped without notice; the capacity must be at least 1.
struct FormatText {
    wchar_t* text;
    int32_t capacity;
    int32_t length = 0;
    void Add(wchar_t c) {
        if (length < capacity - 1) text[length++] = c;
        text[length] = L'\0';
    }
    void Add(const wchar_t* s) {
        while (s && *s) Add(*s++);
    }
    // An affix: every character but "$" and "%" with a backslash before it.
    void Affix(const wchar_t* s) {
        // The backslash makes Excel show a character as it is instead of reading it as a format
        // code: "kg" becomes "\k\g", while "$" stays plain.
        for (; s && *s; ++s) {
            if (*s != L'$' && *s != L'%') Add(L'\\');
            Add(*s);
        }
    }
};

// Null and the empty text count as equal.
bool SameText(const wchar_t* a, const wchar_t* b) {
    if (!a || !*a) return !b || !*b;
    return b && std::wcscmp(a, b) == 0;
}

// A platform date or time pattern in Excel's letters.
void AddPattern(FormatText& out, const wchar_t* pattern, bool time) {
    // Works through the pattern in runs of one letter and translates each run: "dd.MM.yyyy"
    // becomes "dd\.mm\.yyyy".
    for (const wchar_t* p = pattern; p && *p;) {
        wchar_t c = *p;
        if (c == L'\'') {
            // Quoted text of the pattern.
            ++p;
            out.Add(L'"');
            while (*p && *p != L'\'') out.Add(*p++);
            out.Add(L'"');
            // Steps over the closing quote; if it is missing, the text ends here and the quotes
            // written are still paired.
            if (*p) ++p;
            continue;
        }
        int32_t run = 0;
        while (p[run] == c) ++run;
        switch (c) {
            case L'd':
                out.Add(run >= 4 ? L"dddd" : run == 3 ? L"ddd" : run == 2 ? L"dd" : L"d");
                break;
            case L'M':
                out.Add(run >= 4 ? L"mmmm" : run == 3 ? L"mmm" : run == 2 ? L"mm" : L"m");
                break;
            case L'y':
                out.Add(run <= 2 ? L"yy" : L"yyyy");
                break;
            case L'h':
            case L'H':
                // The length of the run is not kept, so "HH:mm" becomes "h:mm". Upper and lower
                // case give the same letter, as Excel uses the 12-hour clock when the format has
                // AM/PM.
                out.Add(L"h");
                break;
            case L'm':
                // Excel uses the same letter for months and minutes and reads it as minutes next
                // to hours or seconds.
                out.Add(L"mm");
                break;
            case L's':
                out.Add(L"ss");
                break;
            case L't':
                out.Add(L"AM/PM");
                break;
            default:
                for (int32_t i = 0; i < run; ++i) {
                    // "/" and ":" are Excel's own date and time separators and stay bare; other
                    // characters are taken literally.
                    if (c != L'/' && c != L':') out.Add(L'\\');
                    out.Add(c);
                }
                break;
        }
        (void)time;
        p += run;
    }
}

}  // namespace

// Turns a pool format into Excel's format code. The result is terminated even when it is cut to
// `capacity`; a null buffer or a capacity of 0 leaves everything untouched.
void FormatToExcelString(const NumberFormat& format, wchar_t* out, int32_t capacity) {
    if (!out || capacity <= 0) return;
    out[0] = L'\0';
    FormatText text{out, capacity};
    if (format.kind == kValueNumber) {
        if (format.general) {
            text.Add(L"General");
            return;
        }
        // The digit part is built once and used in both sections. It needs at most 5 + 1 + 20 = 26
        // characters, which is why the decimals stop at 20.
        wchar_t digits[32];
        FormatText part{digits, 32};
        part.Add(format.thousands ? L"#,##0" : L"0");
        if (format.decimals > 0) {
            part.Add(L'.');
            for (int32_t i = 0; i < format.decimals && i < 20; ++i) part.Add(L'0');
        }
        text.Affix(format.positivePrefix);
        text.Add(digits);
        text.Affix(format.positiveSuffix);
        // One section is enough when a negative number differs just by a leading minus, since
        // Excel adds that itself. With two decimals, thousands and brackets for negatives, two are
        // needed: "#,##0.00;\(#,##0.00\)".
        bool single = SameText(format.negativePrefix, L"-") && SameText(format.positivePrefix, nullptr) &&
                      SameText(format.positiveSuffix, format.negativeSuffix);
        if (!single) {
            text.Add(L';');
            text.Affix(format.negativePrefix);
            text.Add(digits);
            text.Affix(format.negativeSuffix);
        }
        return;
    }
    if (format.kind == kValueDateTime) {
        AddPattern(text, format.datePattern, false);
        // Date and time need a blank between them unless the date pattern already ends with one.
        if (format.datePattern && format.timePattern && text.length > 0 && out[text.length - 1] != L' ')
            text.Add(L' ');
        AddPattern(text, format.timePattern, true);
        return;
    }
    // Formats of the remaining kinds become Excel's text format.
    text.Add(L'@');
}

// A formula node holds just an index into the global formula pool. The result is null without a
// node or a pool, and callers test for that.
const ByteCode* FormulaCodeOf(const FormulaNode* node) {
    if (!node || !g_formulaPool) return nullptr;
    return static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(node->poolIndex)));
}

// True if a 3-D reference in the code names a book other than 0, which is this workbook. Null code
// refers to nothing.
bool RefersToOtherBook(const ByteCode* code) {
    bool found = false;
    if (!code) return false;
    ForEachToken(const_cast<uint8_t*>(code->Tokens()), code->length, [&](uint8_t opcode, const uint8_t* operand) {
        if ((opcode == kOpCellRef3D || opcode == kOpAreaRef3D) && operand[1] != 0) found = true;
    });
    return found;
}

// There is no result value; a caller learns of a failure from the pending error.
void WriteExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType) {
    // Bodies are built on the heap: the writer's buffers are larger than a
    // thread's stack should carry.
    auto* writer = new (std::nothrow) ExcelWriter(book, stream, fileType);
    if (!writer) {
        SetError(kErrOutOfMemory);
        return;
    }
    writer->Run();
    delete writer;
}
