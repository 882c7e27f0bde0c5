/*
 * Gives an owner window a bar of soft keys, built as a plain child window from resources.
 * SHCreateMenuBar fills a MenuBar record, passes it to a new bar window, which owns it until
 * WM_DESTROY, and stores the bar's handle as a property of the owner, where SHFindMenuBar looks it
 * up. Taps, PressSoftKey and the keyboard all meet in OpenKey, which sends a command to the owner
 * or opens a popup whose messages BarProc forwards. A message hook shared by the bars handles F10
 * and Back while a bar exists. The remaining functions size dialogs, store an input mode per edit
 * control, find the documents folder and give fixed answers about storage cards and calls.
 */
#include "platform/handheld_shell.h"

#include <commctrl.h>
#include <shlobj.h>

#include <cwchar>
#include <new>

namespace {

constexpr wchar_t kBarClass[] = L"VelmoSoftKeyBar";
constexpr wchar_t kBarProperty[] = L"VelmoSoftKeyBar";
// A subclass is identified by its procedure and id together, so setting the same pair again on a
// window replaces the reference data and does not stack a second subclass.
constexpr UINT_PTR kOwnerSubclassId = 0x5E1;
constexpr UINT_PTR kInputModeSubclassId = 0x5E2;
// Posted to a bar: open the popup of key wParam (from the keyboard).
constexpr UINT kOpenKeyMessage = WM_APP + 0x5E1;
// Counts the terminator, so LoadStringW cuts a label after 39 characters.
constexpr int32_t kLabelCapacity = 40;
constexpr int32_t kMaxOverrides = 4;

// The command is sent when the key has no popup; with a popup it only identifies the key for
// SHCMBM_GETSUBMENU. popupIndex is a position in the bar's menu, not an identifier.
struct SoftKey {
    UINT command;
    WORD popupIndex;
    wchar_t label[kLabelCapacity];
};

// Entries are kept for the life of the bar: clearing all flags of a key leaves its slot in use.
struct KeyOverride {
    UINT key;
    WORD flags;  // SHMBOF_* that are set
};

// Reached through the bar window's GWLP_USERDATA. Once the window exists, the record and its menu
// are freed by WM_DESTROY and nowhere else.
struct MenuBar {
    HWND owner;
    HMENU menu;  // the MENU resource whose popups the keys open; may be null
    int32_t keyCount;
    SoftKey keys[kMaxSoftKeys];
    int32_t overrideCount;
    KeyOverride overrides[kMaxOverrides];
};

// One hook serves all bars. It is set for the thread that creates the first bar and removed with
// the last one.
HHOOK g_keyHook = nullptr;
// Above zero while TrackPopupMenuEx runs in OpenKey; KeyHook then leaves the keys alone.
int32_t g_popupDepth = 0;  // popups of the bars open now
int32_t g_barCount = 0;

// The class name is compared before the user data is read, because in a window of another class
// that value would not be a MenuBar. Also null for a bar that has passed WM_DESTROY, which clears
// the pointer.
MenuBar* BarOf(HWND bar) {
    if (!bar) return nullptr;
    wchar_t name[32];
    if (!GetClassNameW(bar, name, 32) || std::wcscmp(name, kBarClass) != 0) return nullptr;
    return reinterpret_cast<MenuBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
}

void PlaceBar(HWND owner, HWND bar) {
    RECT client;
    GetClientRect(owner, &client);
    SetWindowPos(bar, HWND_TOP, 0, client.bottom - kMenuBarHeight, client.right, kMenuBarHeight,
                 SWP_NOACTIVATE);
}

// Keeps the bar along the bottom of its owner whatever size the owner takes.
LRESULT CALLBACK OwnerSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_SIZE) {
        // The owner lays out its own content first; the bar is then placed above its siblings.
        LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (HWND bar = SHFindMenuBar(window)) PlaceBar(window, bar);
        return result;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, OwnerSubclass, kOwnerSubclassId);
    return DefSubclassProc(window, message, wParam, lParam);
}

// Multiplying before dividing makes neighbouring keys meet without a gap and the last one reach
// the edge: a bar 101 wide with two keys gives 0 to 50 and 50 to 101. A count of 0 is taken as 1
// to avoid dividing by zero.
RECT KeyRect(HWND bar, const MenuBar& state, int32_t key) {
    RECT client;
    GetClientRect(bar, &client);
    const int32_t count = state.keyCount > 0 ? state.keyCount : 1;
    RECT r = client;
    r.left = client.right * key / count;
    r.right = client.right * (key + 1) / count;
    return r;
}

