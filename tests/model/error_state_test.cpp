/*
 * Checks the pending error and the texts shown for it. SetError stores a code in the global
 * g_errorState, ReportError shows and clears it, and ErrorText fetches the words.
 * MessageBoxCapture records the boxes, so the tests can count them.
 */
#include <cwchar>

#include "model/error_state.h"
#include "test_support.h"

namespace {

class ErrorStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
};

TEST_F(ErrorStateTest, FirstErrorWinsAndIsReportedOnce) {
    MessageBoxCapture capture;
    SetError(kErrFileOpen);
    // The later code must not replace the first one, which is why the box below speaks of the file
    // and not of memory.
    SetError(kErrOutOfMemory);
    EXPECT_EQ(g_errorState.code, kErrFileOpen);
    ReportError(nullptr);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_EQ(capture.Messages()[0].text, L"File open error");
    EXPECT_EQ(capture.Messages()[0].caption, L"Velmo");
    // The low four bits of a message box type hold the button set; the icon bits above them are
    // masked off and left unchecked.
    EXPECT_EQ(capture.Messages()[0].type & 0xF, static_cast<unsigned>(MB_OK));
    EXPECT_EQ(g_errorState.code, kErrNone);
    ReportError(nullptr);  // nothing pending: nothing shown
    EXPECT_EQ(capture.Messages().size(), 1u);
}

TEST_F(ErrorStateTest, MissingStringGivesErrorNumber) {
    wchar_t text[kErrorTextLength];
    // Code 57 has no text in the string table, so the number itself is put into the message.
    ErrorText(57, text);
    EXPECT_STREQ(text, L"Error no. 57");
}

TEST_F(ErrorStateTest, MessagesComeFromTheStringTable) {
    struct Case {
        ErrorCode code;
        const wchar_t* text;
    };
    // The texts are compared exactly, down to the space that ends the one for code 27.
    const Case cases[] = {
        {1, L"Unexpected end of formula"},
        {15, L"Out of memory"},
        {19, L"\"(\" missing"},
        {20, L"\")\" missing"},
        {24, L"String must be terminated by \""},
        {26, L"\"!\" expected"},
        {27, L"Reference expected after \"!\" "},
        {28, L"Redundant \")\""},
        {36, L"The selection is to large"},
        {40, L"File open error. Velmo supports only documents created in Microsoft Excel 5, 95, 97, 2000, XP."},
        {43, L"The passwords don't match. Please retype the password in the Verify password box."},
        {56, L"You must enter a delimited list or reference to single row or column."},
    };
    for (const Case& c : cases) {
        wchar_t text[kErrorTextLength];
        ErrorText(c.code, text);
        EXPECT_STREQ(text, c.text) << "code " << c.code;
    }
    wchar_t ok[16];
    // The return value is the length without the terminator, 2 for OK.
    EXPECT_EQ(LoadProgramString(kErrorStringBase, ok, 16), 2);
    EXPECT_STREQ(ok, L"OK");
}

TEST_F(ErrorStateTest, EveryCodeHasAMessage) {
    for (ErrorCode code = 1; code <= kErrLastCode; ++code) {
        wchar_t text[kErrorTextLength];
        ErrorText(code, text);
        // The nine characters compared are the fixed start of the fallback text, so any code that
        // falls back is caught whatever its number.
        EXPECT_NE(std::wcsncmp(text, L"Error no.", 9), 0) << "code " << code << " has no message";
    }
}

TEST_F(ErrorStateTest, DisabledReportingKeepsTheCode) {
    MessageBoxCapture capture;
    g_errorState.enabled = 0;
    SetError(kErrFileRead);
    ReportError(nullptr);
    EXPECT_TRUE(capture.Messages().empty());
    // With reporting off the code stays pending instead of being cleared, so it can still be
    // reported later.
    EXPECT_EQ(g_errorState.code, kErrFileRead);
    g_errorState.enabled = 1;
}

}  // namespace
