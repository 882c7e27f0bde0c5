// The writer of native files: workbook records, pools numbered densely for
// the file, formats, then each sheet's records.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "fileio/native_body.h"
#include "fileio/native_format.h"
#include "fileio/stream.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/auto_filter.h"
#include "model/error_state.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"

// Each record body is assembled in this one buffer, through a short-lived NativeBodyBuilder, and
// handed to the stream by Emit before the next body is begun; two half-built bodies would
// overwrite each other. A save first gives pool entries, names and formats their numbers for this
// stream, kept in saveIndex fields, and later records refer to those numbers, so numbering must
// come before use. A file save takes whatever the workbook holds, while a clipboard save first
// marks what the copied cells use and writes only that.
uint8_t g_nativeBody[kNativeBodyCapacity];
NativeFormatHooks g_nativeFormatHooks = {};

namespace {

// A format that has not been given a number for this file yet, and one that
// has been chosen but not yet numbered.
constexpr uint16_t kUnnumbered = 0xFFFF;
// Both values lie above the numbers handed out, so XfSaveIndex can reject either one with a single
// comparison.
constexpr uint16_t kChosen = 0xFFFE;

// A copy of byte code too long for a record is replaced by a block that
// gives #VALUE!: the numbering of the records that follow must not shift.
constexpr uint8_t kOversizeStandIn[] = {4, 0, 0, 0, kOpError, kCellErrorValue, 0, kOpEnd};

// A body that overflowed lacks what did not fit (texts are cut to fit before
// they are written, so this is no long text): rather than write the record
// short, the save fails with error 14 and the previous file stays.
void Emit(Stream& stream, uint16_t type, const NativeBodyBuilder& body) {
    if (body.overflow) {
        SetError(kErrFileWrite);
        return;
    }
    stream.WriteRecord(type, static_cast<uint16_t>(body.size), body.data);
}

void EmitEmpty(Stream& stream, uint16_t type) { stream.WriteRecord(type, 0, nullptr); }

// Callback that byte code renumbering uses for names. It gives the index back unchanged when there
// is no table, the index is out of range or saveIndex is negative. In a file the names keep their
// order, so the fallback is also right for an index above 32,767, which turns negative in the
// 16-bit field.
int32_t NameSaveIndex(void* context, uint16_t nameIndex) {
    auto* names = static_cast<DefinedNameTable*>(context);
    if (!names || nameIndex >= names->GetSize()) return nameIndex;
    int16_t saved = (*names)[nameIndex].saveIndex;
    return saved >= 0 ? saved : nameIndex;
}

// Appends the block, its pool indexes turned into save indexes, to the body.
void AppendByteCode(NativeBodyBuilder& body, const ByteCode* code, const SaveNumbering& numbering) {
    if (!code || code->TotalSize() > body.Room() || code->length == 0) {
        body.Bytes(kOversizeStandIn, sizeof kOversizeStandIn);
        return;
    }
    uint32_t start = body.size;
    body.Bytes(code, static_cast<uint32_t>(code->TotalSize()));
    // Renumbering runs on the copy in the body. The block in the pool must keep its pool indexes,
    // because the open workbook goes on calculating with it.
    ByteCode::RenumberForSave(reinterpret_cast<ByteCode*>(body.data + start), &numbering);
}

// Valid only once the strings have been numbered for the current save. A negative index, a missing
// pool or a missing entry gives -1, which AppendValue writes as 0xFFFFFFFF.
int32_t StringSaveIndex(int32_t index) {
    PoolBlockHeader* header = index >= 0 && g_stringPool ? g_stringPool->Header(index) : nullptr;
    return header ? header->saveIndex : -1;
}

int32_t FormulaSaveIndex(int32_t index) {
    PoolBlockHeader* header = g_formulaPool ? g_formulaPool->Header(index) : nullptr;
    return header ? header->saveIndex : 0;
}

// Anything that has no number in this stream becomes 0, the default format. WriteFormats chooses
// format 0 first and numbers in pool order, so 0 is the default in the file too; it must have run
// before this is called.
uint16_t XfSaveIndex(const Workbook& book, int32_t format) {
    if (format <= 0 || format >= book.xfs.GetSize()) return 0;
    uint16_t saved = book.xfs[format].saveIndex;
    return saved >= kChosen ? 0 : saved;
}

// Format 0 is chosen by WriteFormats itself and -1 means no format of its own, so both are passed
// over. The test for kUnnumbered makes repeated calls for one format harmless.
void ChooseXf(Workbook& book, int32_t format) {
    if (format > 0 && format < book.xfs.GetSize() && book.xfs[format].saveIndex == kUnnumbered)
        book.xfs[format].saveIndex = kChosen;
}

void WriteNumberFormat(Stream& stream, const NumberFormat& format) {
    NativeBodyBuilder body;
    // A date and time format is a record type of its own with two patterns. For the other kinds
    // the first byte tells them apart: 254 is text, 255 is general, and 0 to 253 is a number of
    // decimals.
    if (format.kind == kValueDateTime) {
        body.ZeroTerminated(format.datePattern);
        body.ZeroTerminated(format.timePattern);
        Emit(stream, kNativeDateTimeFormat, body);
        return;
    }
    if (format.kind == kValueString) {
        body.U8(254);
        body.U8(format.thousands);
    } else {
        // 254 and 255 are taken; no format shows that many decimals anyway.
        body.U8(format.general ? 255 : (format.decimals > 253 ? 253 : format.decimals));
        body.U8(format.thousands);
    }
    body.ZeroTerminated(format.positivePrefix);
    body.ZeroTerminated(format.positiveSuffix);
    body.ZeroTerminated(format.negativePrefix);
    body.ZeroTerminated(format.negativeSuffix);
    Emit(stream, kNativeNumberFormat, body);
}

// Formats, both modes: numbers the cell formats that the written cells, rows
// and columns use, the fonts of those and (clipboard) their number formats,
// then writes them densely in pool order.
void WriteFormats(Workbook& book, const WriteContext& context) {
    Stream& stream = *context.stream;
    const bool file = context.mode == kNativeFileMode;
    // Numbers from an earlier save are still in the records; without this reset they would look
    // like formats already numbered for this stream and would be written.
    for (XfRecord& xf : book.xfs) xf.saveIndex = kUnnumbered;
    for (FontRecord& font : book.fonts) font.saveIndex = kUnnumbered;
    GrowableArray<int32_t> numberFormatSave;
    numberFormatSave.SetSize(book.numberFormats.GetSize());
    // A file keeps each number format under its own index. For the clipboard -1 means unused, -2
    // will mean chosen, and 0 or more is the final number.
    for (int32_t i = 0; i < numberFormatSave.GetSize(); ++i) numberFormatSave[i] = file ? i : -1;

    // The default format and the built-in fonts are written even if no cell uses them, so their
    // numbers at the start of the pools stay the same.
    if (book.xfs.GetSize() > 0) book.xfs[0].saveIndex = kChosen;
    for (int32_t i = 0; i < kBuiltinFontCount && i < book.fonts.GetSize(); ++i) book.fonts[i].saveIndex = kChosen;

    for (Sheet* sheet : book.sheets) {
        if (!sheet) continue;
        if (!file && sheet != book.activeSheet) continue;
        // A file looks at the whole sheet, a clipboard block just at the copied range, or at the
        // whole active sheet if no range was given.
        CellRange range = file || !context.source ? CellRange{0, 0, kLastRow, kLastColumn} : *context.source;
        for (int32_t r = range.firstRow; r <= range.lastRow && r < sheet->rows.GetSize(); ++r) {
            const SheetRow* row = sheet->rows[r];
            if (!row) continue;
            int32_t first = row->firstColumn > range.firstCol ? row->firstColumn : range.firstCol;
            // The end is exclusive. A row with cells in columns 2 to 8 has the end column 9; for a
            // range of columns 4 to 6 this gives first 4 and end 7, so cells 4, 5 and 6 are looked
            // at.
            int32_t end = row->EndColumn() < range.lastCol + 1 ? row->EndColumn() : range.lastCol + 1;
            for (int32_t c = first; c < end; ++c) ChooseXf(book, row->cells[c].format);
        }
        for (int32_t c = range.firstCol; c <= range.lastCol && c < sheet->columns.entries.GetSize(); ++c)
            ChooseXf(book, sheet->columns.entries[c].format);
        for (int32_t r = range.firstRow; r <= range.lastRow && r < sheet->rows.GetSize(); ++r)
            if (sheet->rows[r]) ChooseXf(book, sheet->rows[r]->format);
    }

    int32_t nextNumberFormat = 0;
    // Fonts and number formats are reached only through the chosen cell formats, so this pass has
    // to follow the walk over the sheets, and has to precede the numbering, which replaces
    // kChosen.
    for (XfRecord& xf : book.xfs) {
        if (xf.saveIndex != kChosen) continue;
        // A font index beyond the pool counts as font 0 here, and again when the record is
        // written.
        int32_t font = xf.font < book.fonts.GetSize() ? xf.font : 0;
        if (font < book.fonts.GetSize() && book.fonts[font].saveIndex == kUnnumbered)
            book.fonts[font].saveIndex = kChosen;
        if (!file && xf.numberFormat < numberFormatSave.GetSize() && numberFormatSave[xf.numberFormat] < 0)
            numberFormatSave[xf.numberFormat] = -2;
    }
    uint16_t xfCount = 0, fontCount = 0, numberFormatCount = 0;
    for (FontRecord& font : book.fonts)
        if (font.saveIndex == kChosen) font.saveIndex = fontCount++;
    for (int32_t i = 0; i < numberFormatSave.GetSize(); ++i) {
        // On the clipboard the states -1, -2, -1, -2 become -1, 0, -1, 1 with a count of 2. In a
        // file the entries already hold their own index and are just counted.
        if (!file && numberFormatSave[i] == -2) numberFormatSave[i] = nextNumberFormat++;
        if (numberFormatSave[i] >= 0) ++numberFormatCount;
    }
    // Numbers follow pool order, the same order in which the records are written below, so a
    // record's position is its number. If formats 0, 3 and 7 are chosen they become 0, 1 and 2.
    for (XfRecord& xf : book.xfs)
        if (xf.saveIndex == kChosen) xf.saveIndex = xfCount++;

    NativeBodyBuilder counts;
    counts.U16(xfCount);
    counts.U16(fontCount);
    counts.U16(numberFormatCount);
    counts.U16(numberFormatCount);
    Emit(stream, kNativeFormatCounts, counts);

    for (const FontRecord& font : book.fonts) {
        if (font.saveIndex == kUnnumbered) continue;
        NativeBodyBuilder body;
        // The struct goes out as it lies in memory, less its last two bytes. Its layout is
        // therefore part of the file format: adding or moving a field changes what is written.
        body.Bytes(&font, sizeof(FontRecord) - sizeof(uint16_t));
        Emit(stream, kNativeFont, body);
    }
    // The save numbers may have failed to grow (error 15 is pending then).
    for (int32_t i = 0; i < book.numberFormats.GetSize() && i < numberFormatSave.GetSize(); ++i)
        if (numberFormatSave[i] >= 0) WriteNumberFormat(stream, book.numberFormats[i]);
    for (const XfRecord& xf : book.xfs) {
        if (xf.saveIndex == kUnnumbered) continue;
        // The font and number format are replaced in a copy, so the workbook's own record keeps
        // its pool indexes.
        XfRecord copy = xf;
        copy.font = xf.font < book.fonts.GetSize() ? book.fonts[xf.font].saveIndex : 0;
        // A font that got no number would otherwise travel as 0xFFFF, an index no reader could
        // resolve.
        if (copy.font == kUnnumbered) copy.font = 0;
        int32_t numberFormat = xf.numberFormat < numberFormatSave.GetSize() ? numberFormatSave[xf.numberFormat] : 0;
        copy.numberFormat = static_cast<uint16_t>(numberFormat < 0 ? 0 : numberFormat);
        NativeBodyBuilder body;
        body.Bytes(&copy, sizeof copy);
        Emit(stream, kNativeCellFormat, body);
        // In a file each cell format is followed by a second record in the older layout, made from
        // the renumbered copy so that both carry the same font and format numbers.
        if (file) {
            FileXfRecord old;
            copy.ToFileXf(old);
            NativeBodyBuilder oldBody;
            // Write fills the buffer directly and not through the builder, so the size has to be
            // set by hand.
            oldBody.size = 16;
            old.Write(oldBody.data);
            Emit(stream, kNativeOldCellFormat, oldBody);
        }
    }
}

void WriteTask(Stream& stream, const Task& task) {
    NativeBodyBuilder body;
    body.Bytes(&task.reference, sizeof task.reference);
    // The two ways of starting a task go out as separate flags, and the full runOn value follows
    // after the texts.
    body.U32(task.runOn == kTaskRunOnTap ? 1 : 0);
    body.U32(task.runOn == kTaskRunOnMenuItem ? 1 : 0);
    // Bytes the menu text will take: a 4-byte count, then two bytes per character and a
    // terminator. A text of 3 characters needs 4 + 2 * 4 = 12, a missing one 6.
    uint32_t menuBytes = 4 + 2 * (static_cast<uint32_t>(task.menuText ? std::wcslen(task.menuText) : 0) + 1);
    // The second argument is room held back for what follows, so a very long name is cut before it
    // can crowd out the other fields. The source below holds back 4 bytes for runOn and at most
    // 2,048 for the menu text, which covers 1,021 characters.
    body.CountedString(task.name, 4 + 6 + 4 + 6);
    // The source is cut before the name or the menu text would be.
    body.CountedString(task.source, 4 + (menuBytes < 2048 ? menuBytes : 2048));
    body.U32(task.runOn);
    body.CountedString(task.menuText);
    Emit(stream, kNativeTask, body);
}

void WriteLinkedBook(Stream& stream, const ExternalBook* book) {
    NativeBodyBuilder body;
    // Placeholder for the number of sheets, which is known only after the loop has seen how many
    // names fit.
    body.U32(0);
    // A missing book still gets a record, with no sheets and an empty name, so that the books
    // after it keep their position.
    if (!book) {
        body.U16(0);
        Emit(stream, kNativeLinkedBook, body);
        return;
    }
    body.ZeroTerminated(book->fileName);
    uint32_t written = 0;
    for (const ExternalSheet* sheet : book->sheets) {
        // A missing sheet is written as an empty name for the same reason: sheets are found by
        // position, so a gap must not close up.
        const wchar_t* name = sheet ? sheet->name : L"";
        if (2 * (std::wcslen(name) + 1) > body.Room()) break;  // the rest do not fit
        body.ZeroTerminated(name);
        ++written;
    }
    // Fills in the placeholder at the start of the body with the number of names really written.
    std::memcpy(body.data, &written, 4);
    Emit(stream, kNativeLinkedBook, body);
}

// --- Clipboard block -----------------------------------------------------------

// What the copied cells use, marked before the block is written: strings,
// formulas, names (and what their own byte code uses) and linked books.
constexpr int32_t kMarked = -2;

// One byte per defined name and per linked book, in the order of the workbook's own lists. The
// name marks also tell MarkByteCode which names it has already walked.
struct BlockMarks {
    Workbook& book;
    GrowableArray<uint8_t> names;  // 1: marked
    GrowableArray<uint8_t> books;
};

// The mark sits in the entry's saveIndex, where the numbering pass later replaces it by the real
// number. An index without an entry is ignored.
void MarkString(int32_t index) {
    PoolBlockHeader* header = index >= 0 && g_stringPool ? g_stringPool->Header(index) : nullptr;
    if (header) header->saveIndex = kMarked;
}

void MarkByteCode(BlockMarks& marks, const ByteCode* code) {
    if (!code) return;
    // The const is cast away because ForEachToken hands out writable operands; this walk only
    // reads them.
    ForEachToken(const_cast<uint8_t*>(code->Tokens()), code->length, [&](uint8_t opcode, uint8_t* operand) {
        switch (opcode) {
            case kOpString: {
                int32_t index;
                // Operands lie in the byte stream without alignment, so values are copied out and
                // not read through a cast pointer.
                std::memcpy(&index, operand, 4);
                MarkString(index);
                break;
            }
            case kOpConstant: {
                CellValue value;
                std::memcpy(&value, operand, sizeof value);
                if (value.type == kValueString) MarkString(value.GetInt());
                break;
            }
            case kOpCellRef3D:
            case kOpAreaRef3D:
                // The second operand byte is the number of the linked book. 0 is the workbook
                // itself and needs no mark.
                if (operand[1] && operand[1] < marks.books.GetSize()) marks.books[operand[1]] = 1;
                break;
            case kOpName: {
                // Low byte first: the bytes 5 and 1 give 5 + 256 = 261.
                const uint16_t index = static_cast<uint16_t>(operand[0] | operand[1] << 8);
                DefinedNameTable* names = marks.book.definedNames;
                if (names && index < marks.names.GetSize() && !marks.names[index]) {
                    marks.names[index] = 1;  // before the walk: a name using itself ends here
                    // A name's own code may use further names, strings and books, and a paste
                    // needs those as well, hence the recursion.
                    MarkByteCode(marks, (*names)[index].code);
                }
                break;
            }
            default:
                break;
        }
    });
}

// Turns a linked book's index into its number in the block. Books that were not marked hold -1 and
// come out as 0, as do missing books.
int32_t BlockBookSaveIndex(void* context, uint8_t book) {
    auto* books = static_cast<ExternalBookList*>(context);
    if (!books || book >= books->GetSize() || !(*books)[book]) return 0;
    const int32_t saved = (*books)[book]->saveIndex;
    return saved > 0 ? saved : 0;
}

// A SaveNumbering has a single context pointer for both of its callbacks, so the two tables travel
// together in this struct and each callback picks its own.
struct BlockNumbering {
    DefinedNameTable* names;
    ExternalBookList* books;
};

int32_t BlockNameIndex(void* context, uint16_t nameIndex) {
    return NameSaveIndex(static_cast<BlockNumbering*>(context)->names, nameIndex);
}

int32_t BlockBookIndex(void* context, uint8_t book) {
    return BlockBookSaveIndex(static_cast<BlockNumbering*>(context)->books, book);
}

// The copied range with its last row cut to the sheet's last row slot.
CellRange ClipboardRange(const Sheet& sheet, const CellRange& source) {
    CellRange range = source;
    const int32_t last = sheet.LastRowIndex();
    // The range never turns inside out. With the last row slot at 41, rows 0 to 65,535 become 0 to
    // 41; with it at 5, rows 10 to 20 become 10 to 10.
    if (range.lastRow > last) range.lastRow = static_cast<uint16_t>(last < range.firstRow ? range.firstRow : last);
    return range;
}

}  // namespace

