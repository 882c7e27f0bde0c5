/*
 * Checks that workbooks survive being written in the native format and read back, and that altered
 * files are refused with a suitable error code. A workbook is filled, saved to bytes, read into a
 * second workbook, and the two are compared as a text description or record by record. For the
 * refusal tests the bytes are split into a list of records, edited and joined again, or patched in
 * place. The fixture holds one workbook at a time, so whatever a test needs from the earlier one
 * has to be turned into bytes or text before the next is made. The error state is global, so a
 * test that provokes an error reads the code and clears it before going on.
 */
#include "fileio/native_format.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "model/auto_filter.h"
#include "fileio/stream.h"
#include "formula/bytecode.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/string_list.h"
#include "model/ref_counted_pool.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The block is a LocalAlloc handle rather than a pointer, so it has to be locked for the copy. The
// result has sizeMark bytes, and a stream that was not written to gives an empty vector.
Bytes MemoryBytes(const MemoryStream& stream) {
    Bytes out(stream.sizeMark);
    if (stream.block && stream.sizeMark) {
        std::memcpy(out.data(), LocalLock(stream.block), stream.sizeMark);
        LocalUnlock(stream.block);
    }
    return out;
}

// The stream's block belongs to the caller, so it is freed here once its bytes are copied out. A
// failed write is reported with EXPECT because an ASSERT needs a function that returns void; the
// test goes on with whatever was written.
Bytes Save(Workbook& book) {
    MemoryStream out;
    bool ok = WriteNativeWorkbook(out, book);
    EXPECT_TRUE(ok);
    Bytes bytes = MemoryBytes(out);
    if (out.block) LocalFree(out.block);
    return bytes;
}

// Copies the bytes into a memory stream and goes back to offset 0 so that reading starts at the
// first record. Empty input skips the write, which lets a test offer a file of no bytes at all.
// The error code is left in g_errorState for the test to look at.
bool Load(const Bytes& bytes, Workbook& book, const wchar_t* password = nullptr) {
    MemoryStream in;
    if (!bytes.empty()) in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    in.Seek(0);
    bool ok = ReadNativeWorkbook(in, book, password);
    if (in.block) LocalFree(in.block);
    return ok;
}

// A record of a file: type and body.
struct Record {
    // Kept as the 16 bits of the file, so a type the reader doesn't know can be held too.
    uint16_t type;
    // The bytes after the four-byte header. The length is not stored separately: JoinRecords takes
    // it from the size of this vector.
    Bytes body;
};

// A record is a type and a length, both 16-bit little-endian, then the body. The bytes 05 00 02 00
// AA BB give type 5 with a body of two bytes, and the next header is looked for at offset 6. A
// tail that doesn't hold a whole record is dropped without a failure, so a caller that needs the
// entire file accounted for has to add up the sizes itself.
std::vector<Record> SplitRecords(const Bytes& bytes) {
    std::vector<Record> out;
    size_t at = 0;
    while (at + 4 <= bytes.size()) {
        uint16_t type = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        size_t length = static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
        // The length comes from the file, so it is checked against the bytes left before iterators
        // are formed from it.
        if (at + 4 + length > bytes.size()) break;
        out.push_back({type, Bytes(bytes.begin() + at + 4, bytes.begin() + at + 4 + length)});
        at += 4 + length;
    }
    return out;
}

// The inverse of SplitRecords for whole records. Lengths are computed anew, so a test may grow or
// shrink a body freely, but a header that disagrees with its body has to be made on the raw bytes.
// The length field has 16 bits, so a body must stay below 65536 bytes.
Bytes JoinRecords(const std::vector<Record>& records) {
    Bytes out;
    for (const Record& r : records) {
        out.push_back(static_cast<uint8_t>(r.type));
        out.push_back(static_cast<uint8_t>(r.type >> 8));
        out.push_back(static_cast<uint8_t>(r.body.size()));
        out.push_back(static_cast<uint8_t>(r.body.size() >> 8));
        out.insert(out.end(), r.body.begin(), r.body.end());
    }
    return out;
}

// Puts a cell in place by way of the input parser, as typed text: "1.5" becomes a number and
// "=A1*2" a formula. The format is an index into the workbook's cell formats, with -1 for none. A
// failed ASSERT here leaves this helper, not the test that called it.
void Enter(Sheet& sheet, int32_t column, int32_t row, const wchar_t* text, int16_t format = -1) {
    Cell cell;
    // CellPosition takes the row before the column, the reverse of the order in which Enter and
    // SetCell take them.
    ASSERT_TRUE(ParseCellInput(cell.value, text, CellPosition{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                                                               static_cast<uint16_t>(sheet.index)},
                               nullptr, false))
        << Narrow(text) << " error " << g_errorState.code;
    cell.format = format;
    sheet.SetCell(column, row, cell);
}

// Keeps a missing text apart from an empty one in the description, and keeps null pointers away
// from the %ls conversions.
std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }

// The text is built for the fixed position 0, 0, 0, so that relative references come out the same
// way for both workbooks under comparison.
std::wstring FormulaText(const ByteCode* code) {
    if (!code) return L"(none)";
    wchar_t out[kFormulaTextCapacity];
    FormulaTextBuilder::Build(code, CellPosition{0, 0, 0}, out);
    return out;
}

