// Pocket Excel workbooks: the writer, then the reader. Texts are UTF-16;
// formulas go through the Pocket Excel mode of the BIFF conversion.
#include "fileio/pocket_excel.h"

#include <cstring>
#include <cwchar>

#include "fileio/biff_formula.h"
#include "fileio/excel_reader.h"
#include "fileio/excel_writer.h"
#include "fileio/stream.h"
#include "fileio/task_sheet.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "platform/message_box.h"

namespace {

// The byte that opens a record in the file. Emit writes it and PocketReader::Run reads it back. A
// record stores no length, so the reader must know the layout of a type to find the next record: a
// new value here also needs its fixed size and a case in PocketReader::Record, or files that
// contain it are refused as damaged.
enum PocketRecord : uint8_t {
    kPxlBlank = 1,
    kPxlNumber = 3,
    kPxlLabel = 4,
    kPxlBoolErr = 5,
    kPxlFormula = 6,
    kPxlString = 7,
    kPxlRow = 8,
    kPxlBof = 9,
    kPxlEof = 10,
    kPxlName = 24,
    kPxlSelection = 29,
    kPxlFormat = 30,
    kPxlDefaultRowHeight = 37,
    kPxlFilePass = 47,
    kPxlFont = 49,
    kPxlWindow1 = 61,
    kPxlWindow2 = 62,
    kPxlPane = 65,
    kPxlCodePage = 66,
    kPxlDefColWidth = 85,
    kPxlColumnRun = 125,
    kPxlSheet = 133,
    kPxlCountry = 140,
    kPxlZoom = 160,
    kPxlXf = 224,
};

// Written in the workbook BOF and in each sheet BOF. The reader accepts any version from 256 up,
// so 270 passes.
constexpr uint16_t kPxlVersion = 270;
// The second field of a BOF tells the two kinds apart: this one opens the workbook globals,
// kPxlSheetKind opens a sheet.
constexpr uint16_t kPxlWorkbookKind = 5;
constexpr uint16_t kPxlSheetKind = 16;
// Pool number format n is file format n + 232; file format records are
// numbered from 233.
constexpr uint16_t kPxlFormatBase = 232;
// How far below the last used row a row without content still gets a record for its height or
// format. With the last used row at 9, such rows are written up to row 309.
constexpr int32_t kRowsBeyondLastUsed = 300;
// The largest length a 16-bit count can hold. Longer cell texts are cut to it when written, and
// the reader's text buffer is sized by it.
constexpr uint32_t kMaxText = 0xFFFF;

// A record body under construction.
struct PocketBody {
    // Holds one record at a time. Emit empties it after each record, so a body must be complete
    // before Emit is called.
    GrowableArray<uint8_t> bytes;
    // Stays set once an Add has failed, so the code that builds a body need not check each byte.
    // Emit turns it into an out-of-memory error.
    bool failed = false;
    void U8(uint32_t v) {
        if (bytes.Add(static_cast<uint8_t>(v)) < 0) failed = true;
    }
    // Low byte first, whatever the host's order: 270 (0x010E) goes out as 0E 01.
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // Copies memory as it lies, so a double written through it has the byte order of the host.
    void Bytes(const void* data, uint32_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (uint32_t i = 0; i < n; ++i) U8(p[i]);
    }
    // Two bytes for each character and no terminator. The caller writes the count first, since the
    // reader has nothing else to tell where the text ends.
    void Chars(const wchar_t* text, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) U16(static_cast<uint16_t>(text[i]));
    }
};

// Gives 0 for a null text. The limit keeps the result within the count field the caller is about
// to write, so that count and characters agree even when the text is cut.
uint32_t Length(const wchar_t* text, uint32_t limit) {
    uint32_t n = 0;
    while (text && text[n] && n < limit) ++n;
    return n;
}


// Writes the globals first, then one BOF to EOF block for each sheet in the order of the sheet
// records, and the task sheet last. The methods share body_ and tokens_, so a record has to be
// emitted before the next is begun. Errors are not returned but stay pending in the global error
// state.
class PocketWriter {
public:
    PocketWriter(Workbook& book, Stream& stream) : book_(book), stream_(stream) {}
    void Run();

private:
    // Sends body_ as one record and empties it, also when an error is pending and nothing is
    // written. Callers can therefore go on building records after a failure without old bytes
    // leaking into the next one.
    void Emit(uint8_t type) {
        // Comes before the test for a pending error, so that a body with missing bytes never
        // reaches the stream.
        if (body_.failed) SetError(kErrOutOfMemory);
        if (!ErrorPending())
            stream_.WritePocketRecord(type, static_cast<uint32_t>(body_.bytes.GetSize()), body_.bytes.GetData());
        body_.bytes.SetSize(0);
        body_.failed = false;
    }
    // The five bytes that open a cell record: row in two, column in one, format in two. A negative
    // format, meaning none, is written as 0. PocketReader::Cell reads the fields at offsets 0, 2
    // and 3.
    void CellHeader(int32_t column, int32_t row, int32_t xf) {
        body_.U16(static_cast<uint32_t>(row));
        body_.U8(static_cast<uint32_t>(column));
        body_.U16(static_cast<uint32_t>(xf < 0 ? 0 : xf));
    }
    void WriteGlobals();
    void WriteXf(const XfRecord& xf);
    void WriteSheet(Sheet& sheet);
    void WriteCell(int32_t column, int32_t row, const Cell& cell);
    void WriteValue(int32_t column, int32_t row, int32_t xf, const CellValue& value);
    void WriteFormula(int32_t column, int32_t row, int32_t xf, const FormulaNode* node);
    static void WriteTaskCell(void* context, int32_t row, int32_t column, const wchar_t* text);

    Workbook& book_;
    Stream& stream_;
    PocketBody body_;
    // Counts the formulas written as plain values, so that Run can warn once at the end and not
    // once per cell.
    int32_t bookReferences_ = 0;
    // Receives the converted tokens of a name or a formula. Each conversion overwrites the last,
    // so they must be copied into body_ before the next one.
    uint8_t tokens_[8192];
};

