/*
 * Handles what a value owns beyond its 12 bytes: a String holds a counted g_stringPool entry, a
 * Formula a FormulaNode whose byte code is counted in g_formulaPool. SetString and Cell::CopyTo
 * give the destination its own share and Release gives it up, while CellValue::CopyTo merely
 * borrows a formula node. The setters and copies overwrite their destination without releasing it,
 * so a caller must Release old content first. The remaining functions compare values or turn them
 * into text.
 */
#include "model/cell_value.h"

#include <cmath>
#include <cwchar>

#include "formula/formula_text.h"
#include "formula/recalc_chain.h"
#include "model/error_state.h"
#include "model/number_format.h"
#include "model/ref_counted_pool.h"

const wchar_t kEmptyString[] = L"";

int32_t CellValue::SetString(CellValue& value, const wchar_t* text) {
    // Done before the length check, so that the early return leaves the empty string and no stale
    // payload.
    value.SetStringIndex(-1);
    if (!text) text = kEmptyString;
    size_t length = std::wcslen(text);
    // The limit keeps the byte count in range: 16777216 characters need (16777216 + 1) * 2 =
    // 33554434 bytes, which fits int32_t. The error call is written with :: because CellValue has
    // a SetError member of its own.
    if (length > static_cast<size_t>(kStringLengthLimit)) {
        ::SetError(kErrOutOfMemory);
        return -1;
    }
    int32_t bytes = static_cast<int32_t>((length + 1) * sizeof(wchar_t));
    int32_t index = g_stringPool ? g_stringPool->Add(text, bytes, 1) : -1;
    value.SetStringIndex(index);
    return index;
}

const wchar_t* CellValue::GetString(const CellValue& value) {
    // Other types keep different data in the payload, so it must not be taken for an index.
    // Callers get a valid text in every case, never null.
    if (value.type != kValueString || !g_stringPool) return kEmptyString;
    auto* text = static_cast<const wchar_t*>(g_stringPool->Get(value.GetInt()));
    return text ? text : kEmptyString;
}

void CellValue::Release(CellValue& value, bool unlink) {
    switch (value.type) {
        case kValueString:
            if (g_stringPool) g_stringPool->Release(value.GetInt());
            break;
        case kValueFormula: {
            FormulaNode* node = value.GetFormula();
            if (node) {
                // Must come before Destroy, or the chain would keep a pointer to a destroyed node.
                if (unlink) RecalculationChain::Remove(node);
                FormulaNode::Destroy(node);
            }
            break;
        }
        default:
            break;
    }
    // With the type Empty, a second Release of the same value does nothing.
    value.type = kValueEmpty;
}

void CellValue::CopyTo(const CellValue& source, CellValue& destination) {
    std::memcpy(&destination, &source, sizeof(CellValue));
    // Both values now hold the same index, and each will release it once.
    if (source.type == kValueString && g_stringPool) g_stringPool->AddRef(source.GetInt());
}

void Cell::CopyTo(const Cell& source, Cell& destination, int32_t sheet, int32_t column, int32_t row, bool link) {
    // Copied first, so the format arrives even when no node can be made.
    destination.format = source.format;
    if (source.value.type != kValueFormula) {
        CellValue::CopyTo(source.value, destination.value);
        return;
    }
    FormulaNode* from = source.value.GetFormula();
    CellPosition position{static_cast<uint16_t>(row), static_cast<uint16_t>(column), static_cast<uint16_t>(sheet)};
    FormulaNode* node = from ? FormulaNode::Create(static_cast<int32_t>(from->poolIndex), position) : nullptr;
    if (!node) {
        destination.value.SetEmpty();
        return;
    }
    // Goes through CopyTo rather than a plain assignment, so that a cached String result gets its
    // own reference.
    CellValue::CopyTo(from->cachedValue, node->cachedValue);
    // Counted only once the node exists; the failure return above leaves the byte code's count as
    // it was.
    if (g_formulaPool) g_formulaPool->AddRef(static_cast<int32_t>(from->poolIndex));
    destination.value.SetFormula(node);
    if (link) RecalculationChain::Append(node);
}

void CellErrorText(int32_t code, wchar_t* buffer, int capacity) {
    const wchar_t* text = nullptr;
    switch (code) {
        case kCellErrorNull: text = L"!!Null"; break;
        case kCellErrorDiv0: text = L"!!Div0"; break;
        case kCellErrorValue: text = L"!!Val"; break;
        case kCellErrorRef: text = L"!!Ref"; break;
        case kCellErrorName: text = L"!!Name"; break;
        case kCellErrorNum: text = L"!!Num"; break;
        case kCellErrorNA: text = L"!!NA"; break;
        default: break;
    }
    // Code 7 gives "!!Div0"; a code outside the table, such as 8, gives "Err8".
    if (text)
        swprintf(buffer, capacity, L"%ls", text);
    else
        swprintf(buffer, capacity, L"Err%i", static_cast<int>(code));
}

namespace {
bool SameNumberClass(const CellValue& a, const CellValue& b, bool exactNumbers) {
    double x = a.GetDouble(), y = b.GetDouble();
    // Exact mode applies to Number alone; date-times use the tolerance in both modes.
    if (exactNumbers && a.type == kValueNumber) return x == y;
    // The tolerance is absolute: 0.1 + 0.2 equals 0.3 here, but from 512 upwards neighbouring
    // doubles are already more than 1e-13 apart, so only identical values pass.
    return std::fabs(x - y) < 1e-13;
}

bool ValuesEqualImpl(const CellValue& a, const CellValue& b, bool exactNumbers) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case kValueEmpty:
            return true;
        case kValueNumber:
        case kValueDateTime:
            return SameNumberClass(a, b, exactNumbers);
        case kValueLogical:
        case kValueError:
        case kValueString:
            // Strings are compared by pool index; their characters are not read.
            return a.GetInt() == b.GetInt();
        // Formulas and references are never equal, not even to themselves.
        default:
            return false;
    }
}
}  // namespace

bool ValuesEqual(const CellValue& a, const CellValue& b) { return ValuesEqualImpl(a, b, false); }
bool ValuesEqualForList(const CellValue& a, const CellValue& b) { return ValuesEqualImpl(a, b, true); }

void CellValue::ToText(const CellValue& value, wchar_t* buffer, int capacity) {
    if (capacity <= 0) return;
    // Types without plain text, and a formula whose text cannot be built, leave this empty string.
    buffer[0] = L'\0';
    switch (value.type) {
        case kValueLogical:
            swprintf(buffer, capacity, L"%ls", value.GetInt() ? L"true" : L"false");
            break;
        case kValueError:
            CellErrorText(value.GetInt(), buffer, capacity);
            break;
        case kValueString:
            swprintf(buffer, capacity, L"%ls", GetString(value));
            break;
        case kValueNumber:
        case kValueDateTime:
            // The General form with no fitting.
            FormatForDisplay(value, nullptr, 99999, buffer, capacity, nullptr);
            break;
        case kValueFormula: {
            // The formula's text, rebuilt at its own cell.
            const FormulaNode* node = value.GetFormula();
            wchar_t text[kFormulaTextCapacity];
            if (node && node->GetFormulaText(text)) {
                int i = 0;
                // Cuts a long formula to fit: with capacity 4, three characters and the terminator
                // are written.
                for (; text[i] && i < capacity - 1; ++i) buffer[i] = text[i];
                buffer[i] = L'\0';
            }
            break;
        }
        default:
            // Empty, references and the rest have no plain text.
            break;
    }
}
