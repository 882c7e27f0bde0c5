// The reader of native files: the version gate, the password, the workbook
// records and the records of each sheet. Every count, length and index is
// checked against the body and against what has been read so far; the first
// fault stops the read with error 13.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "actions/cell_actions.h"
#include "fileio/file_dispatch.h"
#include "fileio/native_body.h"
#include "formula/bytecode_builder.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/auto_filter.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/string_list.h"
#include "model/text_util.h"
#include "model/workbook.h"

namespace {

// The linked books a file may hold: 3-D references name them in one byte,
// as they name the sheets (kMaxSheets).
constexpr int32_t kMaxNativeBooks = 256;
// A zoom outside these limits is moved to the nearer one instead of counting as damage: 5 is read
// as 10 and 1000 as 400.
constexpr int32_t kMinZoom = 10;
constexpr int32_t kMaxZoom = 400;

// Texts taken out of a body (at most half the body in characters).
wchar_t g_textScratch[kNativeBodyCapacity / 2 + 8];

// A private-heap copy of `chars` characters at a body offset; null for none
// or when memory runs out (error 15).
wchar_t* HeapText(const NativeBodyParser& body, uint32_t start, uint32_t chars) {
    // Since null stands for both "no text" and "no memory", a caller that must tell them apart
    // looks further: the header and footer case tests `chars` too, ReadTask tests the pending
    // error.
    if (chars == 0) return nullptr;
    auto* text = static_cast<wchar_t*>(WorkbookAlloc(2 * (static_cast<size_t>(chars) + 1)));
    if (!text) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    body.CopyText(start, chars, text);
    return text;
}

// A range of the body in either order of its words, checked for the sheet.
bool ParseRange(NativeBodyParser& body, bool rowsFirst, CellRange& out) {
    // The first word is the first row and the last word the last column in both orders; only the
    // middle two trade places. The words 2, 9, 1, 4 are rows 2 to 9 and columns 1 to 4 with
    // `rowsFirst`, but row 2, column 9 to row 1, column 4 without it.
    uint16_t a = body.U16(), b = body.U16(), c = body.U16(), d = body.U16();
    if (body.bad) return false;
    uint16_t firstCol = rowsFirst ? c : b, lastRow = rowsFirst ? b : c;
    // Only columns need a check: a row is a full u16 and the sheet has 65,536 rows. The test comes
    // before the casts to int16_t and before `out` is touched, so a refused range leaves `out` as
    // it was.
    if (firstCol > kLastColumn || d > kLastColumn) return false;
    out.firstRow = a;
    out.firstCol = static_cast<int16_t>(firstCol);
    out.lastRow = lastRow;
    out.lastCol = static_cast<int16_t>(d);
    return true;
}

// For records whose range must run from first to last. The sheet position uses ParseRange instead,
// because its two corners are the anchor and the active cell and may lie in either order.
bool ParseOrderedRange(NativeBodyParser& body, bool rowsFirst, CellRange& out) {
    return ParseRange(body, rowsFirst, out) && out.firstRow <= out.lastRow && out.firstCol <= out.lastCol;
}

// A name waiting for FlushNames. It owns both blocks; `code` passes to the names table when the
// definition is entered, and `text` is freed by DropPendingNames in every case.
struct PendingName {
    wchar_t* text = nullptr;  // private heap
    ByteCode* code = nullptr;  // private heap, not yet renumbered
};

// Reads one file, or pastes one clipboard block, and is then discarded. Run checks the version
// record and hands each later record to Handle, which passes those of a sheet on to
// HandleSheetRecord. Each pool record adds an entry to a map or a count, so its place in the file
// is its save index. Later records are translated through these, which is why a pool entry must
// come before whatever refers to it.
class NativeReader {
public:
    // Dereferences the context's stream, so it must not be null; Workbook::ReadNative tests that
    // before it makes a reader.
    NativeReader(Workbook& workbook, ReadContext& context)
        : book_(workbook), context_(context), stream_(*context.stream) {}
    // A read that stops early can leave names that were never entered; their blocks belong to no
    // one else.
    ~NativeReader() { DropPendingNames(); }

    int32_t Run();

private:
    // Go reads the next record, Stop ends the read as a success, and Fail ends it with an error
    // pending, or with none when the password prompt was cancelled.
    enum class Next { Go, Stop, Fail };

    // Reads one record into the body buffer: false at the end of the data
    // (no error) or on damage (error set).
    bool ReadRecord(uint16_t& type, uint32_t& length);
    Next Handle(uint16_t type, uint32_t length);
    Next HandleSheetRecord(uint16_t type, NativeBodyParser& body);
    bool ReadVersion();
    Next ReadPassword(NativeBodyParser& body);
    bool ReadString(NativeBodyParser& body);
    bool ReadName(NativeBodyParser& body);
    bool FlushNames();
    void DropPendingNames();
    bool ReadFormula(NativeBodyParser& body);
    ByteCode* LoadByteCode(const NativeBodyParser& body, uint32_t start, uint32_t length);
    bool ReadFont(NativeBodyParser& body);
    bool ReadCellFormat(NativeBodyParser& body, bool oldForm);
    bool ReadNumberFormat(NativeBodyParser& body, bool dateTime);
    bool ReadTask(NativeBodyParser& body);
    bool ReadLinkedBook(NativeBodyParser& body);
    bool ReadRow(Sheet& sheet, NativeBodyParser& body);
    bool ReadValidation(Sheet& sheet, NativeBodyParser& body);
    bool ReadFilterColumn(Sheet& sheet, NativeBodyParser& body);
    void AddOldNumberFormats();
    // Paste mode: the clipboard-origin record places the block.
    bool StartPaste(NativeBodyParser& body);
    // A block position moved to the target; false when it lies outside the
    // block that the origin record announced.
    bool PasteColumn(int32_t offset, int32_t& out) const {
        // A block of 3 columns pasted at column 10 takes the offsets 0 to 2 to the columns 10 to
        // 12; offset 3 is refused even though the sheet has a column 13.
        if (offset < 0 || offset >= blockColumns_) return false;
        out = context_.target.column + offset;
        return out <= kLastColumn;
    }
    bool PasteRow(int32_t offset, int32_t& out) const {
        if (offset < 0 || offset >= blockRows_) return false;
        out = context_.target.row + offset;
        return out <= kLastRow;
    }
    // All four edges are converted before `range` is written, so a refused range keeps its block
    // positions.
    bool PasteRange(CellRange& range) const {
        int32_t c1, c2, r1, r2;
        if (!PasteColumn(range.firstCol, c1) || !PasteColumn(range.lastCol, c2) || !PasteRow(range.firstRow, r1) ||
            !PasteRow(range.lastRow, r2))
            return false;
        range = CellRange{static_cast<uint16_t>(r1), static_cast<int16_t>(c1), static_cast<uint16_t>(r2),
                          static_cast<int16_t>(c2)};
        return true;
    }
    // Pool entries of the block that no pasted cell took are given back.
    void ReleaseUnusedPasteEntries();

    // Translates a saved cell format index. An unknown index gives format 0 instead of an error.
    // File formats are appended one after another, so an offset is enough: with a base of 5, saved
    // index 2 is format 7. A paste may have met equal formats anywhere in the pool and needs the
    // map. Results stop at 0x7FFF because a cell holds its format as an int16_t.
    int16_t MapXf(uint16_t saved) const {
        if (paste_) return saved < xfMap_.GetSize() ? static_cast<int16_t>(xfMap_[saved]) : 0;
        if (saved >= xfsRead_) return 0;
        int32_t index = xfBase_ + saved;
        return index <= 0x7FFF ? static_cast<int16_t>(index) : 0;
    }
    // The maps point into arrays that grow from record to record, so a new set is made for each
    // block of tokens that is renumbered and none is kept.
    LoadIndexMaps Maps() const {
        LoadIndexMaps maps;
        maps.strings = strings_.GetData();
        maps.stringCount = strings_.GetSize();
        maps.names = names_.GetData();
        maps.nameCount = names_.GetSize();
        maps.books = books_.GetData();
        maps.bookCount = books_.GetSize();
        return maps;
    }
    // Returns false so that a bool reader can set the error and leave in one statement; functions
    // that return Next pair it with Next::Fail by a comma.
    static bool Damaged() {
        SetError(kErrFileRead);
        return false;
    }

