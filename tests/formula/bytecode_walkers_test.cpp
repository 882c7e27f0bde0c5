/*
 * Exercises the functions that walk a byte code block token by token to count references,
 * duplicate, renumber for saving and loading, and compare. A block is a 4-byte length followed by
 * that many token bytes, built here with ByteCodeBuilder or laid out by hand. What a walker did
 * shows in the reference counts of the global string and formula pools and in the bytes of the
 * block. ByteCode::Free gives back the references a block holds and frees it, while WorkbookFree
 * drops the memory alone, so each test chooses by whether the block still owns references.
 */
#include <string>
#include <vector>

#include "bytecode_test_util.h"
#include "formula/bytecode_builder.h"
#include "formula/recalc_chain.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The offset is that of the operand, one past the opcode byte. Operands follow one-byte opcodes
// without padding, so the index may be unaligned and is copied out with memcpy.
int32_t StringAt(const ByteCode* code, uint32_t offset) {
    int32_t index;
    std::memcpy(&index, code->Tokens() + offset, 4);
    return index;
}

// A bytewise copy that takes no reference: the string or node in the result still belongs to the
// block and must not be released through it.
CellValue ConstantAt(const ByteCode* code, uint32_t offset) {
    CellValue value;
    std::memcpy(&value, code->Tokens() + offset, sizeof value);
    return value;
}

// The bytes include the 4-byte length header. No reference is taken for strings named in them, so
// a block made here owns none until a load or AddReferences counts them.
ByteCode* CopyOf(const Bytes& bytes) {
    auto* code = static_cast<ByteCode*>(WorkbookAlloc(bytes.size()));
    std::memcpy(code, bytes.data(), bytes.size());
    return code;
}

// Each test starts from a reset program state, because the pools and the error state are global.
// Switching the allocation failure off in TearDown covers a test that a failed ASSERT leaves while
// it is still armed.
class ByteCodeWalkersTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { SetAllocationFailure(-1); }
};

TEST_F(ByteCodeWalkersTest, OperandLengthsFollowTheOpcodeTable) {
    const uint8_t expected[kOpcodeCount] = {0, 8, 3, 12, 2, 0, 0, 0, 0, 0, 0, 4, 4, 4, 8, 12, 12, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 2, 1, 12, 12, 4, 8, 8, 2, 2, 2, 0, 2, 2, 2, 4, 4};
    // Runs over all 256 values of a byte, so opcodes at or beyond kOpcodeCount are also looked up
    // and must give kInvalidOperand. Walkers need that answer to stop at a bad byte.
    for (int op = 0; op < 256; ++op) {
        uint8_t want = op < kOpcodeCount ? expected[op] : kInvalidOperand;
        EXPECT_EQ(GetOperandLength(static_cast<uint8_t>(op)), want) << "opcode " << op;
    }
}

// --- References ---------------------------------------------------------------------

TEST_F(ByteCodeWalkersTest, StringTokensAndStringConstantsCountReferences) {
    ByteCodeBuilder builder;
    builder.EmitString(L"one");          // tokens 0..4
    CellValue two;
    CellValue::SetString(two, L"two");
    builder.EmitConstant(two);           // 5..17, takes over the reference
    builder.EmitOperator(kOpConcat);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    int32_t one = StringAt(code, 1);
    int32_t second = ConstantAt(code, 6).GetInt();
    EXPECT_EQ(g_stringPool->RefCount(one), 1);
    EXPECT_EQ(g_stringPool->RefCount(second), 1);

    ByteCode::AddReferences(code);
    EXPECT_EQ(g_stringPool->RefCount(one), 2);
    EXPECT_EQ(g_stringPool->RefCount(second), 2);
    ByteCode::ReleaseReferences(code);
    EXPECT_EQ(g_stringPool->RefCount(one), 1);
    EXPECT_EQ(g_stringPool->RefCount(second), 1);
    // 5 bytes for the String, 13 for the Constant, 1 for Concat and 1 for End.
    EXPECT_EQ(code->length, 20u);  // the block itself is untouched
    // This takes both counts from 1 to 0, which frees the pool entries. The block still names
    // them, so it is dropped with WorkbookFree; ByteCode::Free would release them again.
    ByteCode::ReleaseReferences(code);
    EXPECT_FALSE(g_stringPool->IsUsed(one));
    EXPECT_FALSE(g_stringPool->IsUsed(second));
    WorkbookFree(code);
}