// Builds a body of exactly 22 bytes, the fixed size PocketReader::Record expects. A field added,
// dropped or widened here shifts everything the reader finds after it.
void PocketWriter::WriteXf(const XfRecord& xf) {
    body_.U16(xf.font);
    // Pool format 3 becomes 235. The reader takes 235 - 232 - 1 = 2, the third format record,
    // which WriteGlobals wrote for pool format 3. Format 0 has no record and stays 0.
    body_.U16(xf.numberFormat ? xf.numberFormat + kPxlFormatBase : 0);
    for (int i = 0; i < 4; ++i) body_.U8(0xFF);
    body_.U16((xf.IsLocked() ? 2 : 0) | (xf.IsHidden() ? 4 : 0));
    // Horizontal alignment takes bits 0 to 2, wrapping bit 3, and the vertical alignment plus one
    // bits 4 to 6. Horizontal 2, wrapped, vertical 1 gives 2 + 8 + 32 = 42. The reader takes the
    // one off again.
    body_.U8(static_cast<uint32_t>((xf.GetHorizontalAlignment() & 7) | (xf.IsWrapText() ? 8 : 0) |
                                   (((xf.GetVerticalAlignment() + 1) & 7) << 4)));
    // Only whether a side has a border is kept, not its style: the reader gives each marked side
    // style 1.
    const bool sides[4] = {xf.GetTopBorderStyle() != 0, xf.GetLeftBorderStyle() != 0, xf.GetBottomBorderStyle() != 0,
                           xf.GetRightBorderStyle() != 0};
    body_.U8((sides[0] ? 1 : 0) | (sides[1] ? 2 : 0) | (sides[2] ? 4 : 0) | (sides[3] ? 8 : 0));
    body_.U8(0xFF);
    body_.U8(0);
    int32_t pattern = xf.GetPatternColor();
    // Palette colours are stored from 0. Any other value, the automatic colour included, becomes
    // 255, which the reader takes as automatic without a fill.
    body_.U16(pattern >= kFirstPaletteColour && pattern < kFirstPaletteColour + kPaletteSize
                  ? static_cast<uint32_t>(pattern - kFirstPaletteColour)
                  : 255);
    for (bool side : sides) body_.U8(side ? 56 : 248);
    body_.U16(0);
    Emit(kPxlXf);
}

// The order of the records matters to the reader. Fonts and number formats precede the XF records
// that refer to them, because PocketReader::Xf checks its references against what has been read so
// far. The sheet records must all come before the closing EOF, after which the reader accepts no
// more of them.
void PocketWriter::WriteGlobals() {
    body_.U16(kPxlVersion);
    body_.U16(kPxlWorkbookKind);
    Emit(kPxlBof);
    // A workbook without a code page of its own gets the ANSI code page of the system.
    body_.U16(static_cast<uint32_t>(book_.codePage > 0 ? book_.codePage : static_cast<int32_t>(GetACP())));
    Emit(kPxlCodePage);
    body_.U16(1);
    body_.U16(1);
    Emit(kPxlCountry);
    // The file has one zoom for the whole workbook, so that of the active sheet stands for all and
    // the other sheets lose theirs.
    int32_t zoom = book_.activeSheet ? book_.activeSheet->zoom : 100;
    // No record is needed for 100, the value the reader starts from. Other values go out as a
    // fraction: 75 is written as 75 over 100.
    if (zoom != 100) {
        body_.U16(static_cast<uint32_t>(zoom));
        body_.U16(100);
        Emit(kPxlZoom);
    }
    if (book_.definedNames) {
        // Every name gets a record, even one without a formula. Formulas refer to names by
        // position, so leaving one out would make later references point at the wrong name.
        for (const DefinedName& entry : *book_.definedNames) {
            uint16_t size = 0;
            // A name whose formula is absent or cannot be converted is written with no tokens.
            // Resetting the size also keeps leftovers in tokens_ out of the record.
            if (!entry.code ||
                !ByteCodeToPtgs(0, 0, entry.code, &size, tokens_, sizeof tokens_, kBiffModePocket, true))
                size = 0;
            // The length has to fit in the single byte written for it.
            uint32_t n = Length(entry.name, 255);
            body_.U8(entry.code ? 0 : 1);
            body_.U8(0);
            body_.U8(n);
            body_.U16(size);
            body_.U16(0xFFFF);
            body_.Chars(entry.name, n);
            body_.Bytes(tokens_, size);
            Emit(kPxlName);
        }
    }
    body_.U16(31);
    // The position among the sheet records, which the reader looks up once all sheets are known.
    body_.U16(book_.activeSheet ? static_cast<uint32_t>(book_.activeSheet->index) : 0);
    Emit(kPxlWindow1);
    // Written in pool order, because an XF record names its font by position. The fixed part is 15
    // bytes and ends with the length of the face name.
    for (const FontRecord& font : book_.fonts) {
        body_.U16(font.height);
        body_.U16(font.options);
        // Palette colours by their index from 8; the automatic colour as it is.
        uint32_t colour = font.colour == kFontColourAutomatic ? kFontColourAutomatic
                          : font.colour >= kFirstPaletteColour && font.colour < kFirstPaletteColour + kPaletteSize
                              ? font.colour - kFirstPaletteColour
                              : 0;
        body_.U16(colour);
        body_.U16(font.weight);
        body_.U16(0);
        body_.U8(font.underline);
        body_.U8(font.family);
        body_.U8(font.charset);
        body_.U8(0);
        wchar_t face[kFontFaceLength];
        font.GetFace(face);
        uint32_t n = Length(face, kFontFaceLength - 1);
        body_.U8(n);
        body_.Chars(face, n);
        Emit(kPxlFont);
    }
    // Starts at 1 because WriteXf writes format 0 as id 0, without a record. Record k, counted
    // from 0, thus holds pool format k + 1, which is what kPxlFormatBase relies on.
    for (int32_t i = 1; i < book_.numberFormats.GetSize(); ++i) {
        wchar_t text[256];
        FormatToExcelString(book_.numberFormats[i], text, 256);
        uint32_t n = Length(text, 255);
        body_.U8(n);
        body_.Chars(text, n);
        Emit(kPxlFormat);
    }
    // Cells, rows and columns name an XF by its position, so all are written, in pool order.
    for (const XfRecord& xf : book_.xfs) WriteXf(xf);
    // Each sheet record promises one sheet block later in the file. The reader finishes only when
    // it has seen as many blocks as records.
    for (Sheet* sheet : book_.sheets) {
        uint32_t n = Length(sheet->name, kSheetNameCapacity - 1);
        body_.U8(0);
        body_.U8(n);
        body_.Chars(sheet->name, n);
        Emit(kPxlSheet);
    }
    // Comes after the workbook's own sheets, since the reader refuses one of those behind it. Run
    // has to make the same test: a record without its sheet block would leave the file incomplete.
    if (HasTaskSheet(book_)) {
        uint32_t n = Length(kInternalSheetName, kSheetNameCapacity);
        body_.U8(0);
        body_.U8(n);
        body_.Chars(kInternalSheetName, n);
        Emit(kPxlSheet);
    }
    // Ends the globals. Only after this EOF does the reader accept a sheet BOF.
    Emit(kPxlEof);
}

// Callback for WriteTaskSheetCells, with the writer itself as the context. It receives the row
// before the column, while CellHeader takes the column first. Each task cell becomes a label with
// format 0.
void PocketWriter::WriteTaskCell(void* context, int32_t row, int32_t column, const wchar_t* text) {
    auto& writer = *static_cast<PocketWriter*>(context);
    writer.CellHeader(column, row, 0);
    uint32_t n = Length(text, kMaxText);
    writer.body_.U16(n);
    writer.body_.Chars(text, n);
    writer.Emit(kPxlLabel);
}

