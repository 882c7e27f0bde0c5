// Criteria of the database functions and of Sumif and Countif.
//
// A criterion is a comparison operator and a value. Operators keep the
// lexer's token numbers (=, >, <, >=, <=, <>); a cell passes when the order
// that CompareValues gives between the cell's value and the criterion's
// value satisfies the operator.
//
// The database functions take their criteria from a range laid out like the
// database: a header row whose texts name database columns, and below it one
// row of conditions per criteria row. A record is selected when any criteria
// row matches it (OR); a row matches when it has at least one condition and
// every condition holds (AND), so a row without conditions matches nothing.
#pragma once
#include <cstdint>

#include "formula/lexer.h"
#include "model/cell_ref.h"
#include "model/cell_value.h"
#include "model/growable_array.h"

class Sheet;

// The comparison of a condition, in TokenKind numbers.
using CompareOp = int32_t;

// One condition of a criteria row. The value is owned (a String holds one
// StringPool reference) and released with the row.
struct CriteriaCondition {
    int16_t column = 0;  // absolute sheet column of the database
    CompareOp op = kTokenEqual;
    CellValue value{};
};
static_assert(sizeof(CriteriaCondition) == 20);

using CriteriaRow = GrowableArray<CriteriaCondition>;

// A criteria row releases the values of its conditions when the table that
// holds it shrinks or goes away.
template <>
struct GrowableArrayTraits<CriteriaRow> {
    static constexpr bool kDestroyOnShrink = true;
    static void Destroy(CriteriaRow& row);
};

// The rows of conditions of one criteria range; only rows that hold a
// condition are kept, since an empty row can select nothing.
using CriteriaTable = GrowableArray<CriteriaRow>;

// Whether the order rc = CompareValues(cell, criterion) satisfies the
// operator; an operator that is no comparison never holds.
bool CompareOpHolds(CompareOp op, int32_t rc);

// How a criterion text is read.
enum CriterionSyntax : int32_t {
    // A database criteria cell: ">", "<", ">=", "<=" and "<>" are operators;
    // any other text (one beginning with "=" too) is compared for equality
    // as the text it is.
    kCriterionDatabase = 0,
    // Sumif and Countif: "=" is an operator too, and a text without an
    // operator is read as a typed entry (the text 5 is the number 5).
    kCriterionSumIf = 1,
};

// Reads a criterion text into an operator and an owned value. After an
// operator the rest of the text is the value: a rest that begins with "="
// stays text; any other rest is read as a typed entry (number, date-time,
// logical value or text; nothing gives Empty). False only when memory ran
// out (error 15 set, the value Empty).
bool ReadCriterionText(const wchar_t* text, CriterionSyntax syntax, CompareOp& op, CellValue& value);

// Builds the criteria of a database: each column of the criteria range maps
// to the first database column whose header text equals its own header text
// (case-insensitively); the columns are used from the left up to the first
// one that maps to none. Every criteria row below the header that gives a
// condition becomes a row of the table. False when memory ran out (error 15
// set); the table then holds what was built and is released by its owner.
bool BuildCriteriaTable(const Sheet& databaseSheet, const CellRange& database, const Sheet& criteriaSheet,
                        const CellRange& criteria, CriteriaTable& table);

// Whether the criteria select the record in the given row of the database
// sheet. An absent row is an empty record.
bool CriteriaSelectRecord(const CriteriaTable& table, const Sheet& sheet, int32_t row);

// The first database column (from the left) whose header cell holds a text
// equal to `name` without regard to case; -1 when none.
int32_t FindHeaderColumn(const Sheet& sheet, const CellRange& database, const wchar_t* name);
