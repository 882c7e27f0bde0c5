// The information functions: tests of a value's type, N, Type and NA.
#include <cwchar>

#include "formula/value_stack.h"
#include "functions/lookup_functions.h"
#include "model/cell_value.h"

namespace {

// Pops the argument as the reference designates it (a reference is read).
CellValue PopDereferenced() {
    // Has to come before the pop, since it works on the value still on top of the stack.
    DereferenceTop();
    CellValue value{};
    PopRawValue(value);
    return value;
}

// Pops the argument as it stands on the stack.
CellValue PopAsItStands() {
    CellValue value{};
    PopRawValue(value);
    return value;
}

// The handlers below differ only in the predicate they pass as Test. No pending error is checked
// here, so an error argument is tested like any other value and gives a logical result.
template <bool (*Test)(const CellValue&)>
void PushTestOfDereferenced() {
    CellValue value = PopDereferenced();
    bool result = Test(value);
    // Released only after Test has read the value; the bool kept from it does not depend on the
    // value any more.
    CellValue::Release(value, false);
    PushBoolean(result ? 1 : 0);
}

bool IsEmptyValue(const CellValue& v) { return v.type == kValueEmpty; }
bool IsErrorValue(const CellValue& v) { return v.type == kValueError; }
// The type is checked first, so GetInt is read as an error code only when the value is an error.
// For any error, exactly one of this and IsNAValue is true.
bool IsErrNotNA(const CellValue& v) { return v.type == kValueError && v.GetInt() != kCellErrorNA; }
bool IsNAValue(const CellValue& v) { return v.type == kValueError && v.GetInt() == kCellErrorNA; }
bool IsLogicalValue(const CellValue& v) { return v.type == kValueLogical; }
// Number only: a date-time or an Integer is not a number here.
bool IsNumberValue(const CellValue& v) { return v.type == kValueNumber; }
bool IsTextValue(const CellValue& v) { return v.type == kValueString; }
// Also true for Empty and for errors, as only the type String fails it.
bool IsNonTextValue(const CellValue& v) { return v.type != kValueString; }

}  // namespace

void FnIsBlank() { PushTestOfDereferenced<IsEmptyValue>(); }
void FnIsError() { PushTestOfDereferenced<IsErrorValue>(); }
void FnIsErr() { PushTestOfDereferenced<IsErrNotNA>(); }
void FnIsNA() { PushTestOfDereferenced<IsNAValue>(); }
void FnIsLogical() { PushTestOfDereferenced<IsLogicalValue>(); }
void FnIsNumber() { PushTestOfDereferenced<IsNumberValue>(); }
void FnIsText() { PushTestOfDereferenced<IsTextValue>(); }
void FnIsNonText() { PushTestOfDereferenced<IsNonTextValue>(); }

// The argument is not dereferenced, so a reference to a cell that holds an error still gives TRUE.
void FnIsRef() {
    CellValue value = PopAsItStands();
    bool reference = value.IsReference();
    CellValue::Release(value, false);
    PushBoolean(reference ? 1 : 0);
}

void FnNA() { PushError(kCellErrorNA); }

void FnN() {
    CellValue value = PopAsItStands();
    // Stays 0 for types without a case: a reference to a cell holding 5 gives 0, not 5.
    double result = 0;
    switch (value.type) {
        case kValueLogical: result = value.GetInt() != 0 ? 1 : 0; break;
        // The code is pushed as a plain Number, so the error itself ends here.
        case kValueError: result = value.GetInt(); break;
        case kValueNumber: result = value.GetDouble(); break;
        default: break;
    }
    CellValue::Release(value, false);
    PushNumber(result);
}

void FnType() {
    CellValue value = PopAsItStands();
    // An Integer has no case either and gives 0, not the 1 of a Number.
    double result = 0;
    switch (value.type) {
        case kValueNumber: result = 1; break;
        case kValueString: result = 2; break;
        case kValueLogical: result = 4; break;
        case kValueError: result = 16; break;
        default: break;
    }
    CellValue::Release(value, false);
    PushNumber(result);
}