// Writes a constant cell, or the cached result of a formula that cannot be saved. The header is
// the same for all types, and the record type is chosen only at Emit.
void PocketWriter::WriteValue(int32_t column, int32_t row, int32_t xf, const CellValue& value) {
    CellHeader(column, row, xf);
    switch (value.type) {
        // Logicals and errors share one record: the value, then 1 for an error or 0 for a logical.
        case kValueLogical:
        case kValueError:
            body_.U8(static_cast<uint32_t>(value.GetInt()));
            body_.U8(value.type == kValueError ? 1 : 0);
            Emit(kPxlBoolErr);
            return;
        case kValueNumber:
        // A date goes out as a plain number. The reader makes it a date again from the number
        // format of the cell's XF, so the link to the XF must survive.
        case kValueDateTime: {
            double number = value.GetDouble();
            body_.Bytes(&number, 8);
            Emit(kPxlNumber);
            return;
        }
        case kValueString: {
            const wchar_t* text = CellValue::GetString(value);
            uint32_t n = Length(text, kMaxText);
            body_.U16(n);
            body_.Chars(text, n);
            Emit(kPxlLabel);
            return;
        }
        // Reached by cells that have a format but no value. The header alone carries the format.
        default:
            Emit(kPxlBlank);
            return;
    }
}

// Writes the header, eight bytes of cached result, a zero byte, the token size and the tokens: 16
// bytes before the tokens start. A result that is a text does not fit in the eight bytes and
// follows in a string record of its own.
void PocketWriter::WriteFormula(int32_t column, int32_t row, int32_t xf, const FormulaNode* node) {
    const ByteCode* code = FormulaCodeOf(node);
    const CellValue& cached = node->cachedValue;
    // The file has no form for another book: the formula keeps its result.
    if (RefersToOtherBook(code)) {
        ++bookReferences_;
        WriteValue(column, row, xf, cached);
        return;
    }
    uint16_t size = 0;
    // Without convertible code the cell still becomes a formula, made of the single BIFF error
    // token 0x1C for #N/A. The cached result is written as usual.
    if (!code || !ByteCodeToPtgs(column, row, code, &size, tokens_, sizeof tokens_, kBiffModePocket, false)) {
        tokens_[0] = 0x1C;
        tokens_[1] = kCellErrorNA;
        size = 2;
    }
    CellHeader(column, row, xf);
    const wchar_t* text = nullptr;
    // A number fills all eight bytes. For other results the last two are FF FF, which no finite
    // double has there, and the first byte gives the kind: 0 text, 1 logical, 2 error, 3 empty
    // text. TRUE is 01 00 01 00 00 00 FF FF. An empty result leaves zeros and reads back as the
    // number 0.
    uint8_t result[8] = {};
    switch (cached.type) {
        case kValueNumber:
        case kValueDateTime: {
            double number = cached.GetDouble();
            std::memcpy(result, &number, 8);
            break;
        }
        case kValueLogical:
        case kValueError:
            result[0] = cached.type == kValueLogical ? 1 : 2;
            result[2] = static_cast<uint8_t>(cached.GetInt());
            result[6] = result[7] = 0xFF;
            break;
        case kValueString:
            text = CellValue::GetString(cached);
            // Must agree with the test after the formula record: kind 0 promises a string record,
            // kind 3 says that none follows.
            result[0] = text && text[0] ? 0 : 3;
            result[6] = result[7] = 0xFF;
            break;
        default:
            break;
    }
    body_.Bytes(result, 8);
    body_.U8(0);
    body_.U16(size);
    body_.Bytes(tokens_, size);
    Emit(kPxlFormula);
    // Has to come directly after the formula, since the reader stops waiting for the text when
    // another kind of record arrives.
    if (text && text[0]) {
        uint32_t n = Length(text, kMaxText);
        body_.U16(n);
        body_.Chars(text, n);
        Emit(kPxlString);
    }
}

void PocketWriter::WriteCell(int32_t column, int32_t row, const Cell& cell) {
    if (cell.value.type == kValueFormula)
        WriteFormula(column, row, cell.format, cell.value.GetFormula());
    else
        WriteValue(column, row, cell.format, cell.value);
}

// Writes one block from BOF to EOF: column runs, rows, cells, then the view. The window record
// must precede the pane record, because the reader takes the first frozen row and column and the
// freeze flags from it.
void PocketWriter::WriteSheet(Sheet& sheet) {
    body_.U16(kPxlVersion);
    body_.U16(kPxlSheetKind);
    Emit(kPxlBof);
    int32_t first = 0, last = 0;
    ColumnInfo entry;
    // NextRun fills in the ends of the next run of columns that share an entry. Moving first past
    // the end of that run is what advances the loop.
    while (!ErrorPending() && sheet.columns.NextRun(first, last, entry)) {
        body_.U16(static_cast<uint32_t>(first));
        body_.U16(static_cast<uint32_t>(last));
        // A width of 0 or less is replaced by 2340, so such a column does not read back with its
        // original value.
        body_.U16(entry.width > 0 ? static_cast<uint32_t>(entry.width) : 2340);
        body_.U16(static_cast<uint32_t>(entry.format));
        body_.U8((entry.flags & kColumnHidden) ? 1 : 0);
        Emit(kPxlColumnRun);
        first = last + 1;
    }
    int32_t lastUsed = sheet.LastUsedRow(-1);
    // Tests before adding, so that the limit stays inside the sheet when the last used row is near
    // the bottom.
    int32_t rowLimit = lastUsed >= kMaxRows - kRowsBeyondLastUsed ? kMaxRows - 1 : lastUsed + kRowsBeyondLastUsed;
    for (int32_t r = 0; r < sheet.rows.GetSize(); ++r) {
        const SheetRow* row = sheet.rows[r];
        if (!row) continue;
        bool content = sheet.LastUsedColumnInRow(r) >= 0;
        // Only the height bits are compared. Flags kept in the same field do not make a row count
        // as different.
        bool differs = (row->height & kRowHeightMask) != (sheet.defaultRowHeight & kRowHeightMask) || row->format != 0;
        // Rows with content are always written. An empty one needs a height or format of its own
        // and must lie within the limit, so that formatting a whole sheet does not produce a
        // record for every row.
        if (!content && !(differs && r <= rowLimit)) continue;
        body_.U16(static_cast<uint32_t>(r));
        body_.U16(row->height);
        body_.U16(row->flags);
        body_.U16(row->format);
        Emit(kPxlRow);
    }
    for (int32_t r = 0; r < sheet.rows.GetSize() && !ErrorPending(); ++r) {
        const SheetRow* row = sheet.rows[r];
        if (!row) continue;
        // The cells array is indexed by the column number itself, not by the distance from
        // firstColumn. EndColumn is one past the last cell.
        for (int32_t c = row->firstColumn; c < row->EndColumn(); ++c) {
            const Cell& cell = row->cells[c];
            // An empty cell is written only for its format, and format 0 is what a reader assumes
            // anyway.
            if (cell.value.type == kValueEmpty && cell.format <= 0) continue;
            WriteCell(c, r, cell);
        }
    }
    bool frozen = sheet.frozenRows || sheet.frozenColumns;
    // Where the frozen block begins. Its end follows in the pane record.
    body_.U16(sheet.frozenRows ? sheet.frozenBlock.firstRow : 0);
    body_.U8(sheet.frozenColumns ? static_cast<uint32_t>(sheet.frozenBlock.firstCol) : 0);
    // 4 stands for shown headings, and 0x108 combines the bits 8 and 0x100, both of which
    // PocketReader::Pane demands. A frozen sheet with headings gets 0x10C.
    body_.U16((sheet.showHeadings ? 4 : 0) | (frozen ? 0x108 : 0));
    Emit(kPxlWindow2);
    const SheetSelection& selection = sheet.selection;
    body_.U16(selection.range.firstRow);
    body_.U8(static_cast<uint32_t>(selection.range.firstCol));
    body_.U16(selection.range.lastRow);
    body_.U8(static_cast<uint32_t>(selection.range.lastCol));
    body_.U16(selection.activeRow);
    body_.U8(selection.activeColumn);
    Emit(kPxlSelection);
    if (frozen) {
        const CellRange& block = sheet.frozenBlock;
        // The pane record counts up to the end of the block: with the last frozen column at index
        // 2 it stores 3. Zero means that this direction is not frozen.
        uint32_t columns = sheet.frozenColumns ? static_cast<uint32_t>(block.lastCol) + 1 : 0;
        uint32_t rows = sheet.frozenRows ? static_cast<uint32_t>(block.lastRow) + 1 : 0;
        body_.U16(columns);
        body_.U16(rows);
        body_.U16(rows);
        body_.U16(columns);
        body_.U8(columns && !rows ? 1 : rows && !columns ? 2 : 0);
        Emit(kPxlPane);
    }
    Emit(kPxlEof);
}