    Workbook& book_;
    ReadContext& context_;
    Stream& stream_;
    // Taken from the version record. A value below the current version switches on the built-in
    // number formats, the translation of old cell formats and the choice of the first sheet as the
    // active one.
    uint16_t formatVersion_ = kNativeFormatVersion;
    // Save index -> index in this workbook.
    GrowableArray<int32_t> strings_;
    GrowableArray<int32_t> formulas_;
    // When pasting, an entry may be a name the workbook already had, so these indexes need not be
    // consecutive.
    GrowableArray<int32_t> names_;
    // Entry 0 stands for this workbook, so linked books proper start at save index 1.
    GrowableArray<int32_t> books_;
    // The index in this workbook of the first font read, and how many were read. The base means
    // something only once the count is above 0; the same holds for the cell formats.
    int32_t fontBase_ = 0, fontsRead_ = 0;
    int32_t xfBase_ = 0, xfsRead_ = 0;
    // Set by the first cell format in the new form; from then on records of the old form are
    // passed over.
    bool newCellFormats_ = false;
    // The sheet that sheet records apply to: null until a sheet start record or StartPaste sets
    // it, and a sheet record before that is damage.
    Sheet* current_ = nullptr;
    // Sheets are created by the name records and matched to the sheet start records purely by
    // order; this is the next one to be filled.
    int32_t nextSheet_ = 0;
    // Set when any loaded formula or name is volatile; Run then asks for a recalculation, once,
    // after everything is in.
    int32_t volatileFound_ = 0;
    // How many names are collected before FlushNames runs. Without a count record it stays 0 and
    // each name is entered as soon as it is read.
    uint32_t namesExpected_ = 0;
    GrowableArray<PendingName> pendingNames_;
    // Lets Run tell a cancelled password prompt, which sets no error, from a failure.
    bool cancelled_ = false;
    // Paste mode: the block's size and the maps of its formats.
    bool paste_ = false;
    // The size the origin record announced. PasteColumn and PasteRow hold every later position of
    // the block to it.
    int32_t blockColumns_ = 0;
    int32_t blockRows_ = 0;
    // Save index to index in this workbook, one map for each kind of format. They are needed
    // because a paste reuses equal entries, so the results do not follow one another as they do
    // when a file is read.
    GrowableArray<int32_t> xfMap_;
    GrowableArray<int32_t> fontMap_;
    GrowableArray<int32_t> numberFormatMap_;
};

// The body lands in the shared buffer and the next call overwrites it, so a handler must copy
// whatever it wants to keep.
bool NativeReader::ReadRecord(uint16_t& type, uint32_t& length) {
    uint8_t header[4];
    uint32_t got = stream_.Read(header, 4);
    if (ErrorPending()) return false;
    // Data may end only between two records. One to three bytes of a header are a torn record and
    // count as damage.
    if (got == 0) return false;  // the end of the data
    if (got != 4) return Damaged();
    // Both numbers are put together from bytes, low byte first: the header 05 00 0A 00 is type 5
    // with a body of 10 bytes.
    type = static_cast<uint16_t>(header[0] | header[1] << 8);
    length = static_cast<uint32_t>(header[2] | header[3] << 8);
    // The u16 length can announce up to 65,535 bytes but the buffer holds 16,384, so the test must
    // come before the read.
    if (length > kNativeBodyCapacity) return Damaged();
    if (length && stream_.Read(g_nativeBody, length) != length) return Damaged();
    return !ErrorPending();
}

// The version record must be the first one. A missing, torn or different first record is reported
// as "not this format" instead of as damage, so that opening a foreign file gives a fitting
// message.
bool NativeReader::ReadVersion() {
    uint16_t type = 0;
    uint32_t length = 0;
    if (ErrorPending()) return false;
    bool read = ReadRecord(type, length);
    // Any other error, such as one the stream set itself, is kept as it is and not turned into a
    // wrong format.
    if (!read && g_errorState.code != kErrNone && g_errorState.code != kErrFileRead) return false;
    if (!read || type != kNativeVersion || length < 6) {
        ClearError();  // too short or another record first: not this format
        SetError(kErrNotVelmoFormat);
        return false;
    }
    // Three versions: the one that wrote the file, the one needed to read all of it and the one
    // needed to open it at all. With the current version 3, a file marked 4, 4, 3 opens after a
    // warning, while one marked 4, 4, 4 is refused.
    NativeBodyParser body(length);
    formatVersion_ = body.U16();
    uint16_t neededToRead = body.U16();
    uint16_t neededToOpen = body.U16();
    if (neededToRead > kNativeFormatVersion) {
        if (neededToOpen > kNativeFormatVersion) {
            SetError(kErrNewerVersionCannotOpen);
            return false;
        }
        // This one is a warning: it is reported at once, and the read goes on if no error is left
        // pending afterwards.
        SetError(kErrNewerVersionSomeLost);
        ReportError(nullptr);
    }
    // Done before any other record is read, because the old cell formats refer to these number
    // formats by position.
    if (formatVersion_ < kNativeFormatVersion) AddOldNumberFormats();
    return !ErrorPending();
}

// Files of the older versions carry no built-in number formats: they are made
// from the regional settings, with the three formats those versions added.
void NativeReader::AddOldNumberFormats() {
    book_.AddBuiltinNumberFormats();
    if (ErrorPending()) return;
    // May be null; the second format then goes without prefixes and suffixes.
    const NumberFormat* currency = GetNumberFormat(book_.numberFormats, kNumberFormatCurrency2);
    NumberFormat formats[3];
    // The order of the three matters: ReadCellFormat reaches them as the last built-in format plus
    // 1, plus 2 and plus 3.
    formats[0].InitNumeric(false, false, 2, nullptr, nullptr, L"(", L")");
    if (currency)
        formats[1].InitNumeric(false, false, 2, currency->positivePrefix, currency->positiveSuffix,
                               currency->negativePrefix, currency->negativeSuffix);
    else
        formats[1].InitNumeric(false, false, 2, nullptr, nullptr, nullptr, nullptr);
    formats[2].InitNumeric(false, false, 0, nullptr, L"%", L"-", L"%");
    for (NumberFormat& format : formats)
        if (book_.FindOrAddNumberFormat(format, book_.numberFormats.GetSize()) < 0) format.FreeTexts();
}

// Checks the password and switches the stream to scrambled reading. A password handed in with the
// context is tested without any question; otherwise the installed prompt asks, and without a
// prompt the file is refused.
NativeReader::Next NativeReader::ReadPassword(NativeBodyParser& body) {
    uint32_t check = body.U32();
    if (body.bad) return Damaged(), Next::Fail;
    // Stored before anything is asked, because the prompt compares the user's text with this
    // value.
    book_.passwordCheck = static_cast<int32_t>(check);
    if (context_.password) {
        if (ComputePasswordCheckValue(context_.password) != book_.passwordCheck) {
            SetError(kErrPasswordIncorrect);
            return Next::Fail;
        }
        std::wcsncpy(book_.password, context_.password, kWorkbookPasswordCapacity - 1);
        // wcsncpy writes no terminator when the text fills the whole count, so the last place is
        // always closed here.
        book_.password[kWorkbookPasswordCapacity - 1] = 0;
    } else if (!g_nativeFormatHooks.askPassword) {
        SetError(kErrPasswordProtected);
        return Next::Fail;
    } else if (!g_nativeFormatHooks.askPassword(book_)) {
        cancelled_ = true;
        return Next::Fail;
    }
    auto* file = dynamic_cast<FileStream*>(&stream_);
    if (!file) return Damaged(), Next::Fail;  // only files are scrambled
    // Set between two records, so this record is still read plainly and the following ones with
    // the key.
    file->SetScrambleKey(book_.password);
    return Next::Go;
}

// Enters a text in the string pool and notes its slot. Nothing refers to the entry yet: ReadRow
// adds a reference for each cell that takes it, and after a paste ReleaseUnusedPasteEntries gives
// back those left at 0.
bool NativeReader::ReadString(NativeBodyParser& body) {
    uint32_t start, chars;
    if (!body.CountedString(start, chars)) return Damaged();
    body.CopyText(start, chars, g_textScratch);
    // The size is in bytes and includes the terminator: "abc" counts as 8.
    int32_t slot = g_stringPool ? g_stringPool->Add(g_textScratch, static_cast<int32_t>(2 * (chars + 1)), 0) : -1;
    if (slot < 0) {
        SetError(kErrOutOfMemory);
        return false;
    }
    return strings_.Add(slot) >= 0;
}

// The block {u32 length, tokens} at a body offset as a private-heap copy,
// checked and renumbered; null with the error set when it fails.
ByteCode* NativeReader::LoadByteCode(const NativeBodyParser& body, uint32_t start, uint32_t length) {
    // The tokens name strings, names and books by save index, so the records of all these must
    // have been read before this runs. The block it returns holds references and is no longer the
    // caller's to free with a plain WorkbookFree, unless another holder has taken the references
    // over.
    auto* code = static_cast<ByteCode*>(WorkbookAlloc(sizeof(uint32_t) + static_cast<size_t>(length)));
    if (!code) {
        SetError(kErrOutOfMemory);
        return nullptr;
    }
    code->length = length;
    std::memcpy(code->Tokens(), body.data + start, length);
    LoadIndexMaps maps = Maps();
    int32_t isVolatile = 0;
    if (!ByteCode::RenumberAfterLoad(code, &maps, &isVolatile)) {
        WorkbookFree(code);  // unchanged: it holds no references
        Damaged();
        return nullptr;
    }
    if (isVolatile) volatileFound_ = 1;
    return code;
}

// Keeps the definition as raw tokens and does not translate it yet: it may use a name that comes
// later in the file, which has no index so far.
bool NativeReader::ReadName(NativeBodyParser& body) {
    uint32_t start, chars;
    if (!body.CountedString(start, chars) || chars == 0) return Damaged();
    PendingName pending;
    ByteCode* raw = nullptr;
    // A name may come without a definition. If anything follows the text, though, it must be a
    // length above 0 that fits into the body.
    if (body.Left() > 0) {
        uint32_t length = body.U32();
        if (body.bad || length == 0 || length > body.Left()) return Damaged();
        raw = static_cast<ByteCode*>(WorkbookAlloc(sizeof(uint32_t) + static_cast<size_t>(length)));
        if (!raw) {
            SetError(kErrOutOfMemory);
            return false;
        }
        raw->length = length;
        std::memcpy(raw->Tokens(), body.data + body.offset, length);
    }
    pending.text = HeapText(body, start, chars);
    pending.code = raw;
    // The pending entry is not in the array when this fails, so DropPendingNames would not find
    // its blocks and they are freed here.
    if (!pending.text || pendingNames_.Add(pending) < 0) {
        if (pending.text) WorkbookFree(pending.text);
        if (raw) WorkbookFree(raw);
        SetError(kErrOutOfMemory);
        return false;
    }
    // With a count of 3 the first two names wait and the third enters them all. If fewer come than
    // announced, the next formula or the end of the read enters them.
    if (static_cast<uint32_t>(pendingNames_.GetSize()) >= namesExpected_) return FlushNames();
    return true;
}

// Enters the names read so far: each gets its index first, so that names
// using later names translate, then every definition is checked and
// renumbered.
bool NativeReader::FlushNames() {
    if (pendingNames_.GetSize() == 0) return true;
    if (!book_.definedNames) {
        SetError(kErrOutOfMemory);
        DropPendingNames();
        return false;
    }
    // From here on `names_` grows in step with `pendingNames_`: with 2 names already present,
    // pending name 1 is found at `names_[3]`. Each pass of the loop below must therefore add
    // exactly one entry, also for a name that already exists.
    int32_t first = names_.GetSize();
    for (PendingName& pending : pendingNames_) {
        // A pasted name that the workbook already has keeps its definition.
        const int32_t existing = paste_ ? book_.definedNames->Find(pending.text) : -1;
        if (existing >= 0) {
            // The code was never renumbered and holds no references, so a plain free is enough.
            // Setting it to null makes the second loop pass over this name.
            if (pending.code) WorkbookFree(pending.code);
            pending.code = nullptr;
            if (names_.Add(existing) < 0) {
                DropPendingNames();
                return false;
            }
            continue;
        }
        // Enters the name without a definition, just to give it an index that the definitions can
        // refer to.
        int32_t index = book_.definedNames->SetDefinition(pending.text, nullptr);
        if (index < 0 || names_.Add(index) < 0) {
            DropPendingNames();
            return false;
        }
    }
    bool ok = true;
    for (int32_t i = 0; i < pendingNames_.GetSize(); ++i) {
        PendingName& pending = pendingNames_[i];
        // After a failure the remaining definitions are left alone; DropPendingNames frees them
        // below.
        if (!pending.code || !ok) continue;
        LoadIndexMaps maps = Maps();
        int32_t isVolatile = 0;
        if (!ByteCode::RenumberAfterLoad(pending.code, &maps, &isVolatile)) {
            ok = Damaged();
            continue;
        }
        if (isVolatile) volatileFound_ = 1;
        DefinedName& entry = (*book_.definedNames)[names_[first + i]];
        // A definition the entry already has holds references and must go through ByteCode::Free
        // before its pointer is overwritten.
        if (entry.code) ByteCode::Free(entry.code);
        entry.code = pending.code;
        // The names table owns the code now; without this DropPendingNames would free it a second
        // time.
        pending.code = nullptr;
    }
    DropPendingNames();
    return ok;
}

// Frees what is still waiting and empties the list, so calling it again, as the destructor does,
// finds nothing to free.
void NativeReader::DropPendingNames() {
    for (PendingName& pending : pendingNames_) {
        if (pending.text) WorkbookFree(pending.text);
        if (pending.code) WorkbookFree(pending.code);  // never renumbered: no references
    }
    pendingNames_.SetSize(0);
}

bool NativeReader::ReadFormula(NativeBodyParser& body) {
    // Formulas may use names, so names still waiting must have their indexes before the tokens are
    // translated.
    if (!FlushNames()) return false;
    uint32_t length = body.U32();
    if (body.bad || length == 0 || length > body.Left()) return Damaged();
    ByteCode* code = LoadByteCode(body, body.offset, length);
    if (!code) return false;
    int32_t slot = g_formulaPool ? g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 0) : -1;
    if (slot < 0) {
        // Here the code still owns the references it took in the renumbering, so they are given
        // back with it. After a successful Add only the block itself is freed.
        ByteCode::Free(code);
        SetError(kErrOutOfMemory);
        return false;
    }
    WorkbookFree(code);  // the pool holds the copy and its references
    return formulas_.Add(slot) >= 0;
}