// Everything the file keeps, as text: two workbooks with the same
// description hold the same document.
std::wstring Describe(Workbook& book) {
    // Lines are collected here in a fixed order, so the first differing line of two descriptions
    // points to the part that was lost.
    std::wstring d;
    // One buffer serves each line of the description and also the cell format text further down.
    // The extra 200 characters leave room for the other fields next to a formula of full length.
    wchar_t line[kFormulaTextCapacity + 200];
    // The arguments go through C varargs, so each must match its conversion exactly. A
    // std::wstring has to be passed as c_str().
    auto add = [&](const wchar_t* format, auto... args) {
        swprintf(line, sizeof line / sizeof line[0], format, args...);
        d += line;
        d += L"\n";
    };
    add(L"sheets %d active %ls protected %d tabs %d codepage %d palette %d %lu", book.GetSheetCount(),
        book.activeSheet ? book.activeSheet->name : L"-", book.isProtected, book.showSheetTabs, book.codePage,
        book.customPalette, static_cast<unsigned long>(book.palette[0]));
    for (int32_t i = 0; i < book.definedNames->GetSize(); ++i)
        add(L"name %ls %ls", (*book.definedNames)[i].name, FormulaText((*book.definedNames)[i].code).c_str());
    // Tasks marked global are not part of the document, so listing them would make the description
    // depend on what else is registered.
    for (const Task& task : *book.tasks)
        if (!task.global)
            add(L"task %ls [%ls] %u %ls kind %d", task.name, Text(task.source).c_str(), task.runOn,
            Text(task.menuText).c_str(), task.reference.kind);
    // Starts at 1, so entry 0 of the table takes no part in the comparison.
    for (int32_t b = 1; b < book.externalBooks.GetSize(); ++b) {
        add(L"book %ls", book.externalBooks[b]->fileName);
        for (ExternalSheet* s : book.externalBooks[b]->sheets) add(L"  sheet %ls", s->name);
    }
    for (Sheet* sheet : book.sheets) {
        const PageSetup& p = sheet->pageSetup;
        add(L"sheet %ls vis %d prot %d zoom %d grid %d head %d zero %d frozen %d %d top %d left %d sel %d %d %d %d",
            sheet->name, sheet->visibility, sheet->isProtected, sheet->zoom, sheet->showGridlines,
            sheet->showHeadings, sheet->showZeroValues, sheet->frozenColumns, sheet->frozenRows, sheet->topRow,
            sheet->leftColumn, sheet->selection.range.firstRow, sheet->selection.range.firstCol,
            sheet->selection.range.lastRow, sheet->selection.range.lastCol);
        add(L"  page %u %u %u %g %g %g %g [%ls] [%ls]", p.options, p.values1[3], p.values3[2], p.leftMargin,
            p.rightMargin, p.topMargin, p.bottomMargin, Text(p.headerText).c_str(), Text(p.footerText).c_str());
        // Columns are asked one by one instead of run by run. Two tables that split the same
        // widths into different runs therefore give the same text.
        for (int32_t c = 0; c < kMaxColumns; ++c) {
            ColumnInfo e;
            sheet->columns.GetEntry(c, e);
            // A run without a width of its own is stored with the default width.
            if (!e.IsDefault())
                add(L"  col %d width %d xf %d flags %u", c, sheet->columns.GetWidth(c), e.format, e.flags);
        }
        for (int32_t r = 0; r < sheet->rows.GetSize(); ++r) {
            SheetRow* row = sheet->rows[r];
            if (!row) continue;
            // The mask leaves bit 0x80 of the row flags out of the comparison, so a row may differ
            // in that bit after reading.
            add(L"  row %d height %u flags %u xf %u", r, row->height, row->flags & 0xFF7F, row->format);
            // Cells are indexed by their column number itself, not by the distance from
            // firstColumn, and EndColumn is one past the last.
            for (int32_t c = row->firstColumn; c < row->EndColumn(); ++c) {
                const Cell& cell = row->cells[c];
                // A cell with neither value nor format is the same as no cell. Skipping it keeps
                // gaps inside a row from counting as a difference.
                if (cell.value.type == kValueEmpty && cell.format < 0) continue;
                wchar_t shown[256];
                // Shown text and formula are both recorded: the first proves that the stored
                // result came back, the second that the formula did.
                sheet->GetDisplayText(c, r, shown, 256);
                std::wstring formula = L"-";
                if (cell.value.type == kValueFormula) {
                    wchar_t f[kFormulaTextCapacity];
                    cell.value.GetFormula()->GetFormulaText(f);
                    formula = f;
                }
                std::wstring format = L"none";
                if (cell.format >= 0) {
                    const XfRecord& xf = book.xfs[cell.format];
                    // The font is described by its contents, not by its index, so fonts may take
                    // other places in the pool after reading. The number format is given by index,
                    // which is why the number format pool is listed in order at the end.
                    const FontRecord& font = book.fonts[xf.font];
                    wchar_t face[kFontFaceLength];
                    font.GetFace(face);
                    swprintf(line, 200, L"%04x %04x %08x %u font %ls %u %u nf %u", xf.borders, xf.protection,
                             xf.colourWord, xf.alignment, face, font.height, font.weight, xf.numberFormat);
                    // The text must be copied out of the shared buffer before the next call of
                    // add, which writes into the same buffer while reading this argument.
                    format = line;
                }
                add(L"    %d type %d [%ls] %ls fmt %ls", c, sheet->GetValueType(c, r), shown, formula.c_str(),
                    format.c_str());
            }
        }
        for (const CellRange& m : sheet->mergedRanges)
            add(L"  merged %d %d %d %d", m.firstRow, m.firstCol, m.lastRow, m.lastCol);
        // The reference count is part of the line so that ranges which shared one rule must share
        // one again, not hold equal copies.
        for (const ValidationEntry& v : sheet->validations)
            add(L"  valid %d %d %d %d flags %08x [%ls] [%ls] %ls %ls items %d shared %d", v.range.firstRow,
                v.range.firstCol, v.range.lastRow, v.range.lastCol, v.rule->flags, Text(v.rule->inputTitle).c_str(),
                Text(v.rule->errorMessage).c_str(), FormulaText(v.rule->formula1).c_str(),
                FormulaText(v.rule->formula2).c_str(), v.rule->listItems ? v.rule->listItems->GetSize() : 0,
                v.rule->referenceCount);
        if (sheet->autoFilter.on) {
            const CellRange& f = sheet->autoFilter.range;
            add(L"  filter %d %d %d %d", f.firstRow, f.firstCol, f.lastRow, f.lastCol);
            for (int32_t c = f.firstCol; c <= f.lastCol; ++c) {
                // Asked for each column of the filter range, also those on which no criterion was
                // set, and used without a null check: the filter has to hold an entry for each
                // column of its range.
                const FilterCriteria* k = sheet->autoFilter.GetColumnCriteria(c);
                add(L"    column %d kind %d top %d %d ops %d %d %d [%ls] [%ls]", c, k->kind, k->topCount, k->largest,
                    k->operator1, k->joinAnd, k->operator2, Text(k->text1).c_str(), Text(k->text2).c_str());
            }
        }
    }
    // Listed with their indexes because cell formats refer to them by number; the same formats in
    // another order would change what cells show.
    for (int32_t i = 0; i < book.numberFormats.GetSize(); ++i) {
        const NumberFormat& f = book.numberFormats[i];
        add(L"nf %d kind %d gen %d dec %d th %d [%ls|%ls|%ls|%ls] [%ls|%ls]", i, f.kind, f.general, f.decimals,
            f.thousands, Text(f.positivePrefix).c_str(), Text(f.positiveSuffix).c_str(),
            Text(f.negativePrefix).c_str(), Text(f.negativeSuffix).c_str(), Text(f.datePattern).c_str(),
            Text(f.timePattern).c_str());
    }
    return d;
}

// Page setups and tasks get a pointer they keep, so the text has to come from the workbook's own
// allocator and not be a literal. The tests hand the copy over and don't free it.
wchar_t* HeapCopy(const wchar_t* text) {
    wchar_t* copy = WorkbookAllocStringBuffer(text);
    std::wcscpy(copy, text);
    return copy;
}