// With a popup this returns only after the popup has closed. The command or the popup's message
// loop may destroy the bar and delete the record, so neither this function nor its callers may use
// the state afterwards.
void OpenKey(HWND bar, MenuBar& state, int32_t key) {
    if (key < 0 || key >= state.keyCount) return;
    SoftKey& soft = state.keys[key];
    if (soft.popupIndex == kSoftKeyNoPopup || !state.menu) {
        ChooseMenuBarCommand(bar, soft.command);
        return;
    }
    // Null when the menu has no popup at that position; the key then does nothing.
    HMENU popup = GetSubMenu(state.menu, soft.popupIndex);
    if (!popup) return;
    // The popup opens upwards from the key, aligned with its outer edge.
    RECT r = KeyRect(bar, state, key);
    // Of two keys, key 0 opens from its left edge and key 1 from its right edge. A single key is
    // treated as the right-hand one.
    const bool first = key == 0 && state.keyCount > 1;
    POINT at = {first ? r.left : r.right, r.top};
    ClientToScreen(bar, &at);
    // Without the foreground, a popup may stay open when the user taps outside it.
    SetForegroundWindow(state.owner);
    ++g_popupDepth;
    // The bar, not the owner, is the popup's window, so its messages arrive in BarProc and are
    // passed on from there.
    TrackPopupMenuEx(popup, TPM_BOTTOMALIGN | (first ? TPM_LEFTALIGN : TPM_RIGHTALIGN), at.x, at.y, bar, nullptr);
    --g_popupDepth;
}

