// Start-up pieces that need no window: the command line's quotes, the
// used-functions list, the custom lists' joined form, and finding and
// starting the help browser.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "shell/app_shell.h"
#include "actions/custom_lists.h"
#include "shell/help.h"
#include "shell/startup.h"
#include "test_support.h"

namespace {

TEST(CommandLine, SurroundingQuotesAreStrippedFromShortLines) {
    // At 298 characters the long cases straddle the limit: two quotes make 300 and the line comes
    // back whole, the opening quote alone makes 299 and is stripped, leaving 298.
    const std::wstring longPath(298, L'x');
    struct Case {
        std::wstring line;
        std::wstring expected;
    };
    const Case cases[] = {
        {L"\"C:\\My Documents\\a b.vlm\"", L"C:\\My Documents\\a b.vlm"},
        {L"\"C:\\x.vlm", L"C:\\x.vlm"},             // no closing quote: only the first goes
        {L"C:\\x.vlm", L"C:\\x.vlm"},               // not quoted
        {L"", L""},
        {L"\"\"", L""},
        // 300 characters or more: used unchanged, quotes included.
        {L"\"" + longPath + L"\"", L"\"" + longPath + L"\""},
        {L"\"" + longPath + L"\" ", L"\"" + longPath + L"\" "},
        {L"\"" + longPath, longPath},  // 299 characters
    };
    for (const Case& c : cases) {
        wchar_t buffer[kQuotedCommandLineLimit];
        const wchar_t* result = StripCommandLineQuotes(c.line.c_str(), buffer);
        EXPECT_EQ(std::wstring(result), c.expected) << c.line.size();
    }
}

TEST(UsedFunctions, AFreshListReadsSumIfAverageAndPushingMovesToTheFront) {
    int32_t list[kUsedFunctionCount];
    SetDefaultUsedFunctions(list);
    const std::vector<int32_t> fresh = {3, 37, 5, -1, -1, -1, -1, -1, -1, -1};
    // These comparisons read ten entries through raw pointers, so kUsedFunctionCount must not fall
    // below 10.
    EXPECT_EQ(std::vector<int32_t>(list, list + 10), fresh);

    // An index already third moves to the front; the first two move back.
    PushUsedFunction(list, 5);
    EXPECT_EQ(std::vector<int32_t>(list, list + 10), (std::vector<int32_t>{5, 3, 37, -1, -1, -1, -1, -1, -1, -1}));
    // An absent index pushed into a full list drops the tenth.
    for (int32_t i = 0; i < 10; ++i) list[i] = 100 + i;
    PushUsedFunction(list, 7);
    EXPECT_EQ(std::vector<int32_t>(list, list + 10),
              (std::vector<int32_t>{7, 100, 101, 102, 103, 104, 105, 106, 107, 108}));
    // Pushing the entry already in front must not duplicate it: a second 7 would stand at list[1],
    // where 100 is expected.
    PushUsedFunction(list, 7);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list[1], 100);
}

std::vector<std::wstring> Lists(const CustomLists& lists) {
    std::vector<std::wstring> out;
    for (int32_t i = 0; i < lists.lists.GetSize(); ++i) out.push_back(lists.lists[i]);
    return out;
}

TEST(CustomListsText, PiecesClosedBySemicolonsBecomeListsAndJoinBackWithinTheLimit) {
    CustomLists lists;
    // Three semicolons close "a,b,", an empty list and "c,". The text behind the last semicolon is
    // dropped without making Parse fail.
    ASSERT_TRUE(lists.Parse(L"a,b,;;c,;tail"));
    EXPECT_EQ(Lists(lists), (std::vector<std::wstring>{L"a,b,", L"", L"c,"}));
    wchar_t joined[64];
    // Each list counts its length plus one semicolon, here 5 + 1 + 3 = 9; the terminator is not in
    // the result.
    EXPECT_EQ(lists.Join(joined, 64), 9);
    EXPECT_STREQ(joined, L"a,b,;;c,;");
    // A list whose length + 1 would reach the limit is left out with the rest.
    EXPECT_EQ(lists.Join(joined, 7), 6);
    EXPECT_STREQ(joined, L"a,b,;;");
    // After "a,b,;" 5 characters are used, and the empty list's semicolon would make 6, the limit
    // itself, so it stays out. With a limit of 5 the first list already fails the same test.
    EXPECT_EQ(lists.Join(joined, 6), 5);
    EXPECT_STREQ(joined, L"a,b,;");
    EXPECT_EQ(lists.Join(joined, 5), 0);
    EXPECT_STREQ(joined, L"");

    // Comparing the whole set afterwards also shows that the defaults replace the three parsed
    // lists instead of being added to them.
    lists.LoadDefaults();
    const std::vector<std::wstring> builtIn = {
        L"January,February,March,April,May,June,July,August,September,October,November,December,",
        L"Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,", L"I,II,III,IV,V,VI,VII,VIII,IX,X,XI,XII,",
        L"Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,", L"Sun,Mon,Tue,Wed,Thu,Fri,Sat,"};
    EXPECT_EQ(Lists(lists), builtIn);
}

// --- The help browser -------------------------------------------------------------------