// A workbook that uses every kind of record the file has.
void BuildRichWorkbook(Workbook& book) {
    // The sheets get their names before anything else, since the names and formulas below refer to
    // them as Data, Calc and Bob's. The last one needs quoting in a formula, with its apostrophe
    // doubled.
    ASSERT_TRUE(book.InitNew(3));
    ASSERT_TRUE(book.RenameSheet(0, L"Data"));
    ASSERT_TRUE(book.RenameSheet(1, L"Calc"));
    ASSERT_TRUE(book.RenameSheet(2, L"Bob's"));
    Sheet& data = *book.sheets[0];
    Sheet& calc = *book.sheets[1];
    Sheet& bob = *book.sheets[2];

    // Total has to exist before Twice, which uses it. With A1 at 1.5, Total is 4.5 and Twice is
    // the text 9k, so the names cover both a number and a string result.
    ASSERT_GE(book.definedNames->Define(L"Total", L"=Data!$A$1*3"), 0);
    ASSERT_GE(book.definedNames->Define(L"Twice", L"=Total*2&\"k\""), 0);

    FontRecord font = MakeBuiltinFont(5);
    font.weight = kFontWeightBold;
    font.height = 280;
    font.SetFace(L"Courier New");
    // The pools give back an index, and the cell format below refers to font and number format by
    // these indexes, so both are added first.
    int32_t fontIndex = book.FindOrAddFont(font);
    NumberFormat custom;
    ASSERT_TRUE(custom.InitNumeric(false, true, 3, L"$", nullptr, L"($", L")"));
    int32_t customIndex = book.FindOrAddNumberFormat(custom, -1);
    ASSERT_GT(customIndex, 0);
    XfRecord xf = MakeDefaultXf();
    xf.font = static_cast<uint16_t>(fontIndex);
    xf.numberFormat = static_cast<uint16_t>(customIndex);
    xf.SetTopBorderStyle(2);
    xf.SetWrapText(true);
    int16_t bold = static_cast<int16_t>(book.FindOrAddXf(xf));
    XfRecord percent = MakeDefaultXf();
    percent.numberFormat = kNumberFormatPercent;
    int16_t pct = static_cast<int16_t>(book.FindOrAddXf(percent));
    // Added after the two formats in use. Row and column lines of the description print format
    // indexes, so dropping an entry that stood before the used ones could shift those numbers.
    XfRecord unused = MakeDefaultXf();
    unused.SetFillPattern(3);
    book.FindOrAddXf(unused);  // in the pool, used by nothing: not written

    Enter(data, 0, 0, L"1.5");
    Enter(data, 1, 0, L"TRUE");
    Enter(data, 2, 0, L"=1/0");
    Enter(data, 3, 0, L"hello", bold);
    Enter(data, 4, 0, L"3/4/2023 6:00");
    // Such a cell must survive although it has no value, which the description checks by its
    // format.
    Cell formatted;
    formatted.format = pct;
    data.SetCell(5, 0, formatted);  // a format and no value
    // Gives 1.5*2 + 4.5 = 7.5.
    Enter(data, 6, 0, L"=A1*2+Total");
    // References to one sheet, to a quoted sheet and to a span of sheets in one formula. The
    // result is 42 + 7 + 1.5 = 50.5, where 1.5 comes from C2 on Calc, the one filled cell in the
    // span.
    Enter(data, 7, 0, L"=Calc!A1+'Bob''s'!B2+SUM('Calc:Bob''s'!C1:C3)");
    // Joins hello, x and 9k to hellox9k, a string result that depends on a name which depends on
    // another name.
    Enter(data, 8, 0, L"=D1&\"x\"&Twice");
    Enter(data, 0, 1, L"0.25", pct);
    // Leaves a gap of 249 columns within one row, and the next line uses the highest row number
    // that 16 bits hold.
    Enter(data, 250, 1, L"far right");
    Enter(data, 3, 65535, L"last row");
    Enter(calc, 0, 0, L"42");
    Enter(calc, 2, 1, L"=Data!A1");
    Enter(bob, 1, 1, L"7");
    // Runs after the last cell is entered, because formulas on Data refer to cells of Calc and
    // Bob's that were filled later.
    RecalculationChain::RecalculateAll();

    // Rows 7 and 8 have no cells, so their records exist for the hidden state and the height
    // alone.
    data.SetRowHidden(7, true);
    data.SetRowHeight(8, 400, true);
    data.columns.SetWidth(1, 3, 3000);
    data.columns.SetHidden(5, 5, true);
    data.columns.SetFormat(9, 9, bold);
    // A CellRange lists first row, first column, last row, last column, counted from 0 and
    // inclusive, so this one is A11:C12.
    data.mergedRanges.Add(CellRange{10, 0, 11, 2});
    data.mergedRanges.Add(CellRange{20, 4, 20, 7});

    ValidationRule rule;
    rule.Initialize();
    rule.SetType(kValidateWholeNumber);
    rule.SetInputTitle(L"Count");
    rule.SetErrorMessage(L"1 to 10 only");
    rule.formula1 = CompileValidationFormula(L"1", CellPosition{0, 0, 0});
    rule.formula2 = CompileValidationFormula(L"10", CellPosition{0, 0, 0});
    ValidationRule copy = rule;
    // The second rule is given contents of its own before the first is handed to the sheet. They
    // are meant to be two separate rules with equal settings, each with its own titles and
    // formulas.
    copy.CloneContents();
    ASSERT_GE(data.validations.AddRule(rule, CellRange{30, 0, 35, 0}, 0), 0);
    ASSERT_GE(data.validations.AddRule(copy, CellRange{30, 3, 30, 5}, 1), 0);
    ValidationRule list;
    list.Initialize();
    list.SetType(kValidateList);
    // The source text is split at the commas into literal items, so this rule carries a string
    // list where the others carry formulas.
    ASSERT_TRUE(list.ParseListSource(L"red, green, blue"));
    ASSERT_GE(calc.validations.AddRule(list, CellRange{0, 4, 9, 4}, 0), 0);

    ASSERT_TRUE(calc.autoFilter.Create(CellRange{0, 0, 12, 2}));
    FilterCriteria top;
    // Reset comes first so that fields the test doesn't set have a defined value; the description
    // prints them all the same.
    top.Reset();
    top.kind = kFilterTop;
    top.topCount = 3;
    top.largest = 0;
    ASSERT_TRUE(calc.autoFilter.SetColumnCriteria(0, top));
    FilterCriteria custom2;
    custom2.Reset();
    custom2.kind = kFilterCustom;
    custom2.operator1 = kFilterOpBeginsWith;
    custom2.joinAnd = 0;
    custom2.operator2 = kFilterOpGreater;
    ASSERT_TRUE(custom2.SetText1(L"AB"));
    ASSERT_TRUE(custom2.SetText2(L"5"));
    // Column 1 is left without a criterion on purpose: it lies inside the filter range and still
    // gets a record of its own.
    ASSERT_TRUE(calc.autoFilter.SetColumnCriteria(2, custom2));
    calc.isProtected = 1;
    book.isProtected = 1;
    // The visible state, protection and view settings below are set to values other than those of
    // a new sheet, since a field that was dropped and came back with its default would otherwise
    // go unnoticed.
    bob.visibility = kSheetHidden;
    calc.zoom = 150;
    calc.showGridlines = 0;
    calc.frozenRows = 1;
    calc.frozenBlock = CellRange{0, 0, 1, kLastColumn};
    calc.topRow = 2;
    calc.selection.range = CellRange{3, 1, 5, 2};
    calc.pageSetup.options = 3;
    calc.pageSetup.values1[3] = 80;
    calc.pageSetup.leftMargin = 0.5;
    calc.pageSetup.headerText = HeapCopy(L"Page &P");
    calc.pageSetup.footerText = HeapCopy(L"Foot");
    book.SetActiveSheet(&calc);
    book.showSheetTabs = 0;
    book.customPalette = 1;
    book.palette[0] = RGB(1, 2, 3);

    // Three tasks cover the cases: one with menu text, one bound to a cell area and one that is
    // global and so has to stay out of the file.
    Task task;
    task.name = HeapCopy(L"Go");
    task.source = HeapCopy(L"Sel(1)");
    task.runOn = kTaskRunOnMenuItem;
    task.menuText = HeapCopy(L"Run go");
    book.tasks->Add(task);
    Task tap;
    tap.name = HeapCopy(L"OnTap");
    tap.source = HeapCopy(L"Beep()");
    tap.runOn = kTaskRunOnTap;
    tap.reference = SheetRef{kValueAreaRef, 0, 0, 0, CellRange{1, 1, 2, 2}};
    book.tasks->Add(tap);
    Task global;
    global.name = HeapCopy(L"Everywhere");
    global.source = HeapCopy(L"Beep()");
    global.global = 1;
    book.tasks->Add(global);

    // The book takes over the sheet and the workbook takes over the book, so neither is deleted
    // here.
    auto* linked = new ExternalBook;
    std::wcscpy(linked->fileName, L"C:\\work\\other.vlm");
    auto* linkedSheet = new ExternalSheet;
    std::wcscpy(linkedSheet->name, L"Prices");
    linked->AddSheet(linkedSheet);
    book.externalBooks.AddBook(linked);
    // Several calls above return nothing that is checked. A pending error stops here instead of
    // being blamed on the first save or load.
    ASSERT_FALSE(ErrorPending());
}

class NativeFormatTest : public ::testing::Test {
protected:
    // The hooks go in after the reset and before any workbook is built, as entering formulas
    // already needs sheet references and defined names to resolve.
    void SetUp() override {
        ResetProgramState();
        InstallWorkbookLexerHooks();
        InstallNameLookupHooks();
    }
    // The workbook goes before the error is cleared, so nothing raised while it is destroyed
    // reaches the next test.
    void TearDown() override {
        book_.reset();
        ClearError();
    }
    // A fresh document memory and an empty workbook to read into.
    Workbook& Fresh() {
        // The old workbook must be gone before the document memory is reset, since its strings and
        // formulas live there. References from an earlier call to Fresh or Rich dangle from here
        // on.
        book_.reset();
        ResetDocumentMemory();
        book_ = std::make_unique<Workbook>();
        return *book_;
    }
    // An assertion that fails while building is recorded, but the workbook is returned all the
    // same, filled only up to that point.
    Workbook& Rich() {
        Workbook& book = Fresh();
        BuildRichWorkbook(book);
        return book;
    }
    std::unique_ptr<Workbook> book_;
};

TEST_F(NativeFormatTest, RichWorkbookReopensUnchangedCellForCellAndRecordForRecord) {
    // This reference is good until Fresh is called below, so the description and the bytes are
    // taken first.
    Workbook& original = Rich();
    std::wstring before = Describe(original);
    Bytes first = Save(original);
    ASSERT_FALSE(ErrorPending());
    EXPECT_EQ(Describe(original), before) << "saving changes nothing";

    Workbook& reopened = Fresh();
    ASSERT_TRUE(Load(first, reopened)) << g_errorState.code;
    EXPECT_EQ(Narrow(Describe(reopened)), Narrow(before));
    // Saving the reopened workbook also catches differences the description doesn't mention. The
    // bodies can match exactly because entries left out of the first file are not there to be left
    // out of the second.
    Bytes second = Save(reopened);
    std::vector<Record> a = SplitRecords(first), b = SplitRecords(second);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].type, b[i].type) << "record " << i;
        EXPECT_EQ(a[i].body, b[i].body) << "record " << i << " type " << a[i].type;
    }
    // The global task stays in the registry; the unused format is dropped.
    // Every reference the reader took belongs to something in the workbook.
    book_.reset();
    // Adds one for each slot whose count is above zero. The workbook is destroyed by now, so such
    // a slot holds a reference that was taken while reading and not given back.
    int32_t stillReferenced = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) stillReferenced += g_stringPool->RefCount(i) > 0;
    for (int32_t i = 0; i < g_formulaPool->SlotCount(); ++i) stillReferenced += g_formulaPool->RefCount(i) > 0;
    EXPECT_EQ(stillReferenced, 0);
}

TEST_F(NativeFormatTest, GlobalTasksStayOutOfTheFile) {
    Workbook& original = Rich();
    Bytes bytes = Save(original);
    Workbook& reopened = Fresh();
    ASSERT_TRUE(Load(bytes, reopened));
    int32_t workbookTasks = 0;
    // Counts the tasks that are not global, since the registry may hold a global one as well.
    // Three tasks were added and one of them is global, so 2 must come back.
    for (const Task& task : *reopened.tasks) workbookTasks += task.global ? 0 : 1;
    EXPECT_EQ(workbookTasks, 2);
}