void PaintBar(HWND bar, const MenuBar& state) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(bar, &paint);
    RECT client;
    GetClientRect(bar, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    for (int32_t key = 0; key < state.keyCount; ++key) {
        RECT r = KeyRect(bar, state, key);
        DrawTextW(dc, state.keys[key].label, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (key > 0) {
            RECT line = {r.left, r.top + 4, r.left + 1, r.bottom - 4};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
        }
    }
    RECT edge = {client.left, client.top, client.right, client.top + 1};
    FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    SelectObject(dc, oldFont);
    EndPaint(bar, &paint);
}

// Pairs with the increment in SHCreateMenuBar. The hook is tested because setting it may have
// failed.
void ReleaseKeyHook() {
    if (--g_barCount == 0 && g_keyHook) {
        UnhookWindowsHookEx(g_keyHook);
        g_keyHook = nullptr;
    }
}

// The state is null before WM_NCCREATE and after WM_DESTROY, so the cases that use it test it
// first.
LRESULT CALLBACK BarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
    MenuBar* state = reinterpret_cast<MenuBar*>(GetWindowLongPtrW(bar, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE: {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            // Must go on to DefWindowProcW, whose TRUE lets the creation continue.
            SetWindowLongPtrW(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_PAINT:
            if (state) {
                PaintBar(bar, *state);
                return 0;
            }
            break;
        case WM_LBUTTONUP:
            if (state) {
                POINT at = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
                for (int32_t key = 0; key < state->keyCount; ++key) {
                    RECT r = KeyRect(bar, *state, key);
                    // PtInRect leaves out the right edge, so with keys 0 to 50 and 50 to 101 a tap
                    // at 50 belongs to the second key only.
                    if (PtInRect(&r, at)) {
                        OpenKey(bar, *state, key);
                        break;
                    }
                }
            }
            return 0;
        // Posted, not called, by KeyHook, so the popup's loop starts from normal dispatching and
        // not inside the hook.
        case kOpenKeyMessage:
            if (state) OpenKey(bar, *state, static_cast<int32_t>(wParam));
            return 0;
        case WM_INITMENUPOPUP:
        case WM_ENTERIDLE:
            // The owner sees its popups open, as with a menu of its own.
            if (state) return SendMessageW(state->owner, message, wParam, lParam);
            break;
        // Only the identifier is kept; a zero high word and a zero lParam are what a menu choice
        // carries.
        case WM_COMMAND:
            // A command chosen in a popup.
            if (state) SendMessageW(state->owner, WM_COMMAND, MAKEWPARAM(LOWORD(wParam), 0), 0);
            return 0;
        // lParam is a key's command. The first key with that command decides, and one without a
        // popup gives 0.
        case SHCMBM_GETSUBMENU:
            if (state) {
                for (int32_t key = 0; key < state->keyCount; ++key) {
                    if (state->keys[key].command == static_cast<UINT>(lParam)) return reinterpret_cast<LRESULT>(GetSoftKeyPopup(bar, key));
                }
            }
            return 0;
        case SHCMBM_OVERRIDEKEY:
            if (state) {
                // The low word selects the flags to change and the high word gives their new
                // values. Flags 1 with mask 2 and values 2 become 3; with mask 2 and values 0 they
                // stay 1.
                const WORD mask = LOWORD(lParam), values = HIWORD(lParam);
                int32_t i = 0;
                while (i < state->overrideCount && state->overrides[i].key != wParam) ++i;
                if (i == state->overrideCount) {
                    // A fifth distinct key is refused, while keys already listed can still be
                    // changed.
                    if (i == kMaxOverrides) return FALSE;
                    state->overrides[i] = KeyOverride{static_cast<UINT>(wParam), 0};
                    ++state->overrideCount;
                }
                state->overrides[i].flags = static_cast<WORD>((state->overrides[i].flags & ~mask) | (values & mask));
                return TRUE;
            }
            return FALSE;
        case WM_DESTROY:
            if (state) {
                // A newer bar of the same owner may have replaced the property, which must then
                // stay.
                if (GetPropW(state->owner, kBarProperty) == bar) RemovePropW(state->owner, kBarProperty);
                if (state->menu) DestroyMenu(state->menu);
                delete state;
                // Later messages, such as WM_NCDESTROY, must not find the deleted record.
                SetWindowLongPtrW(bar, GWLP_USERDATA, 0);
                ReleaseKeyHook();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(bar, message, wParam, lParam);
}

// The override flags a bar holds for a key; 0 when none.
WORD OverrideFlags(const MenuBar& state, UINT key) {
    for (int32_t i = 0; i < state.overrideCount; ++i)
        if (state.overrides[i].key == key) return state.overrides[i].flags;
    return 0;
}

// Sees every key message this thread takes from its queue (in the program's
// loop and in the loops of dialogs and message boxes): F10 opens a popup of
// the bar of the window's top-level window, and an overridden Back key goes
// to that window as WM_HOTKEY.
LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam) {
    // A popup's own loop keeps every key's meaning there (Esc closes it).
    if (code == HC_ACTION && g_popupDepth == 0) {
        MSG* msg = reinterpret_cast<MSG*>(lParam);
        // A message only looked at (PM_NOREMOVE) is hidden too, but only its
        // removal acts, so that each key acts once.
        const bool removed = wParam == PM_REMOVE;
        // Windows delivers F10 as a system key message, so both kinds are accepted.
        const bool down = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
        const bool up = msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP;
        if ((down || up) && (msg->wParam == VK_F10 || msg->wParam == VK_ESCAPE) && msg->hwnd) {
            // The key is usually aimed at a control inside the window, while the bar is a property
            // of the top-level window.
            HWND root = GetAncestor(msg->hwnd, GA_ROOT);
            HWND bar = SHFindMenuBar(root);
            MenuBar* state = BarOf(bar);
            if (state && msg->wParam == VK_F10) {
                if (down && removed) {
                    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
                    // With two keys, F10 opens key 1 and Shift+F10 key 0. A bar without keys posts
                    // an index that OpenKey ignores.
                    PostMessageW(bar, kOpenKeyMessage, shift ? 0 : state->keyCount - 1, 0);
                }
                // Press and release are both blanked, or default handling of F10 would enter the
                // window's menu mode.
                msg->message = WM_NULL;
            } else if (state) {
                // The two flags work independently: with SHMBOF_NOTIFY alone the window is told
                // and the focused control still gets Escape.
                const WORD flags = OverrideFlags(*state, VK_ESCAPE);
                if (down && removed && (flags & SHMBOF_NOTIFY))
                    PostMessageW(root, WM_HOTKEY, 0, MAKELPARAM(0, VK_ESCAPE));
                if (flags & SHMBOF_NODEFAULT) msg->message = WM_NULL;
            }
        }
    }
    return CallNextHookEx(g_keyHook, code, wParam, lParam);
}

// A second registration of the same class would fail, so an existing one counts as success.
bool RegisterBarClass(HINSTANCE instance) {
    WNDCLASSW existing;
    if (GetClassInfoW(instance, kBarClass, &existing)) return true;
    WNDCLASSW c = {};
    c.lpfnWndProc = BarProc;
    c.hInstance = instance;
    c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    c.lpszClassName = kBarClass;
    return RegisterClassW(&c) != 0;
}

// Reads a soft-key record into the bar's keys; false when it is missing or
// its counts do not fit its size.
bool ReadSoftKeyRecord(HINSTANCE instance, UINT id, MenuBar& state, WORD& menuId) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!found) return false;
    const DWORD bytes = SizeofResource(instance, found);
    HGLOBAL loaded = LoadResource(instance, found);
    const WORD* words = loaded ? static_cast<const WORD*>(LockResource(loaded)) : nullptr;
    if (!words || bytes < 4) return false;
    // The record starts with the menu id and the key count, followed by kSoftKeyWords words per
    // key. Of these, word 1 is the command, word 4 the label's string id and word 6 the popup
    // index.
    menuId = words[0];
    const int32_t count = words[1];
    // The upper limit keeps the loop within the keys array, and the size test keeps it within the
    // resource.
    if (count > kMaxSoftKeys || bytes < static_cast<DWORD>(2 + count * kSoftKeyWords) * 2) return false;
    state.keyCount = count;
    for (int32_t key = 0; key < count; ++key) {
        const WORD* button = words + 2 + key * kSoftKeyWords;
        SoftKey& soft = state.keys[key];
        soft.command = button[1];
        soft.popupIndex = button[6];
        // A missing string leaves the key unlabelled and does not fail the bar.
        if (LoadStringW(instance, button[4], soft.label, kLabelCapacity) <= 0) soft.label[0] = L'\0';
    }
    return true;
}

}  // namespace

// On failure nothing stays allocated, and hwndMB is null whenever info and its parent window were
// given.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || !info->hwndParent) return FALSE;
    info->hwndMB = nullptr;
    HINSTANCE instance = info->hInstRes ? info->hInstRes : GetModuleHandleW(nullptr);
    // The braces zero the record, so the menu starts null and no overrides are set.
    auto* state = new (std::nothrow) MenuBar{};
    if (!state) return FALSE;
    state->owner = info->hwndParent;
    WORD menuId = 0;
    if (!ReadSoftKeyRecord(instance, info->nToolBarId, *state, menuId) || !RegisterBarClass(instance)) {
        delete state;
        return FALSE;
    }
    // The menu resource is required only when some key opens a popup; a bar of plain commands
    // works without one.
    bool needsMenu = false;
    for (int32_t key = 0; key < state->keyCount; ++key)
        if (state->keys[key].popupIndex != kSoftKeyNoPopup) needsMenu = true;
    if (needsMenu) {
        state->menu = LoadMenuW(instance, MAKEINTRESOURCEW(menuId));
        if (!state->menu) {
            delete state;
            return FALSE;
        }
    }
    // Created with no size, since PlaceBar positions it below. The last argument reaches
    // WM_NCCREATE, and from success on the window owns the state.
    HWND bar = CreateWindowExW(0, kBarClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                               info->hwndParent, nullptr, instance, state);
    if (!bar) {
        if (state->menu) DestroyMenu(state->menu);
        delete state;
        return FALSE;
    }
    // Counted only once the window exists, so each increment is matched by its WM_DESTROY.
    if (g_barCount++ == 0) g_keyHook = SetWindowsHookExW(WH_GETMESSAGE, KeyHook, nullptr, GetCurrentThreadId());
    SetPropW(info->hwndParent, kBarProperty, bar);
    SetWindowSubclass(info->hwndParent, OwnerSubclass, kOwnerSubclassId, 0);
    PlaceBar(info->hwndParent, bar);
    info->hwndMB = bar;
    return TRUE;
}