class BrowserLookupTest : public ::testing::Test {
protected:
    // Points the program's browser lookup at the scratch key, so the associations installed on the
    // machine play no part in the results.
    void SetUp() override {
        saved_ = g_browserLookup;
        g_browserLookup = BrowserLookup{HKEY_CURRENT_USER, path_};
    }
    // Runs while scratch_ still exists. Without it, later tests would look under a key that is
    // deleted with this fixture.
    void TearDown() override { g_browserLookup = saved_; }
    // Takes the type and byte count as given, so a test can store values that are not proper text.
    // Missing parent keys are created on the way, and an existing value is overwritten. A failed
    // ASSERT leaves only this helper, not the calling test.
    void SetDefault(const std::wstring& subkey, DWORD type, const void* data, DWORD bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(path_) + L"\\" + subkey).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, nullptr, 0, type, static_cast<const BYTE*>(data), bytes);
        RegCloseKey(key);
    }
    void SetText(const std::wstring& subkey, const std::wstring& text) {
        // The byte count includes the terminator: "VelmoTestPage" has 13 characters and is stored
        // as 28 bytes.
        SetDefault(subkey, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    // Looks only at the text left in the buffer, which starts uninitialised, so GetBrowserCommand
    // has to terminate it even when it finds nothing.
    std::wstring Browser() {
        wchar_t out[kBrowserCommandCapacity];
        GetBrowserCommand(out, kBrowserCommandCapacity);
        return out;
    }

    ScratchRegistryKey scratch_{L"browser"};
    // Must stay declared after scratch_, because members are initialised in declaration order and
    // this one reads from it.
    const wchar_t* path_ = scratch_.Path();
    BrowserLookup saved_{};
};

TEST_F(BrowserLookupTest, TheProgramIsTakenFromTheOpenCommandWithoutItsArguments) {
    EXPECT_EQ(Browser(), L"");  // no association
    // The lookup takes two steps: the default value of ".html" names a type, and that type's
    // Shell\Open\Command key holds the command.
    SetText(L".html", L"VelmoTestPage");
    EXPECT_EQ(Browser(), L"");  // a type without a command
    struct Case {
        const wchar_t* command;
        const wchar_t* program;
    };
    const Case cases[] = {
        {L"\"C:\\Program Files\\Web\\browse.exe\" \"%1\"", L"C:\\Program Files\\Web\\browse.exe"},
        {L"\"C:\\x.exe\" %1", L"C:\\x.exe"},
        {L"C:\\Web\\browse.exe %1", L"C:\\Web\\browse.exe"},
        {L"C:\\Web\\BROWSE.EXE -nohome", L"C:\\Web\\BROWSE.EXE"},
        {L"C:\\Web\\browse", L"C:\\Web\\browse"},  // no ".exe": as read
        {L"\"C:\\Web\\unclosed.exe %1", L""},       // a quote that never closes names nothing
    };
    for (const Case& c : cases) {
        SetText(L"VelmoTestPage\\Shell\\Open\\Command", c.command);
        EXPECT_EQ(Browser(), c.program) << Narrow(c.command);
    }
}

TEST_F(BrowserLookupTest, AValueThatIsNoTerminatedTextNamesNoBrowser) {
    SetText(L".html", L"VelmoTestPage");
    // Stored as four bytes, 7 reads as one character followed by a terminator, so only the
    // registry type shows that it is no text.
    const DWORD number = 7;
    SetDefault(L"VelmoTestPage\\Shell\\Open\\Command", REG_DWORD, &number, sizeof number);
    EXPECT_EQ(Browser(), L"");
    const wchar_t unterminated[] = {L'C', L':', L'\\', L'b', L'.', L'e', L'x', L'e'};
    // The size is exactly the 8 characters, 16 bytes, with no terminator among them, although the
    // type claims text.
    SetDefault(L"VelmoTestPage\\Shell\\Open\\Command", REG_SZ, unterminated, sizeof unterminated);
    EXPECT_EQ(Browser(), L"");
}

TEST(BrowserCommandLine, ThePageIsOneArgumentWhateverItHolds) {
    const wchar_t* program = L"C:\\Program Files\\Web\\browse.exe";
    const wchar_t* pages[] = {
        L"C:\\Velmo\\velmoHelp.htm",
        L"C:\\My Documents\\velmo Help.htm",
        L"http://x/?a=\"b\" & calc.exe \"",
        L"C:\\dir with blank\\",
        L"a\\\\\"b",
        L"\" --remote evil",
    };
    // Splitting the line again with the system's own parser tests the quoting by its effect, not
    // by its exact spelling. A page ending in a backslash is a hard case, since that backslash
    // could escape the closing quote.
    for (const wchar_t* page : pages) {
        wchar_t line[512];
        ASSERT_TRUE(BuildCommandLine(program, page, line, 512));
        int count = 0;
        LPWSTR* argv = CommandLineToArgvW(line, &count);
        ASSERT_NE(argv, nullptr);
        // A page whose quotes or blanks broke out of its argument would raise the count above 2.
        ASSERT_EQ(count, 2) << Narrow(line);
        EXPECT_STREQ(argv[0], program);
        EXPECT_STREQ(argv[1], page) << Narrow(line);
        // The array and its strings are one block, so this single call frees them, after the last
        // use of argv.
        LocalFree(argv);
    }
    // The program path alone has 31 characters. A line that does not fit must leave an empty
    // string, not a shortened command.
    wchar_t small[16];
    EXPECT_FALSE(BuildCommandLine(program, L"page", small, 16));
    EXPECT_STREQ(small, L"");
}

TEST(BrowserCommandLine, AProgramStartsWithTheArgumentAndAMissingOneDoesNot) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // Starts a real process from the system folder; only the start is checked, not what the
    // program does with its argument.
    EXPECT_TRUE(StartProgramWithArgument((std::wstring(system) + L"\\hostname.exe").c_str(), L"C:\\x y\\page.htm"));
    EXPECT_FALSE(StartProgramWithArgument(L"C:\\no such folder\\browse.exe", L"page.htm"));
}

}  // namespace
