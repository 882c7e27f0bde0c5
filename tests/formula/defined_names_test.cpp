/*
 * Checks how a workbook's defined names and task variables are stored, found, replaced, removed
 * and turned back into text, first by handing the tables ready-made bytecode and then by compiling
 * formula text. A fixture supplies a fresh workbook whose two tables the tests use directly, with
 * relative references resolved against the active cell of the active sheet. Two facts are followed
 * throughout: an entry's index survives redefinition and removal, and a released bytecode block or
 * value gives up its pooled string. Failures are provoked by bad text or by making a chosen
 * allocation fail, after which the tests look at the returned index, the global error state and
 * the table size.
 */
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/lexer.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/text_util.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

// A block holding one String token of the text, and the pool index it holds.
ByteCode* StringBlock(const wchar_t* text, int32_t* index) {
    // The token is one opcode byte followed by a four-byte pool index, so the index is copied from
    // one byte past the start. It lets a test ask g_stringPool later whether the block still holds
    // its string.
    ByteCodeBuilder b;
    b.EmitString(text);
    ByteCode* code = b.Finish();
    std::memcpy(index, code->Tokens() + 1, 4);
    return code;
}

// The block of "=A1" typed while B2 was active: offsets of one row up and
// one column left.
ByteCode* RelativeA1FromB2() {
    // Rows and columns count from zero, so A1 is 0,0 and B2 is 1,1. Making each part relative to
    // base 1 stores 0 - 1 = -1.
    CellRef ref{0, 0};
    ref.MakeColumnRelative(1);
    ref.MakeRowRelative(1);
    ByteCodeBuilder b;
    b.EmitToken(kOpCellRef, &ref, 4);
    return b.Finish();
}

// Takes the row before the column, both from zero: 1,1 is B2 and 2,2 is C3. The text of a relative
// name depends on this position.
void SetActiveCell(Sheet* sheet, uint16_t row, uint16_t column) {
    sheet->selection.activeRow = row;
    sheet->selection.activeColumn = column;
}

// The names and variables pointers are borrowed from the book and die with it, so a test must not
// use them once it has deleted the book.
class DefinedNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(2));
        names = book->definedNames;
        variables = book->taskVariables;
        ASSERT_NE(names, nullptr);
        ASSERT_NE(variables, nullptr);
    }
    // A test may delete the book itself if it sets the pointer to null, since deleting null does
    // nothing.
    void TearDown() override {
        delete book;
        ResetProgramState();
    }

    // The buffer is filled with question marks and no terminator, so a call that leaves it
    // untouched can't pass for one that wrote an empty text. That gives the checks for an empty
    // result their meaning.
    std::wstring NameText(int32_t index) {
        wchar_t out[kFormulaTextCapacity];
        std::wmemset(out, L'?', kFormulaTextCapacity);
        names->GetFormulaText(index, out);
        return out;
    }

    Workbook* book = nullptr;
    DefinedNameTable* names = nullptr;
    TaskVariableTable* variables = nullptr;
};

// --- Finding ------------------------------------------------------------------------

TEST_F(DefinedNamesTest, FindIgnoresLetterCaseForNamesAndVariables) {
    ASSERT_EQ(names->SetDefinition(L"TaxRate", nullptr), 0);
    ASSERT_EQ(names->SetDefinition(L"Total", nullptr), 1);
    EXPECT_EQ(names->Find(L"taxrate"), 0);
    EXPECT_EQ(names->Find(L"TOTAL"), 1);
    // One letter too few and one too many: a match must cover the whole name, not a prefix in
    // either direction.
    EXPECT_EQ(names->Find(L"Tota"), -1);
    EXPECT_EQ(names->Find(L"Totals"), -1);
    EXPECT_EQ(names->Find(nullptr), -1);
    // A piece of a longer text.
    EXPECT_EQ(names->Find(L"TOTAL*2", 5), 1);
    // Length 4 cuts the text to TOTA, which is no name, while length 5 above gives TOTAL.
    EXPECT_EQ(names->Find(L"TOTAL*2", 4), -1);

    // Declare is handed a duplicate that no test frees afterwards, whereas SetDefinition accepts a
    // literal and makes its own copy of the name.
    ASSERT_EQ(variables->Declare(DuplicateString(L"Counter")), 0);
    ASSERT_EQ(variables->Declare(DuplicateString(L"x")), 1);
    EXPECT_EQ(variables->Find(L"COUNTER"), 0);
    EXPECT_EQ(variables->Find(L"X"), 1);
    EXPECT_EQ(variables->Find(L"y"), -1);
    EXPECT_EQ(variables->Find(L"x+1", 1), 1);
}