bool NativeReader::ReadFont(NativeBodyParser& body) {
    FontRecord font;
    // The file holds the record without its last two bytes; `saveIndex` is not taken from the file
    // but cleared.
    if (!body.Bytes(&font, sizeof(FontRecord) - sizeof(uint16_t))) return Damaged();
    font.saveIndex = 0;
    wchar_t face[kFontFaceLength];
    // The face name from the file may lack a terminator, so it is copied out, closed by force and
    // stored again through SetFace.
    std::memcpy(face, reinterpret_cast<const uint8_t*>(&font) + offsetof(FontRecord, face), sizeof face);
    face[kFontFaceLength - 1] = 0;
    font.SetFace(face);
    if (paste_) {
        const int32_t index = book_.FindOrAddFont(font);
        return index >= 0 && fontMap_.Add(index) >= 0;
    }
    if (book_.fonts.Add(font) < 0) return false;
    // Noted at the first font only. The later ones are appended right behind it, so base plus save
    // index finds each of them.
    if (fontsRead_ == 0) fontBase_ = book_.fonts.GetSize() - 1;
    ++fontsRead_;
    return true;
}

// Adds one cell format with its font and number format translated. The records of fonts must come
// first: a font index not yet read falls back to 0, as does an unknown number format.
bool NativeReader::ReadCellFormat(NativeBodyParser& body, bool oldForm) {
    XfRecord xf;
    if (oldForm) {
        if (newCellFormats_) return true;  // the same formats came in the new form
        uint8_t bytes[16];
        if (!body.Bytes(bytes, 16)) return Damaged();
        FileXfRecord file;
        file.Read(bytes);
        xf.FromFileXf(file);
        if (formatVersion_ < kNativeFormatVersion) {
            // Number formats 3 to 7 meant something else in the older versions. With a last
            // built-in format of 20, 3 becomes 21, 4 and 5 become 22, 6 becomes 23, and 7 becomes
            // 5.
            int32_t last = book_.lastBuiltinNumberFormat;
            switch (xf.numberFormat) {
                case 3: xf.numberFormat = static_cast<uint16_t>(last + 1); break;
                case 4: case 5: xf.numberFormat = static_cast<uint16_t>(last + 2); break;
                case 6: xf.numberFormat = static_cast<uint16_t>(last + 3); break;
                case 7: xf.numberFormat = 5; break;
                default: break;
            }
            if (xf.GetPatternColor() == 9 && xf.GetFillPattern() <= 1) {
                xf.SetPatternColor(kColourAutomatic);
                xf.SetFillPattern(0);
            }
        }
    } else {
        if (!body.Bytes(&xf, 20)) return Damaged();
        newCellFormats_ = true;
    }
    xf.saveIndex = 0;
    if (paste_) {
        if (oldForm) return true;  // blocks carry the new form
        xf.font = static_cast<uint16_t>(xf.font < fontMap_.GetSize() ? fontMap_[xf.font] : 0);
        xf.numberFormat =
            static_cast<uint16_t>(xf.numberFormat < numberFormatMap_.GetSize() ? numberFormatMap_[xf.numberFormat] : 0);
        const int32_t index = book_.FindOrAddXf(xf);
        // A negative index means the pool has failed; one above 0x7FFF was added but cannot be
        // held by a cell, so that case sets the error itself.
        if (index < 0 || index > 0x7FFF) return index >= 0 ? Damaged() : false;
        return xfMap_.Add(index) >= 0;
    }
    xf.font = xf.font < fontsRead_ ? static_cast<uint16_t>(fontBase_ + xf.font) : 0;
    if (xf.numberFormat >= book_.numberFormats.GetSize()) xf.numberFormat = 0;
    // The new index equals the present size: at 32,767 entries one more still fits an int16_t, at
    // 32,768 it does not.
    if (book_.xfs.GetSize() > 0x7FFF) return Damaged();
    if (book_.xfs.Add(xf) < 0) return false;
    if (xfsRead_ == 0) xfBase_ = book_.xfs.GetSize() - 1;
    ++xfsRead_;
    return true;
}

