// Text and XML exchange: comma-separated (".csv", the regional list
// separator) and tab-separated (".txt") text, read and written, and the XML
// export (".xml") of the first sheet.
//
// Delimited text is read as RFC 4180 has it: a field that begins with a
// double quote runs to the matching quote, holds separators and line breaks
// as they are, and reads a doubled quote as one; a quote inside an unquoted
// field is a plain character. Outside quotes leading blanks and control
// characters are dropped, so CR LF and LF both end a line. A field holds at
// most kTextFieldLength characters. Each field is taken as typed input,
// except that one beginning with "=" stays text.
//
// Written text is UTF-16 little-endian with the byte-order mark, lines end
// in CR LF, and a field that holds the separator, a double quote, CR, LF or
// another control character, or begins with a blank, is written in double
// quotes with its quotes doubled.
//
// XML layout (UTF-16 with the byte-order mark):
//   <QQ>CR LF
//   for every row below the header row:
//     <SHEET><HEADER1>text</HEADER1>...<HEADERn>text</HEADERn></SHEET>CR LF
//   </QQ>
// SHEET is the sheet's name and HEADERi the text of the header cell of the
// column (row 1), each made a valid XML name (see MakeXmlName); columns
// without a header cell are left out. Texts are escaped.
#pragma once
#include <cstdint>

class Sheet;
class Stream;
class Workbook;

constexpr int32_t kTextFieldLength = 1000;  // characters of a field read; the rest is dropped
// Characters of one cell's text in an export; longer texts are cut.
constexpr int32_t kExportTextCapacity = 32768;

// The format table's entries: comma (FileType 1) or tab (FileType 2)
// separated text read into the active sheet, and written from it; the XML
// export of the first sheet.
int32_t ReadDelimitedTextFormat(Workbook& book, Stream& stream, int32_t fileType);
void WriteDelimitedTextFormat(Workbook& book, Stream& stream, int32_t fileType);
void WriteXmlFormat(Workbook& book, Stream& stream, int32_t fileType);

// The text an export writes for a cell: its display text as the grid shows
// it, without cell-task markup; a String whole (up to capacity - 1
// characters, where the display would cut it).
void GetExportText(Sheet& sheet, int32_t column, int32_t row, wchar_t* out, int32_t capacity);

// An XML name made from a text (a header or a sheet name): every character
// that may not stand in a name becomes "_", and a "_" goes first when the
// first character may not begin one (a digit, "-", ".", or an empty text).
// Cut to capacity - 1 characters.
void MakeXmlName(const wchar_t* text, wchar_t* out, int32_t capacity);
