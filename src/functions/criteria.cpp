#include "functions/criteria.h"

#include <cwchar>

#include "formula/evaluator_state.h"
#include "model/cell_input.h"
#include "model/compare_values.h"
#include "model/error_state.h"
#include "model/range_iterator.h"
#include "model/sheet.h"

namespace {

// Releases the values of a row's conditions and empties the row.
void ReleaseConditions(CriteriaRow& row) {
    for (CriteriaCondition& condition : row) CellValue::Release(condition.value, false);
    row.SetSize(0);
}

// Makes the value a String of the text; false when memory ran out.
bool SetText(CellValue& value, const wchar_t* text) {
    if (CellValue::SetString(value, text) < 0 && OutOfMemoryPending()) {
        value.SetEmpty();
        return false;
    }
    return true;
}

// The operator that the text begins with, or 0 when it begins with none.
// The text is read by the value lexer, which looks up no name and adds no
// link; what it raises on a text that is no formula is dropped.
CompareOp ReadLeadingOperator(const wchar_t* text, CriterionSyntax syntax, const wchar_t*& rest) {
    ErrorState saved = g_errorState;
    ClearError();
    CompareOp op = 0;
    {
        FormulaLexer lexer(text, g_evaluator.currentPosition, false);
        lexer.valueMode = true;
        if (lexer.NextToken(false) == kErrNone) {
            switch (lexer.kind) {
                case kTokenGreater:
                case kTokenLess:
                case kTokenGreaterEqual:
                case kTokenLessEqual:
                case kTokenNotEqual:
                    op = lexer.kind;
                    break;
                case kTokenEqual:
                    if (syntax == kCriterionSumIf) op = kTokenEqual;
                    break;
                default:
                    break;
            }
        }
        if (op != 0) rest = lexer.cursor;
    }
    g_errorState = saved;
    return op;
}

}  // namespace

void GrowableArrayTraits<CriteriaRow>::Destroy(CriteriaRow& row) { ReleaseConditions(row); }

bool CompareOpHolds(CompareOp op, int32_t rc) {
    switch (op) {
        case kTokenEqual: return rc == 0;
        case kTokenGreater: return rc > 0;
        case kTokenLess: return rc < 0;
        case kTokenGreaterEqual: return rc >= 0;
        case kTokenLessEqual: return rc <= 0;
        case kTokenNotEqual: return rc != 0;
        default: return false;
    }
}

bool ReadCriterionText(const wchar_t* text, CriterionSyntax syntax, CompareOp& op, CellValue& value) {
    value.SetEmpty();
    if (!text) text = kEmptyString;
    const wchar_t* rest = text;
    op = ReadLeadingOperator(text, syntax, rest);
    if (op == 0) {
        op = kTokenEqual;
        // A database criterion without an operator is the text itself.
        if (syntax == kCriterionDatabase) return SetText(value, text);
    }
    // "=abc" after an operator is the text =abc, never a formula.
    if (rest[0] == L'=') return SetText(value, rest);
    if (!ParseCellInput(value, rest, g_evaluator.currentPosition, nullptr, false)) {
        value.SetEmpty();
        return false;
    }
    return true;
}

int32_t FindHeaderColumn(const Sheet& sheet, const CellRange& database, const wchar_t* name) {
    if (!name) name = kEmptyString;
    for (int32_t column = database.firstCol; column <= database.lastCol; ++column) {
        const CellValue* header = sheet.GetValuePtr(column, database.firstRow);
        if (header && header->type == kValueString && _wcsicmp(CellValue::GetString(*header), name) == 0)
            return column;
    }
    return -1;
}

bool BuildCriteriaTable(const Sheet& databaseSheet, const CellRange& database, const Sheet& criteriaSheet,
                        const CellRange& criteria, CriteriaTable& table) {
    // The database column of each criteria column, from the left up to the
    // first criteria column whose header names no database column.
    int16_t databaseColumn[kMaxColumns];
    int32_t used = 0;
    for (int32_t column = criteria.firstCol; column <= criteria.lastCol && used < kMaxColumns; ++column) {
        const CellValue* header = criteriaSheet.GetValuePtr(column, criteria.firstRow);
        if (!header || header->type != kValueString) break;
        int32_t found = FindHeaderColumn(databaseSheet, database, CellValue::GetString(*header));
        if (found < 0) break;
        databaseColumn[used++] = static_cast<int16_t>(found);
    }
    if (used == 0) return true;

    // Absent rows hold no condition: only the rows that exist are read.
    const int32_t lastRow = criteria.lastRow;
    for (int32_t row = NextRowWithin(criteriaSheet, criteria.firstRow, lastRow); row <= lastRow;
         row = NextRowWithin(criteriaSheet, row, lastRow)) {
        int32_t index = table.GetSize();
        if (!table.SetSize(index + 1)) return false;
        CriteriaRow& conditions = table[index];
        for (int32_t i = 0; i < used; ++i) {
            const CellValue* cell = criteriaSheet.GetValuePtr(criteria.firstCol + i, row);
            if (!cell || cell->type == kValueEmpty) continue;
            CriteriaCondition condition;
            condition.column = databaseColumn[i];
            if (cell->type == kValueString) {
                if (!ReadCriterionText(CellValue::GetString(*cell), kCriterionDatabase, condition.op,
                                       condition.value))
                    return false;
            } else {
                condition.op = kTokenEqual;
                CellValue::CopyTo(*cell, condition.value);
            }
            if (condition.value.type == kValueEmpty) continue;
            if (conditions.Add(condition) < 0) {
                CellValue::Release(condition.value, false);
                return false;
            }
        }
        if (conditions.IsEmpty()) table.SetSize(index);
    }
    return true;
}

bool CriteriaSelectRecord(const CriteriaTable& table, const Sheet& sheet, int32_t row) {
    CellValue empty{};
    empty.SetEmpty();
    for (const CriteriaRow& conditions : table) {
        bool all = !conditions.IsEmpty();
        for (const CriteriaCondition& condition : conditions) {
            const CellValue* cell = sheet.GetValuePtr(condition.column, row);
            if (!CompareOpHolds(condition.op, CompareValues(cell ? cell : &empty, &condition.value, false, false))) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}