// A numeric format has a byte for the decimals, a byte for the thousands separator and four texts:
// prefix and suffix for positive, then for negative numbers. A date or time format has two texts
// and no leading bytes.
bool NativeReader::ReadNumberFormat(NativeBodyParser& body, bool dateTime) {
    NumberFormat format;
    uint8_t decimals = 0, thousands = 0;
    if (!dateTime) {
        decimals = body.U8();
        thousands = body.U8();
    }
    const int count = dateTime ? 2 : 4;
    const wchar_t* texts[4] = {};
    uint32_t used = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t start, chars;
        if (!body.ZeroTerminated(start, chars)) return Damaged();
        // The texts are laid one behind the other so that all pointers stay valid until the format
        // is initialized. Together they fit, because they come from a single body and the scratch
        // buffer has room for half a body in characters.
        body.CopyText(start, chars, g_textScratch + used);
        texts[i] = chars ? g_textScratch + used : nullptr;
        used += chars + 1;
    }
    bool ok;
    if (dateTime) {
        ok = format.InitDateTime(texts[0], texts[1]);
    } else if (decimals == 254) {
        format.InitText();
        ok = true;
    } else {
        bool general = decimals == 255;
        ok = format.InitNumeric(general, thousands != 0, general ? 0 : decimals, texts[0], texts[1], texts[2],
                                texts[3]);
    }
    if (!ok) return false;
    // A cell format refers to its number format by a uint16_t, which limits the size of this pool.
    if (book_.numberFormats.GetSize() >= 0xFFFF) {
        format.FreeTexts();
        return Damaged();
    }
    int32_t index = book_.FindOrAddNumberFormat(format, book_.numberFormats.GetSize());
    if (index < 0) {
        format.FreeTexts();
        return false;
    }
    if (paste_) return numberFormatMap_.Add(index) >= 0;
    // The last date or time format read marks the end of the built-in formats, so the order of
    // these records counts.
    if (dateTime) book_.lastBuiltinNumberFormat = index;
    return true;
}

bool NativeReader::ReadTask(NativeBodyParser& body) {
    if (!book_.tasks) {
        SetError(kErrOutOfMemory);
        return false;
    }
    Task task;
    // The results of these reads are not tested one by one: once a read runs past the end, the
    // parser stays bad and gives zeros, and the test below catches it.
    body.Bytes(&task.reference, sizeof task.reference);
    uint32_t onTap = body.U32();
    uint32_t onMenu = body.U32();
    uint32_t nameStart, nameChars, sourceStart, sourceChars;
    if (!body.CountedString(nameStart, nameChars) || !body.CountedString(sourceStart, sourceChars) ||
        nameChars == 0)
        return Damaged();
    // The two words only tell tap from menu. A record that goes on carries the full run-on value,
    // which replaces this one, and possibly a menu text. So 0 and 1 with nothing behind them mean
    // a menu item.
    uint32_t runOn = onTap ? kTaskRunOnTap : onMenu ? kTaskRunOnMenuItem : kTaskRunOnNone;
    uint32_t menuStart = 0, menuChars = 0;
    if (body.Left() > 0) {
        runOn = body.U32();
        if (body.Left() > 0) body.CountedString(menuStart, menuChars);
    }
    // Kind 0 is a task without a reference. Other kinds must be one of the cell or area
    // references, since the raw bytes are taken over as they are.
    const uint8_t kind = task.reference.kind;
    if (body.bad || runOn > kTaskRunOnNewValue ||
        (kind != 0 && (kind < kValueCellRef || kind > kValueAreaRef3D)))
        return Damaged();
    // The last column has a meaning only for areas, so it is not looked at for a single cell.
    if (kind != 0 && (task.reference.range.firstCol > kLastColumn ||
                      ((kind == kValueAreaRef || kind == kValueAreaRef3D) && task.reference.range.lastCol > kLastColumn)))
        return Damaged();
    task.runOn = runOn;
    task.global = 0;
    task.name = HeapText(body, nameStart, nameChars);
    task.source = HeapText(body, sourceStart, sourceChars);
    task.menuText = HeapText(body, menuStart, menuChars);
    // HeapText also gives null for an empty text, such as a missing menu text, so memory failure
    // is told by the pending error and not by the pointers.
    if (OutOfMemoryPending() || book_.tasks->Add(task) < 0) {
        task.FreeStrings(true);
        return false;
    }
    return true;
}

bool NativeReader::ReadLinkedBook(NativeBodyParser& body) {
    uint32_t sheetCount = body.U32();
    uint32_t start, chars;
    // Each sheet name takes at least the two bytes of its terminator, so 10 bytes left can hold 5
    // sheets at most. This stops a huge count before the loop starts.
    if (!body.ZeroTerminated(start, chars) || chars >= MAX_PATH || sheetCount > body.Left() / 2) return Damaged();
    if (books_.GetSize() >= kMaxNativeBooks) return Damaged();
    if (books_.GetSize() == 0 || chars == 0) {
        // Entry 0 is this workbook; a nameless link stands for it too.
        for (uint32_t i = 0; i < sheetCount; ++i) {
            // The names are not kept, but they are still walked through, so that a torn record is
            // refused here too.
            uint32_t s, n;
            if (!body.ZeroTerminated(s, n)) return Damaged();
        }
        return books_.Add(0) >= 0;
    }
    ExternalBook* linked = NewObject<ExternalBook>();
    if (!linked) {
        SetError(kErrOutOfMemory);
        return false;
    }
    body.CopyText(start, chars, linked->fileName);
    size_t length = chars;
    if (length >= 4 && _wcsicmp(linked->fileName + length - 4, L".xls") == 0) linked->fileType = 9;
    for (uint32_t i = 0; i < sheetCount; ++i) {
        uint32_t s, n;
        if (!body.ZeroTerminated(s, n)) {
            delete linked;
            return Damaged();
        }
        ExternalSheet* sheet = NewObject<ExternalSheet>();
        if (!sheet) {
            delete linked;
            SetError(kErrOutOfMemory);
            return false;
        }
        // A sheet name that is too long is cut, not refused. ZeroTerminated has already moved past
        // the whole text, so the next name is still found.
        uint32_t kept = n < kSheetNameCapacity - 1 ? n : kSheetNameCapacity - 1;
        body.CopyText(s, kept, sheet->name);
        if (linked->AddSheet(sheet) < 0) {
            // The book has not taken the sheet, so deleting the book would not delete it; both go
            // separately.
            delete sheet;
            delete linked;
            return false;
        }
    }
    int32_t index = book_.externalBooks.AddBook(linked);
    if (index < 0) {
        delete linked;
        return false;
    }
    return books_.Add(index) >= 0;
}

