// Helpers shared by the test executables.
#pragma once
#include <string>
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
// private heap emptied, recalculation chain empty, allocation failure off.
void ResetProgramState();

// Path of the shared fixtures folder, or an empty string when absent.
std::string SharedFixturesDir();

// gtest printers for wide strings.
std::string Narrow(const std::wstring& text);