// Writes in the order the reader insists on and stops between sheets once an error is pending. The
// warning about other workbooks appears only when everything was written without an error.
void PocketWriter::Run() {
    WriteGlobals();
    for (Sheet* sheet : book_.sheets) {
        if (ErrorPending()) break;
        WriteSheet(*sheet);
    }
    // The block for the extra sheet record of WriteGlobals. It holds only the label cells that
    // WriteTaskSheetCells hands to WriteTaskCell.
    if (!ErrorPending() && HasTaskSheet(book_)) {
        body_.U16(kPxlVersion);
        body_.U16(kPxlSheetKind);
        Emit(kPxlBof);
        WriteTaskSheetCells(book_, WriteTaskCell, this);
        Emit(kPxlEof);
    }
    if (!ErrorPending() && bookReferences_ > 0)
        ShowMessageBox(nullptr,
                       L"Formulas that refer to other workbooks cannot be saved in this format; they were saved as "
                       L"their values.",
                       L"Velmo", MB_OK | MB_ICONWARNING);
}

// --- Reading ----------------------------------------------------------------------------

// The pool index of each of Pocket Excel's built-in format ids 0 to 229.
const uint8_t kBuiltinFormatMap[230] = {
    0,  2,  2,  2,  2,  1,  1,  1,  1,  4,  4,  3,  3,  4,  4,  3,  3,  6,  6,  6,  8,  7,  7,  9,  9,  7,  14, 14, 10, 11,
    12, 13, 5,  5,  0,  0,  0,  0,  0,  15, 13, 13, 6,  6,  6,  6,  8,  6,  14, 14, 11, 6,  6,  8,  6,  6,  8,  7,  7,  9,
    9,  7,  14, 14, 6,  9,  6,  6,  7,  14, 14, 14, 4,  4,  3,  3,  4,  2,  3,  1,  6,  9,  8,  6,  6,  6,  11, 13, 10, 12,
    11, 10, 6,  6,  9,  8,  6,  14, 14, 7,  6,  6,  8,  6,  6,  8,  7,  7,  9,  9,  11, 13, 6,  6,  6,  6,  6,  6,  10, 12,
    8,  6,  6,  14, 14, 6,  6,  9,  6,  14, 14, 14, 14, 6,  6,  6,  6,  6,  11, 13, 10, 12, 8,  14, 14, 14, 6,  7,  7,  7,
    8,  8,  8,  9,  6,  6,  11, 13, 6,  7,  6,  8,  8,  7,  7,  8,  6,  8,  7,  7,  9,  7,  14, 6,  6,  7,  7,  8,  9,  9,
    7,  14, 14, 8,  6,  6,  10, 11, 10, 8,  6,  7,  7,  7,  14, 7,  7,  14, 14, 8,  7,  7,  7,  7,  7,  7,  6,  6,  11, 0,
    0,  8,  8,  9,  7,  8,  8,  11, 13, 10, 10, 6,  6,  4,  3,  4,  1,  2,  11, 0,
};

// The zoom read from the file is brought into the range from here to kMaxZoom: 10 becomes 25 and
// 400 becomes 200.
constexpr int32_t kMinZoom = 25;
constexpr int32_t kMaxZoom = 200;

// Reads the records from a buffer that it does not own and that must outlive it. Run steps from
// record to record, and Record checks sizes and hands out the work. The state moves from the
// globals to a sheet, to between sheets and so on, tracked by globalsDone_, current_ and
// inTaskSheet_. A method that returns false stops the whole read.
class PocketReader {
public:
    PocketReader(Workbook& book, const uint8_t* data, uint32_t size)
        : book_(book), data_(data), size_(size), tasks_(book) {}
    ~PocketReader() {
        // Gives back the reader's own reference to the shared #N/A formula. Cells that use it hold
        // references of their own.
        if (naFormula_ >= 0) ReleaseFormulaCode(naFormula_);
    }
    PocketReader(const PocketReader&) = delete;
    PocketReader& operator=(const PocketReader&) = delete;
    int32_t Run();

private:
    // Returns false so that a bool method can report a broken file and leave in one statement.
    static bool Damaged() {
        SetError(kErrFileRead);
        return false;
    }
    // Compares with what is left and does not add to at_, so a large count cannot wrap around. The
    // subtraction holds because at_ never passes size_: Run advances only by sizes that were
    // checked here.
    bool Has(uint32_t n) const { return n <= size_ - at_; }
    // Does no check of its own. The caller must have covered the offset with Has, and the same
    // goes for U16 and Text.
    uint8_t U8(uint32_t offset) const { return data_[at_ + offset]; }
    uint16_t U16(uint32_t offset) const {
        return static_cast<uint16_t>(data_[at_ + offset] | data_[at_ + offset + 1] << 8);
    }
    // Text of `count` UTF-16 characters at `offset` into `out`.
    void Text(uint32_t offset, uint32_t count, wchar_t* out, uint32_t capacity) const {
        // The capacity includes the terminator. A longer text is cut, but the caller still counts
        // all of it in used_, so the next record is found.
        uint32_t n = count < capacity - 1 ? count : capacity - 1;
        for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<wchar_t>(U16(offset + 2 * i));
        out[n] = L'\0';
    }
    bool Record(uint8_t type);
    bool Cell(uint8_t type);
    bool Xf();
    bool Font();
    bool Name();
    bool Pane();
    void SetNumber(CellValue& value, double number, uint16_t xf) const;
    int32_t NaFormula();
    bool StoreFormula(uint32_t column, uint32_t row, int16_t format, int32_t slot, const CellValue& cached);
    // A reference to an XF that was not read falls back to 0. The cast cannot overflow, because Xf
    // stops the read before the pool outgrows 16 signed bits.
    int16_t Format(uint16_t xf) const {
        return xf < book_.xfs.GetSize() ? static_cast<int16_t>(xf) : static_cast<int16_t>(0);
    }

