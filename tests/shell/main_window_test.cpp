// The real main window as start-up makes it: its size and menu bar, the
// menus under protection, a second copy of the program handing over its
// path, and what File > Close and a close from the system write.
#include <windows.h>

#include <string>
#include <vector>

#include "fileio/file_dispatch.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/main_window.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "actions/workbook_lifetime.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// Runs each test against a main window that InitInstance has really made, with the settings store
// pointed at a scratch registry key. The order in SetUp matters: the store is redirected before
// start-up, so that what start-up and closing read or write stays out of the user's own key.
// TearDown runs even when an ASSERT in SetUp fails, so it has to cope with a window that was never
// made.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedStore_ = g_taskStoreLocation;
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, path_};
        // Saved before InitInstance, so TearDown puts back the hooks as they stood before
        // start-up.
        savedHooks_ = g_taskRunHooks;
        SetDefaultSettings(g_app);
        g_app.customLists.Clear();
        ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
        ASSERT_NE(g_app.mainWindow, nullptr);
        SetForegroundWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
    }
    void TearDown() override {
        // A test that closes the window leaves mainWindow null, and then there is nothing to
        // destroy.
        if (g_app.mainWindow) DestroyWindow(g_app.mainWindow);
        PumpMessagesUntilIdle();
        // Windows refuses to unregister a class while one of its windows exists, so this comes
        // after DestroyWindow. It leaves the next SetUp free to start as a new process would.
        UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
        // Also reached when a test has already deleted the workbook, as the File > Close and
        // hand-over tests do.
        DestroyWorkbookObject();
        g_taskRunHooks = savedHooks_;
        g_taskStoreLocation = savedStore_;
        SetDefaultSettings(g_app);
        g_app.customLists.Clear();
        ClearError();
    }

    // RegOpenKeyExW never creates a key, so asking does not change the answer. The close test
    // relies on this to tell "nothing saved yet" from "saved".
    bool KeyExists() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path_, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }
    // GetMenuState returns -1 for a command the menu lacks, and that has every bit set, so an
    // absent command also reads as greyed. A false result therefore shows that the item exists as
    // well as that it is usable.
    bool Greyed(int32_t command) {
        return (GetMenuState(GetMenuPopup(g_app), static_cast<UINT>(command), MF_BYCOMMAND) & MF_GRAYED) != 0;
    }
    std::wstring Label(int32_t command) {
        // Zeroed, so a command that is not found gives an empty label.
        wchar_t text[80] = {};
        GetMenuStringW(GetMenuPopup(g_app), static_cast<UINT>(command), text, 80, MF_BYCOMMAND);
        return text;
    }

    // Must stay declared before path_, which is initialised from it; members are initialised in
    // order of declaration.
    ScratchRegistryKey scratch_{L"window"};
    const wchar_t* path_ = scratch_.Path();
    TaskStoreLocation savedStore_{};
    TaskRunHooks savedHooks_{};
};

TEST_F(MainWindowTest, OpensResizableAtAPortraitSizeWithItsMenuBarAndAnEmptyWorkbook) {
    HWND window = g_app.mainWindow;
    EXPECT_EQ(FindWindowW(L"Velmo Application", L"Velmo"), window);
    EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME);
    EXPECT_EQ(GetParent(window), nullptr);
    RECT client;
    GetClientRect(window, &client);
    // These are the client area's measures, without frame and caption, so they are the room the
    // grid and the menu bar share.
    EXPECT_EQ(client.right, 480);
    EXPECT_EQ(client.bottom, 640);
    ASSERT_NE(g_workbook, nullptr);
    EXPECT_EQ(g_workbook->GetSheetCount(), 3);

    HWND bar = SHFindMenuBar(window);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(g_app.menuBar, bar);
    RECT placed;
    GetWindowRect(bar, &placed);
    // The rectangle is treated as two points and moved from screen to client coordinates. A bottom
    // of 640 then means that the bar ends exactly at the client's lower edge.
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.bottom, 640);
    EXPECT_EQ(placed.right, 480);
    wchar_t left[16] = {}, right[16] = {};
    GetSoftKeyLabel(bar, 0, left, 16);
    GetSoftKeyLabel(bar, 1, right, 16);
    EXPECT_STREQ(left, L"Select");
    EXPECT_STREQ(right, L"Menu");
    // The task items go into the same popup that the menus update.
    ASSERT_NE(g_taskRunHooks.getMenuPopup, nullptr);
    EXPECT_EQ(g_taskRunHooks.getMenuPopup(), GetMenuPopup(g_app));
}