// The stream and the undo builder are kept as pointers and must outlive the context. Without a
// target cell the target keeps its default.
ReadContext::ReadContext(uint32_t readMode, Stream& readStream, const CellPosition* targetCell,
                         ByteCodeBuilder* undoBuilder)
    : mode(readMode), stream(&readStream), undo(undoBuilder) {
    if (targetCell) target = *targetCell;
}

bool WriteNativeWorkbook(Stream& stream, Workbook& workbook) {
    WriteContext context;
    context.mode = kNativeFileMode;
    context.stream = &stream;
    return workbook.WriteNative(context);
}

// The order of the records follows what refers to what. Names and strings are numbered before the
// first byte code is written, formulas and formats before the sheets whose cells point to them.
// Once the pools are detached there is no early return, since the free lists must be rebuilt at
// the end; a new exit in between would have to do that as well.
bool Workbook::WriteNative(WriteContext& context) {
    if (!context.stream) return false;
    Stream& stream = *context.stream;
    if (context.mode == kNativeClipboardMode) return WriteClipboardBlock(context);
    if (context.mode != kNativeFileMode) return false;

    NativeBodyBuilder version;
    version.U16(kNativeFormatVersion);
    version.U16(kNativeFormatVersion);
    version.U16(kNativeFormatVersion);
    version.U16(0x4000);
    Emit(stream, kNativeVersion, version);

    // Only a file can be scrambled: a protected workbook in any other
    // stream is written plain and without its password.
    auto* file = dynamic_cast<FileStream*>(&stream);
    if (passwordCheck != 0 && file) {
        NativeBodyBuilder body;
        body.U32(static_cast<uint32_t>(passwordCheck));
        Emit(stream, kNativePassword, body);
        // Flushed before the key is set, so that the version and password check records are
        // already out. A reader needs both in plain form before it can ask for the password and
        // read the rest.
        stream.Flush();
        file->SetScrambleKey(password);
    }

    NativeBodyBuilder codePageBody;
    codePageBody.U32(static_cast<uint32_t>(codePage));
    Emit(stream, kNativeCodePage, codePageBody);

    // Missing books are written too. Book numbers in byte code then stay right as they are, which
    // is why the numbering below sets no callback for books.
    for (const ExternalBook* book : externalBooks) WriteLinkedBook(stream, book);

    SaveNumbering numbering;
    numbering.context = definedNames;
    numbering.nameSaveIndex = NameSaveIndex;

    // Strings: every allocated entry is counted, only live ones written.
    int32_t stringSlots = g_stringPool ? g_stringPool->DetachFreeList() : 0;
    NativeBodyBuilder stringCount;
    stringCount.U32(static_cast<uint32_t>(stringSlots));
    Emit(stream, kNativeStringCount, stringCount);
    int32_t next = 0;
    for (int32_t slot = 0; g_stringPool && slot < g_stringPool->SlotCount(); ++slot) {
        // Entries that are allocated but no longer referenced get no number and no record, so the
        // count written above can be higher than the number of string records.
        if (!g_stringPool->IsUsed(slot) || g_stringPool->RefCount(slot) <= 0) continue;
        // Numbers are dense: with slots 0, 1 and 3 live, slot 3 becomes string 2. Cells and byte
        // code later look the number up in this header.
        g_stringPool->Header(slot)->saveIndex = next++;
        NativeBodyBuilder body;
        body.CountedString(static_cast<const wchar_t*>(g_stringPool->Get(slot)));
        Emit(stream, kNativeString, body);
    }

    int32_t nameCount = definedNames ? definedNames->GetSize() : 0;
    // All names are numbered before any is written, because a name's code may refer to one further
    // down the list.
    for (int32_t i = 0; i < nameCount; ++i) (*definedNames)[i].saveIndex = static_cast<int16_t>(i);
    NativeBodyBuilder nameCountBody;
    nameCountBody.U32(static_cast<uint32_t>(nameCount));
    Emit(stream, kNativeNameCount, nameCountBody);
    for (int32_t i = 0; i < nameCount; ++i) {
        const DefinedName& name = (*definedNames)[i];
        NativeBodyBuilder body;
        body.CountedString(name.name, name.code ? 16 : 0);
        if (name.code) AppendByteCode(body, name.code, numbering);
        Emit(stream, kNativeName, body);
    }

    int32_t formulaSlots = g_formulaPool ? g_formulaPool->DetachFreeList() : 0;
    NativeBodyBuilder formulaCount;
    formulaCount.U32(static_cast<uint32_t>(formulaSlots));
    Emit(stream, kNativeFormulaCount, formulaCount);
    next = 0;
    for (int32_t slot = 0; g_formulaPool && slot < g_formulaPool->SlotCount(); ++slot) {
        if (!g_formulaPool->IsUsed(slot) || g_formulaPool->RefCount(slot) <= 0) continue;
        // The number AppendCell writes for a formula cell, so this loop has to finish before the
        // sheets are written.
        g_formulaPool->Header(slot)->saveIndex = next++;
        NativeBodyBuilder body;
        AppendByteCode(body, static_cast<const ByteCode*>(g_formulaPool->Get(slot)), numbering);
        Emit(stream, kNativeFormula, body);
    }

    NativeBodyBuilder protection;
    protection.U16(isProtected ? 1 : 0);
    Emit(stream, kNativeWorkbookProtection, protection);

    if (tasks)
        for (const Task& task : *tasks)
            if (!task.global) WriteTask(stream, task);

    for (Sheet* sheet : sheets) {
        NativeBodyBuilder body;
        // A missing sheet gets an empty name, so there is one name record per entry of the list.
        body.CountedString(sheet ? sheet->name : L"");
        Emit(stream, kNativeSheetName, body);
    }

    // Has to run before the sheets are written: their columns, rows and cells take format numbers
    // that are assigned here.
    WriteFormats(*this, context);

    if (customPalette) {
        NativeBodyBuilder body;
        body.U16(paletteCount);
        // The full palette goes out whatever paletteCount says, so the record has a fixed size.
        for (int32_t i = 0; i < kPaletteSize; ++i) body.U32(palette[i]);
        Emit(stream, kNativePalette, body);
    }
    NativeBodyBuilder tabs;
    tabs.U32(static_cast<uint32_t>(showSheetTabs));
    Emit(stream, kNativeSheetTabs, tabs);

    for (Sheet* sheet : sheets)
        if (sheet) sheet->WriteNative(context);

    // Stays 0, the first sheet, if the active sheet is not in the list.
    int32_t active = 0;
    for (int32_t i = 0; i < sheets.GetSize(); ++i)
        if (sheets[i] == activeSheet) active = i;
    // A 12-byte body: the integer tag, three zero bytes, the sheet's index and four more zero
    // bytes.
    NativeBodyBuilder activeBody;
    activeBody.U8(kValueInteger);
    activeBody.U8(0);
    activeBody.U16(0);
    activeBody.U32(static_cast<uint32_t>(active));
    activeBody.U32(0);
    Emit(stream, kNativeActiveSheet, activeBody);
    EmitEmpty(stream, kNativeEnd);
    stream.Flush();

    // Gives the pools back the free lists that were detached before numbering.
    if (g_stringPool) g_stringPool->RebuildFreeList();
    if (g_formulaPool) g_formulaPool->RebuildFreeList();
    // Outside a save -1 means that a name has no number; NameSaveIndex then returns the index it
    // was given.
    for (int32_t i = 0; i < nameCount; ++i) (*definedNames)[i].saveIndex = -1;
    // Emit does not stop the save when a body overflows: the remaining records are still written,
    // and the failure shows up here as a pending error.
    return !ErrorPending();
}

