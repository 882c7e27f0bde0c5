#include <windows.h>

#include <cstring>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "fileio/biff_formula.h"
#include "model/external_books.h"
#include "formula/builtin_table.h"
#include "formula/bytecode.h"
#include "formula/bytecode_builder.h"
#include "formula/compiler.h"
#include "formula/defined_names.h"
#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/memory.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr CellPosition kA1{0, 0, 0};
constexpr CellPosition kB2{1, 1, 0};
constexpr CellPosition kC3{2, 2, 0};

// Token-building helpers, each writing one token as the format lays it out.
void Put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes Int(uint16_t v) {
    Bytes b{0x1E};
    Put16(b, v);
    return b;
}
Bytes Num(double v) {
    Bytes b{0x1F};
    uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    for (uint8_t byte : raw) b.push_back(byte);
    return b;
}
// BIFF8 string: count, option 0 (one byte per character) or 1 (UTF-16).
Bytes Str8(const std::wstring& text, bool wide = false) {
    Bytes b{0x17, static_cast<uint8_t>(text.size()), static_cast<uint8_t>(wide ? 1 : 0)};
    for (wchar_t c : text) {
        if (wide)
            Put16(b, static_cast<uint16_t>(c));
        else
            b.push_back(static_cast<uint8_t>(c));
    }
    return b;
}
// BIFF8 cell reference: row word, column word with the flags 0x8000 (row
// relative) and 0x4000 (column relative).
Bytes Ref8(uint8_t code, uint16_t row, uint16_t column, bool rowRel = true, bool colRel = true) {
    Bytes b{code};
    Put16(b, row);
    Put16(b, static_cast<uint16_t>(column | (rowRel ? 0x8000 : 0) | (colRel ? 0x4000 : 0)));
    return b;
}
Bytes Area8(uint8_t code, uint16_t r1, uint16_t r2, uint16_t c1, uint16_t c2, uint16_t flags = 0xC000) {
    Bytes b{code};
    Put16(b, r1);
    Put16(b, r2);
    Put16(b, static_cast<uint16_t>(c1 | flags));
    Put16(b, static_cast<uint16_t>(c2 | flags));
    return b;
}
// BIFF5 reference: row word with the flags, column byte.
Bytes Ref5(uint8_t code, uint16_t row, uint8_t column, uint16_t flags = 0xC000) {
    Bytes b{code};
    Put16(b, static_cast<uint16_t>(row | flags));
    b.push_back(column);
    return b;
}
Bytes FuncVar(uint8_t count, uint16_t number) {
    Bytes b{0x42, count};
    Put16(b, number);
    return b;
}
Bytes Func(uint16_t number) {
    Bytes b{0x41};
    Put16(b, number);
    return b;
}
Bytes Attr(uint8_t option, uint16_t word) {
    Bytes b{0x19, option};
    Put16(b, word);
    return b;
}

class BiffFormulaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        book = new Workbook;
        ASSERT_TRUE(book->InitNew(1));
        ASSERT_TRUE(book->RenameSheet(0, L"Data"));
        ASSERT_NE(book->AddSheet(L"Jan"), nullptr);
        ASSERT_NE(book->AddSheet(L"Feb"), nullptr);
        book->codePage = 1252;
    }
    void TearDown() override {
        delete book;
        ResetProgramState();
    }

    // The formula text of the tokens read at the position; "fail" when they
    // do not convert, with any error left pending noted.
    std::wstring Read(const Bytes& tokens, int32_t mode, CellPosition at = kA1, BiffReadState* state = nullptr) {
        ByteCode* code = PtgsToByteCode(at, tokens.data(), static_cast<uint32_t>(tokens.size()), mode, state);
        std::wstring text = ErrorPending() ? L"error pending: " : L"";
        ClearError();
        if (!code) return text + L"fail";
        wchar_t out[kFormulaTextCapacity];
        FormulaTextBuilder::Build(code, at, out);
        ByteCode::Free(code);
        return text + out;
    }

    Workbook* book = nullptr;
};

// --- Reading tokens, kind by kind ---------------------------------------------------

