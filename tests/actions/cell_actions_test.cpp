// The hidden cell, selection and format actions run from command streams,
// the snapshot of a selection that undoes most commands, typed entries
// through the undo history and the Sort command's streams.
#include <functional>
#include <string>
#include <vector>

#include "actions/cell_actions.h"
#include "actions/commands.h"
#include "actions/sort.h"
#include "actions/undo_history.h"
#include "formula/builtin_table.h"
#include "formula/bytecode_builder.h"
#include "formula/interpreter.h"
#include "formula/recalc_chain.h"
#include "model/cell_input.h"
#include "model/memory.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"
#include "model/validation.h"
#include "model/workbook.h"
#include "shell/app.h"
#include "shell/cell_entry.h"
#include "test_support.h"

namespace {

// Arguments come column first, as in the other helpers here, while CellRange stores the row first,
// so Range(4, 0, 5, 0) is E1:F1.
CellRange Range(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    return CellRange{static_cast<uint16_t>(firstRow), static_cast<int16_t>(firstColumn),
                     static_cast<uint16_t>(lastRow), static_cast<int16_t>(lastColumn)};
}

// Counts occupied slots, not references: a string held by three cells counts once. The tests
// compare it with a baseline taken before the work under test, and use RefCount where the number
// of holders matters.
int32_t UsedStrings() {
    int32_t used = 0;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i)
        if (g_stringPool->IsUsed(i)) ++used;
    return used;
}

// References held on compiled formulas: one per formula node and per cached
// block, so a leaked node shows here.
int32_t FormulaReferences() {
    // Unlike UsedStrings this adds up the reference counts themselves, so one reference too many
    // on a formula that is still in use changes the total.
    int32_t total = 0;
    for (int32_t i = 0; i < g_formulaPool->SlotCount(); ++i)
        if (g_formulaPool->IsUsed(i)) total += g_formulaPool->RefCount(i);
    return total;
}

// The Call ids of a block, in order.
std::vector<int> Calls(const ByteCode* code) {
    std::vector<int> ids;
    const uint8_t* tokens = code->Tokens();
    // A token is one opcode byte followed by operands whose length depends on the opcode. Stepping
    // over the operands keeps a data byte that happens to equal kOpCall from being taken for a
    // call. The id is stored low byte first: 0x34 0x12 gives 0x1234.
    for (uint32_t at = 0; at < code->length && tokens[at] != kOpEnd; at += 1 + GetOperandLength(tokens[at]))
        if (tokens[at] == kOpCall) ids.push_back(tokens[at + 1] | tokens[at + 2] << 8);
    return ids;
}

class CellActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        // g_app and g_sortSettings are globals that outlive a test, so the fields these tests
        // depend on are set again before each one.
        g_app.updateLock = 0;
        g_app.pointing = 0;
        g_app.cellArea = RECT{26, 14, 240, 300};
        g_sortSettings.SetDefaults();
        book_ = new Workbook;
        ASSERT_TRUE(book_->InitNew(3));
        sheet_ = book_->activeSheet;
    }
    void TearDown() override {
        // Allocation failure goes off first, because a test that stopped at a fatal assertion may
        // have left it on. The history is cleared while the workbook its commands were recorded on
        // still exists.
        SetAllocationFailure(-1);
        g_app.undoHistory.Clear();
        delete book_;
        g_sortSettings.SetDefaults();
        ClearError();
    }

    // Finishes the stream and runs it as the undo history does.
    void Run(ByteCodeBuilder& stream) {
        ByteCode* code = stream.Finish();
        // A fatal assertion inside a helper leaves only the helper; the calling test goes on and
        // its own checks then report the missing effect.
        ASSERT_NE(code, nullptr);
        ByteCode::Run(code, false, nullptr);
        ByteCode::Free(code);
        // With the buffer freed the same builder can be filled again, and several tests send two
        // streams through one builder this way.
        stream.FreeBuffer();
    }
    // A stream that starts on the active sheet with the range selected.
    void Begin(ByteCodeBuilder& stream, const CellRange& range) { stream.EmitSelectRange(*sheet_, &range); }

    void Put(int column, int row, const wchar_t* text) {
        Cell cell;
        // CellPosition is row, column, sheet, the reverse of this helper's argument order.
        // Swapping the first two would give a parsed formula the wrong home cell.
        CellPosition at{static_cast<uint16_t>(row), static_cast<uint16_t>(column),
                        static_cast<uint16_t>(sheet_->index)};
        ASSERT_TRUE(ParseCellInput(cell.value, text, at, nullptr, false));
        sheet_->SetCell(column, row, cell);
    }
    std::wstring Show(int column, int row) {
        wchar_t text[128];
        sheet_->GetDisplayText(column, row, text, 128);
        return text;
    }
    double Number(int column, int row) {
        const CellValue* value = sheet_->GetValuePtr(column, row);
        // -999 stands for "no number here", so an empty cell or a text cannot pass for 0 in a
        // comparison.
        return value && value->IsNumeric() ? value->GetDouble() : -999;
    }
    // -1 covers two cases: no cell is stored there, or the stored cell has no format of its own. A
    // result of 0 is different: the cell names XF 0 explicitly.
    int16_t OwnFormat(int column, int row) {
        const Cell* cell = sheet_->GetCellPtr(column, row);
        return cell ? cell->format : -1;
    }
    const XfRecord& XfOf(int column, int row) {
        // A negative index is read as XF 0, so a cell without any format reports the default look
        // instead of indexing before the table.
        int32_t index = sheet_->GetCellFormat(column, row);
        return book_->xfs[index < 0 ? 0 : index];
    }
    const FontRecord& FontOf(int column, int row) { return book_->fonts[XfOf(column, row).font]; }
    // A format of its own for the cell: XF 0 with one change.
    int16_t AddXf(const std::function<void(XfRecord&)>& change) {
        XfRecord xf = book_->xfs[0];
        change(xf);
        return static_cast<int16_t>(book_->FindOrAddXf(xf));
    }
    void SetFormat(int column, int row, int16_t format) {
        Cell cell;
        // The cell is read first so that only its format changes when it is written back and its
        // value stays. A position without a value ends up with a cell that holds just a format,
        // which the snapshot tests need for B2.
        sheet_->GetCell(column, row, cell);
        cell.format = format;
        sheet_->SetCellWithRelease(column, row, cell, false);
    }
    // A whole-number rule between 1 and 10 on the range.
    void AddRule(const CellRange& range) {
        ValidationRule rule;
        rule.Initialize();
        rule.SetType(kValidateWholeNumber);
        rule.formula1 = CompileValidationFormula(L"1");
        rule.formula2 = CompileValidationFormula(L"10");
        // The current size as insertion index puts the rule at the end of the list. A negative
        // result would mean that it was not added.
        ASSERT_GE(sheet_->validations.AddRule(rule, range, sheet_->validations.GetSize()), 0);
    }
    UndoHistory& History() { return g_app.undoHistory; }

    Workbook* book_ = nullptr;
    Sheet* sheet_ = nullptr;
};