    Workbook& book_;
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_ = 0;   // the body of the record being read
    uint32_t used_ = 0; // its size once known
    // Counts the sheet records, that of the task sheet included.
    int32_t sheetsDeclared_ = 0;
    int32_t sheetsStarted_ = 0;  // sheet BOFs read
    Sheet* current_ = nullptr;   // null before the first sheet BOF
    // While this is set current_ is null, so record handlers that test only current_ skip the task
    // sheet.
    bool inTaskSheet_ = false;
    bool globalsDone_ = false;
    bool done_ = false;
    int32_t zoom_ = 100;
    // Stays -1 when the file has no window record. Run checks it against the sheets at the end.
    int32_t activeSheet_ = -1;
    int32_t formatsRead_ = 0;
    GrowableArray<uint16_t> formatMap_;  // file format record k -> pool index
    // Kept from the window record until the pane record, which needs them to place the frozen
    // block.
    uint16_t window2Row_ = 0, window2Column_ = 0, window2Flags_ = 0;
    // Set when a formula announced a text result. The string record that follows puts its text
    // into the cell remembered in stringColumn_ and stringRow_.
    bool stringWaiting_ = false;
    uint32_t stringColumn_ = 0, stringRow_ = 0;
    // The pool slot shared by all formulas without usable tokens, or -1 until the first of them is
    // met.
    int32_t naFormula_ = -1;
    TaskSheetReader tasks_;
    // Holds the longest text a 16-bit count allows. This makes the object large, so it is better
    // created on the heap than on the stack.
    wchar_t text_[kMaxText + 1] = {};
};

// Puts the formula into the pool on the first call and then adds one reference per call for the
// cell that will use it. Returns -1 with an out-of-memory error when there is no pool or no room.
int32_t PocketReader::NaFormula() {
    if (naFormula_ < 0) {
        const uint8_t block[8] = {4, 0, 0, 0, kOpError, kCellErrorNA, 0, kOpEnd};
        naFormula_ = g_formulaPool ? g_formulaPool->Add(block, sizeof block, 1) : -1;
        if (naFormula_ < 0) {
            SetError(kErrOutOfMemory);
            return -1;
        }
    }
    g_formulaPool->AddRef(naFormula_);
    return naFormula_;
}

// The file stores dates and numbers alike, so the format of the XF decides which one the value
// becomes. The XF records must therefore have been read before the cells. An unknown XF gives a
// plain number.
void PocketReader::SetNumber(CellValue& value, double number, uint16_t xf) const {
    const NumberFormat* format =
        xf < book_.xfs.GetSize() ? GetNumberFormat(book_.numberFormats, book_.xfs[xf].numberFormat) : nullptr;
    if (format && format->kind == kValueDateTime)
        value.SetDateTime(number);
    else
        value.SetNumber(number);
}

// Takes over the caller's reference to the slot: it goes to the new node, or is released here when
// no node can be made.
bool PocketReader::StoreFormula(uint32_t column, uint32_t row, int16_t format, int32_t slot, const CellValue& cached) {
    CellPosition position{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                          static_cast<uint16_t>(current_->index)};
    FormulaNode* node = FormulaNode::Create(slot, position);
    if (!node) {
        ReleaseFormulaCode(slot);
        SetError(kErrOutOfMemory);
        return false;
    }
    node->cachedValue = cached;
    ::Cell cell;
    cell.format = format;
    cell.value.SetFormula(node);
    current_->SetCellWithRelease(static_cast<int32_t>(column), static_cast<int32_t>(row), cell, true);
    return !OutOfMemoryPending();
}

// Reads the five kinds of cell records, whose first five bytes are the same. In the task sheet
// only labels matter and go to tasks_. The others are still measured, so that used_ leads to the
// next record.
bool PocketReader::Cell(uint8_t type) {
    // Cells belong to a sheet: none before the first sheet's BOF.
    if (!current_ && !inTaskSheet_) return Damaged();
    uint32_t row = U16(0), column = U8(2);
    uint16_t xf = U16(3);
    ::Cell cell;
    cell.format = Format(xf);
    bool store = !inTaskSheet_;
    switch (type) {
        case kPxlBlank:
            break;
        case kPxlNumber: {
            double number;
            // Copied bytewise, since records follow each other without padding and the double may
            // lie at any address.
            std::memcpy(&number, data_ + at_ + 5, 8);
            SetNumber(cell.value, number, xf);
            break;
        }
        case kPxlLabel: {
            uint32_t count = U16(5);
            if (!Has(7 + 2 * count)) return Damaged();
            used_ = 7 + 2 * count;
            Text(7, count, text_, kMaxText + 1);
            if (!store) return tasks_.Cell(static_cast<int32_t>(column), static_cast<int32_t>(row), text_);
            // A negative index is a failure only if there was a text to store. For an empty one it
            // is the normal result.
            if (CellValue::SetString(cell.value, text_) < 0 && text_[0]) return false;
            break;
        }
        case kPxlBoolErr:
            if (U8(6))
                cell.value.SetError(U8(5));
            else
                cell.value.SetLogical(U8(5) != 0);
            break;
        default: {  // formula
            uint32_t size = U16(14);
            if (!Has(16 + size)) return Damaged();
            used_ = 16 + size;
            // Leaves only after used_ has been set, or Run would take the tokens for the next
            // record.
            if (!store) return true;
            CellValue cached{};
            cached.SetEmpty();
            // These are the last two bytes of the result. Anything but FF FF there means that all
            // eight bytes form a number.
            if (U16(11) != 0xFFFF) {
                double number;
                std::memcpy(&number, data_ + at_ + 5, 8);
                SetNumber(cached, number, xf);
            } else {
                switch (U8(5)) {
                    // The cached value stays empty until the string record brings the text.
                    case 0: stringWaiting_ = true, stringColumn_ = column, stringRow_ = row; break;
                    case 1: cached.SetLogical(U8(7) != 0); break;
                    case 2: cached.SetError(U8(7)); break;
                    case 3: cached.SetStringIndex(-1); break;
                    default: break;
                }
            }
            CellPosition position{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                  static_cast<uint16_t>(current_->index)};
            // A formula that cannot be converted must not end the read, so the error it raised is
            // undone and the cell gets the #N/A formula with its cached result. Running out of
            // memory is kept as an error.
            ErrorState before = g_errorState;
            ByteCode* code = size ? PtgsToByteCode(position, data_ + at_ + 16, size, kBiffModePocket) : nullptr;
            if (!code && !OutOfMemoryPending()) g_errorState = before;
            if (ErrorPending()) return false;
            int32_t slot;
            if (code) {
                slot = AddConvertedFormula(code);
                if (slot < 0) return false;
            } else {
                slot = NaFormula();
                if (slot < 0) return false;
            }
            return StoreFormula(column, row, cell.format, slot, cached);
        }
    }
    if (store && column <= static_cast<uint32_t>(kLastColumn))
        current_->SetCellWithRelease(static_cast<int32_t>(column), static_cast<int32_t>(row), cell, true);
    return !OutOfMemoryPending();
}