HWND SHFindMenuBar(HWND owner) {
    return owner ? static_cast<HWND>(GetPropW(owner, kBarProperty)) : nullptr;
}

// Turns the WM_HOTKEY that KeyHook posts for Back into a backspace character for the focused
// control. VK_BACK equals that character's code, 8. FALSE means the message was not a Back key or
// nothing had the focus.
BOOL SHSendBackToFocusWindow(UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_HOTKEY || HIWORD(lParam) != VK_ESCAPE) return FALSE;
    HWND focus = GetFocus();
    if (!focus) return FALSE;
    SendMessageW(focus, WM_CHAR, VK_BACK, 1);
    return TRUE;
}

int32_t SoftKeyCount(HWND bar) {
    const MenuBar* state = BarOf(bar);
    return state ? state->keyCount : 0;
}

bool GetSoftKeyLabel(HWND bar, int32_t key, wchar_t* out, int32_t capacity) {
    const MenuBar* state = BarOf(bar);
    if (!state || key < 0 || key >= state->keyCount || capacity <= 0) return false;
    // wcsncpy leaves a full buffer unterminated, hence the next line: "Menu" with capacity 4 gives
    // "Men".
    std::wcsncpy(out, state->keys[key].label, static_cast<size_t>(capacity));
    out[capacity - 1] = L'\0';
    return true;
}