// Works in two phases: the copied cells are walked and what they use is marked, then books,
// strings, names and formulas are numbered and written from the marks. Each count goes out ahead
// of its records, so marking has to be complete before the first count. The early return comes
// before the pools are detached and leaves nothing to restore.
bool Workbook::WriteClipboardBlock(WriteContext& context) {
    Stream& stream = *context.stream;
    Sheet* sheet = activeSheet;
    if (!sheet || !context.source) {
        SetError(kErrClipboard);
        return false;
    }
    const CellRange range = ClipboardRange(*sheet, *context.source);

    NativeBodyBuilder version;
    version.U16(kNativeFormatVersion);
    version.U16(kNativeFormatVersion);
    version.U16(kNativeFormatVersion);
    version.U16(0x4000);
    Emit(stream, kNativeVersion, version);
    NativeBodyBuilder codePageBody;
    codePageBody.U32(static_cast<uint32_t>(codePage));
    Emit(stream, kNativeCodePage, codePageBody);
    NativeBodyBuilder origin;
    origin.U32(context.cut ? 1 : 0);
    origin.U16(static_cast<uint16_t>(range.ColumnCount()));
    origin.U16(static_cast<uint16_t>(range.RowCount()));  // 65,536 rows travel as 0
    Emit(stream, kNativeClipboardOrigin, origin);

    // Marks: the save indexes are cleared first, then what the cells use.
    if (g_stringPool) g_stringPool->DetachFreeList();
    if (g_formulaPool) g_formulaPool->DetachFreeList();
    BlockMarks marks{*this, {}, {}};
    const int32_t nameCount = definedNames ? definedNames->GetSize() : 0;
    marks.names.SetSize(nameCount);
    marks.books.SetSize(externalBooks.GetSize());
    // The marks are cleared explicitly, since a leftover nonzero byte would count as a name in use
    // and keep MarkByteCode from walking its code.
    for (int32_t i = 0; i < nameCount; ++i) marks.names[i] = 0;
    for (int32_t i = 0; i < marks.books.GetSize(); ++i) marks.books[i] = 0;
    for (int32_t r = range.firstRow; r <= range.lastRow && r < sheet->rows.GetSize(); ++r) {
        const SheetRow* row = sheet->rows[r];
        if (!row) continue;
        // Exclusive end of the part of the row that lies in the range, as in WriteFormats.
        const int32_t end = std::min<int32_t>(row->EndColumn(), range.lastCol + 1);
        for (int32_t c = std::max<int32_t>(row->firstColumn, range.firstCol); c < end; ++c) {
            const CellValue& value = row->cells[c].value;
            if (value.type == kValueString) {
                MarkString(value.GetInt());
            } else if (value.type == kValueFormula && value.GetFormula()) {
                const int32_t index = static_cast<int32_t>(value.GetFormula()->poolIndex);
                if (PoolBlockHeader* header = g_formulaPool->Header(index)) header->saveIndex = kMarked;
                MarkByteCode(marks, static_cast<const ByteCode*>(g_formulaPool->Get(index)));
                // The cached result is written with the cell, so a text result needs its string in
                // the block just as a plain text cell does.
                const CellValue& cached = value.GetFormula()->cachedValue;
                if (cached.type == kValueString) MarkString(cached.GetInt());
            }
        }
    }

    // Linked books, numbered from 1 (0 is the workbook the block is pasted in).
    uint32_t bookCount = 0;
    for (int32_t i = 0; i < externalBooks.GetSize(); ++i) {
        if (!externalBooks[i]) continue;
        // With books 2 and 5 marked they become 1 and 2, and the others get -1. The entry at index
        // 0 is never numbered, since 0 already stands for the workbook itself.
        externalBooks[i]->saveIndex = i > 0 && i < marks.books.GetSize() && marks.books[i] ? ++bookCount : -1;
    }
    NativeBodyBuilder bookCountBody;
    bookCountBody.U32(bookCount);
    Emit(stream, kNativeLinkedBookCount, bookCountBody);
    for (int32_t i = 1; i < externalBooks.GetSize(); ++i)
        if (externalBooks[i] && externalBooks[i]->saveIndex > 0) WriteLinkedBook(stream, externalBooks[i]);

    int32_t next = 0;
    // Counted in a pass of its own, because the count record precedes the strings. Unlike in a
    // file it is the exact number of records that follow.
    for (int32_t slot = 0; g_stringPool && slot < g_stringPool->SlotCount(); ++slot)
        if (g_stringPool->IsUsed(slot) && g_stringPool->Header(slot)->saveIndex == kMarked) ++next;
    NativeBodyBuilder stringCount;
    stringCount.U32(static_cast<uint32_t>(next));
    Emit(stream, kNativeStringCount, stringCount);
    next = 0;
    for (int32_t slot = 0; g_stringPool && slot < g_stringPool->SlotCount(); ++slot) {
        // Numbering overwrites the mark, so an entry is taken once, and slots without a mark are
        // left out.
        if (!g_stringPool->IsUsed(slot) || g_stringPool->Header(slot)->saveIndex != kMarked) continue;
        g_stringPool->Header(slot)->saveIndex = next++;
        NativeBodyBuilder body;
        body.CountedString(static_cast<const wchar_t*>(g_stringPool->Get(slot)));
        Emit(stream, kNativeString, body);
    }

    // The numbering holds a pointer to this local, so it must stay alive as long as byte code is
    // being appended.
    BlockNumbering blockNumbering{definedNames, &externalBooks};
    SaveNumbering numbering;
    numbering.context = &blockNumbering;
    numbering.nameSaveIndex = BlockNameIndex;
    numbering.bookSaveIndex = BlockBookIndex;
    int16_t markedNames = 0;
    // With names 2 and 5 marked they become 0 and 1 and the rest get -1. As in a file, all of them
    // are set before the first name's code is renumbered.
    for (int32_t i = 0; i < nameCount; ++i) (*definedNames)[i].saveIndex = marks.names[i] ? markedNames++ : -1;
    NativeBodyBuilder nameCountBody;
    nameCountBody.U32(static_cast<uint32_t>(markedNames));
    Emit(stream, kNativeNameCount, nameCountBody);
    for (int32_t i = 0; i < nameCount; ++i) {
        if (!marks.names[i]) continue;
        const DefinedName& name = (*definedNames)[i];
        NativeBodyBuilder body;
        body.CountedString(name.name, name.code ? 16 : 0);
        if (name.code) AppendByteCode(body, name.code, numbering);
        Emit(stream, kNativeName, body);
    }

    next = 0;
    for (int32_t slot = 0; g_formulaPool && slot < g_formulaPool->SlotCount(); ++slot)
        if (g_formulaPool->IsUsed(slot) && g_formulaPool->Header(slot)->saveIndex == kMarked) ++next;
    NativeBodyBuilder formulaCount;
    formulaCount.U32(static_cast<uint32_t>(next));
    Emit(stream, kNativeFormulaCount, formulaCount);
    next = 0;
    for (int32_t slot = 0; g_formulaPool && slot < g_formulaPool->SlotCount(); ++slot) {
        if (!g_formulaPool->IsUsed(slot) || g_formulaPool->Header(slot)->saveIndex != kMarked) continue;
        g_formulaPool->Header(slot)->saveIndex = next++;
        NativeBodyBuilder body;
        AppendByteCode(body, static_cast<const ByteCode*>(g_formulaPool->Get(slot)), numbering);
        Emit(stream, kNativeFormula, body);
    }

    // Only the formats pass gets the cut range, through a copy of the context, so the caller's
    // source stays untouched.
    WriteContext formats = context;
    formats.source = &range;
    WriteFormats(*this, formats);
    sheet->WriteNative(context);  // whole rows or columns are told by the uncut range
    EmitEmpty(stream, kNativeEnd);
    stream.Flush();

    if (g_stringPool) g_stringPool->RebuildFreeList();
    if (g_formulaPool) g_formulaPool->RebuildFreeList();
    for (int32_t i = 0; i < nameCount; ++i) (*definedNames)[i].saveIndex = -1;
    // Takes back the block's book numbers, which mean nothing outside this block.
    for (ExternalBook* linked : externalBooks)
        if (linked) linked->saveIndex = -1;
    return !ErrorPending();
}

