// CellValue: the one tagged value of the program, 12 packed bytes. Cells store
// it, formulas cache their result in it, the value stack is an array of it and
// references travel in it. The 8-byte payload is not aligned: it is always
// read and written by copy, never through a cast.
#pragma once
#include <cstdint>
#include <cstring>
#include <windows.h>

#include "model/cell_ref.h"

enum ValueType : uint8_t {
    kValueEmpty = 0,
    kValueLogical = 1,
    kValueError = 2,
    kValueString = 3,        // int32 StringPool index; -1 the empty string
    kValueNumber = 4,        // double
    kValueFormula = 5,       // FormulaNode pointer (cells only)
    kValueCellRef = 6,       // CellRef
    kValueAreaRef = 7,       // CellRange
    kValueCellRef3D = 8,     // CellRef with book and sheets
    kValueAreaRef3D = 9,     // CellRange with book and sheets
    kValueReturnAddress = 10,// position in a ByteCode block (task calls)
    kValueInteger = 11,      // int32 (value stack only)
    kValueDateTime = 13,     // double SerialDateTime
};

// Error codes of error values, in the numbering of the Excel file formats.
enum CellError : int32_t {
    kCellErrorNull = 0,
    kCellErrorDiv0 = 7,
    kCellErrorValue = 15,
    kCellErrorRef = 23,
    kCellErrorName = 29,
    kCellErrorNum = 36,
    kCellErrorNA = 42,
};

// The longest text a String value holds, in UTF-16 units: a formula whose
// text would grow beyond it gives #VALUE!, and no byte count of a text can
// overflow.
constexpr int32_t kStringLengthLimit = 1 << 24;

struct FormulaNode;
struct NumberFormat;

#pragma pack(push, 1)
struct CellValue {
    uint8_t type;
    uint8_t book;        // types 8 and 9: 0 own workbook, else an ExternalBookList index
    uint8_t firstSheet;  // types 8 and 9
    uint8_t lastSheet;   // types 8 and 9
    uint8_t payload[8];

    // Payload accessors (by copy).
    int32_t GetInt() const { int32_t v; std::memcpy(&v, payload, 4); return v; }
    double GetDouble() const { double v; std::memcpy(&v, payload, 8); return v; }
    FormulaNode* GetFormula() const { FormulaNode* v; std::memcpy(&v, payload, sizeof v); return v; }
    const uint8_t* GetPointer() const { const uint8_t* v; std::memcpy(&v, payload, sizeof v); return v; }
    CellRef GetCellRef() const { CellRef v; std::memcpy(&v, payload, sizeof v); return v; }
    CellRange GetRange() const { CellRange v; std::memcpy(&v, payload, sizeof v); return v; }

    void SetEmpty() { type = kValueEmpty; std::memset(payload, 0, 8); }
    void SetLogical(bool v) { SetIntOfType(kValueLogical, v ? 1 : 0); }
    void SetError(int32_t code) { SetIntOfType(kValueError, code); }
    void SetInteger(int32_t v) { SetIntOfType(kValueInteger, v); }
    void SetStringIndex(int32_t index) { SetIntOfType(kValueString, index); }
    void SetNumber(double v) { SetDoubleOfType(kValueNumber, v); }
    void SetDateTime(double v) { SetDoubleOfType(kValueDateTime, v); }
    void SetFormula(FormulaNode* node) {
        type = kValueFormula;
        std::memset(payload, 0, 8);
        std::memcpy(payload, &node, sizeof node);
    }
    void SetReturnAddress(const uint8_t* where) {
        type = kValueReturnAddress;
        std::memset(payload, 0, 8);
        std::memcpy(payload, &where, sizeof where);
    }
    void SetCellRef(CellRef ref) { type = kValueCellRef; std::memset(payload, 0, 8); std::memcpy(payload, &ref, sizeof ref); }
    void SetAreaRef(CellRange range) { type = kValueAreaRef; std::memcpy(payload, &range, sizeof range); }
    void SetCellRef3D(uint8_t bookIndex, uint8_t first, uint8_t last, CellRef ref) {
        SetCellRef(ref);
        type = kValueCellRef3D; book = bookIndex; firstSheet = first; lastSheet = last;
    }
    void SetAreaRef3D(uint8_t bookIndex, uint8_t first, uint8_t last, CellRange range) {
        SetAreaRef(range);
        type = kValueAreaRef3D; book = bookIndex; firstSheet = first; lastSheet = last;
    }

