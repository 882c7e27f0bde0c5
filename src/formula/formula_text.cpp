/*
 * Turns compiled formula blocks back into text that can be shown and edited.
 * FormulaNode::GetFormulaText fetches a cell's block from the pool and passes it to Build, where
 * Collect records the token starts and the precedence routines then consume them from the last.
 * Those routines share the current token and the write pointer, so each must leave the token
 * before its own expression as the current one. A failure is sticky: later prepends do nothing and
 * Build leaves the caller's text empty. SheetPrefixText works the other way, writing forward into
 * a caller's buffer, and supplies the builder with the prefixes of 3-D references.
 */
#include "formula/formula_text.h"

#include <cstring>
#include <cwchar>
#include <cwctype>

#include "formula/builtin_table.h"
#include "formula/defined_names.h"
#include "formula/lexer.h"
#include "formula/recalc_chain.h"
#include "model/cell_value.h"
#include "model/error_state.h"
#include "model/little_endian.h"
#include "model/locale_settings.h"
#include "model/ref_counted_pool.h"
#include "model/workbook.h"

namespace {

// Stands in for whatever cannot be named: an unknown opcode or function id, a name index outside
// the table, or an operand that is not there.
const wchar_t kUnknownTokenText[] = L"!!Err";
const wchar_t kMissingSheetText[] = L"ErrRef";

// Relies on the six comparison opcodes being consecutive; another opcode placed between them would
// be shown as "<>" by ComparisonText.
bool IsComparison(uint8_t opcode) { return opcode >= kOpEq && opcode <= kOpNe; }

const wchar_t* ComparisonText(uint8_t opcode) {
    switch (opcode) {
        case kOpEq: return L"=";
        case kOpLt: return L"<";
        case kOpGt: return L">";
        case kOpLe: return L"<=";
        case kOpGe: return L">=";
        default: return L"<>";
    }
}

// A name the lexer reads back unquoted when it stands after "[file]": a
// letter or "_" first, then letters, digits and "_" only.
bool IsPlainName(const wchar_t* name) {
    if (!name || !name[0]) return false;
    // A leading digit is refused here although the loop below may accept it, so "2024Plan" is not
    // plain and gets quotes.
    if (name[0] != L'_' && !std::iswalpha(name[0])) return false;
    for (const wchar_t* c = name; *c; ++c)
        if (!IsIdentifierChar(*c)) return false;
    return true;
}

// Appends while room is left, keeping the text terminated.
struct PieceWriter {
    wchar_t* out;
    int32_t capacity;
    int32_t length = 0;

    // Needs a capacity of at least 1, since the terminator is written even when the character is
    // dropped. With capacity 4, "Sheet" ends as "She" and length stays 3, so length is what was
    // stored, not what was asked for.
    void Put(wchar_t c) {
        if (length < capacity - 1) out[length++] = c;
        out[length] = L'\0';
    }
    void PutText(const wchar_t* text) {
        for (; text && *text; ++text) Put(*text);
    }
    // A sheet name; between apostrophes each apostrophe of it is doubled,
    // which is how the lexer reads it back.
    void PutName(const wchar_t* name, bool quoted) {
        for (; *name; ++name) {
            // O'Brien becomes O''Brien inside quotes; a single apostrophe would end the quoted
            // name early.
            if (quoted && *name == L'\'') Put(L'\'');
            Put(*name);
        }
    }
};

// "$" before each absolute part, the column letters and the row number, as
// seen from the position.
int32_t CellRefText(CellRef ref, const CellPosition& position, wchar_t* out, int32_t capacity) {
    out[0] = L'\0';
    PieceWriter writer{out, capacity};
    wchar_t part[kRowTextCapacity];
    // A relative part is kept as an offset and resolved against the position, so the same stored
    // reference gives different text when seen from another cell.
    if (!ref.IsColumnRelative()) writer.Put(L'$');
    ColumnToLetters(ref.ResolvedColumn(position.column), part, kRowTextCapacity);
    writer.PutText(part);
    if (!ref.IsRowRelative()) writer.Put(L'$');
    RowToText(ref.ResolvedRow(position.row), part, kRowTextCapacity);
    writer.PutText(part);
    return writer.length;
}

}  // namespace