TEST_F(NativeFormatTest, CellEntriesFollowTheRecordLayout) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Sheet& sheet = *book.sheets[0];
    Enter(sheet, 1, 3, L"=\"ab\"&\"c\"");  // formula with a string result
    Enter(sheet, 3, 3, L"x");
    sheet.SetRowHeight(5, 500, true);  // a row with only a height
    // The kind of entry written depends on the formula's result, so the result must be known
    // before saving for the string form to be chosen.
    RecalculationChain::RecalculateAll();
    std::vector<Record> records = SplitRecords(Save(book));
    std::vector<Record> rows;
    for (const Record& r : records)
        if (r.type == kNativeRow) rows.push_back(r);
    // Rows 3 and 5 are written; the untouched rows around them get no record.
    ASSERT_EQ(rows.size(), 2u);
    // Twelve bytes of row data come first, then one entry for each column from the first to the
    // one before the end. Here these are columns 1, 2 and 3: formula, nothing, string.
    const Bytes& row3 = rows[0].body;
    ASSERT_GE(row3.size(), 12u);
    EXPECT_EQ(row3[0], 3);                    // row
    EXPECT_EQ(row3[2], 1);                    // first column
    EXPECT_EQ(row3[4], 4);                    // end column
    // The flags are a 16-bit word at offset 8, so bit 0x100 is the lowest bit of the byte at
    // offset 9.
    EXPECT_EQ(row3[9] & 1, 1);                // flags carry 0x100
    EXPECT_EQ(row3[12], 0x83);                // formula with a string result
    EXPECT_EQ(row3.size(), 12u + 11 + 1 + 7);  // 0x83 entry, a gap, a string entry
    // The formula entry takes bytes 12 to 22, so byte 23 stands for column 2. An empty column
    // costs one byte, which keeps the following entries in step with their columns.
    EXPECT_EQ(row3[12 + 11], kNativeNoCell);
    const Bytes& row5 = rows[1].body;
    ASSERT_EQ(row5.size(), 12u);
    EXPECT_EQ(row5[2], row5[4]) << "first and end column equal";
    // 500 is 0x01F4, so the stored word is 0x81F4, in bytes F4 81. The top bit shares the word
    // with the height and has to be masked off to get the number.
    EXPECT_EQ(row5[6] | row5[7] << 8, 500 | 0x8000);
}

TEST_F(NativeFormatTest, HeaderFooterAndMergedRangeRecordsHaveTheirSizes) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Sheet& sheet = *book.sheets[0];
    sheet.pageSetup.headerText = HeapCopy(L"0123456789");
    sheet.pageSetup.footerText = HeapCopy(L"abc");
    // Puts 1200 separate ranges on every other row, more than one record takes, to show where the
    // writer stops.
    for (int32_t i = 0; i < 1200; ++i)
        sheet.mergedRanges.Add(CellRange{static_cast<uint16_t>(i * 2), 0, static_cast<uint16_t>(i * 2), 1});
    Bytes bytes = Save(book);
    for (const Record& r : SplitRecords(bytes)) {
        if (r.type == kNativeHeader) {
            // Four bytes of length, then ten characters of two bytes and no terminator: 4 + 20 =
            // 24. The footer follows the same sum with 4 + 6 = 10.
            EXPECT_EQ(r.body.size(), 24u);
        }
        if (r.type == kNativeFooter) {
            EXPECT_EQ(r.body.size(), 10u);
        }
        if (r.type == kNativeMergedRanges) {
            // The count in the body has to be the number written, not the 1200 the sheet holds, or
            // the reader would look for ranges that aren't there.
            EXPECT_EQ(r.body[0] | r.body[1] << 8, 999);
            EXPECT_EQ(r.body.size(), 2u + 999 * 8);
        }
    }
    Workbook& back = Fresh();
    ASSERT_TRUE(Load(bytes, back));
    EXPECT_EQ(back.sheets[0]->mergedRanges.GetSize(), 999);
    EXPECT_EQ(Narrow(back.sheets[0]->pageSetup.footerText), "abc");
}

TEST_F(NativeFormatTest, FilterRecordsFollowTheFilterRange) {
    std::vector<Record> records = SplitRecords(Save(Rich()));
    std::vector<Record> columns;
    // Points into records, so that vector must not be changed while the pointer is in use. The
    // damaged variants below are made on copies.
    const Record* filter = nullptr;
    for (const Record& r : records) {
        if (r.type == kNativeAutoFilter) filter = &r;
        if (r.type == kNativeFilterColumn) columns.push_back(r);
    }
    ASSERT_NE(filter, nullptr);
    // Four little-endian words: first row 0, first column 0, last row 12, last column 2.
    EXPECT_EQ(filter->body, (Bytes{0, 0, 0, 0, 12, 0, 2, 0}));
    // One record for each of the columns 0 to 2, also for column 1, which has no criterion.
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].body.size(), 30u + 2 * 1) << "no texts";
    // AB and 5 take 3 and 2 characters with their terminators, two bytes each, which makes 30 + 10
    // = 40.
    EXPECT_EQ(columns[2].body.size(), 30u + 2 * (3 + 2)) << "texts AB and 5";
    EXPECT_EQ(columns[2].body[0], 2);
    EXPECT_EQ(columns[0].body[4], kFilterTop);

    // A filter column without its filter, or outside it, is damage.
    std::vector<Record> orphan = records;
    // After an erase the next record moves into place i, so i steps back and the loop looks at the
    // same place again. At i = 0 the unsigned index wraps and the increment brings it back to 0.
    for (size_t i = 0; i < orphan.size(); ++i)
        if (orphan[i].type == kNativeAutoFilter) orphan.erase(orphan.begin() + static_cast<std::ptrdiff_t>(i--));
    Workbook& a = Fresh();
    EXPECT_FALSE(Load(JoinRecords(orphan), a));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
    ClearError();
    std::vector<Record> outside = records;
    // The first byte of the body is the column number, and 9 lies outside the filter's columns 0
    // to 2.
    for (Record& r : outside)
        if (r.type == kNativeFilterColumn) r.body[0] = 9;
    Workbook& b = Fresh();
    EXPECT_FALSE(Load(JoinRecords(outside), b));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
}

TEST_F(NativeFormatTest, UnusedStringsAreCountedButNotWritten) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Enter(*book.sheets[0], 0, 0, L"kept");
    Enter(*book.sheets[0], 0, 1, L"gone");
    book.sheets[0]->SetCell(0, 1, Cell());  // its string goes back to the pool
    // Starts at -1 so that a file without the count record fails the last check instead of passing
    // by chance.
    int32_t count = -1, strings = 0;
    for (const Record& r : SplitRecords(Save(book))) {
        if (r.type == kNativeStringCount) std::memcpy(&count, r.body.data(), 4);
        if (r.type == kNativeString) ++strings;
    }
    EXPECT_EQ(strings, 1);
    EXPECT_GE(count, 1);
}

TEST_F(NativeFormatTest, VolatileFormulaRecalculatesOnLoadOthersKeepTheirValue) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Sheet& sheet = *book.sheets[0];
    Enter(sheet, 0, 0, L"5");
    Enter(sheet, 1, 0, L"=A1*2");
    RecalculationChain::RecalculateAll();
    // Written straight into the formula, past the recalculation. The true result is 10, so the
    // value read back tells whether the formula was computed on loading.
    sheet.GetCellPtr(1, 0)->value.GetFormula()->cachedValue.SetNumber(99);  // a stale stored value
    Bytes plain = Save(book);
    Workbook& back = Fresh();
    ASSERT_TRUE(Load(plain, back));
    EXPECT_EQ(back.sheets[0]->GetValuePtr(1, 0)->GetDouble(), 99) << "no volatile function: kept";

    Workbook& again = Fresh();
    ASSERT_TRUE(again.InitNew(1));
    Enter(*again.sheets[0], 0, 0, L"5");
    // Multiplying RAND by 0 makes the formula volatile while its result stays at 5*2 = 10, which
    // can be compared exactly.
    Enter(*again.sheets[0], 1, 0, L"=A1*2+0*RAND()");
    again.sheets[0]->GetCellPtr(1, 0)->value.GetFormula()->cachedValue.SetNumber(99);
    Bytes withRand = Save(again);
    Workbook& back2 = Fresh();
    ASSERT_TRUE(Load(withRand, back2));
    EXPECT_EQ(back2.sheets[0]->GetValuePtr(1, 0)->GetDouble(), 10) << "recalculated";
}