// The counterpart of PocketWriter::WriteXf, reading the same 22 bytes. References to fonts or
// formats that do not exist become 0, so that later lookups stay within the pools.
bool PocketReader::Xf() {
    XfRecord xf;
    xf.SetDefault();
    xf.font = U16(0);
    if (xf.font >= book_.fonts.GetSize()) xf.font = 0;
    uint16_t id = U16(2);
    uint16_t format = 0;
    // Ids below 230 are built in and go through the table. Id 233 is the first format record: 233
    // - 232 - 1 = 0. Ids 230 to 232, and those beyond the records read, give format 0.
    if (id < 230) {
        format = kBuiltinFormatMap[id];
    } else if (id > kPxlFormatBase) {
        int32_t k = id - kPxlFormatBase - 1;
        format = k < formatMap_.GetSize() ? formatMap_[k] : 0;
    }
    xf.numberFormat = format < book_.numberFormats.GetSize() ? format : 0;
    uint16_t protection = U16(8);
    xf.SetLocked((protection & 2) != 0);
    xf.SetHidden((protection & 4) != 0);
    uint8_t alignment = U8(10);
    xf.SetHorizontalAlignment(alignment & 7);
    xf.SetWrapText((alignment & 8) != 0);
    // Undoes the added one: 42 has 2 in these bits, which gives 1. A stored 0 would give -1 and is
    // taken as 0.
    int32_t vertical = ((alignment >> 4) & 7) - 1;
    xf.SetVerticalAlignment(vertical < 0 ? 0 : vertical);
    uint8_t borders = U8(11);
    if (borders & 1) xf.SetTopBorderStyle(1);
    if (borders & 2) xf.SetLeftBorderStyle(1);
    if (borders & 4) xf.SetBottomBorderStyle(1);
    if (borders & 8) xf.SetRightBorderStyle(1);
    uint16_t pattern = U16(14);
    xf.SetPatternColor(pattern < 255 ? pattern + kFirstPaletteColour : kColourAutomatic);
    // A cell without a colour must not be filled. The value 56 is treated the same way.
    if (pattern >= 255 || (pattern & 0x1FF) == 56) xf.SetFillPattern(0);
    // Format returns XF indexes as signed 16-bit numbers, so the pool must not grow past what
    // those can hold.
    if (book_.xfs.GetSize() >= 0x7FFF) return Damaged();
    return book_.xfs.Add(xf) >= 0;
}

// Fonts are added one for each record without looking for equal ones, because XF records refer to
// them by position. The face name is cut to what a FontRecord can hold.
bool PocketReader::Font() {
    uint32_t count = U8(14);
    if (!Has(15 + 2 * count)) return Damaged();
    used_ = 15 + 2 * count;
    FontRecord font;
    font.SetDefault();
    font.height = U16(0);
    font.options = U16(2);
    uint16_t colour = U16(4);
    // The automatic colour reads back as automatic; palette colours from 8.
    font.colour = colour == kFontColourAutomatic ? kFontColourAutomatic
                  : colour < kPaletteSize        ? static_cast<uint16_t>(colour + kFirstPaletteColour)
                                                 : kFontColourAutomatic;
    font.weight = U16(6);
    font.underline = U8(10);
    font.family = U8(11);
    font.charset = U8(12);
    wchar_t face[kFontFaceLength];
    Text(15, count, face, kFontFaceLength);
    font.SetFace(face);
    // Keeps each font index within the 16 bits of XfRecord's font field.
    if (book_.fonts.GetSize() >= 0xFFFF) return Damaged();
    return book_.fonts.Add(font) >= 0;
}

// After seven fixed bytes come the characters of the name and then the tokens, so the tokens start
// at 7 + 2 * length.
bool PocketReader::Name() {
    uint32_t length = U8(2), size = U16(3);
    if (!Has(7 + 2 * length + size)) return Damaged();
    used_ = 7 + 2 * length + size;
    // The name takes at most 255 characters. The 16 extra leave room for an underscore, the digits
    // of the ordinal and the terminator when it has to be made unique.
    wchar_t name[256 + 16];
    Text(7, length, name, 256);
    if (!book_.definedNames) return SetError(kErrOutOfMemory), false;
    ByteCode* code = nullptr;
    if (size) {
        // As with cells, a formula that cannot be converted only leaves the name without one. The
        // name keeps its place, on which the references depend.
        ErrorState before = g_errorState;
        code = PtgsToByteCode(CellPosition{0, 0, 0}, data_ + at_ + 7 + 2 * length, size, kBiffModePocket);
        if (!code && !OutOfMemoryPending()) g_errorState = before;
        if (ErrorPending()) return false;
    }
    // Formulas name names by their position among the name records, so each
    // record takes its entry: a name without a text or met twice (a damaged
    // file) is made unique.
    int32_t ordinal = book_.definedNames->GetSize();
    if (!name[0] || book_.definedNames->Find(name) >= 0) {
        wchar_t unique[256 + 16];
        // A second "Rate" in the third record becomes "Rate_3".
        swprintf(unique, sizeof unique / sizeof unique[0], L"%ls_%d", name, ordinal + 1);
        if (book_.definedNames->Find(unique) >= 0) {
            // The code has not been handed to the name table yet, so it has to be freed here.
            if (code) ByteCode::Free(code);
            return Damaged();
        }
        std::wcscpy(name, unique);
    }
    // The entry must land at the expected position. Any other would shift the names that formulas
    // refer to.
    return book_.definedNames->SetDefinition(name, code) == ordinal;
}

// Turns the counts of the pane record and the start kept from the window record into the frozen
// block. Does nothing outside a workbook sheet or when the window record lacks either freeze flag.
bool PocketReader::Pane() {
    if (!current_) return true;
    if ((window2Flags_ & 8) == 0 || (window2Flags_ & 0x100) == 0) return true;
    uint32_t columns = U16(0), rows = U16(2);
    if (columns) {
        // With 3 columns and the window starting at 0 the block runs from 0 to 2. Taking the
        // larger value keeps the end from falling before the start.
        uint32_t last = columns - 1 > window2Column_ ? columns - 1 : window2Column_;
        // At least one column must remain after the block to scroll in, otherwise the columns are
        // left unfrozen.
        if (last < static_cast<uint32_t>(kLastColumn)) {
            current_->frozenColumns = 1;
            current_->frozenBlock.firstCol = static_cast<int16_t>(window2Column_);
            current_->frozenBlock.lastCol = static_cast<int16_t>(last);
            // The scrolled part has to begin behind the block: with a block up to 2, a left column
            // of 0 becomes 3.
            if (current_->leftColumn <= static_cast<int32_t>(last)) current_->leftColumn = static_cast<int32_t>(last) + 1;
        }
    }
    // The same steps for the rows, independent of the columns, so a sheet can be frozen in one
    // direction only.
    if (rows) {
        uint32_t last = rows - 1 > window2Row_ ? rows - 1 : window2Row_;
        if (last < static_cast<uint32_t>(kLastRow)) {
            current_->frozenRows = 1;
            current_->frozenBlock.firstRow = window2Row_;
            current_->frozenBlock.lastRow = static_cast<uint16_t>(last);
            if (current_->topRow <= static_cast<int32_t>(last)) current_->topRow = static_cast<int32_t>(last) + 1;
        }
    }
    return true;
}