int32_t SheetPrefixText(uint8_t book, uint8_t firstSheet, uint8_t lastSheet, wchar_t* out, int32_t capacity) {
    // Must come before the first write, because even an empty result needs room for its
    // terminator.
    if (!out || capacity <= 0) return 0;
    out[0] = L'\0';
    const Workbook* workbook = g_workbook;
    const ExternalBook* linked = nullptr;
    // Book 0 is the own workbook and never a link. A book number past the table, such as 3 in a
    // table of size 2, leaves `linked` null, so no names are looked up and both fall back to the
    // missing-sheet text.
    if (workbook && book != 0 && book < workbook->externalBooks.GetSize()) linked = workbook->externalBooks[book];

    const wchar_t* first = nullptr;
    const wchar_t* last = nullptr;
    if (workbook && (book == 0 || linked)) {
        first = workbook->GetBookSheetName(book, firstSheet);
        last = workbook->GetBookSheetName(book, lastSheet);
    }
    if (!first) first = kMissingSheetText;
    if (!last) last = kMissingSheetText;
    // Decided by the sheet numbers, not the names: 2 and 2 give one name, 1 and 3 give both with a
    // colon.
    const bool range = firstSheet != lastSheet;

    bool quoted;
    if (linked) {
        // The quotes enclose the folder as well, so a link with a folder is quoted however plain
        // its sheet names are.
        quoted = linked->folder[0] != L'\0' || !IsPlainName(first) || (range && !IsPlainName(last));
    } else {
        // In the own workbook a name must also not read as a cell, a function,
        // a keyword or another name of the workbook.
        quoted = SheetNameNeedsQuotes(first) || (range && SheetNameNeedsQuotes(last));
    }

    PieceWriter writer{out, capacity};
    if (quoted) writer.Put(L'\'');
    if (linked) {
        writer.PutText(linked->folder);
        writer.Put(L'[');
        writer.PutText(linked->fileName);
        writer.Put(L']');
    }
    writer.PutName(first, quoted);
    if (range) {
        writer.Put(L':');
        writer.PutName(last, quoted);
    }
    if (quoted) writer.Put(L'\'');
    writer.Put(L'!');
    return writer.length;
}

bool FormulaTextBuilder::Build(const ByteCode* block, const CellPosition& position, wchar_t* out) {
    if (!out) return false;
    // Emptied before anything can fail, so the error returns below need no cleanup.
    out[0] = L'\0';
    if (!block) return false;

    FormulaTextBuilder builder;
    builder.block = block;
    builder.position = position;
    // The terminator is fixed at index 999 and the text grows from there toward index 0, which
    // leaves room for 999 characters.
    builder.text[kMaxFormulaTextChars] = L'\0';
    builder.writePointer = builder.text + kMaxFormulaTextChars;
    if (!builder.Collect()) return false;

    // The level routines look at the current token before consuming one, so the last token must be
    // loaded first.
    builder.ReadCurrent();
    builder.Comparison();
    builder.PrependChar(L'=');
    if (builder.failed) return false;
    // Copies the terminator too: "=A1" starts at index 996, and 1000 - 996 gives 4 characters.
    std::wmemcpy(out, builder.writePointer, static_cast<size_t>(builder.text + kFormulaTextCapacity - builder.writePointer));
    return true;
}