TEST_F(BiffFormulaTest, OperandsAndOperatorsReadAsExcelShowsThem) {
    struct Case {
        Bytes tokens;
        const wchar_t* text;
    };
    const Case cases[] = {
        // SUM(A1:B2)*2: area in the reference class, variable call of number 4.
        {Area8(0x25, 0, 1, 0, 1) + FuncVar(1, 4) + Int(2) + Bytes{0x05}, L"=Sum(A1:B2)*2"},
        // Excel's own form of a one-argument SUM: the sum attribute.
        {Area8(0x25, 0, 1, 0, 1) + Attr(0x10, 0) + Int(2) + Bytes{0x05}, L"=Sum(A1:B2)*2"},
        {Num(1.5) + Int(2) + Int(3) + Bytes{0x06} + Bytes{0x03}, L"=1.5+2/3"},
        {Int(50) + Bytes{0x14}, L"=50%"},
        {Ref8(0x44, 0, 0) + Bytes{0x13}, L"=-A1"},
        {Ref8(0x44, 0, 0) + Bytes{0x12}, L"=+A1"},
        {Int(1) + Int(2) + Bytes{0x03, 0x15} + Int(3) + Bytes{0x05}, L"=(1+2)*3"},
        {Int(2) + Int(3) + Bytes{0x07}, L"=2^3"},
        {Str8(L"a") + Str8(L"b") + Bytes{0x08}, L"=\"a\"&\"b\""},
        {Int(1) + Int(2) + Bytes{0x0E}, L"=1<>2"},
        {Int(1) + Int(2) + Bytes{0x0A}, L"=1<=2"},
        {Bytes{0x1D, 0x01}, L"=true"},
        {Bytes{0x1D, 0x00}, L"=false"},
        {Bytes{0x1C, 0x2A}, L"=!!NA"},
        {Bytes{0x1C, 0x07}, L"=!!Div0"},
        {Str8(L"say \"hi\""), L"=\"say \"\"hi\"\"\""},
        {Str8(L"\u00e9t\u00e9 \u20ac", true), L"=\"\u00e9t\u00e9 \u20ac\""},
        // Fixed-argument calls take the row's count: Sqrt (20) and Pi (19).
        {Int(4) + Func(20), L"=Sqrt(4)"},
        {Func(19) + Int(2) + Func(27), L"=Round(Pi(),2)"},
        // Spacing attributes are not kept.
        {Attr(0x40, 0x0100) + Int(1) + Attr(0x40, 0x0200) + Int(2) + Bytes{0x03}, L"=1+2"},
        // Value and array classes of the same tokens.
        {Area8(0x65, 0, 1, 0, 1) + Area8(0x65, 0, 1, 2, 3) + FuncVar(2, 228), L"=Sumproduct(A1:B2,C1:D2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.tokens, kBiffMode8), c.text) << Narrow(c.text);
}

TEST_F(BiffFormulaTest, IfWithAttributesReadsAsTheLazyIf) {
    // IF(A1>0,"yes","no") as Excel writes it: the if attribute skips to the
    // third argument, each goto lands after the function token.
    Bytes yes = Str8(L"yes");
    Bytes no = Str8(L"no");
    Bytes call = FuncVar(3, 1);
    Bytes tokens = Ref8(0x44, 0, 0) + Int(0) + Bytes{0x0D} +
                   Attr(0x02, static_cast<uint16_t>(yes.size() + 4)) + yes +
                   Attr(0x08, static_cast<uint16_t>(no.size() + 4 + call.size() - 1)) + no +
                   Attr(0x08, static_cast<uint16_t>(call.size() - 1)) + call;
    EXPECT_EQ(Read(tokens, kBiffMode8), L"=If(A1>0,\"yes\",\"no\")");

    // The formula sits in B1; its relative A1 is the cell to its left.
    const CellPosition b1{0, 1, 0};
    ByteCode* code = PtgsToByteCode(b1, tokens.data(), static_cast<uint32_t>(tokens.size()), kBiffMode8);
    ASSERT_NE(code, nullptr);
    // The Call of If carries its count plus 10, as the compiler gives it.
    const uint8_t* t = code->Tokens();
    ASSERT_GE(code->length, 5u);
    const uint8_t* last = t + code->length - 1 - 4;
    EXPECT_EQ(last[0], kOpCall);
    EXPECT_EQ(last[1] | last[2] << 8, kBuiltinIf);
    EXPECT_EQ(last[3], 3 + kLazyIfCountOffset);

    // It evaluates: A1 = 5 gives "yes", A1 = -1 gives "no".
    int32_t slot = g_formulaPool->Add(code, static_cast<int32_t>(code->TotalSize()), 1);
    ASSERT_GE(slot, 0);
    WorkbookFree(code);
    FormulaNode* node = FormulaNode::Create(slot, b1);
    ASSERT_NE(node, nullptr);
    for (double a1 : {5.0, -1.0}) {
        Cell cell;
        cell.value.SetNumber(a1);
        book->sheets[0]->SetCell(0, 0, cell);
        FormulaNode::Evaluate(node, true);
        EXPECT_EQ(ShowCellValue(node->cachedValue), a1 > 0 ? L"'yes" : L"'no");
    }
    FormulaNode::Destroy(node);
}

TEST_F(BiffFormulaTest, TwoArgumentIfAndNestedIfsRead) {
    // IF(A1,1): the if attribute lands on the function token.
    Bytes call2 = FuncVar(2, 1);
    Bytes two = Ref8(0x44, 0, 0) + Attr(0x02, static_cast<uint16_t>(3 + 4)) + Int(1) +
                Attr(0x08, static_cast<uint16_t>(call2.size() - 1)) + call2;
    EXPECT_EQ(Read(two, kBiffMode8), L"=If(A1,1)");
    // IF(A1,IF(B1,2,3),4)
    Bytes call3 = FuncVar(3, 1);
    Bytes inner = Ref8(0x44, 0, 1) + Attr(0x02, 3 + 4) + Int(2) + Attr(0x08, 3 + 4 + 3) + Int(3) + Attr(0x08, 3) +
                  call3;
    Bytes outer = Ref8(0x44, 0, 0) + Attr(0x02, static_cast<uint16_t>(inner.size() + 4)) + inner +
                  Attr(0x08, 3 + 4 + 3) + Int(4) + Attr(0x08, 3) + call3;
    EXPECT_EQ(Read(outer, kBiffMode8), L"=If(A1,If(B1,2,3),4)");
    // An If without attributes (as some writers give it) is an ordinary call.
    EXPECT_EQ(Read(Ref8(0x44, 0, 0) + Int(1) + Int(2) + call3, kBiffMode8), L"=If(A1,1,2)");
}

TEST_F(BiffFormulaTest, ReferencesKeepTheirAbsoluteAndRelativeParts) {
    // $A1 in C3: absolute column, relative row.
    EXPECT_EQ(Read(Ref8(0x44, 0, 0, true, false), kBiffMode8, kC3), L"=$A1");
    EXPECT_EQ(Read(Ref8(0x44, 0, 0, false, true), kBiffMode8, kC3), L"=A$1");
    EXPECT_EQ(Read(Ref8(0x44, 4, 3, false, false), kBiffMode8, kC3), L"=$D$5");
    EXPECT_EQ(Read(Area8(0x25, 0, 9, 0, 1, 0), kBiffMode8, kC3), L"=$A$1:$B$10");
    // BIFF5 and Pocket Excel: row word with the flags, column byte.
    EXPECT_EQ(Read(Ref5(0x44, 2, 1, 0x8000), kBiffMode5, kC3), L"=$B3");
    EXPECT_EQ(Read(Ref5(0x44, 2, 1, 0x4000), kBiffModePocket, kC3), L"=B$3");
    Bytes area5{0x25};
    Put16(area5, 0xC000);
    Put16(area5, 0xC001);
    area5.push_back(0);
    area5.push_back(1);
    EXPECT_EQ(Read(area5 + FuncVar(1, 4), kBiffMode5, kB2), L"=Sum(A1:B2)");
    // The shared forms hold offsets: row -1, column +1 from B2 is C1.
    EXPECT_EQ(Read(Ref8(0x2C, 0xFFFF, 1), kBiffMode8, kB2), L"=C1");
    EXPECT_EQ(Read(Ref5(0x2C, 0x3FFF, 1), kBiffMode5, kB2), L"=C1");  // 14-bit -1
    EXPECT_EQ(Read(Ref5(0x2C, 0x3FFF, 1), kBiffMode5, kC3), L"=D2");
    EXPECT_EQ(Read(Ref8(0x2C, 7, 0, false, false), kBiffMode8, kB2), L"=$A$8");
}

TEST_F(BiffFormulaTest, ThreeDReferencesGoThroughTheExternSheetTable) {
    ExternSheetTable* table = book->externSheets;
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->bookMap.Add(0), 0);                 // SUPBOOK 0: this workbook
    ASSERT_GE(table->bookMap.Add(kNoExternalBook), 0);   // SUPBOOK 1: add-in functions
    EXPECT_EQ(table->Add(0, 1, 1, false), 0);
    EXPECT_EQ(table->Add(0, 0, 2, false), 1);
    EXPECT_EQ(table->Add(1, 0, 0, false), 2);
    EXPECT_EQ(table->Add(0, 2, 2, false), 3);
    Bytes ref3d{0x5A};
    Put16(ref3d, 0);
    Bytes cell = Ref8(0, 0, 0, false, false);
    ref3d.insert(ref3d.end(), cell.begin() + 1, cell.end());
    EXPECT_EQ(Read(ref3d, kBiffMode8), L"=Jan!$A$1");
    Bytes area3d{0x3B};
    Put16(area3d, 1);
    Bytes area = Area8(0, 0, 1, 0, 1);
    area3d.insert(area3d.end(), area.begin() + 1, area.end());
    EXPECT_EQ(Read(area3d + FuncVar(1, 4), kBiffMode8, kC3), L"=Sum(Data:Feb!A1:B2)");
    // An XTI outside the table, or of a SUPBOOK without a book, fails.
    Bytes bad = ref3d;
    bad[1] = 9;
    EXPECT_EQ(Read(bad, kBiffMode8), L"fail");
    bad[1] = 2;
    EXPECT_EQ(Read(bad, kBiffMode8), L"fail");
    // Sheets after the task sheet of the file move down by one.
    BiffReadState state;
    state.internalSheet = 1;
    Bytes after = ref3d;
    after[1] = 3;  // file sheet 2
    EXPECT_EQ(Read(after, kBiffMode8, kA1, &state), L"=Jan!$A$1");
    EXPECT_EQ(Read(after, kBiffMode8), L"=Feb!$A$1");

    // BIFF5: 0xFFFF, 8 zero bytes, first and last sheet, the reference.
    Bytes ref5{0x5A};
    Put16(ref5, 0xFFFF);
    ref5.insert(ref5.end(), 8, 0);
    Put16(ref5, 1);
    Put16(ref5, 2);
    Bytes tail = Ref5(0, 2, 1, 0);
    ref5.insert(ref5.end(), tail.begin() + 1, tail.end());
    EXPECT_EQ(Read(ref5, kBiffMode5), L"=Jan:Feb!$B$3");
    EXPECT_EQ(Read(ref5, kBiffMode5, kA1, &state), L"=Jan!$B$3");
    Bytes external = ref5;
    external[1] = 0x02;
    external[2] = 0x00;  // a positive book word: another file
    EXPECT_EQ(Read(external, kBiffMode5), L"fail");
}

TEST_F(BiffFormulaTest, NamesAreCheckedAgainstTheNameTable) {
    ASSERT_EQ(book->definedNames->SetDefinition(L"TaxRate", nullptr), 0);
    ASSERT_EQ(book->definedNames->SetDefinition(L"Total", nullptr), 1);
    Bytes name8{0x23};
    Put16(name8, 2);
    Put16(name8, 0);
    EXPECT_EQ(Read(name8 + Int(2) + Bytes{0x05}, kBiffMode8), L"=Total*2");
    Bytes name5{0x43};
    Put16(name5, 1);
    name5.insert(name5.end(), 12, 0);
    EXPECT_EQ(Read(name5, kBiffMode5), L"=TaxRate");
    Bytes beyond = name8;
    beyond[1] = 3;
    EXPECT_EQ(Read(beyond, kBiffMode8), L"fail");
    beyond[1] = 0;
    EXPECT_EQ(Read(beyond, kBiffMode8), L"fail");
    // Through the reader's map: the first NAME record was not kept.
    const int32_t map[] = {-1, 1, 0};
    BiffReadState state;
    state.nameMap = map;
    state.nameCount = 3;
    Bytes third = name8;
    third[1] = 3;
    EXPECT_EQ(Read(third, kBiffMode8, kA1, &state), L"=TaxRate");
    Bytes first = name8;
    first[1] = 1;
    EXPECT_EQ(Read(first, kBiffMode8, kA1, &state), L"fail");
}

TEST_F(BiffFormulaTest, StringsOfEachMode) {
    // BIFF5: the byte length and code-page bytes (1252: 0xE9 is e acute).
    EXPECT_EQ(Read(Bytes{0x17, 3, 'c', 'a', 0xE9}, kBiffMode5), L"=\"ca\u00e9\"");
    EXPECT_EQ(Read(Bytes{0x17, 0}, kBiffMode5), L"=\"\"");
    // Pocket Excel: the BIFF8 form.
    EXPECT_EQ(Read(Str8(L"ok", true), kBiffModePocket), L"=\"ok\"");
    // A count running past the tokens fails.
    EXPECT_EQ(Read(Bytes{0x17, 5, 0, 'a'}, kBiffMode8), L"fail");
    EXPECT_EQ(Read(Bytes{0x17, 5, 'a'}, kBiffMode5), L"fail");
}

TEST_F(BiffFormulaTest, VolatileAttributeSetsTheReaderFlag) {
    BiffReadState state;
    EXPECT_EQ(Read(Attr(0x01, 0) + Func(19), kBiffMode8, kA1, &state), L"=Pi()");
    EXPECT_EQ(state.isVolatile, 1);
    BiffReadState quiet;
    EXPECT_EQ(Read(Func(19), kBiffMode8, kA1, &quiet), L"=Pi()");
    EXPECT_EQ(quiet.isVolatile, 0);
    // Today (221) without the attribute, as some writers give it.
    BiffReadState bare;
    EXPECT_EQ(Read(Func(221), kBiffMode8, kA1, &bare), L"=Today()");
    EXPECT_EQ(bare.isVolatile, 1);
}

TEST_F(BiffFormulaTest, WhatTheLanguageLacksFailsWithoutAnErrorPending) {
    Bytes choose = Int(1) + Attr(0x04, 2);  // choose with its jump table of 3 offsets
    Put16(choose, 6);
    Put16(choose, 13);
    Put16(choose, 20);
    choose = choose + Int(10) + Attr(0x08, 10) + Int(20) + Attr(0x08, 3) + FuncVar(3, 100);
    const Bytes cases[] = {
        Int(5) + Str8(L"0") + Func(48),          // Text (48) is not supported
        choose,                                   // Choose
        Int(1) + FuncVar(1, 368),                 // beyond the map
        Bytes{0x20, 0, 0, 0, 0, 0, 0, 0},         // array constant
        Int(1) + Bytes{0x16} + FuncVar(2, 4),     // missing argument
        Area8(0x25, 0, 1, 0, 1) + Area8(0x25, 0, 1, 0, 1) + Bytes{0x11},  // range operator
        Bytes{0x01, 0, 0, 0, 0},                  // shared formula marker
        Bytes{0x2A, 0, 0, 0, 0},                  // reference error
        Bytes{0x1C, 0x55},                        // no such error code
        Bytes{0x18, 0, 0},                        // invalid code
        Bytes{0x7E},
    };
    for (const Bytes& tokens : cases) EXPECT_EQ(Read(tokens, kBiffMode8), L"fail");
}

TEST_F(BiffFormulaTest, CountsAndDepthAreCheckedBeforeTheByteCodeIsBuilt) {
    const Bytes cases[] = {
        Int(1) + FuncVar(3, 4),                      // Sum of 3 with one operand
        Int(1) + Int(2),                             // two results
        Bytes{0x03},                                 // operator without operands
        Int(1) + Bytes{0x05},
        Int(1) + FuncVar(0, 4),                      // Sum of none, left with one result
        Int(1) + Int(2) + FuncVar(2, 26),            // Sign (26) takes one argument
        Attr(0x10, 0),                               // sum of nothing
        Int(1) + Attr(0x08, 0),                      // goto outside an If
        Int(1) + Attr(0x02, 100) + Int(2) + FuncVar(2, 1),  // if past the end
        Int(1) + Attr(0x02, 1) + Int(2) + Attr(0x08, 3) + FuncVar(2, 1),  // into a token
        Int(1) + Attr(0x02, 3) + Int(2),             // an If that never comes
    };
    for (const Bytes& tokens : cases) EXPECT_EQ(Read(tokens, kBiffMode8), L"fail");
}

TEST_F(BiffFormulaTest, DamagedTokenStringsFailCleanly) {
    ASSERT_EQ(book->definedNames->SetDefinition(L"TaxRate", nullptr), 0);
    ASSERT_GE(book->externSheets->bookMap.Add(0), 0);
    ASSERT_EQ(book->externSheets->Add(0, 1, 2, false), 0);
    Bytes yes = Str8(L"yes");
    Bytes call = FuncVar(3, 1);
    Bytes name{0x23, 1, 0, 0, 0};
    Bytes ref3d{0x3A, 0, 0, 1, 0, 2, 0x40};
    const Bytes valid[] = {
        Area8(0x25, 0, 1, 0, 1) + FuncVar(1, 4) + Int(2) + Bytes{0x05},
        Ref8(0x44, 0, 0) + Attr(0x02, static_cast<uint16_t>(yes.size() + 4)) + yes +
            Attr(0x08, static_cast<uint16_t>(3 + 4 + call.size() - 1)) + Int(7) + Attr(0x08, 3) + call,
        name + ref3d + Bytes{0x03} + Str8(L"ab", true) + Bytes{0x08},
        Num(2.5) + Bytes{0x13, 0x14} + Func(20),
    };
    int32_t slotsBefore = UsedStringSlots();
    // Every cut of a valid string.
    for (const Bytes& tokens : valid) {
        ASSERT_NE(Read(tokens, kBiffMode8), L"fail");
        for (size_t cut = 0; cut < tokens.size(); ++cut) {
            Bytes prefix(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(cut));
            std::wstring text = Read(prefix, kBiffMode8);
            EXPECT_EQ(text.find(L"error pending"), std::wstring::npos);
        }
    }
    // Seeded mutations: random bytes changed, inserted and dropped. Whatever
    // converts has passed the byte-code check; nothing crashes or leaks.
    std::mt19937 random(20);
    int converted = 0;
    for (int round = 0; round < 4000; ++round) {
        Bytes tokens = valid[round % 4];
        int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            size_t at = random() % tokens.size();
            switch (random() % 3) {
                case 0: tokens[at] = static_cast<uint8_t>(random()); break;
                case 1: tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
                default: if (tokens.size() > 1) tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(at)); break;
            }
        }
        for (int32_t mode : {kBiffModePocket, kBiffMode5, kBiffMode8}) {
            ByteCode* code = PtgsToByteCode(kB2, tokens.data(), static_cast<uint32_t>(tokens.size()), mode);
            EXPECT_FALSE(ErrorPending());
            ClearError();
            if (!code) continue;
            ++converted;
            ByteCodeLimits limits;
            limits.stringSlots = g_stringPool->SlotCount();
            limits.nameCount = 1;
            limits.bookLimit = 1;
            EXPECT_EQ(VerifyByteCode(code, code->TotalSize(), limits), kByteCodeOk);
            ByteCode::Free(code);
        }
    }
    EXPECT_GT(converted, 0);
    EXPECT_EQ(UsedStringSlots(), slotsBefore);
}

