// The handheld shell services over desktop windows: the soft-key bar and its
// keys, the Back key override, full-screen dialogs, input modes and the
// typed-entry characters.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/handheld_shell.h"
#include "test_support.h"

namespace {

// Drives the shell services through real windows and checks what comes back to the owner.
// OwnerProc writes the commands, hot keys and popups it receives into g_log, and the tests compare
// that record with what they pressed. One owner window serves every fixture test; between tests
// the log is emptied and the owner's children are destroyed, so each test builds its own bar. Keys
// are injected into the system's input and need the messages pumped, while clicks and bar requests
// are sent straight to the window. The last two tests call plain functions and need no window.
struct OwnerLog {
    std::vector<UINT> commands;
    std::vector<LPARAM> hotkeys;
    std::vector<HMENU> popups;
    // When set, OwnerProc hands a received WM_HOTKEY on to the focused window after recording it.
    bool answerBack = false;
};
// Global because a window procedure is given no test object to write to.
OwnerLog g_log;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Only the low word, the command identifier, is kept, so the record compares directly with
        // IDOK and IDCANCEL.
        case WM_COMMAND: g_log.commands.push_back(LOWORD(wParam)); return 0;
        case WM_HOTKEY:
            g_log.hotkeys.push_back(lParam);
            if (g_log.answerBack) SHSendBackToFocusWindow(message, wParam, lParam);
            return 0;
        case WM_INITMENUPOPUP: g_log.popups.push_back(reinterpret_cast<HMENU>(wParam)); return 0;
        // The system sends this to a menu's owner once the menu's modal loop has run out of
        // messages. Ending the menu from here lets that loop return; otherwise the test that
        // opened the popup would wait for a user.
        case WM_ENTERIDLE:
            // A popup that opened is closed again at once.
            if (wParam == MSGF_MENU) EndMenu();
            return 0;
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Injects the press and release as one SendInput batch, so that no other input falls between them.
// With shift, F10 becomes four events: Shift down, F10 down, F10 up, Shift up. The keys go to
// whichever window has the focus, so the caller sets that first.
void PressKey(WORD key, bool shift = false) {
    std::vector<INPUT> inputs;
    auto add = [&](WORD k, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = k;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (shift) add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift) add(VK_SHIFT, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // SendInput only queues the events; they are dispatched here, so the caller can check the
    // results at once.
    PumpMessagesUntilIdle();
}

// Returns TRUE whatever DestroyWindow reports, so the enumeration goes on to the remaining
// children.
BOOL CALLBACK DestroyChild(HWND child, LPARAM) {
    DestroyWindow(child);
    return TRUE;
}

class HandheldShellTest : public ::testing::Test {
protected:
    // One shown owner for the whole run (showing a window takes a while
    // under the virtual display); each test gives it a bar and children.
    static void SetUpTestSuite() {
        WNDCLASSW c = {};
        c.lpfnWndProc = OwnerProc;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"VelmoShellTestOwner";
        RegisterClassW(&c);
        s_owner = CreateWindowExW(0, L"VelmoShellTestOwner", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 320,
                                  420, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        PumpMessagesUntilIdle();
    }
    static void TearDownTestSuite() {
        if (s_owner) DestroyWindow(s_owner);
        s_owner = nullptr;
        PumpMessagesUntilIdle();
    }
    void SetUp() override {
        // A fresh log also turns answerBack off again.
        g_log = OwnerLog{};
        owner_ = s_owner;
        ASSERT_NE(owner_, nullptr);
        // The bar test resizes the shared owner, so position and size are put back each time.
        SetWindowPos(owner_, nullptr, 20, 20, 320, 420, SWP_NOZORDER);
        // Injected keys reach the foreground window's thread, so the owner has to be in front.
        SetForegroundWindow(owner_);
        SetFocus(owner_);
    }
    void TearDown() override {
        // Reaches the bar and the edits, which are children of the owner. Popup windows are merely
        // owned by it and are not enumerated, so a test that makes them destroys them itself.
        EnumChildWindows(owner_, DestroyChild, 0);
        PumpMessagesUntilIdle();
    }

    // Checks with EXPECT because a fatal assertion cannot be used in a function that returns a
    // value; callers test the handle before they go on.
    HWND MakeBar(UINT resource) {
        SHMENUBARINFO info = {};
        info.cbSize = sizeof info;
        info.hwndParent = owner_;
        info.nToolBarId = resource;
        info.hInstRes = GetModuleHandleW(nullptr);
        EXPECT_TRUE(SHCreateMenuBar(&info));
        return info.hwndMB;
    }

    // The centre of a key of a two-key bar, in the bar's client pixels.
    POINT KeyCentre(HWND bar, int key) {
        RECT r;
        GetClientRect(bar, &r);
        // The keys are the two halves of the bar, so their centres lie at one and three quarters
        // of the width: 75 and 225 on a bar 300 wide.
        return POINT{r.right * (2 * key + 1) / 4, r.bottom / 2};
    }

    HWND owner_ = nullptr;
    static HWND s_owner;
};
HWND HandheldShellTest::s_owner = nullptr;

std::wstring Label(HWND bar, int key) {
    // Zero-filled, so a label that is never written compares as an empty string.
    wchar_t text[64] = {};
    GetSoftKeyLabel(bar, key, text, 64);
    return text;
}

TEST_F(HandheldShellTest, TheDialogBarSendsOkAndCancelAndLiesAlongTheBottom) {
    HWND bar = MakeBar(191);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SHFindMenuBar(owner_), bar);
    ASSERT_EQ(SoftKeyCount(bar), 2);
    EXPECT_EQ(Label(bar, 0), L"OK");
    EXPECT_EQ(Label(bar, 1), L"Cancel");
    EXPECT_EQ(GetSoftKeyPopup(bar, 0), nullptr);
    PressSoftKey(bar, 0);
    PressSoftKey(bar, 1);
    // Nothing is pumped after the presses, so both commands must have reached OwnerProc by the
    // time PressSoftKey returns.
    EXPECT_EQ(g_log.commands, (std::vector<UINT>{IDOK, IDCANCEL}));

    // The bar follows the owner's client size.
    for (int width : {320, 500}) {
        // The first pass changes only the height, 420 to 300, since SetUp already made the owner
        // 320 wide; the second changes only the width.
        SetWindowPos(owner_, nullptr, 0, 0, width, 300, SWP_NOMOVE | SWP_NOZORDER);
        RECT client, placed;
        GetClientRect(owner_, &client);
        GetWindowRect(bar, &placed);
        // Converts the rectangle's two corners from screen to owner client pixels, so they compare
        // with the client rectangle.
        MapWindowPoints(nullptr, owner_, reinterpret_cast<POINT*>(&placed), 2);
        EXPECT_EQ(placed.left, 0);
        EXPECT_EQ(placed.right, client.right);
        EXPECT_EQ(placed.bottom, client.bottom);
        EXPECT_EQ(placed.bottom - placed.top, kMenuBarHeight);
    }
}

TEST_F(HandheldShellTest, AMissingOrDamagedRecordMakesNoBar) {
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = owner_;
    info.nToolBarId = 4711;  // no such record
    info.hInstRes = GetModuleHandleW(nullptr);
    EXPECT_FALSE(SHCreateMenuBar(&info));
    EXPECT_EQ(info.hwndMB, nullptr);
    EXPECT_EQ(SHFindMenuBar(owner_), nullptr);
}

TEST_F(HandheldShellTest, APopupIsKeptSoWhatIsDoneToItStays) {
    HWND bar = MakeBar(190);
    HMENU popup = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 40146));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetSoftKeyPopup(bar, 1), popup);
    // Greys one item and inserts another through the handle, then asks the bar again. A menu
    // loaded anew for each request would have lost both changes.
    EnableMenuItem(popup, 40010, MF_BYCOMMAND | MF_GRAYED);
    InsertMenuW(popup, 40042, MF_BYCOMMAND | MF_STRING, 41000, L"My task");
    HMENU again = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 40146));
    EXPECT_EQ(again, popup);
    EXPECT_TRUE(GetMenuState(again, 40010, MF_BYCOMMAND) & MF_GRAYED);
    wchar_t text[32] = {};
    EXPECT_GT(GetMenuStringW(again, 41000, text, 32, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, L"My task");
    // A command that no key has gives no popup.
    EXPECT_EQ(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 12345), 0);
}