// Works in two passes over the type. The first finds the fixed size and checks it, so that the
// second can read those fields freely. An unknown type ends the read, since without its size the
// next record cannot be found.
bool PocketReader::Record(uint8_t type) {
    // The fixed part of each type; the variable parts are checked where
    // their counts are read.
    uint32_t fixed;
    switch (type) {
        case kPxlBlank: fixed = 5; break;
        case kPxlNumber: fixed = 13; break;
        case kPxlLabel: fixed = 7; break;
        case kPxlBoolErr: fixed = 7; break;
        case kPxlFormula: fixed = 16; break;
        case kPxlString: fixed = 2; break;
        case kPxlRow: fixed = 8; break;
        case kPxlBof: fixed = 4; break;
        case kPxlEof: fixed = 0; break;
        case kPxlName: fixed = 7; break;
        case kPxlSelection: fixed = 9; break;
        case kPxlFormat: fixed = 1; break;
        case kPxlDefaultRowHeight: fixed = 4; break;
        case kPxlFilePass: fixed = 0; break;
        case kPxlFont: fixed = 15; break;
        case kPxlWindow1: fixed = 4; break;
        case kPxlWindow2: fixed = 5; break;
        case kPxlPane: fixed = 9; break;
        case kPxlCodePage: fixed = 2; break;
        case kPxlDefColWidth: fixed = 6; break;
        case kPxlColumnRun: fixed = 9; break;
        case kPxlSheet: fixed = 2; break;
        case kPxlCountry: fixed = 4; break;
        case kPxlZoom: fixed = 4; break;
        case kPxlXf: fixed = 22; break;
        default: return Damaged();
    }
    if (!Has(fixed)) return Damaged();
    // Right for records without a variable part. The others raise it once their counts are
    // checked, and must do so before they return true.
    used_ = fixed;
    // A text result belongs to the formula just before it. Any other record in between cancels the
    // wait, so a stray string record cannot change an older cell.
    if (type != kPxlString && type != kPxlFormula) stringWaiting_ = false;
    switch (type) {
        case kPxlBlank:
        case kPxlNumber:
        case kPxlLabel:
        case kPxlBoolErr:
        case kPxlFormula:
            return Cell(type);
        case kPxlString: {
            uint32_t count = U16(0);
            if (!Has(2 + 2 * count)) return Damaged();
            used_ = 2 + 2 * count;
            // A string record that nobody waits for is passed over, not treated as damage.
            if (!stringWaiting_ || !current_) return true;
            stringWaiting_ = false;
            Text(2, count, text_, kMaxText + 1);
            ::Cell* cell = current_->GetCellPtr(static_cast<int32_t>(stringColumn_), static_cast<int32_t>(stringRow_));
            if (!cell || cell->value.type != kValueFormula) return true;
            CellValue& target = cell->value.GetFormula()->cachedValue;
            // The old cached value has to give up what it holds before the text replaces it.
            CellValue::Release(target, false);
            return CellValue::SetString(target, text_) >= 0 || !text_[0];
        }
        case kPxlRow: {
            if (!current_ && !inTaskSheet_) return Damaged();
            if (!current_) return true;
            SheetRow* row = current_->GetOrCreateRow(U16(0));
            if (!row) return false;
            row->height = U16(2) & kRowHeightMask;
            // Keeps only the hidden, custom height and has-format flags. Outline bits from the
            // file are dropped.
            row->flags = static_cast<uint16_t>(U16(4) & ~kRowOutlineMask & (kRowHidden | kRowCustomHeight | kRowHasFormat));
            row->format = static_cast<uint16_t>(Format(U16(6)));
            return true;
        }
        case kPxlBof: {
            uint16_t version = U16(0), kind = U16(2);
            // Older versions get an error of their own, so that the user is not told the file is
            // damaged.
            if (version < 256) {
                SetError(kErrPxl10);
                return false;
            }
            // A BOF that does not open a sheet is valid only as the very first record, when at_ is
            // 1, just past the type byte.
            if (kind != kPxlSheetKind) return at_ == 1 ? true : Damaged();
            // A sheet BOF needs a sheet record of its own; the one after the
            // workbook's sheets is the task sheet.
            if (!globalsDone_ || current_ || inTaskSheet_ || sheetsStarted_ >= sheetsDeclared_) return Damaged();
            int32_t index = sheetsStarted_++;
            // With two workbook sheets and three sheet records, indexes 0 and 1 are workbook
            // sheets and index 2 is the task sheet.
            inTaskSheet_ = index >= book_.GetSheetCount();
            current_ = inTaskSheet_ ? nullptr : book_.sheets[index];
            // Otherwise a pane record in a sheet without a window record would use the freeze
            // flags of the sheet before.
            window2Flags_ = 0;
            return true;
        }
        case kPxlEof:
            // The first EOF closes the globals and each later one a sheet. The read is done when
            // the last declared sheet has been closed; what follows in the file is not looked at.
            if (!globalsDone_) {
                globalsDone_ = true;
            } else if (current_ || inTaskSheet_) {
                current_ = nullptr;
                inTaskSheet_ = false;
                if (sheetsStarted_ == sheetsDeclared_) done_ = true;
            } else {
                return Damaged();
            }
            return true;
        case kPxlName:
            return Name();
        case kPxlSelection: {
            if (!current_) return true;
            uint32_t firstRow = U16(0), firstColumn = U8(2), lastRow = U16(3), lastColumn = U8(5);
            uint32_t activeRow = U16(6), activeColumn = U8(8);
            // A range with its corners reversed is ignored, and the sheet keeps the selection it
            // has.
            if (firstRow > lastRow || firstColumn > lastColumn) return true;
            CellRef first{static_cast<uint16_t>(firstRow), static_cast<uint16_t>(firstColumn)};
            CellRef last{static_cast<uint16_t>(lastRow), static_cast<uint16_t>(lastColumn)};
            current_->selection.SetFromCorners(last, first);
            current_->selection.activeRow = static_cast<uint16_t>(activeRow);
            current_->selection.activeColumn = static_cast<uint16_t>(activeColumn);
            return true;
        }
        case kPxlFormat: {
            uint32_t count = U8(0);
            if (!Has(1 + 2 * count)) return Damaged();
            used_ = 1 + 2 * count;
            Text(1, count, text_, kMaxText + 1);
            NumberFormat format;
            if (!NumberFormatFromExcelText(text_, format)) return false;
            // The pool may already hold an equal format, so the index need not follow the order of
            // the records. That is why formatMap_ notes it for each one. The size test keeps the
            // index within 16 bits.
            int32_t index = book_.numberFormats.GetSize() < 0xFFFE ? book_.FindOrAddNumberFormat(format, -1) : -1;
            if (index < 0) {
                // The pool did not take the format, so its texts still belong to this method.
                format.FreeTexts();
                return ErrorPending() ? false : Damaged();
            }
            ++formatsRead_;
            return formatMap_.Add(static_cast<uint16_t>(index)) >= 0;
        }
        // Stops here with its own error, before any record behind it is interpreted.
        case kPxlFilePass:
            SetError(kErrPasswordProtected);
            return false;
        case kPxlFont:
            return Font();
        case kPxlWindow1:
            activeSheet_ = U16(2);
            return true;
        case kPxlWindow2:
            window2Row_ = U16(0);
            window2Column_ = U8(2);
            window2Flags_ = U16(3);
            if (current_) current_->showHeadings = (window2Flags_ & 4) ? 1 : 0;
            return true;
        case kPxlPane:
            return Pane();
        case kPxlCodePage:
            // A code page that the system cannot use leaves the workbook's setting unchanged.
            if (IsCodePageUsable(U16(0))) book_.codePage = U16(0);
            return true;
        case kPxlColumnRun: {
            if (!current_) return true;
            uint32_t first = U16(0), last = U16(2);
            // A reversed run, or one that starts beyond the last column, is skipped. One that only
            // ends beyond it is cut in the next step.
            if (first > last || first > static_cast<uint32_t>(kLastColumn)) return true;
            if (last > static_cast<uint32_t>(kLastColumn)) last = kLastColumn;
            ColumnInfo entry;
            entry.width = U16(4);
            entry.format = Format(U16(6));
            entry.flags = (U8(8) & 1) ? kColumnHidden : 0;
            current_->columns.SetRange(static_cast<int32_t>(first), static_cast<int32_t>(last), entry);
            return !OutOfMemoryPending();
        }
        case kPxlSheet: {
            uint32_t count = U8(1);
            if (!Has(2 + 2 * count)) return Damaged();
            used_ = 2 + 2 * count;
            if (globalsDone_) return Damaged();
            Text(2, count, text_, kSheetNameCapacity);
            // Counted before the test for the task sheet, because that one too must be followed by
            // a block.
            ++sheetsDeclared_;
            // The task sheet is not added to the workbook. Its cells go to tasks_.
            if (std::wcscmp(text_, kInternalSheetName) == 0) return true;
            // Sheets come before the task sheet.
            if (sheetsDeclared_ - 1 != book_.GetSheetCount()) return Damaged();
            return book_.AddSheet(text_, true) != nullptr;
        }
        case kPxlZoom: {
            // The product cannot overflow: 65535 * 100 fits in 32 bits. A fraction of 3 over 4
            // gives 75.
            uint32_t numerator = U16(0), denominator = U16(2);
            // A denominator of 0 reads as 100%.
            int32_t zoom = denominator ? static_cast<int32_t>(numerator * 100 / denominator) : 100;
            zoom_ = zoom < kMinZoom ? kMinZoom : zoom > kMaxZoom ? kMaxZoom : zoom;
            return true;
        }
        case kPxlXf:
            return Xf();
        default:  // default row height, default column width, country
            return true;
    }
}