TEST_F(ByteCodeWalkersTest, DuplicateOwnsItsOwnReferences) {
    ByteCodeBuilder builder;
    builder.EmitString(L"shared");
    builder.EmitNumber(4.0);
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    int32_t index = StringAt(code, 1);

    ByteCode* copy = ByteCode::Duplicate(code);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(ByteCode::Equals(code, copy));
    EXPECT_EQ(g_stringPool->RefCount(index), 2);
    // The copy must have counted the string for itself, otherwise freeing the original would free
    // the entry that the copy still names.
    ByteCode::Free(code);
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(index)), L"shared");
    ByteCode::Free(copy);
    EXPECT_FALSE(g_stringPool->IsUsed(index));
}

TEST_F(ByteCodeWalkersTest, FormulaConstantsOwnTheirNodes) {
    // An undo stream restores a formula cell through a Constant holding a
    // node of its own, which holds a FormulaPool reference.
    ByteCodeBuilder formula;
    formula.EmitNumber(1.0);
    ByteCode* body = formula.Finish();
    ASSERT_NE(body, nullptr);
    // The last argument is the starting reference count. That one reference passes to the node
    // created below, which is why the count is 2, not 3, once the block has been duplicated.
    int32_t pooled = g_formulaPool->Add(body, static_cast<int32_t>(body->TotalSize()), 1);
    WorkbookFree(body);
    FormulaNode* node = FormulaNode::Create(pooled, CellPosition{4, 2, 0});
    ASSERT_NE(node, nullptr);
    CellValue value;
    value.SetFormula(node);
    ByteCodeBuilder stream;
    stream.EmitConstant(value);
    ByteCode* code = stream.Finish();
    ASSERT_NE(code, nullptr);

    ByteCode* copy = ByteCode::Duplicate(code);
    ASSERT_NE(copy, nullptr);
    // The Constant is the first token, so its value starts at offset 1. The copy needs a node of
    // its own, since each block destroys its node when freed.
    FormulaNode* copied = ConstantAt(copy, 1).GetFormula();
    EXPECT_NE(copied, node);
    EXPECT_EQ(copied->poolIndex, node->poolIndex);
    EXPECT_EQ(copied->position.row, 4);
    EXPECT_EQ(copied->position.column, 2);
    EXPECT_EQ(g_formulaPool->RefCount(pooled), 2);

    ByteCode::Free(copy);
    EXPECT_EQ(g_formulaPool->RefCount(pooled), 1);
    ByteCode::Free(code);
    EXPECT_FALSE(g_formulaPool->IsUsed(pooled));
}