// --- Writing cells ---------------------------------------------------------------

TEST_F(CellActionsTest, SetCellWritesValueAndFormatAndTheStreamCanRunAgain) {
    CellValue text{};
    const int32_t index = CellValue::SetString(text, L"hello");
    // Font 1 of the new workbook is the bold one; the IsBold checks of the clear and merge tests
    // rely on the same index.
    const int16_t bold = AddXf([](XfRecord& xf) { xf.font = 1; });
    ByteCodeBuilder stream;
    // An owning stream takes over the reference that SetString made. The block then holds it until
    // it is freed, which is why the count falls from 2 to 1 at the end.
    stream.OwnReferences();
    Begin(stream, Range(0, 0, 0, 0));
    // The arguments of kActSetCell go in as column, row, format and value, so this writes to B3.
    stream.EmitSmallInt(1);
    stream.EmitSmallInt(2);
    stream.EmitSmallInt(static_cast<uint16_t>(bold));
    stream.EmitConstant(text);
    stream.EmitCall(kActSetCell);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);

    // The second run writes the text over itself. The cell has to give up its earlier reference
    // then, or the count would climb to 3.
    for (int run = 0; run < 2; ++run) {
        ByteCode::Run(code, false, nullptr);
        EXPECT_EQ(Show(1, 2), L"hello");
        EXPECT_EQ(OwnFormat(1, 2), bold);
        // One reference for the token, one for the cell, whatever the runs.
        EXPECT_EQ(g_stringPool->RefCount(index), 2);
    }
    ByteCode::Free(code);
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    EXPECT_EQ(Show(1, 2), L"hello");
}

TEST_F(CellActionsTest, SetCellGivesAFormulaANodeOfItsOwnAndLeavesTheTokensNode) {
    Put(0, 0, L"5");
    Cell formula;
    CellPosition at{0, 2, 0};  // C1
    ASSERT_TRUE(ParseCellInput(formula.value, L"=A1*2", at, nullptr, false));
    // Kept to compare with the node found in the cell. If the two were one node, freeing the block
    // would take the formula away from the cell.
    FormulaNode* tokenNode = formula.value.GetFormula();
    ByteCodeBuilder stream;
    stream.OwnReferences();
    Begin(stream, Range(2, 0, 2, 0));
    stream.EmitSmallInt(2);
    stream.EmitSmallInt(0);
    stream.EmitSmallInt(0xFFFF);  // no format of its own
    stream.EmitConstant(formula.value);
    stream.EmitCall(kActSetCell);
    stream.EmitCall(kActRecalculate);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);

    ByteCode::Run(code, false, nullptr);
    ByteCode::Run(code, false, nullptr);  // a redo after an undo
    // Fetched after both runs, since the second run replaces what the first one stored in the
    // cell.
    const CellValue* stored = &sheet_->GetCellPtr(2, 0)->value;
    ASSERT_EQ(stored->type, kValueFormula);
    EXPECT_NE(stored->GetFormula(), tokenNode);
    EXPECT_EQ(stored->GetFormula()->position.column, 2);
    // The format argument travels as 16 bits, and 0xFFFF read back as int16_t is -1, the mark for
    // no format of its own.
    EXPECT_EQ(OwnFormat(2, 0), -1);
    EXPECT_EQ(Number(2, 0), 10);
    // Two runs stored a formula twice, yet only one may be on the chain: the replaced node has
    // left it and the token's node never joins it.
    EXPECT_EQ(RecalculationChain::Count(), 1);
    ByteCode::Free(code);  // the token's node goes, the cell's stays

    // With the block gone, the cell's formula must still work alone: 7 * 2 gives 14.
    Put(0, 0, L"7");
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(Number(2, 0), 14);
}

TEST_F(CellActionsTest, SetCellOutsideTheSheetWritesNothingAndKeepsNoReference) {
    const int32_t baseline = UsedStrings();
    CellValue text{};
    CellValue::SetString(text, L"lost");
    ByteCodeBuilder stream;
    stream.OwnReferences();
    // There is no column 300, so the action has to drop the write. The string then belongs to the
    // token alone and goes when Run frees the block, which brings the slot count back to the
    // baseline.
    stream.EmitSmallInt(300);  // column
    stream.EmitSmallInt(0);
    stream.EmitSmallInt(0);
    stream.EmitConstant(text);
    stream.EmitCall(kActSetCell);
    Run(stream);
    // A null row shows that the refused write did not even create the row record.
    EXPECT_EQ(sheet_->GetRow(0), nullptr);
    EXPECT_EQ(UsedStrings(), baseline);
}

// --- Sheet and selection ---------------------------------------------------------

TEST_F(CellActionsTest, ActivateSheetTakesAnIndexOfTheWorkbookOnly) {
    ByteCodeBuilder stream;
    stream.EmitSmallInt(1);
    stream.EmitCall(kActActivateSheet);
    Run(stream);
    EXPECT_EQ(book_->activeSheet, book_->sheets[1]);
    // The workbook has three sheets, so index 9 names none of them and the sheet activated before
    // stays active.
    stream.EmitSmallInt(9);
    stream.EmitCall(kActActivateSheet);
    Run(stream);
    EXPECT_EQ(book_->activeSheet, book_->sheets[1]);
}

