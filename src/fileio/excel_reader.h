// The reader of Excel workbook streams (BIFF5 "Book", BIFF8 "Workbook"):
// the workbook globals, then one sheet substream per BOUNDSHEET record.
// Everything goes through the one bounded record reader of biff_records.h;
// every count, index and offset from the file is checked before use. A
// damaged file gives error 13 and the caller drops the half-read workbook.
#pragma once
#include <cstdint>

#include "model/growable_array.h"

class BiffRecordReader;
class Sheet;
class Stream;
class Workbook;
struct ByteCode;
struct CellPosition;
struct NumberFormat;

// The hidden sheet that carries the program's tasks in Excel files; it is
// set aside, not made a sheet.
inline constexpr wchar_t kInternalSheetName[] = L"#VelmoData#";

// Reads a workbook stream into a new workbook without sheets; `fileType` 6
// (BIFF5) or 7 (BIFF8) selects the string forms. 1 on success, 0 with the
// error pending (38 for an encrypted file, 13 for damage, 15 memory).
int32_t ReadExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType);

// The number format that a FORMAT text describes (date-time or numeric), in
// `out`, which owns the texts it is given. False with error 15.
bool NumberFormatFromExcelText(const wchar_t* text, NumberFormat& out);

// State of one read shared by the workbook and the sheet readers.
struct ExcelReadState {
    Workbook& book;
    BiffRecordReader& records;
    int32_t mode = 7;           // 6 BIFF5, 7 BIFF8 (the formula modes)
    uint32_t codePage = 0;      // of BIFF5 texts
    bool date1904 = false;
    int32_t activeSheet = -1;   // workbook sheet index to activate; -1 none seen
    bool volatileFound = false;
    int32_t naFormula = -1;     // FormulaPool slot of the #N/A formula; the read holds one reference
    int32_t unconvertible = 0;  // formulas that were given the #N/A formula
    int32_t internalPosition = -1;  // BOUNDSHEET position of the task sheet, -1 none
    GrowableArray<int32_t> sharedStrings;  // SST index -> StringPool index (the read holds one reference each)

    ExcelReadState(Workbook& workbook, BiffRecordReader& reader) : book(workbook), records(reader) {}

    // The FormulaPool slot of the formula that yields #N/A, made on first
    // use; -1 with error 15.
    int32_t NaFormula();
    // Converts formula tokens at a position (the byte code comes checked)
    // and notes a volatile one. Null when the tokens cannot be converted.
    ByteCode* ConvertFormula(const CellPosition& position, const uint8_t* tokens, uint32_t size);
    // A workbook sheet index from a position among the BOUNDSHEET records
    // (the task sheet is not counted); -1 for the task sheet itself.
    int32_t SheetFromPosition(int32_t position) const;
};

// Reads a sheet substream, from the record after its BOF to its EOF, into
// the sheet. False with the error pending.
bool ReadExcelSheet(ExcelReadState& state, Sheet& sheet);
// Skips a substream up to its EOF (nested substreams included).
bool SkipExcelSubstream(ExcelReadState& state);

// Installs the shared-string reader through which linked Excel files' text
// cells are read.
void InstallExcelReaderHooks();