TEST_F(ByteCodeWalkersTest, FormulaConstantWithoutMemoryForANodeBecomesEmpty) {
    ByteCodeBuilder formula;
    formula.EmitNumber(1.0);
    ByteCode* body = formula.Finish();
    int32_t pooled = g_formulaPool->Add(body, static_cast<int32_t>(body->TotalSize()), 1);
    WorkbookFree(body);
    CellValue value;
    value.SetFormula(FormulaNode::Create(pooled, CellPosition{0, 0, 0}));
    ByteCodeBuilder stream;
    stream.EmitConstant(value);
    ByteCode* code = stream.Finish();

    SetAllocationFailure(1);  // the copy of the block succeeds, the node does not
    ByteCode* copy = ByteCode::Duplicate(code);
    // Switched off before the checks, so that nothing after the call under test fails for lack of
    // memory.
    SetAllocationFailure(-1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    // The copy is still returned, but with an empty value in place of the node. Keeping the
    // pointer to the original's node would have both blocks destroy it.
    EXPECT_EQ(ConstantAt(copy, 1).type, kValueEmpty);
    EXPECT_EQ(g_formulaPool->RefCount(pooled), 1);
    ByteCode::Free(copy);
    ByteCode::Free(code);
    EXPECT_FALSE(g_formulaPool->IsUsed(pooled));
}

TEST_F(ByteCodeWalkersTest, WalkersStayInsideADamagedBlock) {
    // A String token whose operand is cut by the end of the block, which
    // ends right before an inaccessible page.
    ByteCodeBuilder builder;
    builder.EmitString(L"kept");
    ByteCode* code = builder.Finish();
    int32_t index = StringAt(code, 1);
    // The length of 4 covers the opcode and three of the four operand bytes. They spell the index
    // of a live string, so a walker that acted on the cut token would disturb the count checked
    // below, or read into the guarded page.
    Bytes bytes{4, 0, 0, 0, kOpString, static_cast<uint8_t>(index), 0, 0};
    GuardedBytes guarded(bytes);
    auto* damaged = reinterpret_cast<ByteCode*>(guarded.data());
    ByteCode::ReleaseReferences(damaged);
    ByteCode::AddReferences(damaged);
    ByteCode::RenumberForSave(damaged, nullptr);
    EXPECT_EQ(g_stringPool->RefCount(index), 1);
    EXPECT_EQ(Bytes(guarded.data(), guarded.data() + guarded.size()), bytes);
    ByteCode::Free(code);
}

// --- Renumbering ----------------------------------------------------------------------

struct Renumbering {
    // The results differ from the inputs, so a translated number can be told from an untouched
    // one: name 5 becomes 105 and book 2 becomes 20.
    static int32_t Name(void*, uint16_t index) { return index + 100; }
    static int32_t Book(void*, uint8_t book) { return book * 10; }
};

// String "a", String "b", Name 5, CellRef3D book 0, AreaRef3D book 2.
ByteCode* BuildNamedBlock(int32_t* a, int32_t* b) {
    ByteCodeBuilder builder;
    builder.EmitString(L"a");  // 0..4
    builder.EmitString(L"b");  // 5..9
    uint16_t name = 5;
    builder.EmitToken(kOpName, &name, 2);  // 10..12
    // The book is the second operand byte. The CellRef3D starts at 13, so its book is at 15; the
    // AreaRef3D starts at 26, so its book is at 28.
    uint8_t ref3d[12] = {8, 0, 1, 1, 3, 0, 2, 0, 0, 0, 0, 0};
    builder.EmitToken(kOpCellRef3D, ref3d, 12);  // 13..25
    uint8_t area3d[12] = {9, 2, 0, 0, 0, 0, 0, 0, 9, 0, 1, 0};
    builder.EmitToken(kOpAreaRef3D, area3d, 12);  // 26..38
    ByteCode* code = builder.Finish();
    *a = StringAt(code, 1);
    *b = StringAt(code, 6);
    return code;
}

TEST_F(ByteCodeWalkersTest, RenumberForSaveUsesSaveNumbers) {
    int32_t a, b;
    ByteCode* code = BuildNamedBlock(&a, &b);
    // In a fresh pool the two strings get slots 0 and 1. Crossing the save numbers shows whether
    // the slot or the save number was written.
    g_stringPool->Header(a)->saveIndex = 1;
    g_stringPool->Header(b)->saveIndex = 0;
    // Copied before the first renumbering, which rewrites the tokens in place. Duplicating
    // afterwards would count references for save numbers as if they were slots.
    ByteCode* copy = ByteCode::Duplicate(code);

    ByteCode::RenumberForSave(code, nullptr);  // strings only
    EXPECT_EQ(StringAt(code, 1), 1);
    EXPECT_EQ(StringAt(code, 6), 0);
    EXPECT_EQ(code->Tokens()[11], 5);   // name unchanged
    EXPECT_EQ(code->Tokens()[28], 2);   // book unchanged

    SaveNumbering numbering;
    numbering.nameSaveIndex = Renumbering::Name;
    numbering.bookSaveIndex = Renumbering::Book;
    ByteCode::RenumberForSave(copy, &numbering);
    EXPECT_EQ(StringAt(copy, 1), 1);
    EXPECT_EQ(StringAt(copy, 6), 0);
    EXPECT_EQ(copy->Tokens()[11], 105);
    EXPECT_EQ(copy->Tokens()[15], 0);   // own workbook stays 0
    EXPECT_EQ(copy->Tokens()[28], 20);
    // Saved numbers are not references: only the original's are released.
    WorkbookFree(copy);
    WorkbookFree(code);
}

TEST_F(ByteCodeWalkersTest, SaveThenLoadIntoAnotherWorkbookRestoresTheBlock) {
    // The source workbook: a freed string leaves a hole, so slots and save
    // numbers differ.
    CellValue junk;
    CellValue::SetString(junk, L"junk");
    ByteCodeBuilder builder;
    builder.EmitString(L"alpha");                 // 0..4
    CellValue gamma;
    CellValue::SetString(gamma, L"gamma");
    builder.EmitConstant(gamma);                  // 5..17
    builder.EmitString(L"beta");                  // 18..22
    uint16_t name = 3;
    builder.EmitToken(kOpName, &name, 2);         // 23..25
    uint8_t ref3d[12] = {8, 1, 0, 0, 7, 0, 1, 0, 0, 0, 0, 0};
    builder.EmitToken(kOpCellRef3D, ref3d, 12);   // 26..38
    builder.EmitCall(3, 3);                       // 39..42
    ByteCode* code = builder.Finish();
    ASSERT_NE(code, nullptr);
    // Released only now, after the other strings took their slots. With the hole at slot 0, alpha,
    // gamma and beta stay at 1 to 3 and are saved as 0 to 2.
    CellValue::Release(junk, false);

    // Writer: number the used strings densely in slot order, then save a
    // renumbered copy of the block.
    g_stringPool->DetachFreeList();
    std::vector<std::wstring> savedStrings;
    for (int32_t i = 0; i < g_stringPool->SlotCount(); ++i) {
        if (!g_stringPool->IsUsed(i)) continue;
        g_stringPool->Header(i)->saveIndex = static_cast<int32_t>(savedStrings.size());
        savedStrings.push_back(static_cast<const wchar_t*>(g_stringPool->Get(i)));
    }
    // A plain byte copy without references, because its string operands are about to become save
    // numbers. It is therefore dropped with WorkbookFree.
    ByteCode* saved = static_cast<ByteCode*>(WorkbookAlloc(code->TotalSize()));
    std::memcpy(saved, code, code->TotalSize());
    SaveNumbering numbering;
    // Name 3 is saved as 0 and book 1 as 1. The maps on the reading side undo this: nameMap[0] is
    // 3 and bookMap[1] is 1.
    numbering.nameSaveIndex = [](void*, uint16_t) -> int32_t { return 0; };
    numbering.bookSaveIndex = [](void*, uint8_t) -> int32_t { return 1; };
    ByteCode::RenumberForSave(saved, &numbering);
    Bytes file = BlockBytes(saved);
    WorkbookFree(saved);
    // Undoes the detaching above before the strings of the block are released and their slots
    // become free.
    g_stringPool->RebuildFreeList();
    // Taken while the tokens still hold slot numbers, for the comparison after the load.
    const Bytes original = BlockBytes(code);
    ByteCode::Free(code);
    ASSERT_EQ(savedStrings.size(), 3u);

    // Reader, pasting into a workbook that already has strings: every saved
    // string gets a new slot (with no reference yet) and a map entry.
    ResetDocumentMemory();
    CellValue present;
    // This string takes a slot first, so the slots in the map differ from the save numbers 0 to 2
    // and a skipped translation would show.
    CellValue::SetString(present, L"present");
    std::vector<int32_t> stringMap;
    // The pool takes the size in bytes with the terminator: alpha needs (5 + 1) * 2 = 12. The
    // count starts at 0, as the load adds one for each token.
    for (const std::wstring& text : savedStrings)
        stringMap.push_back(g_stringPool->Add(text.c_str(), static_cast<int32_t>((text.size() + 1) * 2), 0));
    const int32_t nameMap[1] = {3};
    const int32_t bookMap[2] = {0, 1};
    LoadIndexMaps maps;
    maps.strings = stringMap.data();
    maps.stringCount = static_cast<int32_t>(stringMap.size());
    maps.names = nameMap;
    maps.nameCount = 1;
    maps.books = bookMap;
    maps.bookCount = 2;
    ByteCode* loaded = CopyOf(file);
    // Starts at a value that is neither answer, so the check below proves that the call wrote it.
    int32_t isVolatile = -1;
    ASSERT_TRUE(ByteCode::RenumberAfterLoad(loaded, &maps, &isVolatile));
    EXPECT_EQ(isVolatile, 0);

    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(StringAt(loaded, 1))), L"alpha");
    EXPECT_STREQ(CellValue::GetString(ConstantAt(loaded, 6)), L"gamma");
    EXPECT_STREQ(static_cast<const wchar_t*>(g_stringPool->Get(StringAt(loaded, 19))), L"beta");
    for (int32_t index : stringMap) EXPECT_EQ(g_stringPool->RefCount(index), 1);
    // Everything but the string numbers is as it was before the save.
    Bytes now = BlockBytes(loaded);
    // Positions in the whole block, so each starts with the 4 bytes of the length. The operand of
    // alpha is at token offset 1 and that of beta at 19; gamma's index lies 4 bytes into the value
    // at offset 6.
    for (uint32_t at : {4u + 1, 4u + 5 + 1 + 4, 4u + 19}) {
        for (uint32_t k = 0; k < 4; ++k) now[at + k] = original[at + k];
    }
    EXPECT_EQ(now, original);

    ByteCode::Free(loaded);
    for (int32_t index : stringMap) EXPECT_FALSE(g_stringPool->IsUsed(index));
    EXPECT_TRUE(g_stringPool->IsUsed(present.GetInt()));
}