// --- Writing tokens ------------------------------------------------------------------

// The tokens of a formula compiled from text at a position.
Bytes Write(const wchar_t* text, int32_t mode, CellPosition at = kA1, bool referenceClass = false) {
    ByteCodeBuilder b;
    if (FormulaCompiler::Compile(text, b, at, false) != -1) return Bytes{};
    ByteCode* code = b.Finish();
    uint8_t tokens[1024];
    uint16_t size = 0;
    bool ok = ByteCodeToPtgs(at.column, at.row, code, &size, tokens, sizeof tokens, mode, referenceClass);
    ByteCode::Free(code);
    if (!ok) return Bytes{};
    return Bytes(tokens, tokens + size);
}

TEST_F(BiffFormulaTest, WrittenTokensAreTheFormatsOwn) {
    // SUM(A1:B2): the area moved to the reference class by Sum's class byte,
    // then the variable call with count 1 and number 4.
    EXPECT_EQ(Write(L"=Sum(A1:B2)", kBiffMode8), Area8(0x25, 0, 1, 0, 1) + FuncVar(1, 4));
    EXPECT_EQ(Write(L"=Sqrt(4)", kBiffMode8), Num(4) + Func(20));
    EXPECT_EQ(Write(L"=$A1", kBiffMode8, kC3), Ref8(0x44, 0, 0, true, false));
    EXPECT_EQ(Write(L"=B$3", kBiffMode5, kC3), Ref5(0x44, 2, 1, 0x4000));
    EXPECT_EQ(Write(L"=!!Ref", kBiffMode8), (Bytes{0x1C, 0x17}));
    EXPECT_EQ(Write(L"=false", kBiffMode8), (Bytes{0x1D, 0x00}));
    EXPECT_EQ(Write(L"=\"ab\"", kBiffMode8), (Bytes{0x17, 2, 1, 'a', 0, 'b', 0}));
    EXPECT_EQ(Write(L"=\"ab\"", kBiffMode5), (Bytes{0x17, 2, 'a', 'b'}));
    EXPECT_EQ(Write(L"=\"caf\u00e9\"", kBiffMode5), (Bytes{0x17, 4, 'c', 'a', 'f', 0xE9}));
    // A formula that is one operand, for a name: the reference class.
    EXPECT_EQ(Write(L"=$A$1:$B$5", kBiffMode8, kA1, true), Area8(0x25, 0, 4, 0, 1, 0));
    EXPECT_EQ(Write(L"=$A$1:$B$5", kBiffMode8, kA1, false), Area8(0x45, 0, 4, 0, 1, 0));
    // Sumproduct takes arrays.
    EXPECT_EQ(Write(L"=Sumproduct(A1:B2,C1:D2)", kBiffMode8), Area8(0x65, 0, 1, 0, 1) + Area8(0x65, 0, 1, 2, 3) + FuncVar(2, 228));
}