TEST_F(NativeFormatTest, NoRecordIsLongerThanTheReaderAccepts) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Sheet& sheet = *book.sheets[0];
    // Longer than a single body can hold: the test expects both the cell text and the header to be
    // cut, not to run into a second record.
    std::wstring huge(12000, L'w');
    Cell cell;
    ASSERT_GE(CellValue::SetString(cell.value, huge.c_str()), 0);
    sheet.SetCell(0, 0, cell);
    sheet.pageSetup.headerText = HeapCopy(huge.c_str());
    ValidationRule rule;
    rule.Initialize();
    rule.SetType(kValidateList);
    rule.SetListIsLiteral(true);
    rule.listItems = NewObject<StringList>();
    std::wstring item(400, L'i');
    // 60 items of 400 characters are 24,000 characters of list, so the writer has to limit the
    // list as well.
    for (int i = 0; i < 60; ++i) rule.listItems->AddCopy(item.c_str());
    ASSERT_GE(sheet.validations.AddRule(rule, CellRange{0, 1, 0, 1}, 0), 0);
    // Rows 2 to 2498 in steps of two give 1249 more entries, 1250 with the first. No two of them
    // touch, so they can't be one range.
    for (uint16_t r = 2; r < 2500; r += 2) {
        ValidationEntry entry;
        entry.rule = sheet.validations[0].rule;
        entry.range = CellRange{r, 1, r, 1};
        sheet.validations.Add(entry);
        // An entry added directly, not through AddRule, has to be counted by hand. Without this
        // the rule's count would be lower than the number of entries pointing to it.
        ++entry.rule->referenceCount;
    }
    Bytes bytes = Save(book);
    ASSERT_FALSE(ErrorPending());
    std::vector<Record> records = SplitRecords(bytes);
    size_t total = 0, validation = 0;
    for (const Record& r : records) {
        EXPECT_LE(r.body.size(), kNativeBodyCapacity);
        total += 4 + r.body.size();
        if (r.type == kNativeValidation) ++validation;
    }
    // SplitRecords stops without notice at a broken tail, so the sizes seen above are proven
    // complete only when headers and bodies add up to the whole file.
    EXPECT_EQ(total, bytes.size());
    EXPECT_GT(validation, 1u) << "the ranges of one rule spread over several records";

    Workbook& back = Fresh();
    ASSERT_TRUE(Load(bytes, back)) << g_errorState.code;
    Sheet& read = *back.sheets[0];
    // Six bytes of the body are not text, and the rest holds two bytes a character, which gives
    // the length at which the cell's string is cut.
    EXPECT_EQ(std::wcslen(CellValue::GetString(*read.GetValuePtr(0, 0))), (kNativeBodyCapacity - 6) / 2);
    EXPECT_EQ(read.validations.GetSize(), 1250);
    // Compares pointers, not contents: the first and last range come from different records and
    // must still share a single rule object.
    EXPECT_EQ(read.validations[0].rule, read.validations[1249].rule) << "one rule again";
    EXPECT_EQ(read.validations[0].rule->referenceCount, 1250);
}

// --- The version gate --------------------------------------------------------------

Bytes WithVersion(const Bytes& file, uint16_t format, uint16_t read, uint16_t open) {
    // Expects the version record in first place. Only the low byte of each of the three words is
    // replaced, so the numbers given must stay below 256.
    std::vector<Record> records = SplitRecords(file);
    Bytes& body = records[0].body;
    body[0] = static_cast<uint8_t>(format);
    body[2] = static_cast<uint8_t>(read);
    body[4] = static_cast<uint8_t>(open);
    return JoinRecords(records);
}

// The three numbers act separately. A higher format number alone opens silently, a higher read
// number opens with a warning, and a higher open number is refused. In the second case the error
// is shown at once and not left pending; in the third it is left for the caller and no box
// appears.
TEST_F(NativeFormatTest, VersionGate) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(2));
    Enter(*book.sheets[1], 0, 0, L"7");
    Bytes file = Save(book);
    struct Case {
        uint16_t format, read, open;
        bool opens;
        int32_t shown;     // error shown at once (0: none)
        int32_t pending;   // error left for the caller
    } cases[] = {
        {3, 3, 3, true, 0, 0},
        {3, 4, 3, true, kErrNewerVersionSomeLost, 0},
        {3, 4, 4, false, 0, kErrNewerVersionCannotOpen},
        {4, 3, 3, true, 0, 0},
    };
    for (const Case& c : cases) {
        // Made anew for each case so that the number of messages starts from zero.
        MessageBoxCapture boxes;
        Workbook& target = Fresh();
        bool ok = Load(WithVersion(file, c.format, c.read, c.open), target);
        EXPECT_EQ(ok, c.opens) << c.format << c.read << c.open;
        EXPECT_EQ(g_errorState.code, c.pending);
        EXPECT_EQ(boxes.Messages().size(), c.shown ? 1u : 0u);
        if (c.shown && !boxes.Messages().empty()) {
            wchar_t text[kErrorTextLength];
            ErrorText(static_cast<ErrorCode>(c.shown), text);
            EXPECT_EQ(boxes.Messages()[0].text, text);
        }
        if (ok) {
            // Opening with a warning must still read the content, here the cell on the second
            // sheet.
            EXPECT_EQ(target.sheets[1]->GetValuePtr(0, 0)->GetDouble(), 7);
        }
        ClearError();
    }
    // Not a native file at all.
    std::vector<Record> records = SplitRecords(file);
    // A file is recognised by its first record. With another type there, or with no record at all,
    // the error says that the format is a different one, not that the file is damaged.
    records[0].type = 19;
    Workbook& target = Fresh();
    EXPECT_FALSE(Load(JoinRecords(records), target));
    EXPECT_EQ(g_errorState.code, kErrNotVelmoFormat);
    ClearError();
    Workbook& empty = Fresh();
    EXPECT_FALSE(Load(Bytes{}, empty));
    EXPECT_EQ(g_errorState.code, kErrNotVelmoFormat);
}

TEST_F(NativeFormatTest, OlderVersionGetsBuiltinFormatsAndConvertsOldCellFormats) {
    // A version 2 file: old-form cell format only, number format 4 -> last built-in + 2.
    std::vector<Record> records;
    records.push_back({kNativeVersion, Bytes{2, 0, 2, 0, 2, 0, 0, 0x40}});
    // The length counts bytes and includes the terminator: S, 1 and the zero make three
    // characters, so 6.
    Bytes name = {6, 0, 0, 0, 'S', 0, '1', 0, 0, 0};
    records.push_back({kNativeSheetName, name});
    FontRecord font = MakeBuiltinFont(0);
    // The record holds the first 79 bytes of the font structure.
    Bytes fontBody(79);
    std::memcpy(fontBody.data(), &font, 79);
    records.push_back({kNativeFont, fontBody});
    XfRecord xf = MakeDefaultXf();
    xf.numberFormat = 4;
    // Pattern colour and fill are set to values that the reader must not keep, so that the checks
    // below can see them replaced by automatic and 0.
    xf.SetPatternColor(9);
    xf.SetFillPattern(1);
    FileXfRecord old;
    xf.ToFileXf(old);
    Bytes oldBody(16);
    old.Write(oldBody.data());
    records.push_back({kNativeOldCellFormat, oldBody});
    records.push_back({kNativeSheetStart, {}});
    records.push_back({kNativeActiveSheet, Bytes(12, 0)});  // ignored in old files
    records.push_back({kNativeEnd, {}});
    Workbook& book = Fresh();
    ASSERT_TRUE(Load(JoinRecords(records), book)) << g_errorState.code;
    // Reading an old file adds three number formats after the built-in ones, although the file has
    // no number format record. The old numbers are mapped into that range.
    EXPECT_EQ(book.numberFormats.GetSize(), kBuiltinNumberFormatCount + 3);
    ASSERT_EQ(book.xfs.GetSize(), 1);
    EXPECT_EQ(book.xfs[0].numberFormat, book.lastBuiltinNumberFormat + 2);
    EXPECT_EQ(book.xfs[0].GetPatternColor(), kColourAutomatic);
    EXPECT_EQ(book.xfs[0].GetFillPattern(), 0);
    const NumberFormat& percent = book.numberFormats[kBuiltinNumberFormatCount + 2];
    EXPECT_EQ(Narrow(percent.positiveSuffix), "%");
    // A body of zeros would be an odd active-sheet record, but the version is below the one that
    // uses it, so the first sheet becomes active.
    EXPECT_EQ(book.activeSheet, book.sheets[0]);
}