TEST_F(ByteCodeWalkersTest, LoadWithoutMapsKeepsNumbersAndAddsReferences) {
    // File mode: a fresh pool gives the strings their save numbers as slots.
    int32_t first = g_stringPool->Add(L"x", 4, 0);
    int32_t second = g_stringPool->Add(L"y", 4, 0);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    // Three String tokens of 5 bytes and the End make a length of 16. String 1 appears twice and
    // string 0 once, which gives the counts 2 and 1 after the load.
    Bytes file{16, 0, 0, 0, kOpString, 1, 0, 0, 0, kOpString, 0, 0, 0, 0, kOpString, 1, 0, 0, 0, kOpEnd};
    ByteCode* code = CopyOf(file);
    int32_t isVolatile = -1;
    ASSERT_TRUE(ByteCode::RenumberAfterLoad(code, nullptr, &isVolatile));
    EXPECT_EQ(isVolatile, 0);
    EXPECT_EQ(BlockBytes(code), file);
    EXPECT_EQ(g_stringPool->RefCount(0), 1);
    EXPECT_EQ(g_stringPool->RefCount(1), 2);
    ByteCode::Free(code);
    EXPECT_FALSE(g_stringPool->IsUsed(0));
    EXPECT_FALSE(g_stringPool->IsUsed(1));
}