TEST_F(BiffFormulaTest, WrittenIfHasAttributesLandingAfterEachBranch) {
    // IF(A1>0,1,2): if attribute skips the first value and its goto; each
    // goto skips to the token after the function (offset minus 1).
    Bytes call = FuncVar(3, 1);
    Bytes expected = Ref8(0x44, 0, 0) + Num(0) + Bytes{0x0D} + Attr(0x02, 9 + 4) + Num(1) + Attr(0x08, 9 + 4 + 3) +
                     Num(2) + Attr(0x08, 3) + call;
    EXPECT_EQ(Write(L"=If(A1>0,1,2)", kBiffMode8, kB2), expected);
    // Pocket Excel, string results: the same landing points.
    Bytes yes{0x17, 3, 1, 'y', 0, 'e', 0, 's', 0};
    Bytes no{0x17, 2, 1, 'n', 0, 'o', 0};
    Bytes pocket = Ref5(0x44, 0, 0) + Attr(0x02, static_cast<uint16_t>(yes.size() + 4)) + yes +
                   Attr(0x08, static_cast<uint16_t>(no.size() + 4 + 3)) + no + Attr(0x08, 3) + call;
    EXPECT_EQ(Write(L"=If(A1,\"yes\",\"no\")", kBiffModePocket), pocket);
}