// Reads a row record: row, first column, end column, height, flags and row format as six u16, then
// an entry for each column from first up to but not including end. First 2 and end 5 give entries
// for the columns 2, 3 and 4. An entry is a type byte, and unless that says "no cell", a u16
// format, the value's payload and, for a formula, a u32 formula index.
bool NativeReader::ReadRow(Sheet& sheet, NativeBodyParser& body) {
    uint16_t row = body.U16();
    uint16_t first = body.U16();
    uint16_t end = body.U16();
    uint16_t height = body.U16();
    uint16_t flags = body.U16();
    uint16_t rowXf = body.U16();
    // First may equal end: that is a row with height or format but no cells.
    if (body.bad || first > end || end > kMaxColumns) return Damaged();
    int32_t targetRow = row, targetFirst = first;
    if (paste_) {
        // Every position of a block lies inside the block it announced.
        if (!PasteRow(row, targetRow) || (end > first && (!PasteColumn(first, targetFirst) ||
                                                          end > blockColumns_)))
            return Damaged();
        row = static_cast<uint16_t>(targetRow);
    }
    // The row's first cell makes room for all that the record announces.
    const int32_t endColumn = std::min<int32_t>(targetFirst + (end - first), kMaxColumns);
    // Room is reserved at the first real cell and not at once, so a record of empty entries alone
    // reserves nothing.
    bool sized = false;
    for (int32_t entry = first; entry < end; ++entry) {
        const int32_t column = targetFirst + (entry - first);
        uint8_t type = body.U8();
        if (body.bad) return Damaged();
        // Such an entry is this single byte; the next one follows directly.
        if (type == kNativeNoCell) continue;
        const bool formula = (type & kNativeFormulaFlag) != 0;
        const uint8_t base = type & static_cast<uint8_t>(~kNativeFormulaFlag);
        // The size must be known before going on, because an unknown type would leave no way to
        // find the next entry.
        int32_t payloadSize = NativeEntryPayloadSize(base);
        if (payloadSize < 0) return Damaged();
        uint32_t payload = static_cast<uint32_t>(payloadSize);
        uint16_t xf = body.U16();
        Cell cell;
        cell.value.type = base;
        body.Bytes(cell.value.payload, payload);
        uint32_t formulaIndex = formula ? body.U32() : 0;
        if (body.bad) return Damaged();
        // -1 is a string value without a pool entry. Any other index must name a string that has
        // already been read.
        if (base == kValueString && (cell.value.GetInt() < -1 || cell.value.GetInt() >= strings_.GetSize()))
            return Damaged();
        if (formula && formulaIndex >= static_cast<uint32_t>(formulas_.GetSize())) return Damaged();
        // 0xFFFF means that the cell has no format of its own and is kept as -1, not translated.
        cell.format = xf == 0xFFFF ? static_cast<int16_t>(-1) : MapXf(xf);
        // Paste Special: without Contents (or an empty cell skipped) only the
        // format comes, when Formats is on.
        if (paste_ && (!book_.pasteContents || (book_.pasteSkipEmpty && base == kValueEmpty))) {
            if (book_.pasteFormats) sheet.SetCellFormat(column, row, cell.format);
            if (OutOfMemoryPending()) return false;
            // The whole entry has been taken from the body by now, so leaving the cell out does
            // not shift the entries behind it.
            continue;
        }
        // Without Formats the cell already at the target decides the format, so it is asked before
        // SetCell replaces it.
        if (paste_ && !book_.pasteFormats) cell.format = sheet.GetCellFormat(column, row);
        if (base == kValueLogical) cell.value.SetLogical(cell.value.payload[0] != 0);
        if (base == kValueString) {
            int32_t saved = cell.value.GetInt();
            int32_t slot = saved < 0 ? -1 : strings_[saved];
            // Each cell holds a reference of its own; two cells with the same text count as two.
            if (slot >= 0) g_stringPool->AddRef(slot);
            cell.value.SetStringIndex(slot);
        }
        // With Only results of formulas a formula comes as its cached value.
        if (formula && !(paste_ && book_.pasteResultsOnly)) {
            int32_t slot = formulas_[static_cast<int32_t>(formulaIndex)];
            // The reference belongs to the node from its creation on; if there is no node, it is
            // given back here together with that of the cached text.
            g_formulaPool->AddRef(slot);
            CellPosition position{row, static_cast<uint16_t>(column), static_cast<uint16_t>(sheet.index)};
            FormulaNode* node = FormulaNode::Create(slot, position);
            if (!node) {
                ReleaseFormulaCode(slot);
                CellValue::Release(cell.value, false);
                SetError(kErrOutOfMemory);
                return false;
            }
            // The cached value moves into the node along with its string reference, so no further
            // reference is added when the cell becomes a formula.
            node->cachedValue = cell.value;
            cell.value.SetFormula(node);
        }
        if (!sized) {
            sized = true;
            sheet.ReserveRowCells(row, column, endColumn);
        }
        sheet.SetCell(column, row, cell);
        if (OutOfMemoryPending()) return false;
    }
    // The cells are in; the block only says nothing about the row itself, so the target row keeps
    // its height, flags and format.
    if (paste_ && height == kNativeRowKeepsHeight) return true;
    SheetRow* record = sheet.GetOrCreateRow(row);
    if (!record) return false;
    if (paste_ && !book_.pasteFormats) return true;
    record->height = height & kRowHeightMask;
    // Only the low byte counts: the marker 0x100 that every row record carries is dropped. The
    // custom height comes from the top bit of the height word instead.
    record->flags = flags & 0xFF;
    if (height & 0x8000) record->flags |= kRowCustomHeight;
    record->format = static_cast<uint16_t>(MapXf(rowXf));
    // Format 0, whether saved as such or the result of an unknown index, means no row format, so
    // the flag must not claim one.
    if (!record->format) record->flags &= static_cast<uint16_t>(~kRowHasFormat);
    return true;
}