// Without maps the numbers index the open workbook's tables directly: a
// string must be a pool entry in use, a name one of the workbook's names.
TEST_F(ByteCodeWalkersTest, LoadWithoutMapsChecksTheOpenWorkbooksTables) {
    Workbook book;
    ASSERT_TRUE(book.InitNew(1));
    ASSERT_EQ(book.definedNames->SetDefinition(L"Only", nullptr), 0);
    const int32_t used = g_stringPool->Add(L"x", 4, 0);
    // Added with one reference and released at once, so the slot number lies within the pool but
    // the entry is not in use. A check against SlotCount alone would let it through.
    const int32_t freed = g_stringPool->Add(L"y", 4, 1);
    g_stringPool->Release(freed);
    ASSERT_FALSE(g_stringPool->IsUsed(freed));
    // The length 6 is one String token and the End. The index goes to byte 5, behind the 4 length
    // bytes and the opcode.
    auto stringBlock = [](int32_t index) {
        Bytes file{6, 0, 0, 0, kOpString, 0, 0, 0, 0, kOpEnd};
        std::memcpy(file.data() + 5, &index, 4);
        return file;
    };
    struct Case { const char* what; Bytes file; bool loads; };
    const Case cases[] = {
        {"string in use", stringBlock(used), true},
        {"name 0 of 1", {4, 0, 0, 0, kOpName, 0, 0, kOpEnd}, true},
        {"freed string", stringBlock(freed), false},
        {"string past the pool", stringBlock(g_stringPool->SlotCount()), false},
        {"name 1 of 1", {4, 0, 0, 0, kOpName, 1, 0, kOpEnd}, false},
    };
    for (const Case& c : cases) {
        // The error state outlasts a call, so an earlier refusal would otherwise show up in this
        // case.
        ClearError();
        ByteCode* code = CopyOf(c.file);
        int32_t isVolatile = -1;
        EXPECT_EQ(ByteCode::RenumberAfterLoad(code, nullptr, &isVolatile), c.loads) << c.what;
        EXPECT_EQ(g_errorState.code, c.loads ? kErrNone : kErrFileRead) << c.what;
        if (c.loads)
            ByteCode::Free(code);
        else
            WorkbookFree(code);  // unchanged: it holds no references
    }
    EXPECT_EQ(g_stringPool->RefCount(used), 0);
    ClearError();
}