// 0 also stands for a handle that is no bar or a key outside its range.
UINT GetSoftKeyCommand(HWND bar, int32_t key) {
    const MenuBar* state = BarOf(bar);
    if (!state || key < 0 || key >= state->keyCount) return 0;
    return state->keys[key].command;
}

// The popup belongs to the bar's menu and dies with it; callers must not destroy it.
HMENU GetSoftKeyPopup(HWND bar, int32_t key) {
    const MenuBar* state = BarOf(bar);
    if (!state || key < 0 || key >= state->keyCount || !state->menu) return nullptr;
    if (state->keys[key].popupIndex == kSoftKeyNoPopup) return nullptr;
    return GetSubMenu(state->menu, state->keys[key].popupIndex);
}

void PressSoftKey(HWND bar, int32_t key) {
    if (MenuBar* state = BarOf(bar)) OpenKey(bar, *state, key);
}

// Sent, not posted, so the owner has handled the command on return. Only the low 16 bits of the
// command are passed.
void ChooseMenuBarCommand(HWND bar, UINT command) {
    if (const MenuBar* state = BarOf(bar)) SendMessageW(state->owner, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

// Only the two full-size flags have an effect; other requests succeed without changing the dialog.
BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !info->hDlg) return FALSE;
    if (!(info->dwMask & SHIDIM_FLAGS)) return TRUE;
    if (!(info->dwFlags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN))) return TRUE;
    // Climbs to the top of the owner chain, so a dialog opened from another dialog covers the main
    // window and not the dialog below it.
    HWND main = GetWindow(info->hDlg, GW_OWNER);
    if (!main) main = GetParent(info->hDlg);
    while (main && GetWindow(main, GW_OWNER)) main = GetWindow(main, GW_OWNER);
    if (!main) return TRUE;
    RECT client;
    GetClientRect(main, &client);
    POINT corner = {0, 0};
    ClientToScreen(main, &corner);
    // The main window's client size becomes the dialog's outer size, frame included.
    SetWindowPos(info->hDlg, nullptr, corner.x, corner.y, client.right, client.bottom,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

BOOL SHDoneButton(HWND, DWORD) { return TRUE; }

namespace {

// Answers the input-mode messages; the mode is the subclass's reference data.
LRESULT CALLBACK InputModeSubclass(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                   DWORD_PTR mode) {
    if (message == EM_GETINPUTMODE) return static_cast<LRESULT>(mode);
    if (message == EM_SETINPUTMODE) {
        // Same procedure and id, so this only replaces the stored mode with the new one.
        SetWindowSubclass(edit, InputModeSubclass, kInputModeSubclassId, static_cast<DWORD_PTR>(lParam));
        return TRUE;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(edit, InputModeSubclass, kInputModeSubclassId);
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

// The first call installs the subclass; later calls change its mode.
void Edit_SetInputMode(HWND edit, int32_t mode) {
    if (edit) SetWindowSubclass(edit, InputModeSubclass, kInputModeSubclassId, static_cast<DWORD_PTR>(mode));
}

int32_t Edit_GetInputMode(HWND edit) {
    // A control never given a mode lets the message fall through: 0.
    return edit ? static_cast<int32_t>(SendMessageW(edit, EM_GETINPUTMODE, 0, 0)) : kInputModeSpell;
}

// False for control characters (below 0x20, 0x7F and 0x80 to 0x9F) and for the digits 0 to 9; true
// for the rest, so "=" and a space start an entry and "7" does not.
bool StartsEntryOnGrid(wchar_t character) {
    if (character < 0x20 || character == 0x7F || (character >= 0x80 && character < 0xA0)) return false;
    return character < L'0' || character > L'9';
}

// The buffer needs room for MAX_PATH characters, as SHGetFolderPathW requires. On failure it holds
// an empty text, and the first argument is ignored.
BOOL SHGetDocumentsFolder(const wchar_t*, wchar_t* folder) {
    if (!folder) return FALSE;
    folder[0] = L'\0';
    if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        folder[0] = L'\0';
        return FALSE;
    }
    return folder[0] != L'\0';
}

bool IsStorageCardFolder(DWORD) { return false; }

// Places no call; callers always get the answer that there is no phone.
LONG RequestVoiceCall(const wchar_t*, const wchar_t*, const wchar_t*, const wchar_t*) { return kVoiceCallNoPhone; }