TEST_F(BiffFormulaTest, LongStringsAreCutTo255) {
    std::wstring text = L"=\"" + std::wstring(300, L'x') + L"\"";
    Bytes tokens = Write(text.c_str(), kBiffMode8);
    ASSERT_EQ(tokens.size(), 3u + 2 * 255);
    EXPECT_EQ(tokens[1], 255);
    Bytes narrow = Write(text.c_str(), kBiffMode5);
    ASSERT_EQ(narrow.size(), 2u + 255);
    EXPECT_EQ(Read(tokens, kBiffMode8), L"=\"" + std::wstring(255, L'x') + L"\"");
}

TEST_F(BiffFormulaTest, WhatTheFormatCannotHoldIsNotWritten) {
    EXPECT_TRUE(Write(L"=Sum(A1:A20000)", kBiffMode5).empty());  // BIFF5 rows end at 16384
    EXPECT_FALSE(Write(L"=Sum(A1:A20000)", kBiffMode8).empty());
    EXPECT_TRUE(Write(L"=Jan!A1", kBiffMode8).empty());  // not entered in the ExternSheetTable
    EXPECT_FALSE(Write(L"=Jan!A1", kBiffMode5).empty());
    uint8_t small[4];
    uint16_t size = 9;
    ByteCodeBuilder b;
    ASSERT_EQ(FormulaCompiler::Compile(L"=1+2", b, kA1, false), -1);
    ByteCode* code = b.Finish();
    EXPECT_FALSE(ByteCodeToPtgs(0, 0, code, &size, small, sizeof small, kBiffMode8, false));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(ErrorPending());
    ByteCode::Free(code);
}