TEST_F(ByteCodeWalkersTest, RandNowAndTodayMakeALoadedBlockVolatile) {
    struct Case { uint16_t id; int32_t isVolatile; };
    // Entries 97 and 100 sit directly beside the volatile 98 and 99, so a range test that is off
    // by one fails here.
    const Case cases[] = {{82, 1}, {98, 1}, {99, 1}, {3, 0}, {97, 0}, {100, 0}};
    for (const Case& c : cases) {
        ByteCodeBuilder builder;
        builder.EmitNumber(1.0);
        builder.EmitCall(c.id);  // with the entry's own minimum count
        ByteCode* code = builder.Finish();
        int32_t isVolatile = -1;
        EXPECT_TRUE(ByteCode::RenumberAfterLoad(code, nullptr, &isVolatile));
        EXPECT_EQ(isVolatile, c.isVolatile) << "entry " << c.id;
        // Numbers and calls hold no pool references, so freeing the memory is enough.
        WorkbookFree(code);
    }
}

TEST_F(ByteCodeWalkersTest, LoadRefusesNumbersOutsideItsMapsAndChangesNothing) {
    int32_t slot = g_stringPool->Add(L"x", 4, 0);
    const int32_t stringMap[1] = {slot};
    LoadIndexMaps maps;
    maps.strings = stringMap;
    maps.stringCount = 1;
    struct Case { const char* what; Bytes file; };
    // In the first case and the task call, a valid String 0 comes before the bad token. A loader
    // that changed tokens while checking would have counted that string already, so the whole
    // block has to be checked before the first change.
    const Case cases[] = {
        {"string 1 of 1", {11, 0, 0, 0, kOpString, 0, 0, 0, 0, kOpString, 1, 0, 0, 0, kOpEnd}},
        {"name without a name map", {4, 0, 0, 0, kOpName, 0, 0, kOpEnd}},
        {"book without a book map", {14, 0, 0, 0, kOpCellRef3D, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, kOpEnd}},
        {"bad opcode", {2, 0, 0, 0, 200, kOpEnd}},
        // Files carry formulas only: no hidden action, task call or variable.
        {"hidden action", {5, 0, 0, 0, kOpCall, 228, 0, 0, kOpEnd}},
        {"task call after a string", {10, 0, 0, 0, kOpString, 0, 0, 0, 0, kOpCall, 0x34, 0x01, 1, kOpEnd}},
        {"variable", {4, 0, 0, 0, kOpLoadVar, 0, 0, kOpEnd}},
    };
    for (const Case& c : cases) {
        ClearError();
        ByteCode* code = CopyOf(c.file);
        int32_t isVolatile = -1;
        EXPECT_FALSE(ByteCode::RenumberAfterLoad(code, &maps, &isVolatile)) << c.what;
        EXPECT_EQ(g_errorState.code, kErrFileRead) << c.what;
        // Both checks belong together: the bytes show that no number was translated, the count
        // that no reference was taken. Only then is WorkbookFree the right way to drop the block.
        EXPECT_EQ(BlockBytes(code), c.file) << c.what;
        EXPECT_EQ(g_stringPool->RefCount(slot), 0) << c.what;
        WorkbookFree(code);
    }
}

// --- Equality -------------------------------------------------------------------------

TEST_F(ByteCodeWalkersTest, EqualityIsSameLengthAndSameBytes) {
    ByteCode* one = CopyOf({3, 0, 0, 0, kOpBool, 1, kOpEnd});
    ByteCode* same = CopyOf({3, 0, 0, 0, kOpBool, 1, kOpEnd});
    ByteCode* other = CopyOf({3, 0, 0, 0, kOpBool, 0, kOpEnd});
    ByteCode* longer = CopyOf({4, 0, 0, 0, kOpBool, 1, kOpPlus, kOpEnd});
    // Two null blocks are equal and a null block differs from a real one, in either order, so
    // callers need no null test of their own.
    EXPECT_TRUE(ByteCode::Equals(nullptr, nullptr));
    EXPECT_FALSE(ByteCode::Equals(nullptr, one));
    EXPECT_FALSE(ByteCode::Equals(one, nullptr));
    EXPECT_TRUE(ByteCode::Equals(one, one));
    EXPECT_TRUE(ByteCode::Equals(one, same));
    EXPECT_FALSE(ByteCode::Equals(one, other));
    EXPECT_FALSE(ByteCode::Equals(one, longer));
    // These blocks hold no references. The block compared with itself is listed once, so each is
    // freed once.
    for (ByteCode* code : {one, same, other, longer}) WorkbookFree(code);
}

}  // namespace
