// Worksheet functions of the Information & Lookup category, and Countblank.
//
// Several of them look at a reference rather than at the value it holds:
// IsRef, N, Type, Row and Column see their argument as it stands on the
// stack, and Index, Offset and Indirect push references that the end of the
// formula dereferences. Lookups read cells as formulas see them (a formula
// its cached result, a missing cell Empty) and compare them with
// CompareValues: texts case-insensitively, and in exact mode a text lookup
// value is a wildcard pattern ("*", "?"). An error as the lookup value is
// the result.
#pragma once

// --- Information (info_functions.cpp) ------------------------------------------

// One argument, dereferenced: IsBlank TRUE for Empty; IsError for any error;
// IsErr for an error other than #N/A; IsNA for #N/A; IsLogical for a logical
// value; IsNumber for a Number only (a date-time is no number here); IsText
// for a text; IsNonText for anything but a text.
void FnIsBlank();
void FnIsError();
void FnIsErr();
void FnIsNA();
void FnIsLogical();
void FnIsNumber();
void FnIsText();
void FnIsNonText();
// IsRef (value): TRUE when the argument itself is a reference.
void FnIsRef();
// NA (): #N/A.
void FnNA();
// N (value), not dereferenced: a logical value 1 or 0, an error its code, a
// Number itself; anything else (a reference too) 0.
void FnN();
// Type (value), not dereferenced: Number 1, text 2, logical 4, error 16;
// anything else (references, date-times, Empty) 0.
void FnType();

// --- References (lookup_functions.cpp) --------------------------------------------

// Row ([reference]), Column ([reference]): the formula's own row or column
// number, or the first row or column number of the reference; any other
// argument #REF!.
void FnRow();
void FnColumn();
// Rows (reference), Columns (reference): the height or width of the range;
// a value that is no reference gives #VALUE!.
void FnRows();
void FnColumns();
// Countblank (range): the cells of the range that hold nothing, an error or
// the empty text. A value that is no reference counts 1 when it is Empty or
// the empty text.
void FnCountblank();
// Index (reference, row, column, area = 1): a reference to the cell at that
// row and column of the range (counted from 1), on the reference's sheets.
// An area other than 1 gives #N/A, a row or column outside the range #REF!.
void FnIndex();
// Offset (reference, rows, cols [, height [, width]]): the range moved by
// rows and cols, with the given height and width or the reference's own.
// A height or width below 1 gives #VALUE!; a range that would begin before
// row 1 or column A or end after the last row or column gives #REF!.
void FnOffset();
// Indirect (text, a1 = TRUE): the reference that the text names, seen from
// the formula's cell; a text without a sheet names the formula's own sheet.
// A1 FALSE gives #N/A, a text that names no reference #REF!.
void FnIndirect();

// --- Lookups (lookup_functions.cpp) -------------------------------------------------

// VLookup (value, table, column, rangeLookup = TRUE): the value in the given
// column (from 1) of the first row whose first cell equals the lookup value;
// failing that, with rangeLookup, of the last row whose first cell is below
// it. Without rangeLookup a text lookup value is a wildcard pattern. #N/A
// when no row qualifies; a column below 1 gives #VALUE!, one past the table
// or a table over several sheets #REF!.
void FnVLookup();
// HLookup (value, table, row, rangeLookup = TRUE): VLookup with rows and
// columns exchanged.
void FnHLookup();
// Match (value, range, matchType = 1): the position (from 1, row after row)
// of the first cell equal to the value with matchType 0 (texts as wildcard
// patterns); with matchType above 0 of the last cell before the first one
// above the value, below 0 of the last cell before the first one below it.
// #N/A when nothing qualifies.
void FnMatch();
// Lookup (value, lookupVector, resultVector): the position in the lookup
// vector of the value, or of the last cell below it before the first one
// above it; the result vector's cell at that position. A vector is vertical
// when it is one column wide. #N/A when the value is below the first cell or
// the result vector is not as long as the lookup vector.
void FnLookup();