// Reads flags, four unused bytes, four texts, two formulas, the list items and the ranges, in that
// order. Until AddRule takes it over, the rule owns its texts, formulas and list, so each way out
// before that clears it.
bool NativeReader::ReadValidation(Sheet& sheet, NativeBodyParser& body) {
    ValidationRule rule;
    rule.Initialize();
    uint32_t flags = body.U32();
    body.Skip(4);
    const uint32_t type = flags & kValidationTypeMask;
    const uint32_t style = (flags & kValidationStyleMask) >> kValidationStyleShift;
    const uint32_t op = (flags & kValidationOperatorMask) >> kValidationOperatorShift;
    if (body.bad || type > kValidateCustom || style > kValidationInformation || op > kValidationLessOrEqual)
        return Damaged();
    rule.flags = flags;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        uint32_t start, chars;
        ok = body.ZeroTerminated(start, chars);
        if (ok) {
            body.CopyText(start, chars, g_textScratch);
            if (i == 0) rule.SetInputTitle(g_textScratch);
            if (i == 1) rule.SetErrorTitle(g_textScratch);
            if (i == 2) rule.SetInputMessage(g_textScratch);
            if (i == 3) rule.SetErrorMessage(g_textScratch);
        }
    }
    ByteCode** formulas[2] = {&rule.formula1, &rule.formula2};
    for (int i = 0; i < 2 && ok; ++i) {
        uint16_t count = body.U16();
        // A length of 0 is a formula that is not there. Otherwise the tokens must lie inside the
        // body.
        if (body.bad || count > body.Left()) {
            ok = false;
            break;
        }
        if (count == 0) continue;
        *formulas[i] = LoadByteCode(body, body.offset, count);
        if (!*formulas[i]) {
            rule.Clear();
            return false;
        }
        // Tokens are padded to an even length: 7 bytes take up 8. Without the padding byte
        // everything behind them would be read shifted by one.
        body.Skip(count + (count & 1u));
    }
    if (ok) {
        uint16_t items = body.U16();
        if (body.bad || items > body.Left() / 2) ok = false;
        for (uint32_t i = 0; ok && i < items; ++i) {
            uint32_t start, chars;
            if (!body.ZeroTerminated(start, chars)) {
                ok = false;
                break;
            }
            // Made with the first item, so a rule without items keeps a null list.
            if (!rule.listItems) rule.listItems = NewObject<StringList>();
            if (!rule.listItems) {
                SetError(kErrOutOfMemory);
                rule.Clear();
                return false;
            }
            uint32_t kept = chars < static_cast<uint32_t>(kMaxListItemLength) ? chars : kMaxListItemLength;
            body.CopyText(start, kept, g_textScratch);
            if (!rule.listItems->AddCopy(g_textScratch)) {
                rule.Clear();
                return false;
            }
        }
    }
    uint16_t rangeCount = ok ? body.U16() : 0;
    // A range is four u16, 8 bytes: with 20 bytes left at most 2 ranges are accepted.
    if (!ok || body.bad || rangeCount > body.Left() / 8) {
        rule.Clear();
        return Damaged();
    }
    // The ranges are all collected and checked before the sheet is touched, so a damaged one does
    // not leave the rule half entered.
    GrowableArray<CellRange> ranges;
    for (uint32_t i = 0; i < rangeCount; ++i) {
        CellRange range;
        if (!ParseOrderedRange(body, true, range) || (paste_ && !PasteRange(range))) {
            rule.Clear();
            return Damaged();
        }
        ranges.Add(range);
    }
    // A rule that covers no range, or one that Paste Special leaves out, is dropped and counts as
    // read.
    if (rangeCount == 0 || OutOfMemoryPending() || (paste_ && !book_.pasteValidation)) {
        rule.Clear();
        return !OutOfMemoryPending();
    }
    ValidationList& list = sheet.validations;
    int32_t index = list.AddRule(rule, ranges[0], list.GetSize());
    if (index < 0) return false;
    // All ranges of the record share one rule object. The first went in with AddRule; the loop
    // adds an entry and a reference for each further one, so three ranges make two passes.
    ValidationRule* shared = list[index].rule;
    for (int32_t i = 1; i < ranges.GetSize(); ++i) {
        ValidationEntry entry;
        entry.rule = shared;
        entry.range = ranges[i];
        if (list.Add(entry) < 0) return false;
        ++shared->referenceCount;
    }
    return true;
}

// Sets the criteria of one column of the sheet's filter. The AutoFilter record must have come
// first: without a filter switched on, or for a column the filter does not know, the record is
// damage.
bool NativeReader::ReadFilterColumn(Sheet& sheet, NativeBodyParser& body) {
    uint32_t column = body.U32();
    FilterCriteria entry;
    entry.Reset();
    entry.kind = static_cast<int32_t>(body.U32());
    entry.topCount = static_cast<int32_t>(body.U32());
    entry.largest = body.U32() ? 1 : 0;
    entry.operator1 = static_cast<int32_t>(body.U32());
    entry.joinAnd = body.U32() ? 1 : 0;
    entry.operator2 = static_cast<int32_t>(body.U32());
    uint32_t start1 = 0, chars1 = 0, start2 = 0, chars2 = 0;
    body.ZeroTerminated(start1, chars1);
    // The second text may be absent; what follows its terminator is ignored.
    if (!body.bad && body.Left() >= 2) body.ZeroTerminated(start2, chars2);
    auto validOperator = [](int32_t op) { return op >= kFilterOpNone && op <= kFilterOpNotContains; };
    // The order of the tests counts: the column is limited before it is cast and used to look up
    // its criteria.
    if (body.bad || !sheet.autoFilter.on || column > static_cast<uint32_t>(kLastColumn) ||
        !sheet.autoFilter.GetColumnCriteria(static_cast<int32_t>(column)) || entry.kind < kFilterAll ||
        entry.kind > kFilterCustom || !validOperator(entry.operator1) || !validOperator(entry.operator2))
        return Damaged();
    if (chars1) {
        body.CopyText(start1, chars1, g_textScratch);
        if (!entry.SetText1(g_textScratch)) return false;
    }
    if (chars2) {
        body.CopyText(start2, chars2, g_textScratch);
        if (!entry.SetText2(g_textScratch)) {
            // The first text is already in the entry and would be lost when only the second fails.
            entry.FreeTexts();
            return false;
        }
    }
    return sheet.autoFilter.SetColumnCriteria(static_cast<int32_t>(column), entry);
}