TEST_F(NativeFormatTest, TaskWithoutMenuTextReadsBackEmpty) {
    std::vector<Record> records;
    records.push_back({kNativeVersion, Bytes{3, 0, 3, 0, 3, 0, 0, 0x40}});
    Bytes task(12, 0);
    Bytes flags = {1, 0, 0, 0, 0, 0, 0, 0};  // the older form: run on a tap
    // The record ends after the source text, and the missing menu text must come back as null, not
    // as damage. The flags are followed by the name T, counted as 4 bytes with its terminator, and
    // by a source of a single zero byte.
    task.insert(task.end(), flags.begin(), flags.end());
    Bytes name = {4, 0, 0, 0, 'T', 0, 0, 0};
    Bytes source = {1, 0, 0, 0, 0};
    task.insert(task.end(), name.begin(), name.end());
    task.insert(task.end(), source.begin(), source.end());
    records.push_back({kNativeTask, task});
    records.push_back({kNativeEnd, {}});
    Workbook& book = Fresh();
    ASSERT_TRUE(Load(JoinRecords(records), book));
    const Task* read = nullptr;
    // Global tasks in the registry are passed over, so the pointer ends up on the task that came
    // from the record.
    for (const Task& task : *book.tasks)
        if (!task.global) read = &task;
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->name, L"T");
    EXPECT_EQ(read->menuText, nullptr);
    EXPECT_EQ(read->source, nullptr) << "an empty source";
    EXPECT_EQ(read->runOn, kTaskRunOnTap);
}

// --- Passwords ------------------------------------------------------------------------

class TempFile {
public:
    // Only makes up the name; the file appears when SaveFile writes it. Process id and serial
    // number keep two objects, or two test programs running at once, from sharing a path.
    TempFile() {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        static int serial = 0;
        wchar_t name[MAX_PATH];
        swprintf(name, MAX_PATH, L"%lsvelmo_native_%lu_%d.vlm", base, GetCurrentProcessId(), ++serial);
        path_ = name;
    }
    // Handles to the file must be closed by now, since they are opened without delete sharing and
    // Windows would refuse to remove it.
    ~TempFile() { DeleteFileW(path_.c_str()); }
    const wchar_t* Path() const { return path_.c_str(); }

private:
    std::wstring path_;
};