TEST_F(MainWindowTest, ProtectionGreysEditingButLeavesCopyFindAndTheZooms) {
    const int32_t greyedWhenProtected[] = {kCmdPaste, kCmdSort, kCmdFormatCells, kCmdCut, kCmdFillDown, kCmdOptions};
    const int32_t usableWhenProtected[] = {kCmdCopy,    kCmdFind,    kCmdZoom70,  kCmdZoom80,     kCmdZoom90,
                                           kCmdZoom100, kCmdZoom125, kCmdZoom150, kCmdFullScreen, kCmdGoTo,
                                           kCmdClose,   kCmdProtectSheet, kCmdAbout};
    // The starting point with nothing protected: it shows that the greying found further down
    // comes from the protection flags.
    UpdateMenus(g_app);
    EXPECT_FALSE(Greyed(kCmdSort));
    EXPECT_FALSE(Greyed(kCmdFormatCells));
    EXPECT_EQ(Label(kCmdProtectSheet), L"Protect Sheet");

    // The flag is set straight in the model, so the test has to call UpdateMenus itself before it
    // reads the menu.
    g_workbook->activeSheet->isProtected = 1;
    UpdateMenus(g_app);
    for (int32_t command : greyedWhenProtected) EXPECT_TRUE(Greyed(command)) << command;
    for (int32_t command : usableWhenProtected) EXPECT_FALSE(Greyed(command)) << command;
    // Each label follows its own flag: with only the sheet protected, the workbook's item still
    // offers to protect.
    EXPECT_EQ(Label(kCmdProtectSheet), L"Unprotect Sheet");
    EXPECT_EQ(Label(kCmdProtectWorkbook), L"Protect Workbook");

    // A protected workbook greys the same, even on an unprotected sheet.
    g_workbook->activeSheet->isProtected = 0;
    g_workbook->isProtected = 1;
    UpdateMenus(g_app);
    for (int32_t command : greyedWhenProtected) EXPECT_TRUE(Greyed(command)) << command;
    EXPECT_EQ(Label(kCmdProtectWorkbook), L"Unprotect Workbook");
    g_workbook->isProtected = 0;
    UpdateMenus(g_app);
    EXPECT_FALSE(Greyed(kCmdSort));
}

TEST_F(MainWindowTest, FileCloseWritesTheSettingsAndACloseFromTheSystemDoesNot) {
    // SendMessageW returns only after the window has handled the close, so the results can be
    // checked at once. The missing key must be checked here, before the second half of the test
    // creates it.
    SendMessageW(g_app.mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(g_app.mainWindow, nullptr);
    EXPECT_FALSE(KeyExists());

    // The next start, as a new process would make it.
    UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
    ASSERT_EQ(InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL), 1);
    ChooseMenuBarCommand(SHFindMenuBar(g_app.mainWindow), kCmdClose);
    EXPECT_EQ(g_workbook, nullptr);  // Close deletes the workbook
    MSG quit;
    // Taken out of the queue as well as checked, so the quit does not linger for later message
    // loops on this thread.
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    ASSERT_TRUE(KeyExists());
    // The defaults of a first start.
    const struct {
        const wchar_t* name;
        DWORD value;
    } numbers[] = {{L"FmlBar", 0}, {L"MoveEnter", 2}, {L"DFSZoom", 1}, {L"FSZoom", 75}, {L"AutoSave", 0}, {L"AutoSaveMin", 10}};
    for (const auto& number : numbers) {
        // 12345 is none of the expected values, so a read that fills in nothing cannot pass as a
        // match.
        DWORD value = 12345, size = sizeof value;
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, path_, number.name, RRF_RT_REG_DWORD, nullptr, &value, &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, number.value) << Narrow(number.name);
    }
    wchar_t lists[400] = {};
    // RegGetValueW counts in bytes, not characters, hence sizeof.
    DWORD size = sizeof lists;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, path_, L"CLst", RRF_RT_REG_SZ, nullptr, lists, &size), ERROR_SUCCESS);
    EXPECT_STREQ(lists,
                 L"January,February,March,April,May,June,July,August,September,October,November,December,;"
                 L"Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,;I,II,III,IV,V,VI,VII,VIII,IX,X,XI,XII,;"
                 L"Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,;Sun,Mon,Tue,Wed,Thu,Fri,Sat,;");
    // One element more than is expected, so a stored value of 11 numbers would still be read and
    // then fail the size check below: 10 x 4 = 40 bytes.
    int32_t used[11] = {};
    size = sizeof used;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, path_, L"UsedFn", RRF_RT_REG_BINARY, nullptr, used, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(std::vector<int32_t>(used, used + 10), (std::vector<int32_t>{3, 37, 5, -1, -1, -1, -1, -1, -1, -1}));
}

