// Helpers shared by the test executables.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Captures every message box the program shows while it lives (and answers
// each with `answer`), instead of showing a window.
class MessageBoxCapture {
public:
    explicit MessageBoxCapture(int answer = 1 /* IDOK */);
    ~MessageBoxCapture();
    struct Shown {
        std::wstring text;
        std::wstring caption;
        unsigned type;
    };
    const std::vector<Shown>& Messages() const;
    void Clear();
};

// Resets the program's floor for a test: error state cleared, pools and the
// private heap emptied, allocation failure off, and the regional settings
// pinned to the defaults of LocaleSource (US-style: "." decimal, "," list and
// thousands, "/" dates in month-day-year order).
void ResetProgramState();

// Path of the shared fixtures folder, or an empty string when absent.
std::string SharedFixturesDir();

// A value as the function tests write their expectations: numbers with
// %.15g, "date " before date-times, "'" before texts, TRUE/FALSE, "#N/A"-style
// error names, "empty".
struct CellValue;
struct CellPosition;
std::wstring ShowCellValue(const CellValue& value);

// The number of StringPool entries in use (tests compare it before and after
// to find leaked or doubly released strings).
int32_t UsedStringSlots();

// Compiles a formula at a position, evaluates it and shows the value its
// cell would keep (ShowCellValue); "compile error" when it does not compile.
std::wstring EvalFormulaForTest(const wchar_t* text, const CellPosition& at);

// A compound file holding the named streams with their bytes (a failure
// fails the test).
void MakeCompoundFile(const std::wstring& path, const std::vector<std::pair<std::wstring, std::string>>& streams);
// The bytes of one stream of a compound file; "<none>" when it is absent,
// "<no storage>" when the file is no compound file.
std::string ReadCompoundStream(const std::wstring& path, const wchar_t* name);

// gtest printers for wide strings.
std::string Narrow(const std::wstring& text);