// Writes through a FileStream, the stream class on which the password tests set the scramble key,
// and then reads the raw bytes back so they can be compared as they stand on disk.
Bytes SaveFile(Workbook& book, const TempFile& file) {
    HANDLE handle = CreateFileW(file.Path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    {
        // The stream works on a handle it is given, so the inner block ends it before the handle
        // is closed.
        FileStream stream(handle);
        stream.AllocateBuffer();
        EXPECT_TRUE(WriteNativeWorkbook(stream, book));
    }
    CloseHandle(handle);
    handle = CreateFileW(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    Bytes out(GetFileSize(handle, nullptr));
    DWORD got = 0;
    if (!out.empty()) ReadFile(handle, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    CloseHandle(handle);
    // Trims the result to what was really read, so a short read shows up as a size difference and
    // not as zero bytes.
    out.resize(got);
    return out;
}

bool LoadFile(Workbook& book, const TempFile& file, const wchar_t* password) {
    HANDLE handle = CreateFileW(file.Path(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE);
    bool ok;
    {
        FileStream stream(handle);
        stream.AllocateBuffer();
        // The result is kept in a variable so that the stream ends and the handle is closed before
        // returning, also when reading was refused.
        ok = ReadNativeWorkbook(stream, book, password);
    }
    CloseHandle(handle);
    return ok;
}

bool g_promptAnswer = false;
int g_promptCalls = 0;
// Takes the place of the password dialog. An accepted prompt leaves the password in the workbook
// and returns true; false stands for cancelling. The counter lets a test see how often the reader
// asked.
bool TestPrompt(Workbook& book) {
    ++g_promptCalls;
    if (g_promptAnswer) std::wcscpy(book.password, L"abc");
    return g_promptAnswer;
}

TEST_F(NativeFormatTest, PasswordScramblesEverythingAfterItsRecord) {
    TempFile plainFile, lockedFile;
    Workbook& book = Rich();
    const std::wstring before = Describe(book);
    Bytes plain = SaveFile(book, plainFile);
    std::wcscpy(book.password, L"abc");
    // The check value is set next to the password here, since the test writes the field directly.
    // The file stores this number and not the password.
    book.passwordCheck = ComputePasswordCheckValue(L"abc");
    Bytes locked = SaveFile(book, lockedFile);

    // The one addition is the password record, four bytes of header and four of body.
    ASSERT_EQ(locked.size(), plain.size() + 8);
    // The version record takes 12 bytes and the password record 8, so both lie in the first 20 and
    // can be split before anything is unscrambled.
    std::vector<Record> head = SplitRecords(Bytes(locked.begin(), locked.begin() + 20));
    ASSERT_EQ(head.size(), 2u);
    EXPECT_EQ(head[0].type, kNativeVersion);
    EXPECT_EQ(head[1].type, kNativePassword);
    // 0x024E is 590, stored with the low byte first.
    EXPECT_EQ(head[1].body, (Bytes{0x4E, 0x02, 0, 0})) << "590 for abc";
    Bytes plainRest(plain.begin() + 12, plain.end());
    Bytes lockedRest(locked.begin() + 20, locked.end());
    EXPECT_NE(lockedRest, plainRest);
    // No file is behind this stream; it is used for its key alone. That one pass from the start of
    // the key gives back the plain bytes shows that scrambling begins right after the password
    // record.
    FileStream key(INVALID_HANDLE_VALUE);
    key.SetScrambleKey(L"abc");
    key.Unscramble(lockedRest.data(), static_cast<uint32_t>(lockedRest.size()));
    EXPECT_EQ(lockedRest, plainRest) << "the body is the plain body scrambled";

    Workbook& back = Fresh();
    ASSERT_TRUE(LoadFile(back, lockedFile, L"abc")) << g_errorState.code;
    EXPECT_EQ(Narrow(Describe(back)), Narrow(before));
    EXPECT_EQ(back.passwordCheck, 590);
    EXPECT_STREQ(back.password, L"abc");

    Workbook& wrong = Fresh();
    EXPECT_FALSE(LoadFile(wrong, lockedFile, L"abd"));
    EXPECT_EQ(g_errorState.code, kErrPasswordIncorrect);
    ClearError();

    // Same check value, another key: the body reads as damage, never as data.
    ASSERT_EQ(ComputePasswordCheckValue(L"d\x00F5"), 590);
    Workbook& collision = Fresh();
    EXPECT_FALSE(LoadFile(collision, lockedFile, L"d\x00F5"));
    EXPECT_TRUE(ErrorPending());
    ClearError();
}

TEST_F(NativeFormatTest, PasswordPromptDecidesWhenNoPasswordIsGiven) {
    TempFile file;
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Enter(*book.sheets[0], 0, 0, L"secret");
    std::wcscpy(book.password, L"abc");
    book.passwordCheck = ComputePasswordCheckValue(L"abc");
    SaveFile(book, file);

    // The hook is global and has to be put back at the end. From here on the test uses EXPECT
    // alone, because a failed ASSERT would return and leave the test's prompt in place for later
    // tests.
    NativePasswordPrompt saved = g_nativeFormatHooks.askPassword;
    g_nativeFormatHooks.askPassword = nullptr;
    Workbook& none = Fresh();
    EXPECT_FALSE(LoadFile(none, file, nullptr));
    EXPECT_EQ(g_errorState.code, kErrPasswordProtected);
    ClearError();

    g_nativeFormatHooks.askPassword = TestPrompt;
    g_promptAnswer = false;
    g_promptCalls = 0;
    Workbook& cancelled = Fresh();
    EXPECT_FALSE(LoadFile(cancelled, file, nullptr));
    EXPECT_FALSE(ErrorPending()) << "a cancelled prompt is no error";
    EXPECT_EQ(g_promptCalls, 1);

    g_promptAnswer = true;
    Workbook& given = Fresh();
    EXPECT_TRUE(LoadFile(given, file, nullptr));
    wchar_t text[64];
    given.sheets[0]->GetDisplayText(0, 0, text, 64);
    EXPECT_STREQ(text, L"secret");
    g_nativeFormatHooks.askPassword = saved;
}

// --- Damaged files ---------------------------------------------------------------------

struct Random {
    // Starts as the seed. The same seed gives the same sequence, so a failing case can be run
    // again by its number.
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped and 24 remain. The multiplication is meant to wrap at 32 bits.
        return state >> 8;
    }
    // The check for 0 avoids a division by zero; otherwise the result lies from 0 to n - 1.
    uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
};

// Returns a copy of the source with one kind of damage. The source must be a whole file with at
// least one record, since the headers are located by walking the lengths before anything is
// changed. The result may by chance equal the source, as when two flips hit the same bit.
Bytes Mutate(const Bytes& source, Random& random) {
    Bytes bytes = source;
    std::vector<size_t> starts;  // offsets of the record headers
    for (size_t at = 0; at + 4 <= bytes.size();) {
        starts.push_back(at);
        at += 4 + static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
    }
    switch (random.Below(6)) {
        case 0: {  // bytes flipped
            uint32_t flips = 1 + random.Below(4);
            for (uint32_t i = 0; i < flips; ++i) bytes[random.Below(static_cast<uint32_t>(bytes.size()))] ^= 1u << random.Below(8);
            break;
        }
        case 1:  // cut short anywhere
            bytes.resize(random.Below(static_cast<uint32_t>(bytes.size())));
            break;
        case 2: {  // a length changed a little
            size_t at = starts[random.Below(static_cast<uint32_t>(starts.size()))];
            uint16_t length = static_cast<uint16_t>(bytes[at + 2] | bytes[at + 3] << 8);
            // Below(9) gives 0 to 8, so the length moves by -4 to +4. A length of 0 can wrap, for
            // example to 65534 with -2, which then reaches far past the end of the file.
            length = static_cast<uint16_t>(length + static_cast<int>(random.Below(9)) - 4);
            bytes[at + 2] = static_cast<uint8_t>(length);
            bytes[at + 3] = static_cast<uint8_t>(length >> 8);
            break;
        }
        case 3: {  // a length changed to anything
            size_t at = starts[random.Below(static_cast<uint32_t>(starts.size()))];
            bytes[at + 2] = static_cast<uint8_t>(random.Next());
            bytes[at + 3] = static_cast<uint8_t>(random.Next());
            break;
        }
        case 4: {  // a byte inside one record's body set to an edge value
            size_t record = random.Below(static_cast<uint32_t>(starts.size()));
            size_t at = starts[record];
            size_t length = static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
            // A record without a body has no byte to change, so this case leaves the file as it
            // is.
            if (length == 0) break;
            static const uint8_t edges[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
            bytes[at + 4 + random.Below(static_cast<uint32_t>(length))] = edges[random.Below(6)];
            break;
        }
        default: {  // a record dropped or a type changed
            size_t at = starts[random.Below(static_cast<uint32_t>(starts.size()))];
            if (random.Below(2)) {
                size_t length = static_cast<size_t>(bytes[at + 2] | bytes[at + 3] << 8);
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + 4 + length));
            } else {
                // Types from 0 to 44 mix known with unknown ones, and one time in eight the high
                // bit of the type is set too. The body stays, so a reader may get a body laid out
                // for another record.
                bytes[at] = static_cast<uint8_t>(random.Below(45));
                bytes[at + 1] = random.Below(8) ? 0 : 0x80;
            }
            break;
        }
    }
    return bytes;
}

TEST_F(NativeFormatTest, DamagedFilesGiveAClearErrorOrACorrectOpen) {
    Bytes rich = Save(Rich());
    Workbook& small = Fresh();
    ASSERT_TRUE(small.InitNew(1));
    // The small file has a volatile formula with a string result, so damage there also reaches the
    // recalculation after loading.
    Enter(*small.sheets[0], 0, 0, L"=\"a\"&NOW()");
    Enter(*small.sheets[0], 1, 2, L"2");
    Bytes simple = Save(small);
    ASSERT_FALSE(ErrorPending());

    MessageBoxCapture boxes;  // the newer-version warning may come up
    Random random{20261226};
    int opened = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        // Every fourth case uses the small file, where a random change is more likely to hit the
        // version record or the sheet's structure.
        Bytes damaged = Mutate(i % 4 == 0 ? simple : rich, random);
        Workbook& book = Fresh();
        bool ok = Load(damaged, book);
        if (ok) {
            ASSERT_FALSE(ErrorPending()) << "case " << i;
            ++opened;
            // What was read holds together: it can be written again.
            Save(book);
            ClearError();
        } else {
            ++refused;
            ASSERT_TRUE(ErrorPending()) << "case " << i << ": a refusal without an error";
            EXPECT_TRUE(g_errorState.code == kErrFileRead || g_errorState.code == kErrNotVelmoFormat ||
                        g_errorState.code == kErrNewerVersionCannotOpen || g_errorState.code == kErrPasswordProtected)
                << "case " << i << " error " << g_errorState.code;
            ClearError();
        }
    }
    // The two lower bounds make sure that both outcomes were really exercised, and that the reader
    // doesn't refuse or accept nearly everything.
    EXPECT_GT(opened, 100);
    EXPECT_GT(refused, 100);
}

TEST_F(NativeFormatTest, RunningOutOfMemoryWhileReadingStopsWithError15) {
    Bytes rich = Save(Rich());
    for (int successes = 0; successes < 400; successes += 3) {
        Workbook& book = Fresh();
        MemoryStream in;
        in.Write(rich.data(), static_cast<uint32_t>(rich.size()));
        in.Seek(0);
        // Set after the workbook and the stream exist, so that the countdown falls on allocations
        // made while reading. Stepping from 0 by 3 moves the failure to a different point of the
        // load each time.
        SetAllocationFailure(successes);
        bool ok = ReadNativeWorkbook(in, book);
        // Switched off before anything else runs, since the cleanup and the next workbook need
        // working allocations.
        SetAllocationFailure(-1);
        LocalFree(in.block);
        if (!ok) {
            EXPECT_EQ(g_errorState.code, kErrOutOfMemory) << successes;
        } else {
            // Once the countdown outlasts the load, it must succeed with no error left, not open a
            // partly read workbook.
            EXPECT_FALSE(ErrorPending()) << successes;
        }
        ClearError();
    }
}

TEST_F(NativeFormatTest, AFileHoldsAsManySheetsAsAWorkbookAndKeepsTheirNames) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    while (book.GetSheetCount() < kMaxSheets) ASSERT_NE(book.AddSheet(nullptr), nullptr);
    // A name from before names were checked: the file keeps it.
    std::wcscpy(book.sheets[1]->name, L"Q1:Q2");
    Enter(*book.sheets[255], 0, 0, L"7");
    std::vector<Record> records = SplitRecords(Save(book));

    Workbook& reopened = Fresh();
    ASSERT_TRUE(Load(JoinRecords(records), reopened)) << g_errorState.code;
    ASSERT_EQ(reopened.GetSheetCount(), 256);
    EXPECT_EQ(std::wstring(reopened.sheets[1]->name), L"Q1:Q2");
    const CellValue* last = reopened.sheets[255]->GetValuePtr(0, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetDouble(), 7);

    // One sheet name more is a damaged file.
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].type != kNativeSheetName) continue;
        // Repeats the first sheet name, which makes 257 names. The loop has to stop here, as the
        // insertion moves the records and the same name would be met again.
        records.insert(records.begin() + static_cast<std::ptrdiff_t>(i), records[i]);
        break;
    }
    Workbook& target = Fresh();
    EXPECT_FALSE(Load(JoinRecords(records), target));
    EXPECT_EQ(g_errorState.code, kErrFileRead);
    ClearError();
}