TEST_F(CellActionsTest, SelectRangePutsTheActiveCellFirstAndExtendsByWholeRowsAndColumns) {
    struct Case {
        const char* name;
        CellRange range;
        uint16_t extend;
    } cases[] = {
        {"a block", Range(1, 2, 3, 5), kExtendFromActive},
        {"whole rows", Range(0, 4, kLastColumn, 6), kExtendFromActive | kExtendRows},
        {"whole columns", Range(2, 0, 3, kLastRow), kExtendFromActive | kExtendColumns},
        {"the whole sheet", Range(0, 0, kLastColumn, kLastRow), 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The active cell starts at J10, outside the small block and away from the first cell of
        // every case, with no extension set. Each case therefore has to move the cell and set its
        // own flags.
        g_app.MoveActiveCell(9, 9, kExtendNone, false);
        ByteCodeBuilder stream;
        Begin(stream, c.range);
        Run(stream);
        EXPECT_TRUE(sheet_->selection.range.Equals(c.range));
        EXPECT_EQ(sheet_->selection.activeColumn, c.range.firstCol);
        EXPECT_EQ(sheet_->selection.activeRow, c.range.firstRow);
        EXPECT_EQ(g_app.selectionExtend, c.extend);
    }
}

TEST_F(CellActionsTest, SelectRangeGrowsOverAMergedArea) {
    sheet_->mergedRanges.Add(Range(1, 1, 2, 3));  // B2:C4
    ByteCodeBuilder stream;
    Begin(stream, Range(0, 0, 1, 1));  // A1:B2
    Run(stream);
    // A1:B2 touches the merged area B2:C4 only at B2, but a selection may not cut through a merged
    // area, so it grows to A1:C4.
    EXPECT_TRUE(sheet_->selection.range.Equals(Range(0, 0, 2, 3)));
}

// --- Fonts and alignment ---------------------------------------------------------

TEST_F(CellActionsTest, FontActionsChangeEveryCellOfTheSelectionEmptyOnesToo) {
    struct Case {
        const char* name;
        int action;
        bool (*on)(const FontRecord&);
    } cases[] = {
        {"bold", kActSetBold, [](const FontRecord& f) { return f.weight == kFontWeightBold; }},
        {"italic", kActSetItalic, [](const FontRecord& f) { return f.IsItalic(); }},
        {"underline", kActSetUnderline, [](const FontRecord& f) { return f.underline == 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(0, 0, L"1");
        ASSERT_FALSE(c.on(FontOf(0, 0)));
        // On first, then off. The second pass leaves the attribute clear again, which the
        // ASSERT_FALSE at the start of the next case counts on.
        for (int flag : {1, 0}) {
            ByteCodeBuilder stream;
            Begin(stream, Range(0, 0, 1, 1));
            stream.EmitSmallInt(static_cast<uint16_t>(flag));
            stream.EmitCall(static_cast<uint16_t>(c.action));
            Run(stream);
            for (int column = 0; column < 2; ++column)
                for (int row = 0; row < 2; ++row) {
                    EXPECT_EQ(c.on(FontOf(column, row)), flag == 1) << column << "," << row;
                    // An empty cell gets a format of its own (back to the
                    // default look when the attribute goes).
                    EXPECT_GE(OwnFormat(column, row), flag) << column << "," << row;
                }
            // C3 lies just outside the selection A1:B2 and must keep its look.
            EXPECT_FALSE(c.on(FontOf(2, 2)));
            EXPECT_EQ(Show(0, 0), L"1");
        }
    }
}

TEST_F(CellActionsTest, AlignmentTakesTheValueOrGeneralWhenAlreadyAligned) {
    // The flag says whether the selection already has this alignment. The order counts: the first
    // pass centres the cells, so the 0 expected from the second pass is a real change back to
    // general.
    for (int flag : {0, 1}) {
        ByteCodeBuilder stream;
        Begin(stream, Range(0, 0, 1, 0));
        stream.EmitSmallInt(static_cast<uint16_t>(flag));
        stream.EmitInt(2);  // centre
        stream.EmitCall(kActSetHorizontalAlignment);
        Run(stream);
        EXPECT_EQ(XfOf(1, 0).GetHorizontalAlignment(), flag ? 0 : 2);
        EXPECT_EQ(FontOf(1, 0).weight, book_->fonts[0].weight);
    }
}

TEST_F(CellActionsTest, ApplyFormatMergesTheMaskedAttributesOfBothRecords) {
    Put(0, 0, L"0.5");
    // Font 2 is the italic one. Italic and wrapping are the two attributes that must survive the
    // action, because neither is masked.
    const int16_t italic = AddXf([](XfRecord& xf) { xf.font = 2; xf.SetWrapText(true); });
    SetFormat(0, 0, italic);
    XfRecord xf;
    xf.numberFormat = kNumberFormatPercent;
    // Wrapping is turned off in the record, but its mask entry stays unset, so the cell must
    // ignore this value and keep its own.
    xf.SetWrapText(false);
    XfMask xfMask;
    xfMask.entries[kXfMaskNumberFormat] = 1;
    // This entry lets the font take part at all; the font mask then picks the attributes within
    // it. Only the colour is picked, so the cell gets colour 10 and stays italic.
    xfMask.entries[kXfMaskFont] = 1;
    FontRecord font;
    font.colour = 10;
    FontMask fontMask;
    fontMask.entries[kFontMaskColour] = 1;
    ByteCodeBuilder stream;
    // The font's face goes in as a String token, which holds a pool reference that the finished
    // block has to release.
    stream.OwnReferences();
    Begin(stream, Range(0, 0, 0, 0));
    const int32_t before = stream.Length();
    xf.EmitArguments(stream);
    xfMask.EmitArguments(stream);
    font.EmitArguments(stream);
    fontMask.EmitArguments(stream);
    // 51 arguments: 49 SmallInts, the colour word's Int and the face's String.
    EXPECT_EQ(stream.Length() - before, 49 * 3 + 5 + 5);
    stream.EmitCall(kActApplyFormat);
    Run(stream);
    EXPECT_EQ(Show(0, 0), L"50.00%");
    EXPECT_TRUE(XfOf(0, 0).IsWrapText()) << "unmasked attributes stay";
    EXPECT_EQ(FontOf(0, 0).colour, 10);
    EXPECT_TRUE(FontOf(0, 0).IsItalic());
}

// --- Rows and columns ------------------------------------------------------------

TEST_F(CellActionsTest, RestoringRowAndColumnRecordsNeverCreatesOne) {
    Put(0, 2, L"1");
    // Setting the width of column B leaves two column records, one of them for column A. Column
    // 200 has none, so one of the two column restores below finds a record and the other does not.
    sheet_->columns.SetWidth(1, 1, 3000);
    ASSERT_EQ(sheet_->columns.entries.GetSize(), 2);
    ByteCodeBuilder stream;
    // Row 3 exists because of the value put there; row 6 has no record, and its restore must be
    // dropped without creating one.
    for (int row : {2, 5}) {
        stream.EmitSmallInt(static_cast<uint16_t>(row));
        stream.EmitSmallInt(600);
        // One word carries the custom height flag together with the outline level in its low bits,
        // here level 2.
        stream.EmitSmallInt(kRowCustomHeight | 2);
        stream.EmitSmallInt(0);
        stream.EmitCall(kActRestoreRow);
    }
    for (int column : {0, 200}) {
        stream.EmitSmallInt(static_cast<uint16_t>(column));
        stream.EmitInt(1234);
        stream.EmitSmallInt(0);
        stream.EmitSmallInt(kColumnHidden);
        stream.EmitCall(kActRestoreColumn);
    }
    Run(stream);
    EXPECT_EQ(sheet_->GetRow(2)->height, 600);
    EXPECT_EQ(sheet_->GetRowOutlineLevel(2), 2);
    EXPECT_TRUE(sheet_->IsRowHeightCustom(2));
    EXPECT_EQ(sheet_->GetRow(5), nullptr);
    EXPECT_EQ(sheet_->columns.GetWidth(0), 1234);
    EXPECT_TRUE(sheet_->columns.IsHidden(0));
    EXPECT_EQ(sheet_->columns.GetWidth(1), 3000);
    // Still two records: the restore for column 200 added nothing.
    EXPECT_EQ(sheet_->columns.entries.GetSize(), 2);
}

// --- Erase, clear, paste, recalculate ----------------------------------------------

TEST_F(CellActionsTest, ClearModesOnTheSelection) {
    // Mode 0 clears value, format and rule. Modes 1, 2 and 3 each clear one of them, in that
    // order, and 4 leaves all three alone.
    struct Case {
        int mode;
        bool valueKept;
        bool formatKept;
        bool ruleKept;
    } cases[] = {{0, false, false, false}, {1, false, true, true}, {2, true, false, true},
                 {3, true, true, false}, {4, true, true, true}};
    const int16_t bold = AddXf([](XfRecord& xf) { xf.font = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Put(0, 0, L"4");
        SetFormat(0, 0, bold);
        // Some modes keep the rule. Without this release the next case would start with two rules,
        // and its check for exactly one would fail.
        sheet_->validations.ReleaseAllRules();
        AddRule(Range(0, 0, 0, 0));
        ByteCodeBuilder stream;
        Begin(stream, Range(0, 0, 1, 1));
        stream.EmitSmallInt(static_cast<uint16_t>(c.mode));
        stream.EmitCall(kActClear);
        Run(stream);
        EXPECT_EQ(sheet_->HasValue(0, 0), c.valueKept);
        // The format is judged by its effect: once it is cleared the cell falls back to XF 0,
        // which is not bold.
        EXPECT_EQ(FontOf(0, 0).IsBold(), c.formatKept);
        EXPECT_EQ(sheet_->validations.GetSize() == 1, c.ruleKept);
    }
}

TEST_F(CellActionsTest, EraseAndUnmergeTouchOnlyWhatLiesInsideTheSelection) {
    Put(0, 0, L"1");
    Put(3, 3, L"outside");
    sheet_->mergedRanges.Add(Range(0, 0, 1, 0));  // A1:B1, inside
    sheet_->mergedRanges.Add(Range(4, 0, 5, 0));  // E1:F1, outside
    AddRule(Range(0, 0, 3, 3));
    ByteCodeBuilder stream;
    Begin(stream, Range(0, 0, 2, 2));
    stream.EmitCall(kActUnmergeCells);
    Run(stream);
    ASSERT_EQ(sheet_->mergedRanges.GetSize(), 1);
    EXPECT_TRUE(sheet_->mergedRanges[0].Equals(Range(4, 0, 5, 0)));
    EXPECT_TRUE(sheet_->HasValue(0, 0));

    // The first stream removed this merged area, so it is put back to show that erasing takes it
    // away as well.
    sheet_->mergedRanges.Add(Range(0, 0, 1, 0));
    Begin(stream, Range(0, 0, 1, 1));
    stream.EmitCall(kActEraseSelection);
    Run(stream);
    EXPECT_FALSE(sheet_->HasValue(0, 0));
    EXPECT_EQ(OwnFormat(0, 0), -1);
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 1);
    // The rule covered A1:D4 and the erased block was A1:B2. The rule must lose that part only, so
    // A1 finds no rule while D4 still finds one.
    EXPECT_EQ(sheet_->validations.FindCell(0, 0), -1);
    EXPECT_GE(sheet_->validations.FindCell(3, 3), 0);
    EXPECT_EQ(Show(3, 3), L"outside");
}

TEST_F(CellActionsTest, PasteRepeatsTheSourceOverTheSelection) {
    Put(0, 0, L"1");
    Put(0, 1, L"=A1+10");
    ByteCodeBuilder stream;
    // The target A1:A6 includes the source A1:A2, which fits into it three times, so the first
    // repetition lands on the source itself.
    Begin(stream, Range(0, 0, 0, 5));
    const CellRange source = Range(0, 0, 0, 1);
    // The operand of an area token is the raw CellRange, so its size must be the one
    // GetOperandLength reports for kOpAreaRef.
    stream.EmitToken(kOpAreaRef, &source, sizeof source);
    stream.EmitCall(kActPasteRange);
    stream.EmitCall(kActRecalculate);
    Run(stream);
    const double expected[] = {1, 11, 1, 11, 1, 11};
    // The copied formula shifts its reference with each repetition: A4 becomes =A3+10 and A6
    // becomes =A5+10, and each of those refers to a 1, hence 11 every time.
    for (int row = 0; row < 6; ++row) EXPECT_EQ(Number(0, row), expected[row]) << row;
}

TEST_F(CellActionsTest, RecalculateEvaluatesEveryFormula) {
    Put(0, 0, L"2");
    Put(1, 0, L"=A1*3");
    // A1 changes after the formula is stored, with no recalculation in between. Only the action
    // can give 4 * 3 = 12; a result computed from the earlier 2 would be 6.
    Put(0, 0, L"4");
    ByteCodeBuilder stream;
    stream.EmitCall(kActRecalculate);
    Run(stream);
    EXPECT_EQ(Number(1, 0), 12);
}

// --- Merging ---------------------------------------------------------------------

TEST_F(CellActionsTest, MergeKeepsTheFirstValueInTheTopLeftCell) {
    struct Case {
        const char* name;
        const wchar_t* a1;
        double expected;
        bool takesFormat;
    } cases[] = {{"A1 empty: B2 moves there with its format", nullptr, 7, true},
                 {"A1 holds the first value and keeps it", L"1", 1, false}};
    const int16_t bold = AddXf([](XfRecord& xf) { xf.font = 1; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before leaves a merged A1:C3 and formatted cells behind. Both must go, or the
        // bold format and the count of merged ranges would carry over.
        sheet_->EraseRange(Range(0, 0, 5, 5));
        sheet_->mergedRanges.SetSize(0);
        if (c.a1) Put(0, 0, c.a1);
        Put(1, 1, L"7");
        SetFormat(1, 1, bold);
        Put(2, 2, L"9");
        ByteCodeBuilder stream;
        // The merge takes its range as an argument and does not use the selection, so no Begin is
        // needed.
        stream.EmitRange(Range(0, 0, 2, 2));
        stream.EmitCall(kActMergeCells);
        Run(stream);
        ASSERT_EQ(sheet_->mergedRanges.GetSize(), 1);
        EXPECT_TRUE(sheet_->mergedRanges[0].Equals(Range(0, 0, 2, 2)));
        // In the first case B2's 7 is found before C3's 9, whether the area is scanned by rows or
        // by columns, and moves to A1. In the second case A1's own 1 wins and both 7 and 9 are
        // dropped.
        EXPECT_EQ(Number(0, 0), c.expected);
        EXPECT_EQ(FontOf(0, 0).IsBold(), c.takesFormat);
        EXPECT_FALSE(sheet_->HasValue(1, 1));
        EXPECT_FALSE(sheet_->HasValue(2, 2));
        EXPECT_EQ(OwnFormat(1, 1), bold) << "emptied cells keep their format";
    }
}

TEST_F(CellActionsTest, MergeOfOneCellChangesNothing) {
    Put(1, 1, L"7");
    ByteCodeBuilder stream;
    stream.EmitRange(Range(1, 1, 1, 1));
    stream.EmitCall(kActMergeCells);
    Run(stream);
    EXPECT_EQ(sheet_->mergedRanges.GetSize(), 0);
    EXPECT_EQ(Number(1, 1), 7);
}

TEST_F(CellActionsTest, AMergedFormulaSitsAtTheTopLeftWithItsNodeThere) {
    Put(1, 1, L"=2*3");
    ByteCodeBuilder stream;
    stream.EmitRange(Range(0, 0, 1, 1));
    stream.EmitCall(kActMergeCells);
    stream.EmitCall(kActRecalculate);
    Run(stream);
    const CellValue* moved = &sheet_->GetCellPtr(0, 0)->value;
    ASSERT_EQ(moved->type, kValueFormula);
    // A formula node records the cell it belongs to, so moving the value from B2 to A1 has to
    // update that position too. The single chain entry checked below shows that nothing of the
    // formula remains listed for B2.
    EXPECT_EQ(moved->GetFormula()->position.row, 0);
    EXPECT_EQ(moved->GetFormula()->position.column, 0);
    EXPECT_EQ(Number(0, 0), 6);
    EXPECT_EQ(RecalculationChain::Count(), 1);
}

// --- The selection snapshot ----------------------------------------------------------

class SnapshotTest : public CellActionsTest {
protected:
    // A1 bold 1, B1 "x", A2 =A1+1, B2 format 0 under a bold row, A3:B3 merged
    // holding "m", a rule on A1:A2 and a custom height on row 1; C1 lies
    // outside the selection A1:B3.
    void Fill() {
        bold_ = AddXf([](XfRecord& xf) { xf.font = 1; });
        Put(0, 0, L"1");
        SetFormat(0, 0, bold_);
        Put(1, 0, L"x");
        Put(0, 1, L"=A1+1");
        sheet_->GetOrCreateRow(1)->format = static_cast<uint16_t>(bold_);
        // Format 0 is not the same as no format: without it B2 would show the bold of its row. A
        // snapshot that skipped default formats would therefore bring B2 back bold.
        SetFormat(1, 1, 0);
        Put(0, 2, L"m");
        sheet_->mergedRanges.Add(Range(0, 2, 1, 2));
        AddRule(Range(0, 0, 0, 1));
        sheet_->SetRowHeight(0, 500, true);
        // A neighbour beyond the right edge of the selection, which reveals a snapshot that erases
        // or writes too far.
        Put(2, 0, L"outside");
        // A2 must hold its result 2 before the snapshot is taken, as ExpectFilled compares with
        // that value.
        RecalculationChain::RecalculateAll();
        SelectRangeOnActiveSheet(Range(0, 0, 1, 2));
    }
    void ExpectFilled() {
        EXPECT_EQ(Number(0, 0), 1);
        EXPECT_EQ(OwnFormat(0, 0), bold_);
        EXPECT_EQ(Show(1, 0), L"x");
        EXPECT_EQ(sheet_->GetCellPtr(0, 1)->value.type, kValueFormula);
        EXPECT_EQ(Number(0, 1), 2);
        EXPECT_EQ(OwnFormat(1, 1), 0) << "the default format over a bold row";
        CellValue shown;
        int16_t shownFormat = -1;
        sheet_->GetValueAndFormat(1, 1, shown, shownFormat);
        EXPECT_EQ(shownFormat, 0) << "shown in the default format";
        EXPECT_EQ(Show(0, 2), L"m");
        ASSERT_EQ(sheet_->mergedRanges.GetSize(), 1);
        EXPECT_TRUE(sheet_->mergedRanges[0].Equals(Range(0, 2, 1, 2)));
        ASSERT_EQ(sheet_->validations.GetSize(), 1);
        EXPECT_TRUE(sheet_->validations[0].range.Equals(Range(0, 0, 0, 1)));
        EXPECT_EQ(sheet_->GetRowHeight(0), 500);
        EXPECT_EQ(sheet_->GetRow(1)->format, bold_);
        EXPECT_EQ(Show(2, 0), L"outside");
    }
    int16_t bold_ = 0;
};

TEST_F(SnapshotTest, StreamBeginsWithSelectEraseUnmergeAndEndsWithRecalculation) {
    Fill();
    ByteCodeBuilder stream;
    stream.EmitSelectionSnapshot(*sheet_);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);
    std::vector<int> calls = Calls(code);
    ASSERT_GE(calls.size(), 6u);
    // The order matters. Erase and unmerge work on the selection, so it is set first. Merging
    // comes after them, or they would undo it, and before the cells are written: while they are
    // empty it has no value to move or drop.
    EXPECT_EQ(std::vector<int>(calls.begin(), calls.begin() + 5),
              (std::vector<int>{kActActivateSheet, kActSelectRange, kActEraseSelection, kActUnmergeCells,
                                kActMergeCells}));
    // Recalculation is last because a formula may refer to cells that the stream writes after it.
    EXPECT_EQ(calls.back(), kActRecalculate);
    int setCells = 0, rows = 0;
    for (int id : calls) {
        setCells += id == kActSetCell;
        rows += id == kActRestoreRow;
    }
    // B2 counts although it holds only a format. B3 lies under the merged area with nothing
    // stored, and C1 is outside, so neither is written.
    EXPECT_EQ(setCells, 5);  // A1, B1, A2, B2 (format 0), A3
    EXPECT_EQ(rows, 3);
    ByteCode::Free(code);
}

TEST_F(SnapshotTest, RunningItPutsTheSelectionBackAsItWas) {
    Fill();
    // Taken before the snapshot exists. After both runs and the release of the block the count
    // must be the same again, so the cells' strings are neither lost nor left over.
    const int32_t strings = UsedStrings();
    ByteCodeBuilder stream;
    stream.EmitSelectionSnapshot(*sheet_);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);

    // Everything changes, then the snapshot runs from another selection.
    sheet_->ClearAll(Range(0, 0, 1, 2));
    // B3 was empty at the time of the snapshot, so the stream has to remove this text instead of
    // merely writing the old values over it.
    Put(1, 2, L"new");
    sheet_->SetRowHeight(0, 900, true);
    sheet_->GetRow(1)->format = 0;
    // An extra rule and an extra merged area inside A1:B3. ExpectFilled wants exactly one of each,
    // so putting the old ones back is not enough; these must go.
    AddRule(Range(1, 0, 1, 0));
    sheet_->mergedRanges.Add(Range(0, 0, 1, 0));
    // The stream has to select A1:B3 itself. If it relied on the current selection it would erase
    // around F6 and leave the changes in place.
    SelectRangeOnActiveSheet(Range(5, 5, 5, 5));
    ByteCode::Run(code, false, nullptr);
    ExpectFilled();
    EXPECT_TRUE(sheet_->selection.range.Equals(Range(0, 0, 1, 2)));
    // It can run again, and freed it leaves the cells their own values.
    ByteCode::Run(code, false, nullptr);
    ExpectFilled();
    ByteCode::Free(code);
    ExpectFilled();
    EXPECT_EQ(UsedStrings(), strings);
    // A2 must hold a live formula of its own after the block is freed: 5 + 1 gives 6.
    Put(0, 0, L"5");
    RecalculationChain::RecalculateAll();
    EXPECT_EQ(Number(0, 1), 6);
}

TEST_F(SnapshotTest, WholeColumnsAlsoPutTheirColumnRecordsBack) {
    Put(0, 100, L"far");
    sheet_->columns.SetWidth(0, 0, 3000);
    sheet_->columns.SetHidden(1, 1, true);
    // Column records belong to the snapshot when the selection spans all rows, which is why this
    // one runs down to the last row.
    SelectRangeOnActiveSheet(Range(0, 0, 1, kLastRow));
    ByteCodeBuilder stream;
    stream.EmitSelectionSnapshot(*sheet_);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);
    sheet_->EraseRange(Range(0, 0, 1, kLastRow));
    // Erasing whole columns also resets their records. The check makes sure of that, so the 3000
    // found later can only come from the stream.
    ASSERT_EQ(sheet_->columns.GetWidth(0), sheet_->columns.defaultWidth);
    ByteCode::Run(code, false, nullptr);
    ByteCode::Free(code);
    EXPECT_EQ(sheet_->columns.GetWidth(0), 3000);
    EXPECT_TRUE(sheet_->columns.IsHidden(1));
    EXPECT_EQ(Show(0, 100), L"far");
}

TEST_F(SnapshotTest, OutOfMemoryAnywhereGivesNoStreamAndKeepsNoReference) {
    Fill();
    const int32_t strings = UsedStrings();
    const int32_t formulas = FormulaReferences();
    bool finished = false;
    int refused = 0;
    // Each pass lets one more allocation succeed before the next one fails, so every allocation
    // the snapshot makes is refused once. The loop ends with the first pass that gets through; the
    // limit of 200 stops it if none does.
    for (int successes = 0; successes < 200 && !finished; ++successes) {
        SCOPED_TRACE(successes);
        SetAllocationFailure(successes);
        ByteCodeBuilder stream;
        stream.EmitSelectionSnapshot(*sheet_);
        ByteCode* code = stream.Finish();
        // Failure is turned off before the checks, so that whatever they or the clean-up allocate
        // is not refused.
        SetAllocationFailure(-1);
        if (code) {
            EXPECT_FALSE(ErrorPending());
            finished = true;
            ByteCode::Free(code);
        } else {
            EXPECT_TRUE(OutOfMemoryPending());
            ClearError();
            ++refused;
        }
        // After this both counts must be back where they began, whether the pass produced a block
        // or not.
        stream.FreeBuffer();
        EXPECT_EQ(UsedStrings(), strings);
        EXPECT_EQ(FormulaReferences(), formulas);
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(refused, 4);  // the buffer, two validation formulas, a node, the block
    // Taking a snapshot only reads the sheet, so even the refused attempts must have left it
    // unchanged.
    ExpectFilled();
}

// --- Builders that own their references ---------------------------------------------

TEST_F(CellActionsTest, AnOwningBuilderGivesBackWhatItsTokensHeldWhenItCannotFinish) {
    const int32_t baseline = UsedStrings();
    {
        ByteCodeBuilder spent;
        spent.OwnReferences();
        spent.EmitString(L"one");
        CellValue text{};
        CellValue::SetString(text, L"two");
        spent.EmitConstant(text);
        // Both ways of adding a string hold one slot each: EmitString makes its own reference,
        // EmitConstant takes over the one made by SetString.
        ASSERT_EQ(UsedStrings(), baseline + 2);
        SetAllocationFailure(0);
        std::vector<uint8_t> big(4096);
        // 4096 bytes do not fit, and the refused growth leaves the builder spent. From here on it
        // accepts no token, and Finish returns null.
        spent.Append(big.data(), static_cast<int32_t>(big.size()));  // cannot grow
        CellValue::SetString(text, L"three");  // fails: nothing is added
        SetAllocationFailure(-1);
        CellValue::SetString(text, L"three");
        spent.EmitConstant(text);  // refused by the spent builder, given back
        EXPECT_EQ(spent.Finish(), nullptr);
        // All three strings are back while the builder is still alive: the two from its tokens and
        // the one it refused.
        EXPECT_EQ(UsedStrings(), baseline);
        ClearError();
    }
    {
        // Finish cannot allocate the block.
        ByteCodeBuilder stream;
        stream.OwnReferences();
        stream.EmitString(L"four");
        // Set only after the token is in, so the allocation that fails is the one for the block,
        // not the one for the buffer.
        SetAllocationFailure(0);
        EXPECT_EQ(stream.Finish(), nullptr);
        SetAllocationFailure(-1);
        EXPECT_EQ(UsedStrings(), baseline);
        ClearError();
    }
    {
        // A finished block holds them; the builder's buffer no longer does.
        ByteCodeBuilder stream;
        stream.OwnReferences();
        stream.EmitString(L"five");
        ByteCode* code = stream.Finish();
        ASSERT_NE(code, nullptr);
        stream.FreeBuffer();
        EXPECT_EQ(UsedStrings(), baseline + 1);
        ByteCode::Free(code);
        EXPECT_EQ(UsedStrings(), baseline);
    }
    {
        // Without ownership the caller keeps the references (the compiler
        // releases its strings itself).
        ByteCodeBuilder compiler;
        compiler.EmitString(L"six");
        compiler.FreeBuffer();
        // "six" stays in the pool, one slot above the baseline. This block has to come last, since
        // the ones before it compare with the baseline.
        EXPECT_EQ(UsedStrings(), baseline + 1);
    }
}

// --- Typed entries -------------------------------------------------------------------

TEST_F(CellActionsTest, TypingRecordsOneEntryThatUndoesAndRedoes) {
    MessageBoxCapture boxes;
    // Put writes straight to the sheet and bypasses the history, so the one entry expected below
    // is the typed one.
    Put(1, 1, L"old");
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    EXPECT_EQ(g_app.EnterTextInActiveCell(L"=3*4"), 1);
    EXPECT_EQ(Number(1, 1), 12);
    ASSERT_EQ(History().entries.GetSize(), 1);
    EXPECT_STREQ(History().GetUndoDescription(), L"Typing in B2");
    EXPECT_EQ(book_->modified, 1);
    const std::vector<int> doCalls = Calls(History().entries[0].doCode);
    EXPECT_EQ(doCalls, (std::vector<int>{kActActivateSheet, kActSelectRange, kActSetCell, kActRecalculate}));
    History().Undo();
    EXPECT_EQ(Show(1, 1), L"old");
    History().Redo();
    EXPECT_EQ(Number(1, 1), 12);
    EXPECT_TRUE(boxes.Messages().empty());
}

TEST_F(CellActionsTest, TheParsedKindProposesTheNumberFormat) {
    const int16_t dayMonthYear = AddXf([](XfRecord& xf) { xf.numberFormat = kNumberFormatDayMonthYear; });
    const int16_t fixed = AddXf([](XfRecord& xf) { xf.numberFormat = kNumberFormatFixed2; });
    const int16_t text = AddXf([](XfRecord& xf) { xf.numberFormat = kNumberFormatText; });
    const int16_t wrap = AddXf([](XfRecord& xf) { xf.SetWrapText(true); });
    struct Case {
        const char* name;
        int16_t format;
        const wchar_t* typed;
        int32_t numberFormat;
        uint8_t type;
    } cases[] = {
        {"a percentage", -1, L"50%", kNumberFormatPercent, kValueNumber},
        {"a percentage over 2 decimals", fixed, L"50%", kNumberFormatPercent, kValueNumber},
        {"a plain number keeps its format", fixed, L"3", kNumberFormatFixed2, kValueNumber},
        {"a date into General", -1, L"12/3/2024", kNumberFormatShortDate, kValueDateTime},
        {"a date into a date format", dayMonthYear, L"12/3/2024", kNumberFormatDayMonthYear, kValueDateTime},
        {"a time", -1, L"14:30", kNumberFormatTime24, kValueDateTime},
        {"a text-formatted cell takes a formula as text", text, L"=1+1", kNumberFormatText, kValueString},
        {"wrapped text", wrap, L"abc", kNumberFormatGeneral, kValueString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the number format proposed in one case would be the starting format of the
        // next.
        sheet_->EraseRange(Range(0, 0, 0, 0));
        if (c.format >= 0) SetFormat(0, 0, c.format);
        g_app.MoveActiveCell(0, 0, kExtendNone, false);
        ASSERT_EQ(CommitCellEntry(c.typed), 1);
        EXPECT_EQ(XfOf(0, 0).numberFormat, c.numberFormat);
        EXPECT_EQ(sheet_->GetValueType(0, 0), c.type);
        // The history is not cleared between the cases, so entries pile up; top is one past the
        // newest, and top - 1 is the entry just recorded.
        const std::vector<int> calls = Calls(History().entries[History().top - 1].doCode);
        // Only the cell with wrapped text needs its row height fitted, and that call must be the
        // last in its stream. In the other cases the stream must end with a different call.
        EXPECT_EQ(calls.back() == kActAutoFitRows, c.format == wrap);
    }
}

TEST_F(CellActionsTest, ARefusedEntryRecordsNothingAndKeepsNothing) {
    AddRule(Range(0, 0, 0, 0));
    Put(0, 0, L"3");
    // Cleared after the setup, so the final check of modified speaks of the refused entries alone.
    book_->SetModified(false);
    const int32_t strings = UsedStrings();
    const int32_t formulas = FormulaReferences();
    g_app.MoveActiveCell(0, 0, kExtendNone, false);
    {
        MessageBoxCapture boxes(IDOK);
        // The rule wants a whole number from 1 to 10. A text breaks it, which shows one message
        // box and returns 0.
        EXPECT_EQ(CommitCellEntry(L"eleven"), 0);
        EXPECT_EQ(boxes.Messages().size(), 1u);
        EXPECT_EQ(CommitCellEntry(L"=20"), 0) << "a formula is no whole number";
    }
    // A formula that does not parse is refused in another way: it leaves a pending error, so it is
    // tested outside the message box capture.
    EXPECT_EQ(CommitCellEntry(L"=1+"), 0);
    EXPECT_TRUE(ErrorPending());
    ClearError();
    EXPECT_EQ(History().entries.GetSize(), 0);
    EXPECT_EQ(Number(0, 0), 3);
    // Each refused text had been parsed or was being parsed, so its string or formula node must
    // have been released on the way out.
    EXPECT_EQ(UsedStrings(), strings);
    EXPECT_EQ(FormulaReferences(), formulas);
    EXPECT_EQ(book_->modified, 0);
}

TEST_F(CellActionsTest, AnUnchangedTextRecordsNothingUnlessTheCellIsValidated) {
    Put(0, 0, L"3");
    g_app.MoveActiveCell(0, 0, kExtendNone, false);
    // Unchanged text still returns 1: the entry counts as accepted, there is just nothing to
    // record.
    EXPECT_EQ(CommitCellEntry(L"3"), 1);
    EXPECT_EQ(History().entries.GetSize(), 0);
    AddRule(Range(0, 0, 0, 0));
    // On a validated cell the same text takes the full path. 3 lies within 1 to 10, so it is
    // accepted and this time recorded.
    EXPECT_EQ(CommitCellEntry(L"3"), 1);
    EXPECT_EQ(History().entries.GetSize(), 1);
}

TEST_F(CellActionsTest, AnEntryIntoAMergedAreaGoesToItsTopLeftCell) {
    sheet_->mergedRanges.Add(Range(1, 1, 2, 2));
    // C3 is the far corner of the merged B2:C3. The value, and the address in the undo text, must
    // both be those of B2.
    g_app.MoveActiveCell(2, 2, kExtendNone, false);
    EXPECT_EQ(CommitCellEntry(L"8"), 1);
    EXPECT_EQ(Number(1, 1), 8);
    EXPECT_FALSE(sheet_->HasValue(2, 2));
    EXPECT_STREQ(History().GetUndoDescription(), L"Typing in B2");
}

TEST_F(CellActionsTest, OutOfMemoryAnywhereInAnEntryRecordsAllOrNothing) {
    // A1 depends on the cell being typed into, so recalculating the entry involves a second
    // formula besides the new one.
    Put(0, 0, L"=B2");
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    bool entered = false;
    int refused = 0;
    for (int successes = 0; successes < 300 && !entered; ++successes) {
        SCOPED_TRACE(successes);
        // Every pass starts from the same state, and the counts are taken only after it is
        // rebuilt. Otherwise strings held by earlier history entries would distort them.
        History().Clear();
        Put(1, 1, L"first");
        RecalculationChain::RecalculateAll();
        const int32_t strings = UsedStrings();
        const int32_t formulas = FormulaReferences();
        SetAllocationFailure(successes);
        const int32_t result = g_app.EnterTextInActiveCell(L"=1+2");
        SetAllocationFailure(-1);
        const bool pending = ErrorPending();
        ClearError();
        if (result == 1) {
            // Recorded: even a run that ran short of memory undoes cleanly.
            EXPECT_EQ(History().entries.GetSize(), 1);
            // Result 1 with an error pending means that the command was recorded but memory ran
            // out while it ran. The loop goes on until an entry is recorded without any error.
            entered = !pending;
            if (entered) {
                EXPECT_EQ(Number(1, 1), 3);
            }
            // Undone in both cases, as a recorded entry must bring back "first" even if its own
            // run was cut short.
            History().Undo();
            EXPECT_EQ(Show(1, 1), L"first");
            continue;
        }
        // Nothing recorded, nothing run, nothing kept.
        ++refused;
        EXPECT_TRUE(pending);
        EXPECT_EQ(History().entries.GetSize(), 0);
        EXPECT_EQ(Show(1, 1), L"first");
        EXPECT_EQ(UsedStrings(), strings);
        EXPECT_EQ(FormulaReferences(), formulas);
    }
    EXPECT_TRUE(entered);
    EXPECT_GT(refused, 5);
}

// --- The Sort command --------------------------------------------------------------

TEST_F(CellActionsTest, SortStreamsLoadTheSettingsAndUndoToTheSnapshot) {
    Put(0, 0, L"3");
    Put(0, 1, L"1");
    Put(0, 2, L"2");
    SelectRangeOnActiveSheet(Range(0, 0, 0, 2));
    g_sortSettings.key1 = 0;
    // 0 means descending, so 3, 1, 2 becomes 3, 2, 1.
    g_sortSettings.ascending1 = 0;
    ASSERT_TRUE(PushSortCommand());
    EXPECT_EQ(Number(0, 0), 3);
    EXPECT_EQ(Number(0, 1), 2);
    EXPECT_EQ(Number(0, 2), 1);
    EXPECT_STREQ(History().GetUndoDescription(), L"Sort");
    EXPECT_EQ(Calls(History().entries[0].doCode),
              (std::vector<int>{kActActivateSheet, kActSelectRange, kActSort, kActRecalculate}));
    // The undo stream is the selection snapshot, which ends with a recalculation like the one
    // tested above.
    EXPECT_EQ(Calls(History().entries[0].undoCode).back(), kActRecalculate);
    // The settings come from the stream, not from the record.
    g_sortSettings.SetDefaults();
    History().Undo();
    EXPECT_EQ(Number(0, 0), 3);
    EXPECT_EQ(Number(0, 1), 1);
    History().Redo();
    EXPECT_EQ(Number(0, 1), 2);
    // Redo loaded the recorded settings back into the global record, replacing the defaults set
    // before the undo.
    EXPECT_EQ(g_sortSettings.ascending1, 0);
}

TEST_F(CellActionsTest, SortKeysOutsideTheSelectionLeaveTheDataUnchanged) {
    // Key 1 falls on column B right beside the selection, 5 lies further to the right and -3 is no
    // column at all.
    for (int32_t key : {1, 5, -3}) {
        SCOPED_TRACE(key);
        Put(0, 0, L"3");
        Put(0, 1, L"1");
        Put(1, 0, L"1");
        Put(1, 1, L"2");
        SelectRangeOnActiveSheet(Range(0, 0, 0, 1));  // A1:A2; column B lies outside
        // The defaults come back first, so key1 is the only setting that differs between the
        // passes.
        g_sortSettings.SetDefaults();
        g_sortSettings.key1 = key;
        PushSortCommand();
        EXPECT_EQ(Number(0, 0), 3);
        EXPECT_EQ(Number(0, 1), 1);
        EXPECT_EQ(Number(1, 0), 1);
    }
}

TEST_F(CellActionsTest, SortOfASelectionHoldingAMergedRangeIsRefused) {
    Put(0, 0, L"2");
    Put(0, 2, L"1");
    sheet_->mergedRanges.Add(Range(0, 0, 1, 0));
    SelectRangeOnActiveSheet(Range(0, 0, 1, 2));
    g_sortSettings.key1 = 0;
    // The refusal comes before anything is recorded: the error is set, the history stays empty and
    // A1 keeps its 2.
    EXPECT_FALSE(PushSortCommand());
    EXPECT_EQ(g_errorState.code, kErrSortMerged);
    ClearError();
    EXPECT_EQ(History().entries.GetSize(), 0);
    EXPECT_EQ(Number(0, 0), 2);
}

}  // namespace