TEST_F(HandheldShellTest, F10OpensTheRightPopupShiftF10TheLeftAndTheMouseEither) {
    HWND bar = MakeBar(190);
    HMENU select = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 40181));
    HMENU menu = reinterpret_cast<HMENU>(SendMessageW(bar, SHCMBM_GETSUBMENU, 0, 40146));
    ASSERT_NE(select, nullptr);
    ASSERT_NE(menu, nullptr);
    SetFocus(owner_);
    PressKey(VK_F10);
    PressKey(VK_F10, true);
    for (int key : {0, 1}) {
        POINT at = KeyCentre(bar, key);
        // The position travels in the message, so the real mouse pointer need not be over the bar.
        SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        PumpMessagesUntilIdle();
    }
    // In order: F10 opens the right popup, Shift+F10 the left, then the clicks on key 0 (left) and
    // key 1 (right).
    EXPECT_EQ(g_log.popups, (std::vector<HMENU>{menu, select, select, menu}));
    EXPECT_TRUE(g_log.commands.empty());
}

TEST_F(HandheldShellTest, TheBackKeyReachesTheOwnerOnlyWhenOverridden) {
    HWND bar = MakeBar(191);
    HWND edit = CreateWindowExW(0, L"EDIT", L"abc", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, owner_, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    g_log.answerBack = true;
    SetFocus(edit);
    // The caret goes behind "abc", so a backspace has a character to remove.
    SendMessageW(edit, EM_SETSEL, 3, 3);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(g_log.hotkeys.empty());

    // The same two bits stand in both halves of the parameter, one half choosing which flags
    // change and the other giving their values, so both are switched on.
    ASSERT_TRUE(SendMessageW(bar, SHCMBM_OVERRIDEKEY, VK_ESCAPE,
                             MAKELPARAM(SHMBOF_NODEFAULT | SHMBOF_NOTIFY, SHMBOF_NODEFAULT | SHMBOF_NOTIFY)));
    PressKey(VK_ESCAPE);
    ASSERT_EQ(g_log.hotkeys.size(), 1u);
    // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
    // word.
    EXPECT_EQ(HIWORD(g_log.hotkeys[0]), VK_ESCAPE);
    wchar_t text[16] = {};
    GetWindowTextW(edit, text, 16);
    EXPECT_STREQ(text, L"ab");  // delivered as a backspace
}

TEST_F(HandheldShellTest, AFullScreenDialogCoversTheMainWindowsClientArea) {
    HWND dialog = CreateWindowExW(0, L"STATIC", L"Dialog", WS_POPUP, 50, 60, 100, 80, owner_, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWND inner = CreateWindowExW(0, L"STATIC", L"Inner", WS_POPUP, 70, 80, 60, 40, dialog, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    RECT client;
    GetClientRect(owner_, &client);
    // GetWindowRect answers in screen pixels, so the expected area is converted to them as well.
    MapWindowPoints(owner_, nullptr, reinterpret_cast<POINT*>(&client), 2);

    // Without the full-screen flag the call succeeds but leaves the width at 100.
    SHINITDLGINFO plain = {SHIDIM_FLAGS, dialog, 0};
    EXPECT_TRUE(SHInitDialog(&plain));
    RECT placed;
    GetWindowRect(dialog, &placed);
    EXPECT_EQ(placed.right - placed.left, 100);

    // A dialog over a dialog takes the main window's area too.
    for (HWND window : {dialog, inner}) {
        SHINITDLGINFO full = {SHIDIM_FLAGS, window, SHIDIF_SIZEDLGFULLSCREEN};
        EXPECT_TRUE(SHInitDialog(&full));
        GetWindowRect(window, &placed);
        EXPECT_EQ(placed.left, client.left);
        EXPECT_EQ(placed.top, client.top);
        EXPECT_EQ(placed.right, client.right);
        EXPECT_EQ(placed.bottom, client.bottom);
    }
    // The inner window goes first, because destroying the dialog also destroys the windows it
    // owns.
    DestroyWindow(inner);
    DestroyWindow(dialog);
}

TEST_F(HandheldShellTest, EachEditKeepsItsOwnInputMode) {
    HWND first = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, owner_, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 30, 50, 20, owner_, nullptr, nullptr, nullptr);
    EXPECT_EQ(Edit_GetInputMode(first), kInputModeSpell);
    Edit_SetInputMode(first, kInputModeNumbers);
    // The helper functions and the messages share one value: what one sets, the other reads.
    EXPECT_EQ(SendMessageW(first, EM_GETINPUTMODE, 0, 0), kInputModeNumbers);
    EXPECT_EQ(Edit_GetInputMode(second), kInputModeSpell);
    SendMessageW(first, EM_SETINPUTMODE, 0, kInputModeText);
    EXPECT_EQ(Edit_GetInputMode(first), kInputModeText);
    Edit_SetInputMode(second, kInputModeNumbers);
    EXPECT_EQ(Edit_GetInputMode(first), kInputModeText);
    EXPECT_EQ(Edit_GetInputMode(second), kInputModeNumbers);
}

TEST(HandheldServices, PrintableCharactersButDigitsStartAnEntryOnTheGrid) {
    for (wchar_t c : {L'a', L'Z', L'=', L'+', L'-', L' ', L'.', L'\u00e9', L'\u20ac'}) EXPECT_TRUE(StartsEntryOnGrid(c)) << int(c);
    // Control characters are refused along with digits, including delete (0x7f) and the upper
    // control range (0x85), although a space is accepted above.
    for (wchar_t c : {L'0', L'5', L'9', L'\b', L'\r', L'\t', L'\x1b', L'\x7f', L'\x85'}) EXPECT_FALSE(StartsEntryOnGrid(c)) << int(c);
}

TEST(HandheldServices, TheDesktopHasDocumentsButNoCardsAndNoPhone) {
    wchar_t folder[MAX_PATH];
    EXPECT_TRUE(SHGetDocumentsFolder(L"\\", folder));
    EXPECT_NE(GetFileAttributesW(folder), INVALID_FILE_ATTRIBUTES);
    // The handheld system marks a storage card as a directory that is also temporary; on the
    // desktop the pair must not count as one.
    EXPECT_FALSE(IsStorageCardFolder(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY));
    EXPECT_EQ(RequestVoiceCall(L"5551234", nullptr, nullptr, nullptr), kVoiceCallNoPhone);
}

}  // namespace