TEST_F(DefinedNamesTest, TheLexerFindsNamesAndVariablesOfTheOpenWorkbook) {
    InstallNameLookupHooks();
    ASSERT_EQ(names->SetDefinition(L"Alpha", nullptr), 0);
    // A second name makes the expected index 1, which a field left at zero could not imitate.
    // Names and variables are numbered separately, so counter still gets 0.
    ASSERT_EQ(names->SetDefinition(L"Beta", nullptr), 1);
    ASSERT_EQ(variables->Declare(DuplicateString(L"counter")), 0);

    FormulaLexer lexer(L"beta COUNTER gamma", CellPosition{0, 0, 0}, false);
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenIdentifier);
    EXPECT_EQ(lexer.identifierKind, kIdentifierDefinedName);
    EXPECT_EQ(lexer.index, 1);
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenIdentifier);
    EXPECT_EQ(lexer.identifierKind, kIdentifierTaskVariable);
    EXPECT_EQ(lexer.index, 0);
    // An identifier found in neither table is a token kind of its own, not a lexer error: the call
    // still returns kErrNone.
    ASSERT_EQ(lexer.NextToken(true), kErrNone);
    EXPECT_EQ(lexer.kind, kTokenUnknownIdentifier);

    // Without a workbook nothing is found.
    delete book;
    // Keeps TearDown from deleting the book a second time.
    book = nullptr;
    FormulaLexer orphan(L"beta", CellPosition{0, 0, 0}, false);
    ASSERT_EQ(orphan.NextToken(true), kErrNone);
    EXPECT_EQ(orphan.kind, kTokenUnknownIdentifier);
}

// --- Storing, replacing and removing ------------------------------------------------

TEST_F(DefinedNamesTest, RedefiningANameInAnyCaseReplacesItAndKeepsItsIndex) {
    int32_t oldString = -1, newString = -1;
    // Takes index 0, so that Rate has to come back at 1 when it is redefined.
    ASSERT_EQ(names->SetDefinition(L"First", nullptr), 0);
    ASSERT_EQ(names->SetDefinition(L"Rate", StringBlock(L"old", &oldString)), 1);
    (*names)[1].saveIndex = 4;
    ASSERT_TRUE(g_stringPool->IsUsed(oldString));

    EXPECT_EQ(names->SetDefinition(L"RATE", StringBlock(L"new", &newString)), 1);
    EXPECT_EQ(names->GetSize(), 2);
    // The old block's string went with it; the entry is the new one, unnumbered.
    EXPECT_FALSE(g_stringPool->IsUsed(oldString));
    EXPECT_TRUE(g_stringPool->IsUsed(newString));
    EXPECT_STREQ((*names)[1].name, L"RATE");
    EXPECT_EQ((*names)[1].saveIndex, -1);
    EXPECT_EQ(NameText(1), L"=\"new\"");
}

TEST_F(DefinedNamesTest, RemovedDefinitionKeepsItsNameAndIndex) {
    int32_t string = -1;
    ASSERT_EQ(names->SetDefinition(L"Gone", StringBlock(L"text", &string)), 0);
    ASSERT_EQ(names->SetDefinition(L"Kept", nullptr), 1);
    // Only the bytecode goes, and its string with it. The name stays in its slot, so later entries
    // don't shift and the size remains 2.
    names->RemoveDefinition(0);
    EXPECT_EQ((*names)[0].code, nullptr);
    EXPECT_STREQ((*names)[0].name, L"Gone");
    EXPECT_FALSE(g_stringPool->IsUsed(string));
    EXPECT_EQ(names->Find(L"gone"), 0);
    EXPECT_EQ(names->GetSize(), 2);
    EXPECT_EQ(NameText(0), L"");
    names->RemoveDefinition(0);   // twice: nothing more
    names->RemoveDefinition(-1);  // outside the table: nothing
    names->RemoveDefinition(2);

    // Defined again, it takes the same index.
    EXPECT_EQ(names->SetDefinition(L"Gone", RelativeA1FromB2()), 0);
    EXPECT_NE((*names)[0].code, nullptr);
}