TEST_F(NativeFormatTest, OversizedLengthsAndCountsAreRefused) {
    Workbook& book = Fresh();
    ASSERT_TRUE(book.InitNew(1));
    Enter(*book.sheets[0], 0, 0, L"x");
    std::vector<Record> good = SplitRecords(Save(book));
    // Takes the records by value and reads them into a new workbook, so each case is judged apart
    // from the others. The code must be the one for damage.
    auto refused = [&](std::vector<Record> records, const char* what) {
        Workbook& target = Fresh();
        EXPECT_FALSE(Load(JoinRecords(records), target)) << what;
        EXPECT_EQ(g_errorState.code, kErrFileRead) << what;
        ClearError();
    };
    // Gives the number of records when the type is missing, which is no valid index, so it is to
    // be used just for types that the saved file holds.
    auto find = [&](uint16_t type) {
        for (size_t i = 0; i < good.size(); ++i)
            if (good[i].type == type) return i;
        return good.size();
    };
    {
        std::vector<Record> r = good;
        // Changes the low byte of the length to 240, while the body holds a single character.
        r[find(kNativeString)].body[0] = 0xF0;  // count beyond the body
        refused(r, "string count");
    }
    {
        std::vector<Record> r = good;
        Bytes& row = r[find(kNativeRow)].body;
        row[4] = 0x01;
        // Both bytes are 1, so the word reads 0x0101 = 257, past the last column a row can have.
        row[5] = 0x01;  // end column 257
        refused(r, "end column");
    }
    {
        std::vector<Record> r = good;
        Bytes& row = r[find(kNativeRow)].body;
        // The first cell entry begins at offset 12, and its string index starts three bytes in.
        // The file has one string, so index 0 would be the only one in range.
        row[12 + 3] = 9;  // string save index 9 of 1
        refused(r, "string index");
    }
    {
        std::vector<Record> r = good;
        Bytes& row = r[find(kNativeRow)].body;
        row[12] = 7;  // a type that cannot stand in a cell
        refused(r, "type byte");
    }
    {
        std::vector<Record> r = good;
        Bytes palette = {57, 0};
        // 226 bytes are the count and 56 colours of four bytes. The size is that of a full
        // palette, so only the announced 57 is wrong.
        palette.resize(226);
        r.insert(r.begin() + 2, Record{kNativePalette, palette});
        refused(r, "palette count");
    }
    {
        std::vector<Record> r = good;
        // The count of 2 asks for 16 bytes of ranges, and 8 follow.
        Bytes merged = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // two ranges announced, one there
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(find(kNativeRow)), Record{kNativeMergedRanges, merged});
        refused(r, "merged count");
    }
    {
        std::vector<Record> r = good;
        // Announces a length of 50 with one character behind it.
        Bytes header = {50, 0, 0, 0, 'a', 0};
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(find(kNativeRow)), Record{kNativeHeader, header});
        refused(r, "header length");
    }
    {
        std::vector<Record> r = good;
        // The length 3 covers the name token with its two-byte index; the end mark is not counted.
        // The token is well formed, so the refusal has to come from looking up the index.
        Bytes formula = {3, 0, 0, 0, kOpName, 5, 0, kOpEnd};  // name 5 of none
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(find(kNativeFormulaCount) + 1), Record{kNativeFormula, formula});
        refused(r, "name index in a formula");
    }
    {
        std::vector<Record> r = good;
        Bytes book = {0, 0, 0, 0, 'a', 0};  // name without its terminator
        r.insert(r.begin() + 2, Record{kNativeLinkedBook, book});
        refused(r, "linked-book name");
    }
    {
        std::vector<Record> r = good;
        // The file now starts two sheets but names one, so the second has nothing to belong to.
        r.insert(r.begin() + static_cast<std::ptrdiff_t>(find(kNativeSheetStart)), Record{kNativeSheetStart, {}});
        refused(r, "more sheets than names");
    }
    {
        Bytes bytes = JoinRecords(good);
        Bytes longer(kNativeBodyCapacity + 10, 0);
        // Inserted as raw bytes right after the version record, which ends at offset 12; the body
        // follows this four-byte header at 16. The body is really there in full, so it's the size
        // alone that has to be refused.
        bytes.insert(bytes.begin() + 12, {kNativeString, 0, static_cast<uint8_t>(longer.size()),
                                          static_cast<uint8_t>(longer.size() >> 8)});
        bytes.insert(bytes.begin() + 16, longer.begin(), longer.end());
        Workbook& target = Fresh();
        EXPECT_FALSE(Load(bytes, target)) << "a body longer than the buffer";
        EXPECT_EQ(g_errorState.code, kErrFileRead);
        ClearError();
    }
}

// A formula, a defined name and a validation formula read from a file may
// hold only what the compiler makes of a formula. Each file below is written
// by the writer with the formula Sum(12345.678,1,2), whose 31 token bytes
// (three Numbers and a Call) are then replaced by byte code of the same
// length that only a task or a command stream holds: the file is damaged.
TEST_F(NativeFormatTest, ByteCodeOfTasksInFormulasOfAFileIsRefused) {
    // A number token is the opcode and the eight bytes of the double as they lie in memory.
    auto number = [](double value) {
        Bytes t{kOpNumber};
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        t.insert(t.end(), p, p + 8);
        return t;
    };
    auto join = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    // Three number tokens of 9 bytes and a call of 4 make 31. The call is the opcode, the function
    // number in two bytes and the argument count.
    const Bytes marker = join({number(12345.678), number(1), number(2), Bytes{kOpCall, 3, 0, 3}});  // Sum, 3
    ASSERT_EQ(marker.size(), 31u);
    auto padded = [&](Bytes tokens) {
        // Filling up to the same length keeps the lengths stored in the file true, so a refusal
        // can't come from a size mismatch. The tokens passed in must not be longer than the
        // marker, or they would be cut.
        tokens.resize(marker.size(), kOpParen);  // Paren does nothing at run time
        return tokens;
    };
    auto smallInt = [](uint16_t v) { return Bytes{kOpSmallInt, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; };
    auto call = [](uint16_t id, uint8_t count) {
        return Bytes{kOpCall, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), count};
    };
    struct Payload { const char* what; Bytes tokens; };
    const Payload payloads[] = {
        {"hidden action: set a cell", padded(join({smallInt(0), smallInt(0), smallInt(0), number(99),
                                                   call(207, 4)}))},
        {"hidden action: clear", padded(call(225, 0))},
        {"hidden action: recalculate", padded(call(228, 0))},
        {"hidden action: merge", padded(join({smallInt(0), smallInt(1), smallInt(0), smallInt(1),
                                              call(236, 4)}))},
        {"task function RunTask", padded(join({number(0), call(308, 1)}))},
        {"task function MsgBox", padded(join({number(0), call(253, 1)}))},
        {"a task run", padded({kOpRunTask, 0, 0})},
        {"a variable", padded({kOpLoadVar, 0, 0})},
        {"a stored variable", padded(join({number(1), Bytes{kOpStoreVar, 0, 0}}))},
        {"a loop", padded({kOpParen, kOpJump, 0xFB, 0xFF})},  // back to the Paren
    };

    // The builders capture nothing, so plain function pointers can hold them.
    struct Context { const char* what; void (*build)(Workbook&); };
    const Context contexts[] = {
        {"cell formula",
         [](Workbook& book) { Enter(*book.sheets[0], 1, 1, L"=Sum(12345.678,1,2)+Now()*0"); }},
        {"defined name",
         [](Workbook& book) {
             ASSERT_GE(book.definedNames->Define(L"Marked", L"=Sum(12345.678,1,2)"), 0);
             Enter(*book.sheets[0], 1, 1, L"=Marked");
         }},
        {"validation formula",
         [](Workbook& book) {
             ValidationRule rule;
             rule.Initialize();
             rule.SetType(kValidateCustom);
             rule.formula1 = CompileValidationFormula(L"Sum(12345.678,1,2)>0", CellPosition{0, 0, 0});
             ASSERT_NE(rule.formula1, nullptr);
             ASSERT_GE(book.sheets[0]->validations.AddRule(rule, CellRange{0, 0, 3, 0}, 0), 0);
         }},
    };
    for (const Context& context : contexts) {
        Workbook& book = Fresh();
        ASSERT_TRUE(book.InitNew(1));
        Enter(*book.sheets[0], 0, 1, L"kept");
        context.build(book);
        const Bytes file = Save(book);
        ASSERT_FALSE(ErrorPending()) << context.what;
        auto at = std::search(file.begin(), file.end(), marker.begin(), marker.end());
        ASSERT_NE(at, file.end()) << context.what;
        // The marker must occur once, or the patch might hit a copy other than the formula under
        // test. The odd number 12345.678 makes a chance match very unlikely.
        ASSERT_EQ(std::search(at + 1, file.end(), marker.begin(), marker.end()), file.end()) << context.what;
        {
            Workbook& sound = Fresh();
            // Loads the file unpatched first, so that the refusals below can be put down to the
            // replaced tokens.
            ASSERT_TRUE(Load(file, sound)) << context.what << ": the file as written opens";
        }
        for (const Payload& payload : payloads) {
            ASSERT_EQ(payload.tokens.size(), marker.size()) << payload.what;
            Bytes patched = file;
            // The iterator belongs to the original bytes, so its distance from the start is
            // applied to the copy.
            std::copy(payload.tokens.begin(), payload.tokens.end(), patched.begin() + (at - file.begin()));
            Workbook& target = Fresh();
            EXPECT_FALSE(Load(patched, target)) << context.what << ", " << payload.what;
            EXPECT_EQ(g_errorState.code, kErrFileRead) << context.what << ", " << payload.what;
            ClearError();
        }
    }
}

TEST(NativeBlockRows, WholeColumnBlockDoesNotWrapToZeroRows) {
    // A count of 65536 rows doesn't fit in 16 bits and would be cut to 0. The full column has to
    // come back as itself, and the smallest count and 65535, just below the limit, must stay
    // distinct from it.
    EXPECT_EQ(DecodeBlockRowCount(EncodeBlockRowCount(kMaxRows)), kMaxRows);
    EXPECT_EQ(DecodeBlockRowCount(EncodeBlockRowCount(1)), 1);
    EXPECT_EQ(DecodeBlockRowCount(EncodeBlockRowCount(65535)), 65535);
}

}  // namespace