bool FormulaTextBuilder::Collect() {
    // Tokens differ in length and can be delimited only from the front, hence this forward pass
    // before the backward reading.
    const uint8_t* tokens = block->Tokens();
    const uint32_t length = block->length;
    uint32_t offset = 0;
    tokenCount = 0;
    // The End byte is the last one; a token whose operand would run into it
    // ends the walk, so nothing past the block is read.
    while (length > 0 && offset < length - 1) {
        uint8_t opcode = tokens[offset];
        if (opcode == kOpEnd) break;
        // The check comes before the store, so 500 tokens pass and the 501st fails.
        if (tokenCount == kFormulaTextMaxTokens) {
            failed = true;
            SetError(kErrFormulaTooComplex);
            return false;
        }
        uint8_t size = GetOperandLength(opcode);
        // Widened to 64 bits so that the sum cannot wrap. In a block of length 10, a number token
        // (1 + 8 bytes) fits at offset 0, since 9 is not above 9, but not at offset 1, where it
        // would cover the last byte.
        if (size != kInvalidOperand && static_cast<uint64_t>(offset) + 1 + size > length - 1) break;
        tokenOffsets[tokenCount++] = static_cast<uint16_t>(offset);
        // An invalid opcode has no known length: it is the last token seen,
        // and shows as an unknown token.
        if (size == kInvalidOperand) break;
        offset += 1u + size;
    }
    return true;
}

void FormulaTextBuilder::ReadCurrent() {
    if (tokenCount <= 0) {
        // Once the tokens run out the current one reads as End, which ends the operator loops and
        // makes Primary write the unknown-token text.
        currentOpcode = kOpEnd;
        currentOperand = nullptr;
        return;
    }
    const uint8_t* token = block->Tokens() + tokenOffsets[tokenCount - 1];
    currentOpcode = token[0];
    currentOperand = token + 1;
}

void FormulaTextBuilder::Consume() {
    if (tokenCount > 0) --tokenCount;
    ReadCurrent();
}

void FormulaTextBuilder::Prepend(const wchar_t* piece, int32_t length) {
    if (failed || length <= 0) return;
    // A piece goes in whole or not at all. The error is set once, because the test above stops
    // later calls.
    if (writePointer - text < length) {
        failed = true;
        SetError(kErrFormulaTooComplex);
        return;
    }
    writePointer -= length;
    std::wmemcpy(writePointer, piece, static_cast<size_t>(length));
}

void FormulaTextBuilder::Prepend(const wchar_t* piece) {
    Prepend(piece, static_cast<int32_t>(std::wcslen(piece)));
}

void FormulaTextBuilder::PrependChar(wchar_t c) { Prepend(&c, 1); }

// --- Levels, loosest first ---------------------------------------------------------
// Read backwards, a level's operators come before their operands: each loop
// takes an operator, rebuilds its right operand one level tighter and puts
// the operator before it, then rebuilds the leftmost operand.

void FormulaTextBuilder::Comparison() {
    while (IsComparison(currentOpcode)) {
        // Taken before Consume, which replaces currentOpcode.
        const wchar_t* op = ComparisonText(currentOpcode);
        Consume();
        // The right operand is read one level tighter, since a comparison there can only come
        // inside a Paren token, as in A1=(B1=C1).
        Concatenation();
        Prepend(op);
    }
    Concatenation();
}

void FormulaTextBuilder::Concatenation() {
    while (currentOpcode == kOpConcat) {
        Consume();
        Additive();
        PrependChar(L'&');
    }
    Additive();
}

void FormulaTextBuilder::Additive() {
    // The loop gives left association. For 1-2-3 the tokens are 1 2 Sub 3 Sub: the last Sub takes
    // 3, the loop finds the other Sub and takes 2, and the call after the loop writes 1.
    while (currentOpcode == kOpAdd || currentOpcode == kOpSub) {
        wchar_t op = currentOpcode == kOpAdd ? L'+' : L'-';
        Consume();
        Multiplicative();
        PrependChar(op);
    }
    Multiplicative();
}

void FormulaTextBuilder::Multiplicative() {
    // In 2*3+4 (2 3 Mul 4 Add), Additive takes Add and 4, then finds Mul, which is not its
    // operator, and leaves 2*3 to this routine.
    while (currentOpcode == kOpMul || currentOpcode == kOpDiv) {
        wchar_t op = currentOpcode == kOpMul ? L'*' : L'/';
        Consume();
        Power();
        PrependChar(op);
    }
    Power();
}