TEST_F(DefinedNamesTest, NameThatCannotBeStoredReturnsNoIndex) {
    int32_t string = -1;
    // Built before the failure is set, so that the block's own allocations don't use up the count.
    ByteCode* code = StringBlock(L"lost", &string);
    // The name's copy succeeds, the table's first block does not.
    SetAllocationFailure(1);
    // SetDefinition takes over the block even when it fails: the string is released without the
    // test freeing anything, so a caller must not free the block again.
    EXPECT_EQ(names->SetDefinition(L"Lost", code), -1);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(names->GetSize(), 0);
    EXPECT_EQ(names->Find(L"Lost"), -1);
    EXPECT_FALSE(g_stringPool->IsUsed(string));  // the block was freed
    ClearError();

    // Nor when the copy of the name fails.
    code = StringBlock(L"lost", &string);
    // Zero lets no allocation through, so the very first one fails; -1 afterwards restores normal
    // allocation.
    SetAllocationFailure(0);
    EXPECT_EQ(names->SetDefinition(L"Lost", code), -1);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(names->GetSize(), 0);
    EXPECT_FALSE(g_stringPool->IsUsed(string));
}

// --- Text of a name -------------------------------------------------------------------

TEST_F(DefinedNamesTest, RelativeNameShowsFromTheActiveCell) {
    ASSERT_EQ(names->SetDefinition(L"LeftUp", RelativeA1FromB2()), 0);
    Sheet* sheet = book->activeSheet;
    SetActiveCell(sheet, 1, 1);  // B2
    // The stored offsets are -1 and -1: from 1,1 they reach 0,0, which is A1, and from 2,2 they
    // reach 1,1, which is B2.
    EXPECT_EQ(NameText(0), L"=A1");
    SetActiveCell(sheet, 2, 2);  // C3
    EXPECT_EQ(NameText(0), L"=B2");
    EXPECT_EQ(NameText(1), L"");   // no such entry
    EXPECT_EQ(NameText(-1), L"");
}

// --- Task variables --------------------------------------------------------------------

TEST_F(DefinedNamesTest, DeclaringAnExistingVariableEmptiesItUnderTheNewName) {
    ASSERT_EQ(variables->Declare(DuplicateString(L"total")), 0);
    ASSERT_EQ(variables->Declare(DuplicateString(L"other")), 1);
    // SetString returns the pool index, which shows below that redeclaring released the old value
    // and did not merely change its type.
    int32_t string = CellValue::SetString((*variables)[0].value, L"held");
    ASSERT_TRUE(g_stringPool->IsUsed(string));

    EXPECT_EQ(variables->Declare(DuplicateString(L"TOTAL")), 0);
    EXPECT_EQ(variables->GetSize(), 2);
    EXPECT_STREQ((*variables)[0].name, L"TOTAL");
    EXPECT_EQ((*variables)[0].value.type, kValueEmpty);
    EXPECT_FALSE(g_stringPool->IsUsed(string));

    EXPECT_EQ(variables->Declare(nullptr), -1);
}

TEST_F(DefinedNamesTest, VariableThatCannotBeStoredReturnsNoIndex) {
    // Duplicated before the failure is set, so the allocation that fails is one made inside
    // Declare.
    wchar_t* name = DuplicateString(L"lost");
    SetAllocationFailure(0);
    EXPECT_EQ(variables->Declare(name), -1);
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(variables->GetSize(), 0);
    EXPECT_EQ(variables->Find(L"lost"), -1);
}

TEST_F(DefinedNamesTest, ClearFreesEveryVariable) {
    ASSERT_EQ(variables->Declare(DuplicateString(L"a")), 0);
    ASSERT_EQ(variables->Declare(DuplicateString(L"b")), 1);
    // The string sits in the second variable, so clearing has to go past the first entry to
    // release it.
    int32_t string = CellValue::SetString((*variables)[1].value, L"value");
    variables->Clear();
    EXPECT_EQ(variables->GetSize(), 0);
    EXPECT_FALSE(g_stringPool->IsUsed(string));
    EXPECT_EQ(variables->Find(L"a"), -1);
}

}  // namespace

