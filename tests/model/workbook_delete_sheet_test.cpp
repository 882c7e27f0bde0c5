/*
 * Checks how Workbook::DeleteSheet rewrites the sheet numbers inside compiled 3-D references. The
 * formulas are built byte by byte, stored in g_formulaPool and tied to cells through a FormulaNode
 * that carries the pool slot. After the delete, the test reads the tokens back through the same
 * slots and compares opcode and sheet bytes.
 */
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/defined_names.h"
#include "formula/recalc_chain.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// A compiled 3-D area reference token of the own workbook.
void EmitArea3D(ByteCodeBuilder& builder, uint8_t first, uint8_t last) {
    // Behind the opcode come kind, book, first sheet, last sheet and eight bytes of range. In the
    // finished token the book is therefore byte 2 and the sheets are bytes 3 and 4, which First3D
    // and PutFormula rely on.
    uint8_t operand[12] = {kValueAreaRef3D, 0, first, last};
    CellRange range{0, 0, 1, 1};
    std::memcpy(operand + 4, &range, 8);
    builder.EmitToken(kOpAreaRef3D, operand, 12);
}

struct Token3D {
    uint8_t opcode, first, last;
};

Token3D First3D(const ByteCode* code) {
    const uint8_t* t = code->Tokens();
    return {t[0], t[3], t[4]};
}

// Puts a formula made of one 3-D reference on a sheet; returns its pool slot.
int32_t PutFormula(Workbook& book, int32_t sheet, uint8_t first, uint8_t last, uint8_t book3d = 0) {
    ByteCodeBuilder builder;
    EmitArea3D(builder, first, last);
    ByteCode* code = builder.Finish();
    code->Tokens()[2] = book3d;
    int32_t slot = g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1);
    // The pool keeps its own copy, so the built code can go; later reads use the slot.
    WorkbookFree(code);
    FormulaNode* node = FormulaNode::Create(slot, CellPosition{0, 0, static_cast<uint16_t>(sheet)});
    Cell cell;
    cell.value.SetFormula(node);
    // The row comes from the sheet pair, which keeps formulas on one sheet apart: 0 and 2 give row
    // 2, 1 and 3 give row 13.
    book.sheets[sheet]->SetCell(0, static_cast<int32_t>(first) * 10 + last, cell);
    return slot;
}

const ByteCode* Code(int32_t slot) { return static_cast<const ByteCode*>(g_formulaPool->Get(slot)); }

TEST(WorkbookDeleteSheet, ThreeDReferencesFollowTheSheets) {
    ResetProgramState();
    Workbook book;
    book.InitNew(4);  // sheets 0..3; the second (1) will go
    int32_t span = PutFormula(book, 3, 0, 2);       // Sheet1:Sheet3
    int32_t onDeleted = PutFormula(book, 3, 1, 1);  // Sheet2 alone
    int32_t after = PutFormula(book, 0, 2, 3);      // Sheet3:Sheet4
    int32_t startsAt = PutFormula(book, 0, 1, 3);   // Sheet2:Sheet4
    int32_t before = PutFormula(book, 2, 0, 0);     // Sheet1 alone
    int32_t linked = PutFormula(book, 0, 1, 1, 1);  // a linked book's second sheet

    ByteCodeBuilder nameBuilder;
    EmitArea3D(nameBuilder, 1, 1);
    DefinedName name;
    // A name holds its code directly and not through the pool, so DeleteSheet has to reach it
    // separately.
    name.code = nameBuilder.Finish();
    book.definedNames->Add(name);

    ASSERT_TRUE(book.DeleteSheet(1));

    struct Case {
        int32_t slot;
        Token3D expected;
    };
    // Numbers above 1 drop by one, so 0..2 becomes 0..1. A range that starts on the deleted sheet
    // keeps its start, now the next sheet: 1..3 becomes 1..2. A reference to the deleted sheet
    // alone changes its opcode and keeps its operands.
    const Case cases[] = {
        {span, {kOpAreaRef3D, 0, 1}},
        {onDeleted, {kOpBadArea3D, 1, 1}},
        {after, {kOpAreaRef3D, 1, 2}},
        {startsAt, {kOpAreaRef3D, 1, 2}},
        {before, {kOpAreaRef3D, 0, 0}},
        {linked, {kOpAreaRef3D, 1, 1}},
    };
    for (const Case& c : cases) {
        Token3D got = First3D(Code(c.slot));
        EXPECT_EQ(got.opcode, c.expected.opcode) << "slot " << c.slot;
        EXPECT_EQ(got.first, c.expected.first) << "slot " << c.slot;
        EXPECT_EQ(got.last, c.expected.last) << "slot " << c.slot;
    }
    EXPECT_EQ(First3D((*book.definedNames)[0].code).opcode, kOpBadArea3D);
    EXPECT_EQ(Code(span)->length, 14u) << "operands keep their size";

    // Formulas of the sheets after the deleted one moved down with them.
    const Sheet* last = book.sheets[2];
    const Cell* cell = last->GetCellPtr(0, 2);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->value.GetFormula()->position.sheet, 2);
    EXPECT_GE(g_formulaPool->FreeHead(), 0) << "the free list is rebuilt";
}

}  // namespace