void FormulaTextBuilder::Power() {
    // Also associates to the left: 2 3 Power 2 Power gives 2^3^2.
    while (currentOpcode == kOpPower) {
        Consume();
        Percent();
        PrependChar(L'^');
    }
    Percent();
}

void FormulaTextBuilder::Percent() {
    while (currentOpcode == kOpPercent) {
        Consume();
        // The sign follows its operand in the text, so it is written before the operand is
        // rebuilt.
        PrependChar(L'%');
    }
    Sign();
}

void FormulaTextBuilder::Sign() {
    // Signs bind tighter than "%" and "^": 5 Negate Percent is read as "%", then "-" around 5,
    // giving -5%. The recursion handles stacked signs such as --5.
    if (currentOpcode == kOpPlus || currentOpcode == kOpNegate) {
        wchar_t sign = currentOpcode == kOpPlus ? L'+' : L'-';
        Consume();
        Sign();
        PrependChar(sign);
        return;
    }
    Primary();
}

void FormulaTextBuilder::Primary() {
    const uint8_t opcode = currentOpcode;
    // Stays valid after Consume, because it points into the block and not into the builder.
    const uint8_t* operand = currentOperand;
    if (opcode == kOpEnd) {
        // Operands missing from a damaged block.
        Prepend(kUnknownTokenText);
        return;
    }
    Consume();
    // Only parentheses and calls hold expressions, and so recurse; every
    // other token is written by a routine of its own, whose text buffers
    // are then not part of each level of a deep nesting.
    switch (opcode) {
        case kOpParen:
            // The closing parenthesis goes first, as text grows leftward; Comparison then rebuilds
            // the whole content, whatever its loosest operator.
            PrependChar(L')');
            Comparison();
            PrependChar(L'(');
            break;
        case kOpCall:
            PrependCall(operand);
            break;
        default:
            PrependOperand(opcode, operand);
            break;
    }
}

void FormulaTextBuilder::PrependOperand(uint8_t opcode, const uint8_t* operand) {
    wchar_t piece[64];
    switch (opcode) {
        case kOpNumber:
        case kOpDate: {
            CellValue value;
            if (opcode == kOpNumber)
                value.SetNumber(ReadDouble(operand));
            else
                value.SetDateTime(ReadDouble(operand));
            CellValue::ToText(value, piece, 64);
            Prepend(piece);
            break;
        }
        case kOpInt:
            swprintf(piece, 64, L"%d", static_cast<int>(ReadI32(operand)));
            Prepend(piece);
            break;
        case kOpError:
            CellErrorText(operand[0], piece, 64);
            Prepend(piece);
            break;
        case kOpBool:
            Prepend(operand[0] ? L"true" : L"false");
            break;
        case kOpString:
            PrependString(ReadI32(operand));
            break;
        case kOpCellRef:
            PrependCellRef(operand);
            break;
        case kOpAreaRef:
            PrependAreaRef(operand);
            break;
        case kOpCellRef3D:
            // The reference is written first so that the prefix lands to its left. Bytes 1 to 3 of
            // the operand are book, first sheet and last sheet; the reference starts at byte 4.
            PrependCellRef(operand + 4);
            PrependSheetPrefix(operand[1], operand[2], operand[3]);
            break;
        case kOpAreaRef3D:
            PrependAreaRef(operand + 4);
            PrependSheetPrefix(operand[1], operand[2], operand[3]);
            break;
        case kOpBadRef:
        case kOpBadArea:
        case kOpBadRef3D:
        case kOpBadArea3D:
            CellErrorText(kCellErrorRef, piece, 64);
            Prepend(piece);
            break;
        case kOpName:
            PrependName(ReadU16(operand));
            break;
        default:
            Prepend(kUnknownTokenText);
            break;
    }
}