// --- Defining from formula text -------------------------------------------------------

namespace {

// The text of a formula compiled at the position, rebuilt there.
std::wstring CompiledText(const wchar_t* text, CellPosition position, bool taskMode = false) {
    // Compiling and rebuilding at the same position brings relative references back as typed. A
    // failed compile gives an empty string, which differs from every text expected here.
    ByteCodeBuilder b;
    // Compile reports success as -1, the reverse of Define and Declare, where -1 means that
    // nothing was stored.
    if (FormulaCompiler::Compile(text, b, position, taskMode) != -1) return L"";
    ByteCode* code = b.Finish();
    wchar_t out[kFormulaTextCapacity];
    FormulaTextBuilder::Build(code, position, out);
    ByteCode::Free(code);
    return out;
}

TEST_F(DefinedNamesTest, NameDefinedAtB2AsA1ShowsAsB2AtC3) {
    Sheet* sheet = book->activeSheet;
    SetActiveCell(sheet, 1, 1);  // B2
    // Define compiles the text relative to the active cell, so the cell must be set first.
    int32_t index = names->Define(L"Corner", L"=A1");
    ASSERT_EQ(index, 0);
    EXPECT_FALSE(ErrorPending());
    EXPECT_EQ(NameText(index), L"=A1");
    SetActiveCell(sheet, 2, 2);  // C3
    EXPECT_EQ(NameText(index), L"=B2");
    // Stored as offsets: one row up, one column left.
    CellRef ref;
    std::memcpy(&ref, (*names)[index].code->Tokens() + 1, 4);
    EXPECT_TRUE(ref.IsRowRelative());
    EXPECT_TRUE(ref.IsColumnRelative());
    // Resolving from base 1 gives 1 + (-1) = 0, the row of A1; the column works out the same way.
    EXPECT_EQ(ref.ResolvedRow(1), 0);
    EXPECT_EQ(ref.ResolvedColumn(1), 0);
}

TEST_F(DefinedNamesTest, DefineReplacesInAnyCaseAndFormulasKeepUsingTheName) {
    ASSERT_EQ(names->Define(L"Share", L"=0.5"), 0);
    ASSERT_EQ(names->Define(L"Other", L"=1"), 1);
    // The formula is typed in lower case but comes back in the table's spelling, because the
    // compiled token refers to the entry by index. After the redefinition below, the same text
    // therefore reads SHARE.
    EXPECT_EQ(CompiledText(L"=share*2", CellPosition{0, 0, 0}), L"=Share*2");
    EXPECT_EQ(names->Define(L"SHARE", L"=\"text\""), 0);
    EXPECT_EQ(names->GetSize(), 2);
    EXPECT_EQ(NameText(0), L"=\"text\"");
    EXPECT_EQ(CompiledText(L"=share*2", CellPosition{0, 0, 0}), L"=SHARE*2");

    // A removed name is still known to formulas by its index.
    names->RemoveDefinition(0);
    EXPECT_EQ(CompiledText(L"=Share+1", CellPosition{0, 0, 0}), L"=SHARE+1");
    EXPECT_EQ(names->Define(L"share", L"=3"), 0);
    EXPECT_EQ(NameText(0), L"=3");
}

TEST_F(DefinedNamesTest, DefinitionThatDoesNotCompileStoresNothing) {
    ASSERT_EQ(names->Define(L"Good", L"=1"), 0);
    EXPECT_EQ(names->Define(L"Bad", L"=1+"), -1);
    EXPECT_EQ(g_errorState.code, kErrUnexpectedEnd);
    ClearError();
    // Here the name already exists: the new text has to compile before the old definition is given
    // up, so a failure leaves =1 in place.
    EXPECT_EQ(names->Define(L"Good", L"=Sum("), -1);
    EXPECT_TRUE(ErrorPending());
    ClearError();
    EXPECT_EQ(names->GetSize(), 1);
    EXPECT_EQ(NameText(0), L"=1");  // the old definition stays
    EXPECT_EQ(names->Define(L"", L"=1"), -1);
    EXPECT_EQ(g_errorState.code, kErrInvalidName);
    ClearError();
    EXPECT_EQ(names->Define(nullptr, L"=1"), -1);
    EXPECT_EQ(names->GetSize(), 1);
}

// A name is unknown inside its own definition: a text that would run the
// name again, at once or through other names, is refused as a new name that
// uses itself is, and the old definition stays.
TEST_F(DefinedNamesTest, DefinitionThatUsesItsOwnNameIsRefused) {
    ASSERT_EQ(names->Define(L"X", L"=1"), 0);
    ASSERT_EQ(names->Define(L"Y", L"=X*2"), 1);
    ASSERT_EQ(names->Define(L"Z", L"=Y+X"), 2);
    // X is reached directly, through Y, or through Z by way of Y. The use inside If is refused
    // although its condition is the constant 1, so the mere presence of the name counts, not
    // whether it would be evaluated.
    const wchar_t* refused[] = {L"=X+1", L"=x", L"=If(1,2,X)", L"=Y", L"=Z-1", L"=Sum(1,Z)"};
    for (const wchar_t* text : refused) {
        EXPECT_EQ(names->Define(L"X", text), -1) << Narrow(text);
        EXPECT_EQ(g_errorState.code, kErrUnknownName) << Narrow(text);
        // Cleared on each pass so that the next code checked belongs to the next text.
        ClearError();
        EXPECT_EQ(NameText(0), L"=1");
    }
    // A removed definition keeps its name, which stays unknown inside itself.
    names->RemoveDefinition(2);
    EXPECT_EQ(names->Define(L"Z", L"=Z"), -1);
    ClearError();
    // Names that do not lead back are used as before, and so is the name
    // whose definition is now removed.
    EXPECT_EQ(names->Define(L"X", L"=Z+3"), 0);
    EXPECT_EQ(names->Define(L"Z", L"=5"), 2);
    EXPECT_EQ(names->Define(L"Y", L"=X+Z"), 1);
    EXPECT_EQ(NameText(1), L"=X+Z");
    EXPECT_FALSE(ErrorPending());
}

TEST_F(DefinedNamesTest, DefineOutOfMemoryReturnsNoIndex) {
    // Each pass lets one more allocation succeed, so every allocation Define makes fails once,
    // until a pass has enough. The check after the loop catches the case where eight passes were
    // too few.
    for (int successes = 0; successes < 8; ++successes) {
        SetAllocationFailure(successes);
        int32_t index = names->Define(L"Tight", L"=\"abc\"&1");
        SetAllocationFailure(-1);
        if (index >= 0) {
            // Index 0 also shows that the failed passes left no entry behind.
            EXPECT_EQ(index, 0);
            EXPECT_EQ(names->GetSize(), 1);
            EXPECT_FALSE(ErrorPending());
            break;
        }
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory) << successes;
        EXPECT_EQ(names->GetSize(), 0) << successes;
        ClearError();
    }
    EXPECT_EQ(names->GetSize(), 1);
}

TEST_F(DefinedNamesTest, TaskTextDeclaresVariablesInTheCurrentTable) {
    ByteCodeBuilder b;
    // The variable appears three times in two statements but is declared once; later uses find the
    // existing entry.
    ASSERT_EQ(FormulaCompiler::Compile(L"total = 1\ntotal = total + 1", b, CellPosition{0, 0, 0}, true), -1);
    EXPECT_EQ(variables->GetSize(), 1);
    EXPECT_EQ(variables->Find(L"TOTAL"), 0);
    // Another table made current gets the next declarations.
    TaskVariableTable fresh;
    TaskVariableTable* saved = book->taskVariables;
    book->taskVariables = &fresh;
    b.FreeBuffer();
    ASSERT_EQ(FormulaCompiler::Compile(L"other = 2", b, CellPosition{0, 0, 0}, true), -1);
    // Put back before fresh goes out of scope, so that the book isn't left pointing at a destroyed
    // local when TearDown deletes it.
    book->taskVariables = saved;
    EXPECT_EQ(fresh.Find(L"other"), 0);
    EXPECT_EQ(variables->Find(L"other"), -1);
}

}  // namespace