TEST_F(BiffFormulaTest, FormulasSurviveARoundTripInEveryMode) {
    ASSERT_EQ(book->definedNames->SetDefinition(L"TaxRate", nullptr), 0);
    ExternSheetTable* table = book->externSheets;
    ASSERT_GE(table->bookMap.Add(0), 0);
    ASSERT_GE(table->Add(0, 1, 1, true), 0);
    ASSERT_GE(table->Add(0, 1, 2, true), 0);
    const wchar_t* texts[] = {
        L"=Sum(A1:B2)*2",
        L"=If(A1>0,\"yes\",\"no\")",
        L"=If(A1,1)",
        L"=If(A1,If(B1,2,3),4)",
        L"=-A1%",
        L"=$A1+A$1+$B$2",
        L"=Average(A1:C3,5)",
        L"=Round(Pi(),2)",
        L"=(1+2)*3^2",
        L"=\"a\"&\"b\"",
        L"=1<>2",
        L"=true",
        L"=!!Div0",
        L"=TaxRate*2",
        L"=Jan!A1+Sum(Jan:Feb!B2:C3)",
        L"=VLookup(A1,$C$1:$D$9,2,false)",
        L"=Now()",
    };
    for (int32_t mode : {kBiffModePocket, kBiffMode5, kBiffMode8}) {
        for (const wchar_t* text : texts) {
            ByteCodeBuilder b;
            ASSERT_EQ(FormulaCompiler::Compile(text, b, kC3, false), -1) << Narrow(text);
            ByteCode* code = b.Finish();
            uint8_t tokens[512];
            uint16_t size = 0;
            ASSERT_TRUE(ByteCodeToPtgs(kC3.column, kC3.row, code, &size, tokens, sizeof tokens, mode, false))
                << Narrow(text) << " mode " << mode;
            ByteCode* back = PtgsToByteCode(kC3, tokens, size, mode);
            ASSERT_NE(back, nullptr) << Narrow(text) << " mode " << mode;
            wchar_t out[kFormulaTextCapacity];
            FormulaTextBuilder::Build(back, kC3, out);
            EXPECT_EQ(std::wstring(out), text) << "mode " << mode;
            // Without strings the blocks are the same byte for byte.
            if (!std::wcschr(text, L'"')) {
                EXPECT_TRUE(ByteCode::Equals(code, back)) << Narrow(text);
            }
            ByteCode::Free(code);
            ByteCode::Free(back);
        }
    }
    EXPECT_FALSE(ErrorPending());
}