    bool IsNumeric() const { return type == kValueNumber || type == kValueDateTime; }
    bool IsReference() const { return type >= kValueCellRef && type <= kValueAreaRef3D; }

    // Makes the value a String holding a new StringPool entry of the text (count 1);
    // returns the index (-1 and error 15 when memory runs out or the text is longer
    // than kStringLengthLimit; the value is then the empty string). The previous
    // content is not released.
    static int32_t SetString(CellValue& value, const wchar_t* text);
    // The text of a String value; the shared empty string for index -1.
    static const wchar_t* GetString(const CellValue& value);
    // Releases what the value owns and makes it Empty. A Formula's node is
    // removed from the recalculation chain first when `unlink` is set.
    static void Release(CellValue& value, bool unlink);
    // Copies the 12 bytes; a String gains one reference. A Formula is copied as
    // the same node pointer (a borrowed view).
    static void CopyTo(const CellValue& source, CellValue& destination);
    // The plain text of a value into a buffer of `capacity` characters.
    static void ToText(const CellValue& value, wchar_t* buffer, int capacity);
    static void ToEditText(const CellValue& value, wchar_t* buffer, int capacity) { ToText(value, buffer, capacity); }
    // The display text of a value in a number format (null: General) into a
    // buffer of `capacity` characters. With a device context the text is
    // fitted into `width` pixels: a General number sheds decimals, any other
    // text that does not fit (strings and logical values excepted) becomes a
    // run of "#". True when the text fits as it is or keeps 6 or more
    // decimals; false when it lost decimals or became "#". Allocates nothing.
    static bool FormatForDisplay(const CellValue& value, const NumberFormat* format, int32_t width, wchar_t* out,
                                 int capacity, HDC dc);

private:
    void SetIntOfType(uint8_t t, int32_t v) { type = t; std::memset(payload, 0, 8); std::memcpy(payload, &v, 4); }
    void SetDoubleOfType(uint8_t t, double v) { type = t; std::memcpy(payload, &v, 8); }
};

// A cell: a value followed by its format index (-1 none of its own: the row's,
// then the column's applies; 0 the default format; above 0 an XF pool index).
struct Cell {
    CellValue value;
    int16_t format;

    Cell() : value{}, format(-1) {}

    // Copies value and format. A Formula gets a new FormulaNode at (sheet,
    // column, row) sharing the source's byte code; it is linked into the
    // recalculation chain when `link` is set. When the node cannot be
    // allocated, error 15 and the destination is Empty with the copied format.
    static void CopyTo(const Cell& source, Cell& destination, int32_t sheet, int32_t column, int32_t row, bool link);
    // A value, or a format above 0.
    static bool HasContent(const Cell& cell) { return cell.value.type != kValueEmpty || cell.format > 0; }
};
#pragma pack(pop)

static_assert(sizeof(CellValue) == 12);
static_assert(sizeof(Cell) == 14);

// The text of a CellError code: "!!Div0" and the others, or "Err%i".
void CellErrorText(int32_t code, wchar_t* buffer, int capacity);

// Equality for validation: same type and, for numbers, within 1e-13.
bool ValuesEqual(const CellValue& a, const CellValue& b);
// Equality for list membership: numbers only when exactly equal.
bool ValuesEqualForList(const CellValue& a, const CellValue& b);

// The shared empty string of the StringPool's index -1.
extern const wchar_t kEmptyString[];