// Applies a record to the current sheet. Most cases only set `ok` and leave the error to the
// common test at the end; the cases that return directly have a reader that sets its own.
NativeReader::Next NativeReader::HandleSheetRecord(uint16_t type, NativeBodyParser& body) {
    if (!current_) return Damaged(), Next::Fail;
    Sheet& sheet = *current_;
    bool ok = true;
    switch (type) {
        case kNativeSheetPosition: {
            uint16_t top = body.U16();
            uint16_t left = body.U16();
            CellRange corners;
            ok = ParseRange(body, false, corners) && left <= kLastColumn;
            if (!ok) break;
            sheet.topRow = top;
            sheet.leftColumn = left;
            // The first corner is the anchor and the second the active cell. The selection range
            // is built from both, and the active cell is then set from the second.
            CellRef anchor{corners.firstRow, static_cast<uint16_t>(corners.firstCol)};
            CellRef active{corners.lastRow, static_cast<uint16_t>(corners.lastCol)};
            sheet.selection.SetFromCorners(active, anchor);
            sheet.selection.activeRow = active.row;
            sheet.selection.activeColumn = active.column;
            break;
        }
        case kNativeSheetView: {
            uint32_t zoom = body.U32();
            uint8_t grid = body.U8(), headings = body.U8(), zeros = body.U8();
            uint8_t frozenColumns = body.U8(), frozenRows = body.U8();
            CellRange block;
            ok = ParseRange(body, false, block);
            if (!ok) break;
            sheet.zoom = static_cast<int32_t>(zoom < kMinZoom ? kMinZoom : zoom > kMaxZoom ? kMaxZoom : zoom);
            sheet.showGridlines = grid ? 1 : 0;
            sheet.showHeadings = headings ? 1 : 0;
            sheet.showZeroValues = zeros ? 1 : 0;
            sheet.frozenColumns = frozenColumns ? 1 : 0;
            sheet.frozenRows = frozenRows ? 1 : 0;
            sheet.frozenBlock = block;
            // The scrolling part must start behind the frozen block: with column 2 as the block's
            // last, a left column of 0 becomes 3. The position record sets the left column without
            // this correction, so it has to come before the view record.
            if (sheet.frozenColumns && sheet.leftColumn < block.lastCol + 1 && block.lastCol < kLastColumn)
                sheet.leftColumn = block.lastCol + 1;
            if (sheet.frozenRows && sheet.topRow < block.lastRow + 1 && block.lastRow < kLastRow)
                sheet.topRow = block.lastRow + 1;
            break;
        }
        case kNativeSheetProtection:
            sheet.isProtected = body.U16() == 1 ? 1 : 0;
            break;
        case kNativeHeader:
        case kNativeFooter: {
            uint32_t chars = body.U32();
            if (body.bad || chars > body.Left() / 2) {
                ok = false;
                break;
            }
            wchar_t*& field = type == kNativeHeader ? sheet.pageSetup.headerText : sheet.pageSetup.footerText;
            wchar_t* text = HeapText(body, body.offset, chars);
            // Null is a failure only when there were characters to copy; an empty header simply
            // clears the field. The old text is freed after the new one exists.
            if (chars && !text) return Next::Fail;
            if (field) WorkbookFree(field);
            field = text;
            break;
        }
        case kNativeLeftMargin:
        case kNativeRightMargin:
        case kNativeTopMargin:
        case kNativeBottomMargin: {
            double margin = body.F64();
            // Infinite values and NaN are valid bytes of a double but no margins, so they count as
            // damage.
            ok = !body.bad && std::isfinite(margin);
            if (!ok) break;
            if (type == kNativeLeftMargin) sheet.pageSetup.leftMargin = margin;
            if (type == kNativeRightMargin) sheet.pageSetup.rightMargin = margin;
            if (type == kNativeTopMargin) sheet.pageSetup.topMargin = margin;
            if (type == kNativeBottomMargin) sheet.pageSetup.bottomMargin = margin;
            break;
        }
        case kNativePageSetup: {
            PageSetup& setup = sheet.pageSetup;
            uint32_t options = body.U32();
            uint8_t reserved[8];
            body.Bytes(reserved, 8);
            // Everything is read into locals first, so a record that is too short leaves the page
            // setup as it was.
            uint32_t values1[4], values3[4];
            for (uint32_t& v : values1) v = body.U32();
            for (uint32_t& v : values3) v = body.U32();
            ok = !body.bad;
            if (!ok) break;
            setup.options = options;
            std::memcpy(setup.reserved, reserved, 8);
            std::memcpy(setup.values1, values1, sizeof values1);
            std::memcpy(setup.values3, values3, sizeof values3);
            break;
        }
        case kNativeSheetVisibility: {
            uint32_t visibility = body.U32();
            ok = visibility <= kSheetInternal;
            if (ok) sheet.visibility = static_cast<int32_t>(visibility);
            break;
        }
        case kNativeColumnRun: {
            uint16_t first = body.U16(), last = body.U16();
            uint32_t width = body.U32();
            uint16_t xf = body.U16(), flags = body.U16();
            ok = !body.bad && first <= last && last <= kLastColumn && width <= 0xFFFF;
            if (ok && paste_) {
                int32_t to = 0, toLast = 0;
                ok = PasteColumn(first, to) && PasteColumn(last, toLast);
                first = static_cast<uint16_t>(to);
                last = static_cast<uint16_t>(toLast);
            }
            // When Formats is not pasted, the run is still checked but not applied.
            if (!ok || (paste_ && !book_.pasteFormats)) break;
            ColumnInfo entry;
            entry.width = static_cast<int32_t>(width);
            entry.format = MapXf(xf);
            // Other flag bits of the file are dropped.
            entry.flags = flags & (kColumnHidden | kColumnOutlineMask);
            sheet.columns.SetRange(first, last, entry);
            break;
        }
        case kNativeRow:
            return ReadRow(sheet, body) ? Next::Go : Next::Fail;
        case kNativeMergedRanges: {
            uint16_t count = body.U16();
            ok = !body.bad && count <= kNativeMaxMergedRanges && count <= body.Left() / 8;
            for (uint32_t i = 0; ok && i < count; ++i) {
                CellRange range;
                ok = ParseOrderedRange(body, true, range) && (!paste_ || PasteRange(range));
                if (ok && sheet.mergedRanges.Add(range) < 0) return Next::Fail;
            }
            break;
        }
        case kNativeValidation:
            return ReadValidation(sheet, body) ? Next::Go : Next::Fail;
        case kNativeAutoFilter: {
            CellRange range;
            ok = ParseOrderedRange(body, false, range);
            // Create can fail for lack of memory, where the error is already set, or by refusing
            // the range, which means damage.
            if (ok && !sheet.autoFilter.Create(range)) return OutOfMemoryPending() ? Next::Fail : (Damaged(), Next::Fail);
            break;
        }
        case kNativeFilterColumn:
            return ReadFilterColumn(sheet, body) ? Next::Go : Next::Fail;
        default:
            break;
    }
    if (!ok || body.bad) return Damaged(), Next::Fail;
    return ErrorPending() ? Next::Fail : Next::Go;
}

// Sends a record to its reader. Clipboard blocks pass a filter first: before the origin only a
// code page is let by, and after it only what a paste needs. Pool records that pass go on to the
// same switch that serves files, and the readers tell the two apart by `paste_`.
NativeReader::Next NativeReader::Handle(uint16_t type, uint32_t length) {
    NativeBodyParser body(length);
    if (context_.mode == kNativeClipboardMode) {
        // A block holds its origin first and then only what a paste reads;
        // whatever else it holds is passed over, never applied.
        if (!paste_) {
            if (type == kNativeClipboardOrigin) return StartPaste(body) ? Next::Go : Next::Fail;
            if (type == kNativeCodePage) return Next::Go;
            return Damaged(), Next::Fail;
        }
        switch (type) {
            case kNativeEnd: case kNativeString: case kNativeFont: case kNativeCellFormat: case kNativeFormula:
            case kNativeNumberFormat: case kNativeDateTimeFormat: case kNativeNameCount: case kNativeName:
            case kNativeLinkedBook: case kNativeStringCount: case kNativeFormulaCount: case kNativeFormatCounts:
                break;
            case kNativeLinkedBookCount:
                // Entry 0 is this workbook; the block's books count from 1.
                if (books_.GetSize() == 0 && books_.Add(0) < 0) return Next::Fail;
                return Next::Go;
            case kNativeColumnRun: case kNativeRow: case kNativeMergedRanges: case kNativeValidation:
                return HandleSheetRecord(type, body);
            default:
                return Next::Go;
        }
    }
    if (type >= 0x8000) {
        // Types with the top bit set say which sheet is active. They are passed over in older
        // files and while there are no sheets to choose from.
        if (formatVersion_ < kNativeFormatVersion || book_.sheets.GetSize() == 0) return Next::Go;
        Sheet* sheet = book_.sheets[0];
        // Any other type in this upper range makes the first sheet active.
        if (type == kNativeActiveSheet) {
            body.Skip(4);
            uint32_t index = body.U32();
            if (body.bad || index >= static_cast<uint32_t>(book_.sheets.GetSize())) return Damaged(), Next::Fail;
            sheet = book_.sheets[static_cast<int32_t>(index)];
        }
        book_.SetActiveSheet(sheet);
        return Next::Go;
    }
    bool ok = true;
    switch (type) {
        case kNativeEnd:
            return Next::Stop;
        // The counts are not needed here: the maps grow as the entries arrive, and indexes are
        // checked against what was really read.
        case kNativeStringCount:
        case kNativeFormulaCount:
        case kNativeFormatCounts:
        case kNativeLinkedBookCount:
            break;
        case kNativeString:
            ok = ReadString(body);
            break;
        case kNativeSheetStart:
            // Sheets come from the name records, so there cannot be more sheet starts than names
            // read so far.
            if (nextSheet_ >= book_.sheets.GetSize()) return Damaged(), Next::Fail;
            current_ = book_.sheets[nextSheet_++];
            book_.SetActiveSheet(current_);
            break;
        case kNativeSheetName: {
            uint32_t start, chars;
            if (!body.CountedString(start, chars) || book_.sheets.GetSize() >= kMaxSheets)
                return Damaged(), Next::Fail;
            // A name that is too long is cut to the sheet's limit.
            uint32_t kept = chars < kSheetNameCapacity - 1 ? chars : kSheetNameCapacity - 1;
            body.CopyText(start, kept, g_textScratch);
            ok = book_.AddSheet(g_textScratch, true) != nullptr;
            break;
        }
        case kNativeFont:
            ok = ReadFont(body);
            break;
        case kNativeOldCellFormat:
            ok = ReadCellFormat(body, true);
            break;
        case kNativeCellFormat:
            ok = ReadCellFormat(body, false);
            break;
        case kNativeClipboardOrigin:
            // A clipboard block is pasted, never opened as a file.
            return Damaged(), Next::Fail;
        case kNativeFormula:
            ok = ReadFormula(body);
            break;
        case kNativeNumberFormat:
        case kNativeDateTimeFormat:
            ok = ReadNumberFormat(body, type == kNativeDateTimeFormat);
            break;
        case kNativeCodePage: {
            uint32_t codePage = body.U32();
            // A code page this system cannot use is ignored, and the workbook keeps its own.
            if (!body.bad && IsCodePageUsable(codePage)) book_.codePage = static_cast<int32_t>(codePage);
            break;
        }
        case kNativeNameCount:
            namesExpected_ = body.U32() + static_cast<uint32_t>(names_.GetSize());
            break;
        case kNativeName:
            ok = ReadName(body);
            break;
        case kNativeWorkbookProtection:
            book_.isProtected = body.U16() == 1 ? 1 : 0;
            break;
        case kNativeTask:
            ok = ReadTask(body);
            break;
        case kNativePassword:
            return ReadPassword(body);
        case kNativePalette: {
            uint16_t count = body.U16();
            if (body.bad || count > kPaletteSize || count > body.Left() / 4) return Damaged(), Next::Fail;
            for (uint16_t i = 0; i < count; ++i) book_.palette[i] = body.U32();
            book_.paletteCount = count;
            book_.customPalette = 1;
            break;
        }
        case kNativeLinkedBook:
            ok = ReadLinkedBook(body);
            break;
        case kNativeSheetTabs:
            book_.showSheetTabs = body.U32() ? 1 : 0;
            break;
        case kNativeSheetPosition: case kNativeSheetView: case kNativeColumnRun: case kNativeRow:
        case kNativeSheetProtection: case kNativeMergedRanges: case kNativeValidation:
        case kNativeAutoFilter: case kNativeFilterColumn:
        case kNativeSheetVisibility: case kNativeHeader: case kNativeFooter: case kNativeLeftMargin:
        case kNativeRightMargin: case kNativeTopMargin: case kNativeBottomMargin: case kNativePageSetup:
            return HandleSheetRecord(type, body);
        default:
            break;  // a record of a later version: skipped
    }
    if (body.bad) return Damaged(), Next::Fail;
    return ok && !ErrorPending() ? Next::Go : Next::Fail;
}