// --- The map and the size table -------------------------------------------------------

TEST_F(BiffFormulaTest, MapLinksEveryWorksheetFunctionOnce) {
    int supported = 0;
    std::vector<int> seen(kLastWorksheetFunction + 1, 0);
    for (const BiffFunctionRow& row : kBiffFunctionMap) {
        if (row.internal == kBiffUnsupported) continue;
        ++supported;
        ASSERT_LE(row.internal, kLastWorksheetFunction);
        ++seen[row.internal];
        // The Excel name is the program's own, but for case.
        EXPECT_EQ(_wcsicmp(std::wstring(row.name, row.name + std::strlen(row.name)).c_str(),
                           g_builtinFunctions[row.internal].name),
                  0)
            << row.name;
    }
    EXPECT_EQ(supported, 207);
    for (int count : seen) EXPECT_EQ(count, 1);
    EXPECT_EQ(kBiffFunctionMap[48].internal, kBiffUnsupported);   // Text
    EXPECT_EQ(kBiffFunctionMap[100].internal, kBiffUnsupported);  // Choose
    EXPECT_EQ(kBiffFunctionMap[4].internal, kBuiltinSum);
    EXPECT_EQ(kBiffFunctionMap[228].classes[0], kBiffClassArray);
}

TEST_F(BiffFormulaTest, TokenSizesFollowTheMode) {
    struct Case {
        uint8_t code;
        int32_t biff5;
        int32_t biff8;
    };
    const Case cases[] = {
        {0x01, 4, 4},   {0x03, 0, 0},   {0x15, 0, 0},  {0x1C, 1, 1},   {0x1E, 2, 2},  {0x1F, 8, 8},
        {0x41, 2, 2},   {0x62, 3, 3},   {0x23, 14, 4}, {0x43, 14, 4},  {0x44, 3, 4},  {0x65, 6, 8},
        {0x2C, 3, 4},   {0x4D, 6, 8},   {0x5A, 17, 6}, {0x3B, 20, 10}, {0x7C, 17, 6}, {0x2A, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PtgSize(c.code, nullptr, 0, kBiffMode5), c.biff5) << int(c.code);
        EXPECT_EQ(PtgSize(c.code, nullptr, 0, kBiffModePocket), c.biff5) << int(c.code);
        EXPECT_EQ(PtgSize(c.code, nullptr, 0, kBiffMode8), c.biff8) << int(c.code);
    }
    EXPECT_FALSE(ErrorPending());
    for (uint8_t invalid : {0x00, 0x18, 0x1A, 0x20, 0x26, 0x40, 0x58, 0x7E, 0xFF}) {
        EXPECT_EQ(PtgSize(invalid, nullptr, 0, kBiffMode8), 1);
        EXPECT_EQ(g_errorState.code, kErrFormulaNotSupported);
        ClearError();
    }
    const uint8_t wide[] = {3, 1};
    const uint8_t narrow[] = {3, 0};
    EXPECT_EQ(PtgSize(0x17, wide, 2, kBiffMode8), 8);
    EXPECT_EQ(PtgSize(0x17, narrow, 2, kBiffMode8), 5);
    EXPECT_EQ(PtgSize(0x17, wide, 2, kBiffMode5), 4);
    const uint8_t attr[] = {0x02, 9, 0};
    EXPECT_EQ(PtgSize(0x19, attr, 3, kBiffMode8), 3);
    const uint8_t choose[] = {0x04, 2, 0};
    EXPECT_EQ(PtgSize(0x19, choose, 3, kBiffMode8), 3 + 2 * 3);
}

}  // namespace