// --- Sheet records ---------------------------------------------------------------

namespace {

// Records differ in the order of the four values. Rows 2 to 5 and columns 1 to 3 give 2, 5, 1, 3
// with rowsFirst, as merged and validation ranges use, and 2, 1, 5, 3 without it, as the
// selection, frozen block and filter use.
void AppendRange(NativeBodyBuilder& body, const CellRange& range, bool rowsFirst) {
    if (rowsFirst) {
        body.U16(range.firstRow);
        body.U16(range.lastRow);
        body.U16(range.firstCol);
        body.U16(range.lastCol);
    } else {
        body.U16(range.firstRow);
        body.U16(range.firstCol);
        body.U16(range.lastRow);
        body.U16(range.lastCol);
    }
}

void WriteDouble(Stream& stream, uint16_t type, double value) {
    NativeBodyBuilder body;
    body.F64(value);
    Emit(stream, type, body);
}

void WriteHeaderText(Stream& stream, uint16_t type, const wchar_t* text) {
    // An empty header or footer has no record at all.
    if (!text || !*text) return;
    NativeBodyBuilder body;
    // The fitting length is worked out before the count is written, so the count matches the text
    // even if it was cut. The text has no terminator, and characters are taken to be two bytes
    // wide.
    uint32_t n = body.FittingCharacters(text, 4, 0);
    body.U32(n);
    body.Bytes(text, 2 * n);
    Emit(stream, type, body);
}

// The cached result of a formula, or a plain value, as a cell entry.
void AppendValue(NativeBodyBuilder& body, const CellValue& value, uint8_t flag, uint16_t xf) {
    CellValue v = value;
    // Integers travel as floating point numbers, so an integer 42 is written as a number of 8
    // bytes. The change is made to a copy, and before the type byte is written.
    if (v.type == kValueInteger) v.SetNumber(v.GetInt());
    switch (v.type) {
        case kValueEmpty: case kValueLogical: case kValueError: case kValueString:
        case kValueNumber: case kValueDateTime:
            break;
        default:
            v.SetError(kCellErrorValue);  // nothing else can stand in a cell
            break;
    }
    // The flag shares a byte with the type, so a reader learns from the first byte both how long
    // the value is and whether a formula number follows.
    body.U8(static_cast<uint8_t>(v.type | flag));
    body.U16(xf);
    // The value's length depends on the type: 1 byte for logicals and errors, 4 for a string
    // number, 8 for numbers and dates, none for empty. A plain number cell takes 1 + 2 + 8 = 11
    // bytes, a formula with a number as its result 15.
    switch (v.type) {
        case kValueLogical:
        case kValueError:
            body.U8(v.payload[0]);
            break;
        case kValueString:
            body.U32(static_cast<uint32_t>(StringSaveIndex(v.GetInt())));
            break;
        case kValueNumber:
        case kValueDateTime:
            body.Bytes(v.payload, 8);
            break;
        default:
            break;
    }
}

// A cell entry: a formula as its cached result and its formula's number.
// -1 (no format of its own) travels as 0xFFFF.
void AppendCell(NativeBodyBuilder& body, const Workbook& book, const Cell& cell) {
    // 0xFFFF keeps a cell without a format of its own apart from one that is explicitly set to
    // format 0.
    const uint16_t xf = cell.format < 0 ? 0xFFFF : XfSaveIndex(book, cell.format);
    if (cell.value.type != kValueFormula) {
        AppendValue(body, cell.value, 0, xf);
        return;
    }
    const FormulaNode* node = cell.value.GetFormula();
    CellValue cached{};
    if (node) cached = node->cachedValue;
    AppendValue(body, cached, kNativeFormulaFlag, xf);
    body.U32(static_cast<uint32_t>(node ? FormulaSaveIndex(static_cast<int32_t>(node->poolIndex)) : 0));
}

// Room for the ranges of a validation record after its fixed part.
constexpr uint32_t kValidationFixedLimit = 12288;
// Counted in characters, while the formula limit is in bytes. Together they bound the part before
// the list items: 8 bytes of flags, 4 * 512 for the texts, 2 * 2,050 for the formulas and 2 for
// the count make 6,158, well below the fixed limit of 12,288.
constexpr uint32_t kValidationTextLimit = 255;
constexpr uint32_t kValidationFormulaLimit = 2048;

// Has no count, just the text cut to the limit and a two-byte zero. A null text is written as the
// zero alone.
void AppendValidationText(NativeBodyBuilder& body, const wchar_t* text) {
    uint32_t length = text ? static_cast<uint32_t>(std::wcslen(text)) : 0;
    if (length > kValidationTextLimit) length = kValidationTextLimit;
    if (length) body.Bytes(text, 2 * length);
    body.U16(0);
}

void AppendValidationFormula(NativeBodyBuilder& body, const ByteCode* code, const SaveNumbering& numbering) {
    // Renumbering needs a whole block with its 4-byte length in front, but the record stores a
    // 2-byte length and the tokens only. The work is therefore done in this copy, and the rule's
    // code stays unchanged. Being static, the copy serves one call at a time.
    static uint8_t scratch[4 + kValidationFormulaLimit];
    if (!code || code->length == 0 || code->length > kValidationFormulaLimit) {
        body.U16(0);
        return;
    }
    std::memcpy(scratch, code, code->TotalSize());
    ByteCode::RenumberForSave(reinterpret_cast<ByteCode*>(scratch), &numbering);
    body.U16(static_cast<uint16_t>(code->length));
    body.Bytes(scratch + 4, code->length);
    // Pads to an even length; the stored length stays the real one. 7 bytes of code are written as
    // the length 7, the 7 bytes and one zero.
    if (code->length & 1) body.U8(0);
}

// Several entries can share one rule. Each rule is written when its first entry is met, together
// with the ranges of all entries that point to it; rules are compared by pointer and not by
// content.
void WriteValidation(Stream& stream, const ValidationList& list, const SaveNumbering& numbering) {
    GrowableArray<const ValidationRule*> written;
    for (int32_t i = 0; i < list.GetSize(); ++i) {
        const ValidationRule* rule = list[i].rule;
        if (!rule) continue;
        bool done = false;
        for (const ValidationRule* w : written) done = done || w == rule;
        if (done) continue;
        written.Add(rule);

        NativeBodyBuilder fixed;
        fixed.U32(rule->flags);
        fixed.U32(0);
        AppendValidationText(fixed, rule->inputTitle);
        AppendValidationText(fixed, rule->errorTitle);
        AppendValidationText(fixed, rule->inputMessage);
        AppendValidationText(fixed, rule->errorMessage);
        AppendValidationFormula(fixed, rule->formula1, numbering);
        AppendValidationFormula(fixed, rule->formula2, numbering);
        // The position of the item count is remembered, since the number of items that fit is
        // known only after the loop.
        uint32_t countAt = fixed.size;
        fixed.U16(0);
        uint16_t items = 0;
        for (int32_t k = 0; rule->listItems && k < rule->listItems->GetSize(); ++k) {
            const wchar_t* item = rule->listItems->Get(k);
            uint32_t bytes = 2 * (static_cast<uint32_t>(item ? std::wcslen(item) : 0) + 1);
            // Items stop at the fixed limit so that the ranges always have room left. The items
            // after the first that does not fit are dropped, and the count covers what was
            // written.
            if (fixed.size + bytes > kValidationFixedLimit || items == 0xFFFF) break;
            fixed.ZeroTerminated(item);
            ++items;
        }
        fixed.data[countAt] = static_cast<uint8_t>(items);
        fixed.data[countAt + 1] = static_cast<uint8_t>(items >> 8);
        const uint32_t fixedSize = fixed.size;
        // How many ranges of 8 bytes fit behind the fixed part and the 2-byte range count.
        const uint32_t perRecord = (kNativeBodyCapacity - fixedSize - 2) / 8;

        // The ranges of the rule; a long list goes into several records of
        // the same rule, which the reader joins again.
        int32_t k = i;
        // Starts at the entry that introduced the rule, as no earlier entry can hold it. k is not
        // reset between records: if 1,000 ranges fit, 2,500 go out as 1,000, 1,000 and 500.
        while (k < list.GetSize()) {
            NativeBodyBuilder body;  // the fixed part is still in the buffer
            // Setting the size makes the builder continue behind the fixed part. This works only
            // while a new builder leaves the buffer alone and nothing else builds a body inside
            // this loop.
            body.size = fixedSize;
            body.overflow = fixed.overflow;
            uint32_t countPos = body.size;
            body.U16(0);
            uint16_t ranges = 0;
            for (; k < list.GetSize() && ranges < perRecord; ++k) {
                if (list[k].rule != rule) continue;
                AppendRange(body, list[k].range, true);
                ++ranges;
            }
            body.data[countPos] = static_cast<uint8_t>(ranges);
            body.data[countPos + 1] = static_cast<uint8_t>(ranges >> 8);
            // After a full record the remaining entries may all belong to other rules; the pass
            // then finds no range and writes nothing.
            if (ranges) Emit(stream, kNativeValidation, body);
        }
    }
}

// Note the order of the arguments: columns first, then rows. Rows 12 to 14 and columns 3 to 4,
// with 3 columns and 10 rows taken off, become rows 2 to 4 and columns 0 to 1. The range must lie
// inside the copied one, or the unsigned rows would wrap.
CellRange Offset(const CellRange& range, int32_t columns, int32_t rows) {
    return CellRange{static_cast<uint16_t>(range.firstRow - rows), static_cast<int16_t>(range.firstCol - columns),
                     static_cast<uint16_t>(range.lastRow - rows), static_cast<int16_t>(range.lastCol - columns)};
}

// The sheet records of a clipboard block: the copied range, its last row
// cut to the sheet's last row slot, every position an offset from its
// first cell.
void WriteClipboardSheet(Sheet& sheet, const WriteContext& context) {
    Stream& stream = *context.stream;
    Workbook& book = *g_workbook;
    const CellRange& source = *context.source;
    const CellRange range = ClipboardRange(sheet, source);
    // Tested on the source, because the last row of the cut range may no longer reach the end of
    // the sheet.
    const bool wholeRows = source.firstCol == 0 && source.lastCol == kLastColumn;
    const bool wholeColumns = source.firstRow == 0 && source.lastRow == kLastRow;
    const int32_t left = range.firstCol;
    const int32_t top = range.firstRow;
    EmitEmpty(stream, kNativeSheetStart);

    // Widths and column formats travel only with whole columns.
    if (wholeColumns) {
        int32_t first = left, last = 0;
        ColumnInfo entry;
        while (first <= range.lastCol && sheet.columns.NextRun(first, last, entry)) {
            // NextRun moves first on to the start of the next run, which may lie beyond the copied
            // columns.
            if (first > range.lastCol) break;
            // A run that reaches past the range is cut: with columns 4 to 6 copied, a run of 5 to
            // 20 is written as 1 to 2. The step below still uses the uncut end, so the run is not
            // met again.
            const int32_t end = std::min<int32_t>(last, range.lastCol);
            NativeBodyBuilder body;
            body.U16(static_cast<uint16_t>(first - left));
            body.U16(static_cast<uint16_t>(end - left));
            body.U32(static_cast<uint32_t>(entry.width));
            body.U16(XfSaveIndex(book, entry.format));
            body.U16(entry.flags);
            Emit(stream, kNativeColumnRun, body);
            first = last + 1;
        }
    }

    // Columns of a format of their own make every row carry its cells'
    // effective formats up to the last such column.
    int32_t formattedEnd = -1;
    // For a plain block of cells no row or column format is sent, so each cell carries the format
    // it shows, whether its own or taken from its row or column.
    const bool effective = !wholeRows && !wholeColumns;
    if (effective) {
        for (int32_t c = left; c <= range.lastCol; ++c) {
            ColumnInfo entry;
            sheet.columns.GetEntry(c, entry);
            if (entry.format != 0) formattedEnd = c;
        }
    }
    for (int32_t r = top; r <= range.lastRow; ++r) {
        const SheetRow* row = sheet.GetRow(r);
        // A row without a slot still matters if a column has a format: its empty cells show that
        // format and have to bring it along.
        if (!row && formattedEnd < 0) continue;
        const int32_t lastContent = row ? std::min<int32_t>(sheet.LastContentColumnInRow(r), range.lastCol) : -1;
        const int32_t end = std::max(lastContent, formattedEnd) + 1;
        // With left 2, content up to column 4 and a formatted column 6 the end is 7 and the count
        // 5, which covers columns 2 to 6.
        const int32_t count = end > left ? end - left : 0;
        if (!row && count == 0) continue;
        NativeBodyBuilder body;
        body.U16(static_cast<uint16_t>(r - top));
        body.U16(0);
        body.U16(static_cast<uint16_t>(count));
        // Height, flags and format of a row are sent only if whole rows were copied. Otherwise the
        // marker tells the reader to keep the height of the row it pastes into.
        if (wholeRows && row) {
            uint16_t height = row->height & kRowHeightMask;
            if (row->flags & kRowCustomHeight) height |= 0x8000;
            body.U16(height);
            body.U16(static_cast<uint16_t>(row->flags | kNativeRowFlagAlways));
            body.U16(XfSaveIndex(book, row->format));
        } else {
            body.U16(kNativeRowKeepsHeight);
            body.U16(kNativeRowFlagAlways);
            body.U16(0);
        }
        for (int32_t c = left; c < left + count; ++c) {
            Cell cell;
            if (effective)
                sheet.GetCellWithFormat(c, r, cell);
            else
                sheet.GetCell(c, r, cell);
            // An effective format of 0 is the default and says nothing. Read directly, 0 is a
            // format the cell was given and has to be kept, and only a negative one means none.
            const bool noFormat = effective ? cell.format <= 0 : cell.format < 0;
            if (cell.value.type == kValueEmpty && noFormat) {
                // Cells carry no column number, so a cell that has nothing to say still takes one
                // byte to keep the following ones in place.
                body.U8(kNativeNoCell);
                continue;
            }
            AppendCell(body, book, cell);
        }
        Emit(stream, kNativeRow, body);
    }

    NativeBodyBuilder merged;
    // Placeholder for the count, filled in below once the areas inside the range have been
    // counted.
    merged.U16(0);
    uint16_t mergedCount = 0;
    for (const CellRange& area : sheet.mergedRanges) {
        // A merged area that is only partly inside the copied range is left out and not cut.
        if (!area.IsInside(range) || mergedCount >= kNativeMaxMergedRanges) continue;
        AppendRange(merged, Offset(area, left, top), true);
        ++mergedCount;
    }
    if (mergedCount) {
        merged.data[0] = static_cast<uint8_t>(mergedCount);
        merged.data[1] = static_cast<uint8_t>(mergedCount >> 8);
        Emit(stream, kNativeMergedRanges, merged);
    }

    // Validation: the parts of the entries inside the range.
    ValidationList clipped;
    for (const ValidationEntry& entry : sheet.validations) {
        if (!entry.rule || !entry.range.Intersects(range)) continue;
        ValidationEntry part = entry;
        part.range.IntersectWith(range);
        part.range = Offset(part.range, left, top);
        if (clipped.Add(part) < 0) break;
    }
    // Same callbacks as for the names and formulas of the block, so validation formulas use the
    // same numbers.
    BlockNumbering blockNumbering{book.definedNames, &book.externalBooks};
    SaveNumbering numbering;
    numbering.context = &blockNumbering;
    numbering.nameSaveIndex = BlockNameIndex;
    numbering.bookSaveIndex = BlockBookIndex;
    WriteValidation(stream, clipped, numbering);
    clipped.SetSize(0);  // the rules stay the sheet's
}

}  // namespace