// At namespace scope, so that the lambda put into the hook needs no capture.
std::vector<wchar_t> g_entriesBegun;

TEST_F(MainWindowTest, PrintableCharactersButDigitsBeginAnEntryAndKeysUpdateTheMenus) {
    const MainWindowHooks saved = g_mainWindowHooks;
    g_entriesBegun.clear();
    g_mainWindowHooks.beginTypedEntry = [](App&, wchar_t c) { g_entriesBegun.push_back(c); };
    // Of these five only 'a' and '=' reach the hook; the digit, Enter and Escape do not. The start
    // of an IME composition then adds a 0, and the 'b' sent while editing is set adds nothing,
    // which gives the expected a, =, 0.
    for (wchar_t c : {L'a', L'7', L'=', L'\r', L'\x1b'}) SendMessageW(g_app.mainWindow, WM_CHAR, c, 1);
    SendMessageW(g_app.mainWindow, WM_IME_STARTCOMPOSITION, 0, 0);
    g_app.formulaBar.editing = 1;
    SendMessageW(g_app.mainWindow, WM_CHAR, L'b', 1);
    g_app.formulaBar.editing = 0;
    // Restored before the checks, because the ASSERT further down can leave the test early.
    g_mainWindowHooks = saved;
    EXPECT_EQ(g_entriesBegun, (std::vector<wchar_t>{L'a', L'=', 0}));

    UpdateMenus(g_app);
    // Row and column count from 0, so (1, 1) is B2, the cell the undo label names.
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    ASSERT_EQ(g_app.EnterTextInActiveCell(L"5"), 1);
    // Entering the text has not refreshed the menu, so the old label still stands; the key press
    // below is what brings it up to date.
    EXPECT_EQ(Label(kCmdUndo), L"Undo ");
    SendMessageW(g_app.mainWindow, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(Label(kCmdUndo), L"Undo Typing in B2");
    EXPECT_FALSE(Greyed(kCmdUndo));
}

TEST_F(MainWindowTest, AHandedPathThatIsNotWholeTerminatedTextIsIgnored) {
    const Workbook* before = g_workbook;
    // Eight characters with no terminating zero. The payloads offer them whole (16 bytes), cut
    // inside the second character (3 bytes) and with a length of 0; the last one claims 16 bytes
    // behind a null pointer.
    const wchar_t path[] = {L'C', L':', L'\\', L'x', L'.', L'v', L'l', L'm'};
    const struct {
        const void* data;
        DWORD bytes;
    } payloads[] = {{path, sizeof path}, {path, 3}, {path, 0}, {nullptr, 16}};
    for (const auto& payload : payloads) {
        COPYDATASTRUCT data = {23456, payload.bytes, const_cast<void*>(payload.data)};
        SendMessageW(g_app.mainWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
        EXPECT_EQ(g_workbook, before) << payload.bytes;
    }
}

// Starts velmo.exe with the command line; null when it cannot start.
HANDLE StartProgram(const std::wstring& commandLine) {
    std::wstring program = VELMO_PROGRAM;
    // A Unix path gets the drive that Wine maps to the root by default: /build/velmo.exe becomes
    // Z:\build\velmo.exe.
    if (!program.empty() && program[0] == L'/') program = L"Z:" + program;
    for (wchar_t& c : program)
        if (c == L'/') c = L'\\';
    // Only the program's path is quoted here; the caller must quote a path with spaces in
    // commandLine itself.
    std::wstring line = L"\"" + program + L"\" " + commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so it gets the string's own writable buffer.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    // The caller owns this handle; WaitForEnd closes it.
    return process.hProcess;
}

// Waits for the process to end while handling this thread's messages (it may
// send them to the main window); its exit code, or 9998 after 30 seconds
// (it is then ended).
DWORD WaitForEnd(HANDLE process) {
    // Differs from the timeout's 9998, so a failed check tells a program that did not start from
    // one that hung.
    if (!process) return 9999;
    const DWORD start = GetTickCount();
    // The wait wakes at least every 100 ms to look at the deadline. A plain wait would leave
    // messages sent by the other process unanswered, and both sides would stand still. The
    // unsigned difference stays right when the tick count wraps.
    while (MsgWaitForMultipleObjects(1, &process, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           GetTickCount() - start < 30000) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DWORD code = 9998;
    // Asked again because the loop also ends at the deadline: a process that finished just then
    // still gives its real code.
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
        GetExitCodeProcess(process, &code);
    else
        TerminateProcess(process, code);
    CloseHandle(process);
    return code;
}

DWORD RunToEnd(const std::wstring& commandLine) { return WaitForEnd(StartProgram(commandLine)); }

// Counts top-level windows of all processes on the desktop, so a window left by a second copy
// would show. The counter travels through the LPARAM because the callback cannot capture.
int CountMainWindows() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM counter) -> BOOL {
            wchar_t name[64];
            if (GetClassNameW(window, name, 64) && std::wstring(name) == kMainWindowClass) ++*reinterpret_cast<int*>(counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

TEST_F(MainWindowTest, ASecondCopyHandsItsUnquotedPathToTheFirstAndEnds) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The spaces make the quotes necessary, and the process id keeps runs at the same time apart.
    const std::wstring file = std::wstring(temp) + L"velmo hand over " + std::to_wstring(GetCurrentProcessId()) + L".vlm";
    g_app.MoveActiveCell(1, 1, kExtendNone, false);
    ASSERT_EQ(g_app.EnterTextInActiveCell(L"5"), 1);
    ASSERT_TRUE(SaveWorkbookAs(*g_workbook, file.c_str(), kFileTypeNative));
    CreateWorkbook(3, kFileTypeNative);  // releases the file
    // B2 is empty now, so the 5 found at the end can only have come from the file.
    ASSERT_EQ(g_workbook->activeSheet->GetValuePtr(1, 1), nullptr);

    // Without a path the first copy only comes to the front.
    EXPECT_EQ(RunToEnd(L""), 0u);
    EXPECT_EQ(g_workbook->filePath[0], L'\0');

    EXPECT_EQ(RunToEnd(L"\"" + file + L"\""), 0u);
    EXPECT_EQ(CountMainWindows(), 1);
    EXPECT_STREQ(g_workbook->filePath, file.c_str());
    const CellValue* value = g_workbook->activeSheet->GetValuePtr(1, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(ShowCellValue(*value), L"5");
    // The workbook read from the file goes first, so that the file is released before it is
    // deleted.
    DestroyWorkbookObject();
    DeleteFileW(file.c_str());
}

// The program itself: it opens its window "Velmo" with the menu bar and ends
// with 0 when the system closes it.
TEST(Program, OpensItsWindowAndEndsWhenTheSystemClosesIt) {
    // A window left by an earlier test would be found in place of the new program's own.
    ASSERT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr);
    HANDLE process = StartProgram(L"");
    ASSERT_NE(process, nullptr);
    HWND window = nullptr;
    for (DWORD start = GetTickCount(); !window && GetTickCount() - start < 20000; Sleep(50))
        window = FindWindowW(kMainWindowClass, L"Velmo");
    ASSERT_NE(window, nullptr);
    HWND bar = nullptr;
    // Polled separately, since the window can be found before its menu bar exists.
    for (DWORD start = GetTickCount(); !bar && GetTickCount() - start < 5000; Sleep(50)) bar = SHFindMenuBar(window);
    EXPECT_NE(bar, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForEnd(process), 0u);
}

}  // namespace
