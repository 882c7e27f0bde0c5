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

// Resets the program for a test (InitializeProgram): error state cleared,
// pools and the private heap emptied, every hook installed but the password
// prompt of native files, allocation failure off, and the regional settings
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

// A path under the temporary folder that no other test uses: the stem, the
// process id, a serial number and the suffix ("velmo_x_12_3.vlm").
std::wstring UniqueTempPath(const wchar_t* stem, const wchar_t* suffix);
// A compound file holding the named streams with their bytes (a failure
// fails the test).
void MakeCompoundFile(const std::wstring& path, const std::vector<std::pair<std::wstring, std::string>>& streams);
// The bytes of one stream of a compound file; "<none>" when it is absent,
// "<no storage>" when the file is no compound file.
std::string ReadCompoundStream(const std::wstring& path, const wchar_t* name);

// gtest printers for wide strings.
std::string Narrow(const std::wstring& text);

// Dispatches this thread's messages until none arrives for `quietMs`
// milliseconds (at most `limitMs` in all); a WM_QUIT is dropped.
void PumpMessagesUntilIdle(unsigned quietMs = 30, unsigned limitMs = 5000);

// A registry key of the test's own, HKEY_CURRENT_USER
// "Software\VelmoTests\NAME-<process id>": emptied when made and deleted
// when it goes.
class ScratchRegistryKey {
public:
    explicit ScratchRegistryKey(const wchar_t* name);
    ~ScratchRegistryKey();
    ScratchRegistryKey(const ScratchRegistryKey&) = delete;
    ScratchRegistryKey& operator=(const ScratchRegistryKey&) = delete;
    const wchar_t* Path() const { return path_; }
    // Deletes the key with everything below it.
    void Clear();

private:
    wchar_t path_[128];
};
