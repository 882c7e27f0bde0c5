// The database functions (Dsum ... Dget), Sumif, Countif and Subtotal.
//
// A database is a range whose first row holds the column headers; every row
// below it is a record. The database functions aggregate one column of it,
// the field, over the records that a criteria range selects (criteria.h).
// The field is a column number counted from 1 (a number outside the
// database is #VALUE!) or a header text. Every row of the database is a
// record, also one that was never written: rows without cells read as empty
// records.
//
// Sumif and Countif test each cell of a range against one criterion; only
// cells of the criterion value's own type are tested, and a text with "*"
// or "?" is a wildcard pattern.
//
// Subtotal applies one of eleven aggregates to its arguments, leaving out
// the rows that the sheet's auto filter hides and the cells whose formulas
// are themselves subtotals.
#pragma once
#include <cstdint>

#include "model/cell_ref.h"

class Sheet;

// The one core of the twelve database functions; the selector names the
// aggregate: 'o' sum, 'p' count of numbers, 'q' mean, 'r' minimum,
// 's' maximum, 't' count of non-empty values, 'u' product, 'v' sample
// standard deviation, 'w' sample variance, 'x' population standard
// deviation, 'y' population variance, 'z' the one selected value.
// Arguments (database, field, criteria). A database or criteria that is no
// reference into this workbook is #VALUE!.
void EvalDatabaseFunction(char selector);

void FnDsum();
void FnDcount();     // Number and DateTime values
void FnDaverage();   // #DIV/0! without values
void FnDmin();       // 0 without values
void FnDmax();       // 0 without values
void FnDcounta();    // every non-empty value, errors included
void FnDproduct();   // Number values (not DateTime); 1 without values
void FnDstdev();     // #DIV/0! with fewer than two values
void FnDvar();       // #DIV/0! with fewer than two values
void FnDstdevp();    // #DIV/0! without values
void FnDvarp();      // #DIV/0! without values
void FnDget();       // #VALUE! without a record, #NUM! with more than one

// The core of Sumif ('{') and Countif ('|'): (range, criteria [, sumRange]).
// Sumif adds the cells of the sum range at the offsets of the range's cells
// that pass; Countif counts the passing cells that are no error.
void EvalSumIfCountIf(char selector);
void FnSumif();
void FnCountif();

// Subtotal (functionNum, ref1, ref2, ...): functionNum 1 Average, 2 Count,
// 3 CountA, 4 Max, 5 Min, 6 Product, 7 Stdev, 8 StdevP, 9 Sum, 10 Var,
// 11 VarP; any other #VALUE!.
void FnSubtotal();

