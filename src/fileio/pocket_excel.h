// Pocket Excel workbooks (.pxl): flat files of records with a one-byte type
// and no length field. Each type has a fixed part whose size the reader
// knows; the sizes of the variable parts are counts inside it, and every one
// is checked against the bytes left in the file.
#pragma once
#include <cstdint>

class Stream;
class Workbook;

// Writes the workbook (the file table's writer for type 4); errors stay
// pending. A formula that refers to another book is written as its result,
// and the user is told once.
void WritePocketExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType);
// Reads a Pocket Excel file into a new workbook without sheets: 1 on
// success, 0 with the error pending (13 damaged or cut short, 38 password,
// 46 a file of the first version, 15 memory).
int32_t ReadPocketExcelWorkbook(Workbook& book, Stream& stream, int32_t fileType);