void FormulaTextBuilder::PrependCall(const uint8_t* operand) {
    const uint16_t id = ReadU16(operand);
    int32_t count = operand[2];
    // An If compiled with jumps carries a raised count as its mark; without the subtraction the
    // loop would look for arguments that do not exist.
    if (IsLazyIfCall(id, count)) count -= kLazyIfCountOffset;

    const BuiltinFunction* entry = FindBuiltinById(id);
    const wchar_t* name = entry && entry->name ? entry->name : kUnknownTokenText;
    PrependChar(L')');
    // Runs from the last argument to the first. With three, separators are written after
    // rebuilding arguments 3 and 2, so they land between the arguments; with none, only "()"
    // follows the name. In a jumping If, the Jump is skipped before argument 2 and the JumpIfFalse
    // before argument 1.
    for (int32_t argument = count; argument >= 1; --argument) {
        // The jumps of an If compiled with jumps lie between its arguments.
        while (currentOpcode == kOpJump || currentOpcode == kOpJumpIfFalse) Consume();
        Comparison();
        if (argument > 1) PrependChar(g_locale.listSeparator);
    }
    PrependChar(L'(');
    Prepend(name);
}

void FormulaTextBuilder::PrependCellRef(const uint8_t* operand) {
    CellRef ref;
    // Copied bytewise because a token's operand may lie at any address in the block.
    std::memcpy(&ref, operand, sizeof ref);
    wchar_t piece[kCellRefTextCapacity];
    Prepend(piece, CellRefText(ref, position, piece, kCellRefTextCapacity));
}

void FormulaTextBuilder::PrependAreaRef(const uint8_t* operand) {
    // {first row, first column word, last row, last column word}: two CellRefs.
    PrependCellRef(operand + 4);
    PrependChar(L':');
    PrependCellRef(operand);
}

void FormulaTextBuilder::PrependSheetPrefix(uint8_t book, uint8_t firstSheet, uint8_t lastSheet) {
    // The 8 extra characters cover two quotes, two brackets, the colon, "!" and the terminator.
    wchar_t piece[2 * MAX_PATH + 2 * kSheetNameCapacity + 8];
    int32_t capacity = static_cast<int32_t>(sizeof piece / sizeof piece[0]);
    Prepend(piece, SheetPrefixText(book, firstSheet, lastSheet, piece, capacity));
}

void FormulaTextBuilder::PrependString(int32_t index) {
    CellValue value;
    value.SetStringIndex(index);
    const wchar_t* string = CellValue::GetString(value);
    PrependChar(L'"');
    // Stops as soon as the buffer is full, so a long string is not walked to its start for
    // nothing. An empty string skips the loop and gives "".
    for (int32_t i = static_cast<int32_t>(std::wcslen(string)) - 1; i >= 0 && !failed; --i) {
        PrependChar(string[i]);
        // A quote inside the string is doubled: a"b is shown as "a""b".
        if (string[i] == L'"') PrependChar(L'"');
    }
    PrependChar(L'"');
}

void FormulaTextBuilder::PrependName(uint16_t index) {
    const DefinedNameTable* names = g_workbook ? g_workbook->definedNames : nullptr;
    // A removed definition keeps its name and index, so formulas using it still show that name.
    if (names && index < names->GetSize() && (*names)[index].name)
        Prepend((*names)[index].name);
    else
        Prepend(kUnknownTokenText);
}

// --- Formula cells ---------------------------------------------------------------

bool FormulaNode::GetFormulaText(wchar_t* out) const {
    if (!out) return false;
    const auto* block =
        g_formulaPool ? static_cast<const ByteCode*>(g_formulaPool->Get(static_cast<int32_t>(poolIndex))) : nullptr;
    // Without a pool or a block, Build empties `out` and returns false. The node's own position is
    // the base, so relative references read as from its cell.
    return FormulaTextBuilder::Build(block, position, out);
}