int32_t PocketReader::Run() {
    // Must come first, because kBuiltinFormatMap yields indexes of these built-in pool formats.
    book_.AddBuiltinNumberFormats();
    if (ErrorPending()) return 0;
    if (size_ == 0 || data_[0] != kPxlBof) return Damaged(), 0;
    while (!done_) {
        if (at_ >= size_) return Damaged(), 0;  // cut short before the last EOF
        // Moves at_ to the body, the point from which all offsets count. Record leaves the size of
        // that body in used_.
        uint8_t type = data_[at_++];
        if (!Record(type)) return 0;
        at_ += used_;
    }
    // Happens when the task sheet was the only one declared. A workbook needs at least one sheet.
    if (book_.GetSheetCount() == 0 && !book_.AddSheet(nullptr)) return 0;
    for (Sheet* sheet : book_.sheets) sheet->zoom = zoom_;
    Sheet* active = activeSheet_ >= 0 && activeSheet_ < book_.GetSheetCount() ? book_.sheets[activeSheet_] : nullptr;
    // The active sheet must be visible. An index out of range or a hidden sheet gives way to the
    // first shown one.
    if (!active || active->visibility != kSheetShown) active = book_.FirstShownSheet();
    book_.SetActiveSheet(active);
    return ErrorPending() ? 0 : 1;
}

}  // namespace

// Reports failure only through the pending error. The writer is created on the heap because it
// contains the 8192-byte token buffer.
void WritePocketExcelWorkbook(Workbook& book, Stream& stream, int32_t) {
    auto* writer = new (std::nothrow) PocketWriter(book, stream);
    if (!writer) {
        SetError(kErrOutOfMemory);
        return;
    }
    writer->Run();
    delete writer;
}

// Returns 1 on success and 0 on failure. Loads the stream first and then lets PocketReader work on
// the buffer.
int32_t ReadPocketExcelWorkbook(Workbook& book, Stream& stream, int32_t) {
    // The whole file in memory: records carry no length, so every count is
    // checked against what is left of it.
    // A stream reports the short read at the end of the file as a read
    // error; here it is only the end.
    if (ErrorPending()) return 0;
    // The array doubles as it fills, so that a large file is not copied
    // over and over.
    GrowableArray<uint8_t> data;
    uint32_t used = 0;
    uint8_t chunk[16384];
    for (uint32_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) {
        if (used + n > static_cast<uint32_t>(data.GetSize())) {
            // After two full chunks the array holds 32768 bytes. The third needs 49152, so it
            // grows to 65536 and the fourth fits without another copy.
            uint32_t wanted = 2 * static_cast<uint32_t>(data.GetSize());
            if (wanted < used + n) wanted = used + n;
            // SetSize takes a signed 32-bit size, so a larger one must be refused before the cast.
            if (wanted > 0x7FFFFFFFu || !data.SetSize(static_cast<int32_t>(wanted))) {
                SetError(kErrOutOfMemory);
                return 0;
            }
        }
        std::memcpy(data.GetData() + used, chunk, n);
        used += n;
        // A chunk that is not full marks the end, which saves another read.
        if (n < sizeof chunk) break;
    }
    if (g_errorState.code == kErrFileRead) ClearError();
    if (ErrorPending()) return 0;
    // Passes the number of bytes read, not the size of the array, which may be larger because of
    // the doubling.
    auto* reader = new (std::nothrow) PocketReader(book, data.GetData(), used);
    if (!reader) {
        SetError(kErrOutOfMemory);
        return 0;
    }
    int32_t result = reader->Run();
    delete reader;
    return result;
}