// Format numbers and names are taken from g_workbook, so that has to be the workbook being saved,
// and its formats must have been numbered. Clipboard mode without a source range writes nothing.
void Sheet::WriteNative(WriteContext& context) {
    if (!context.stream || !g_workbook) return;
    if (context.mode == kNativeClipboardMode && context.source) {
        WriteClipboardSheet(*this, context);
        return;
    }
    if (context.mode != kNativeFileMode) return;
    Stream& stream = *context.stream;
    Workbook& book = *g_workbook;
    EmitEmpty(stream, kNativeSheetStart);

    NativeBodyBuilder position;
    position.U16(static_cast<uint16_t>(topRow));
    position.U16(static_cast<uint16_t>(leftColumn));
    AppendRange(position, selection.range, false);
    Emit(stream, kNativeSheetPosition, position);

    NativeBodyBuilder view;
    view.U32(static_cast<uint32_t>(zoom));
    view.U8(showGridlines);
    view.U8(showHeadings);
    view.U8(showZeroValues);
    view.U8(frozenColumns);
    view.U8(frozenRows);
    AppendRange(view, frozenBlock, false);
    Emit(stream, kNativeSheetView, view);

    if (isProtected) {
        NativeBodyBuilder body;
        body.U16(1);
        Emit(stream, kNativeSheetProtection, body);
    }
    WriteHeaderText(stream, kNativeHeader, pageSetup.headerText);
    WriteHeaderText(stream, kNativeFooter, pageSetup.footerText);
    WriteDouble(stream, kNativeLeftMargin, pageSetup.leftMargin);
    WriteDouble(stream, kNativeRightMargin, pageSetup.rightMargin);
    WriteDouble(stream, kNativeTopMargin, pageSetup.topMargin);
    WriteDouble(stream, kNativeBottomMargin, pageSetup.bottomMargin);
    NativeBodyBuilder setup;
    setup.U32(pageSetup.options);
    setup.Bytes(pageSetup.reserved, 8);
    for (uint32_t v : pageSetup.values1) setup.U32(v);
    for (uint32_t v : pageSetup.values3) setup.U32(v);
    Emit(stream, kNativePageSetup, setup);
    NativeBodyBuilder shown;
    shown.U32(static_cast<uint32_t>(visibility));
    Emit(stream, kNativeSheetVisibility, shown);

    int32_t first = 0, last = 0;
    ColumnInfo entry;
    // NextRun fills in the bounds of the next run of equal columns; going on from last + 1 makes
    // the loop end.
    while (first <= kLastColumn && columns.NextRun(first, last, entry)) {
        NativeBodyBuilder body;
        body.U16(static_cast<uint16_t>(first));
        body.U16(static_cast<uint16_t>(last));
        body.U32(static_cast<uint32_t>(entry.width));
        body.U16(XfSaveIndex(book, entry.format));
        body.U16(entry.flags);
        Emit(stream, kNativeColumnRun, body);
        first = last + 1;
    }

    const int32_t lastRow = LastRowIndex();
    for (int32_t r = 0; r <= lastRow && r < rows.GetSize(); ++r) {
        SheetRow* row = rows[r];
        if (!row) continue;
        int32_t lastContent = LastContentColumnInRow(r);
        // A row without content is skipped only if its height, format and flags are all at their
        // defaults, since there is then nothing to restore.
        if (lastContent < 0 && (row->height & kRowHeightMask) == (defaultRowHeight & kRowHeightMask) &&
            row->format == 0 && row->flags == 0)
            continue;
        // Brings the flag in line with the format before it is written. This changes the live row:
        // one with the flag set but format 0 passes the test above because of the flag, and is
        // then written without it.
        if (row->format) row->flags |= kRowHasFormat;
        else row->flags &= static_cast<uint16_t>(~kRowHasFormat);
        int32_t firstColumn = row->firstColumn;
        // The end is exclusive. First column 3 and last content 7 give 3 and 8, five cells; a row
        // kept only for its height gives 3 and 3, none.
        int32_t endColumn = lastContent < firstColumn ? firstColumn : lastContent + 1;
        NativeBodyBuilder body;
        body.U16(static_cast<uint16_t>(r));
        body.U16(static_cast<uint16_t>(firstColumn));
        body.U16(static_cast<uint16_t>(endColumn));
        uint16_t height = row->height & kRowHeightMask;
        // The top bit marks a height set by hand: a height of 300 is then written as 0x812C.
        if (row->flags & kRowCustomHeight) height |= 0x8000;
        body.U16(height);
        body.U16(static_cast<uint16_t>(row->flags | kNativeRowFlagAlways));
        body.U16(XfSaveIndex(book, row->format));
        for (int32_t c = firstColumn; c < endColumn; ++c) {
            const Cell& cell = row->cells[c];
            // An empty cell with format 0 is still written, because that format is its own and
            // differs from having none.
            if (cell.value.type == kValueEmpty && cell.format < 0) {
                body.U8(kNativeNoCell);
                continue;
            }
            AppendCell(body, book, cell);
        }
        Emit(stream, kNativeRow, body);
    }

    if (mergedRanges.GetSize() > 0) {
        NativeBodyBuilder body;
        // Areas beyond the limit are left out, and the count is cut along with them so that it
        // matches the ranges that follow.
        int32_t count = mergedRanges.GetSize() < kNativeMaxMergedRanges ? mergedRanges.GetSize() : kNativeMaxMergedRanges;
        body.U16(static_cast<uint16_t>(count));
        for (int32_t i = 0; i < count; ++i) AppendRange(body, mergedRanges[i], true);
        Emit(stream, kNativeMergedRanges, body);
    }

    // No callback for books here either, as all linked books of a file keep their position.
    SaveNumbering numbering;
    numbering.context = book.definedNames;
    numbering.nameSaveIndex = NameSaveIndex;
    WriteValidation(stream, validations, numbering);

    if (autoFilter.on) {
        NativeBodyBuilder filter;
        AppendRange(filter, autoFilter.range, false);
        Emit(stream, kNativeAutoFilter, filter);
        // Each column of the filter range gets a record, including those without criteria, which
        // are written with reset values.
        for (int32_t c = autoFilter.range.firstCol; c <= autoFilter.range.lastCol; ++c) {
            const FilterCriteria* criteria = autoFilter.GetColumnCriteria(c);
            FilterCriteria none;
            none.Reset();
            if (!criteria) criteria = &none;
            NativeBodyBuilder body;
            body.U32(static_cast<uint32_t>(c));
            body.U32(static_cast<uint32_t>(criteria->kind));
            body.U32(static_cast<uint32_t>(criteria->topCount));
            body.U32(static_cast<uint32_t>(criteria->largest));
            body.U32(static_cast<uint32_t>(criteria->operator1));
            body.U32(static_cast<uint32_t>(criteria->joinAnd));
            body.U32(static_cast<uint32_t>(criteria->operator2));
            // Holds back 2,048 bytes for the second text, so a long first text cannot push it out.
            body.ZeroTerminated(criteria->text1, 2 * 1024);
            // Cut to leave room for the two zero bytes the record ends with,
            // which are read as nothing.
            if (criteria->text2) body.ZeroTerminated(criteria->text2, 2);
            body.U16(0);
            Emit(stream, kNativeFilterColumn, body);
        }
    }
}