// Places the block at the target cell and clears the area it goes to. Every reason to refuse the
// paste is tested before the selection or a cell is changed, so a refused paste leaves the sheet
// as it was.
bool NativeReader::StartPaste(NativeBodyParser& body) {
    Sheet* sheet = book_.activeSheet;
    const uint32_t cut = body.U32();
    const uint16_t columns = body.U16();
    const uint16_t rows = body.U16();
    if (body.bad || !sheet || columns == 0 || columns > kMaxColumns || context_.target.sheet == 0xFFFF)
        return Damaged();
    blockColumns_ = columns;
    blockRows_ = rows == 0 ? kMaxRows : rows;  // a whole column travels as 0
    const int32_t left = context_.target.column;
    const int32_t top = context_.target.row;
    // The block must fit as a whole and is not cut at the edge: 3 rows starting at the sheet's
    // last row but one are refused.
    if (left + blockColumns_ > kMaxColumns || top + blockRows_ > kMaxRows) {
        SetError(kErrEmbeddingOutOfBounds);
        return false;
    }
    const CellRange block{static_cast<uint16_t>(top), static_cast<int16_t>(left),
                          static_cast<uint16_t>(top + blockRows_ - 1), static_cast<int16_t>(left + blockColumns_ - 1)};
    if (sheet->mergedRanges.AnyIntersects(block)) {
        SetError(kErrChangeMerged);
        return false;
    }
    if (sheet->isProtected && sheet->IsCellLocked(left, top)) {
        SetError(kErrEmbeddingOutOfBounds);
        return false;
    }
    // Moved references follow only a block cut from this workbook.
    context_.cut = context_.cut && cut == 1 ? 1 : 0;
    CellRange target = block;
    CellRange fitted;
    // A cut block is moved and so goes in only once; a copied one may be repeated over the
    // selection. The reader itself fills just the block and leaves `repeat` and the target range
    // in the context for its caller.
    if (!context_.cut && FitPasteRange(block, sheet->selection.range, fitted)) {
        target = fitted;
        context_.repeat = 1;
    }
    context_.pastedRange = block;
    context_.targetRange = target;
    SelectRangeOnActiveSheet(target);
    // Recorded after the target is selected but before anything in it is cleared.
    if (context_.undo) context_.undo->EmitSelectionSnapshot(*sheet);
    if (OutOfMemoryPending()) return false;
    // Skip empty cells keeps the target's values where the block has none.
    const bool clearValues = book_.pasteContents && !book_.pasteSkipEmpty;
    if (clearValues && book_.pasteFormats && book_.pasteValidation) {
        sheet->ClearAll(target);
    } else {
        if (clearValues) sheet->ClearContents(target);
        if (book_.pasteFormats) sheet->ClearFormats(target);
        if (book_.pasteValidation) sheet->validations.RemoveRange(target);
    }
    // Set last: from here on Handle accepts the block's records, and their positions and indexes
    // are translated for the target.
    paste_ = true;
    current_ = sheet;
    return true;
}

// Formulas go first, because giving one back can also release the strings it refers to. Taking a
// reference and giving it up again brings the count from 1 down to 0, which is what frees an
// entry. IsUsed skips a slot that an earlier pass has already freed.
void NativeReader::ReleaseUnusedPasteEntries() {
    for (int32_t slot : formulas_) {
        if (slot >= 0 && g_formulaPool->IsUsed(slot) && g_formulaPool->RefCount(slot) == 0) {
            g_formulaPool->AddRef(slot);
            ReleaseFormulaCode(slot);
        }
    }
    for (int32_t slot : strings_) {
        if (slot >= 0 && g_stringPool->IsUsed(slot) && g_stringPool->RefCount(slot) == 0) {
            g_stringPool->AddRef(slot);
            g_stringPool->Release(slot);
        }
    }
}

// Runs the whole read and returns 1 for success. A result of 0 without an error pending means that
// the password prompt was cancelled.
int32_t NativeReader::Run() {
    if (!ReadVersion()) return 0;
    uint16_t type = 0;
    uint32_t length = 0;
    bool failed = false;
    while (ReadRecord(type, length)) {
        Next next = Handle(type, length);
        // Whatever follows the end record is not read. Data that stops without an end record is
        // accepted as well, provided it stops between two records.
        if (next == Next::Stop) break;
        if (next == Next::Fail) {
            failed = true;
            break;
        }
    }
    if (cancelled_) return 0;
    // Enters names still waiting because the count was too high and no formula came after them.
    if (!failed && !ErrorPending()) FlushNames();
    if (paste_) {
        // Needed after a failed paste too: entries read before the fault would otherwise stay in
        // the pools without an owner.
        ReleaseUnusedPasteEntries();
        return ErrorPending() ? 0 : 1;
    }
    if (context_.mode == kNativeClipboardMode) return ErrorPending() ? 0 : (Damaged(), 0);  // no origin
    if (ErrorPending()) return 0;
    // The active sheet record is ignored in older files, and each sheet became active as it was
    // read, so the last one would stay active without this.
    if (formatVersion_ < kNativeFormatVersion && book_.sheets.GetSize() > 0) book_.SetActiveSheet(book_.sheets[0]);
    if (!book_.activeSheet && book_.sheets.GetSize() > 0) book_.SetActiveSheet(book_.sheets[0]);
    // Comes last, when all sheets, names and values are in place for the formulas to use.
    if (volatileFound_) RecalculateReadWorkbook(book_);
    return ErrorPending() ? 0 : 1;
}

}  // namespace

// A missing stream or an unknown mode gives 0 without setting an error.
int32_t Workbook::ReadNative(ReadContext& context) {
    if (!context.stream) return 0;
    if (context.mode != kNativeFileMode && context.mode != kNativeClipboardMode) return 0;
    NativeReader reader(*this, context);
    return reader.Run();
}

bool ReadNativeWorkbook(Stream& stream, Workbook& workbook, const wchar_t* password) {
    ReadContext context(kNativeFileMode, stream);
    context.password = password;
    return workbook.ReadNative(context) == 1;
}

// The reader takes exactly this many bytes for a value, so the sizes are part of the file format
// and must match what the writer puts out. A string is stored as a four-byte save index, not as
// text.
int32_t NativeEntryPayloadSize(uint8_t valueType) {
    switch (valueType) {
        case kValueEmpty: return 0;
        case kValueLogical: case kValueError: return 1;
        case kValueString: return 4;
        case kValueNumber: case kValueDateTime: return 8;
        default: return -1;
    }
}
