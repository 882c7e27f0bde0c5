// The handheld shell services the program calls, built over ordinary desktop
// windows with the same call shapes: the soft-key menu bar, the Back key,
// full-screen dialogs, the input modes of edit controls, the documents
// folder, storage cards and the phone.
//
// The soft-key menu bar is a child window along the bottom of its owner with
// one key per button of its soft-key record. A key either sends its command
// (WM_COMMAND to the owner) or opens its popup, whose commands reach the
// owner the same way. The mouse presses the keys; from the keyboard F10
// opens the last key's popup and Shift+F10 the first one's.
//
// The Back key is Esc. When the bar's owner has asked for it with
// SHCMBM_OVERRIDEKEY, Esc pressed in any window of the owner arrives at the
// owner as WM_HOTKEY with VK_ESCAPE in the high word of lParam, and
// SHSendBackToFocusWindow hands it to the focused control as a backspace.
#pragma once
#include <cstdint>
#include <windows.h>

// --- Soft-key menu bar -----------------------------------------------------------

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;     // the owner
    DWORD dwFlags;
    UINT nToolBarId;     // soft-key record and MENU resource of this number
    HINSTANCE hInstRes;  // where the resources are
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;         // out: the bar
    COLORREF clrBk;
};

// Messages to a bar. SHCMBM_GETSUBMENU: wParam 0, lParam the command of a
// key; returns that key's popup (0 when it has none). The popup lives as
// long as the bar, so what is done to it (enabling, checks, labels, items
// inserted or deleted) stays. SHCMBM_OVERRIDEKEY: wParam the virtual key,
// lParam the mask of flags in the low word and their values in the high word.
constexpr UINT SHCMBM_GETSUBMENU = WM_USER + 401;
constexpr UINT SHCMBM_OVERRIDEKEY = WM_USER + 403;
constexpr WORD SHMBOF_NODEFAULT = 0x0001;  // the key's own meaning is dropped
constexpr WORD SHMBOF_NOTIFY = 0x0002;     // the owner gets WM_HOTKEY

// Words of a soft-key record (an RCDATA resource): menu id, number of keys,
// then per key: image, command, state, style, string id, 0, popup index.
constexpr WORD kSoftKeyNoImage = 0xFFFE;
constexpr WORD kSoftKeyNoPopup = 0xFFFF;
constexpr int32_t kSoftKeyWords = 7;
constexpr int32_t kMaxSoftKeys = 4;

// Height in pixels of a soft-key bar.
constexpr int32_t kMenuBarHeight = 26;

// Creates the bar described by the soft-key record nToolBarId of hInstRes
// and the MENU resource its record names (needed only when a key has a
// popup), puts it along the bottom of the owner and stores it in hwndMB.
// FALSE when a resource is missing or damaged or the window cannot be made.
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The bar of an owner window; null when it has none.
HWND SHFindMenuBar(HWND owner);

// Delivers a Back key that arrived as WM_HOTKEY to the window with the
// focus, as a backspace. TRUE when it was delivered.
BOOL SHSendBackToFocusWindow(UINT message, WPARAM wParam, LPARAM lParam);

// Keys of a bar, for tools that drive the program as a user would.
int32_t SoftKeyCount(HWND bar);
// The key's label; false for an index outside the bar.
bool GetSoftKeyLabel(HWND bar, int32_t key, wchar_t* out, int32_t capacity);
// The command the key sends; 0 for an index outside the bar.
UINT GetSoftKeyCommand(HWND bar, int32_t key);
// The key's popup, or null when it sends a command.
HMENU GetSoftKeyPopup(HWND bar, int32_t key);
// Presses a key as the mouse does: sends its command or opens its popup.
void PressSoftKey(HWND bar, int32_t key);
// What choosing a command in one of the bar's popups does: the owner gets
// WM_COMMAND with it.
void ChooseMenuBarCommand(HWND bar, UINT command);

// --- Dialogs -----------------------------------------------------------------------

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;

// With a size flag the dialog covers the client area of the program's main
// window (the last owner of the dialog's chain); without one it keeps its
// own size.
BOOL SHInitDialog(SHINITDLGINFO* info);
// The handheld's "OK" caption button; the desktop has none, so nothing shows.
BOOL SHDoneButton(HWND window, DWORD state);

// --- Input modes of edit controls ----------------------------------------------------

constexpr UINT EM_GETINPUTMODE = 0x00DD;  // wParam 0; returns the mode
constexpr UINT EM_SETINPUTMODE = 0x00DE;  // wParam 0, lParam the mode
constexpr int32_t kInputModeSpell = 0;
constexpr int32_t kInputModeNumbers = 2;
constexpr int32_t kInputModeText = 3;

// Keeps the mode with the edit control; from then on the control also
// answers EM_GETINPUTMODE and EM_SETINPUTMODE sent to it.
void Edit_SetInputMode(HWND edit, int32_t mode);
// The mode last set; kInputModeSpell for a control never given one.
int32_t Edit_GetInputMode(HWND edit);

// --- The input panel ----------------------------------------------------------------

// The handheld opened a cell entry when its input panel started composing.
// On the desktop a printable character typed on the grid plays that role;
// the digits are not among them, since on the grid they are navigation keys.
bool StartsEntryOnGrid(wchar_t character);

// --- Folders, storage cards, the phone ------------------------------------------------

// The user's documents folder (MAX_PATH characters); the volume is ignored.
// FALSE, with an empty text, when the shell has none.
BOOL SHGetDocumentsFolder(const wchar_t* volume, wchar_t* folder);
// Whether a root folder with these attributes is a storage card. The desktop
// has none (there the attribute bit of a card means a temporary file).
bool IsStorageCardFolder(DWORD attributes);

// The phone's voice-call request. The desktop has no phone: always
// kVoiceCallNoPhone.
constexpr LONG kVoiceCallNoPhone = -2;
LONG RequestVoiceCall(const wchar_t* number, const wchar_t* appName, const wchar_t* calledParty,
                      const wchar_t* comment);
