// The writer of Excel workbook streams: BIFF8 ("Workbook", Excel 97) and
// BIFF5 ("Book", Excel 95). The globals, then one substream per sheet; every
// record body is built in one bounded buffer and no record is longer than
// 8,224 bytes. Saving leaves the workbook in memory as it was.
#pragma once
#include <cstdint>

class Stream;
class Workbook;
struct ByteCode;
struct FormulaNode;
struct NumberFormat;

// Writes the workbook as `fileType` 6 (BIFF5) or 7 (BIFF8). Errors stay
// pending; what could not be written as the workbook holds it (a reference
// to another book in BIFF5, a validation list cut to 255 characters) is told
// to the user once per save.
void WriteExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType);

// The Excel number-format text of a number format, in `out` (`capacity`
// characters, terminated; a longer text is cut).
void FormatToExcelString(const NumberFormat& format, wchar_t* out, int32_t capacity);

// Whether the byte code holds a 3-D reference to another book, which the
// Excel 95 and Pocket Excel forms cannot express.
bool RefersToOtherBook(const ByteCode* code);
// The byte code of a formula cell's node, from the FormulaPool.
const ByteCode* FormulaCodeOf(const FormulaNode* node);
