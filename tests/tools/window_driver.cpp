#include "window_driver.h"
#include "dialog_driver.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <deque>
#include <vector>

#include "model/error_state.h"
#include "model/sheet.h"
#include "model/workbook.h"
#include "platform/handheld_shell.h"
#include "shell/app.h"
#include "shell/grid_view.h"
#include "shell/menu_bars.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "actions/workbook_lifetime.h"
#include "chart/chart_window.h"
#include "fileio/file_dispatch.h"

std::string WideToUtf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string out(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

namespace {

std::string Narrow(const wchar_t* text) { return WideToUtf8(text); }

HWND Main() { return g_app.mainWindow; }

// The window whose soft-key bar the menu commands use: the driven dialog,
// else the main window.
HWND MenuOwner() {
    HWND dialog = DrivenDialog();
    return dialog ? dialog : Main();
}

}  // namespace

// Handles every message until none arrives for a short while. A WM_QUIT
// (posted by File > Close or the window's destruction) ends nothing here.
// The keys of a driven dialog go through its dialog navigation, as in its
// own loop.
void PumpUntilIdle() {
    for (int round = 0; round < 500; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) continue;
            HWND dialog = DrivenDialog();
            if (dialog && IsWindow(dialog) && IsDialogMessageW(dialog, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT) return;
    }
}

namespace {


// --- Keys ----------------------------------------------------------------------------------

// One key press: the virtual key with the modifiers held around it, or a
// character without a key of its own (sent as Unicode input).
struct KeyStroke {
    WORD key = 0;
    wchar_t character = 0;
    bool shift = false, control = false, alt = false;
};

std::deque<KeyStroke> g_pendingKeys;

void AddKeyInput(std::vector<INPUT>& inputs, WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT || key == VK_PRIOR || key == VK_NEXT ||
        key == VK_HOME || key == VK_END || key == VK_DELETE)
        input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
    inputs.push_back(input);
}

void SendKey(const KeyStroke& stroke) {
    std::vector<INPUT> inputs;
    if (stroke.key == 0) {
        for (DWORD flags : {DWORD{KEYEVENTF_UNICODE}, DWORD{KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}}) {
            INPUT input = {};
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = stroke.character;
            input.ki.dwFlags = flags;
            inputs.push_back(input);
        }
    } else {
        if (stroke.control) AddKeyInput(inputs, VK_CONTROL, false);
        if (stroke.alt) AddKeyInput(inputs, VK_MENU, false);
        if (stroke.shift) AddKeyInput(inputs, VK_SHIFT, false);
        AddKeyInput(inputs, stroke.key, false);
        AddKeyInput(inputs, stroke.key, true);
        if (stroke.shift) AddKeyInput(inputs, VK_SHIFT, true);
        if (stroke.alt) AddKeyInput(inputs, VK_MENU, true);
        if (stroke.control) AddKeyInput(inputs, VK_CONTROL, true);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool SendNextKey() {
    if (g_pendingKeys.empty()) return false;
    KeyStroke stroke = g_pendingKeys.front();
    g_pendingKeys.pop_front();
    SendKey(stroke);
    return true;
}

WORD NamedKey(const std::wstring& name) {
    static const struct {
        const wchar_t* name;
        WORD key;
    } kNames[] = {{L"Enter", VK_RETURN}, {L"Esc", VK_ESCAPE}, {L"Tab", VK_TAB},    {L"Up", VK_UP},
                  {L"Down", VK_DOWN},    {L"Left", VK_LEFT},  {L"Right", VK_RIGHT}, {L"PgUp", VK_PRIOR},
                  {L"PgDn", VK_NEXT},    {L"Home", VK_HOME},  {L"End", VK_END},     {L"Back", VK_BACK},
                  {L"Del", VK_DELETE},   {L"Space", VK_SPACE}};
    for (const auto& entry : kNames)
        if (name == entry.name) return entry.key;
    if (name.size() >= 2 && name.size() <= 3 && name[0] == L'F') {
        const int n = std::wcstol(name.c_str() + 1, nullptr, 10);
        if (n >= 1 && n <= 12) return static_cast<WORD>(VK_F1 + n - 1);
    }
    return 0;
}

// A character as the key that types it on the keyboard layout, else as
// Unicode input.
KeyStroke CharacterKey(wchar_t c) {
    KeyStroke stroke;
    const SHORT scan = VkKeyScanW(c);
    if (scan == -1 || (HIBYTE(scan) & ~1)) {
        stroke.character = c;
        return stroke;
    }
    stroke.key = LOBYTE(scan);
    stroke.shift = (HIBYTE(scan) & 1) != 0;
    return stroke;
}

// TEXT with {Name} and {Shift+Name}, {Ctrl+Name}, {Alt+Name} (a name may be
// a single character); "{{" types a brace.
bool ParseKeys(const std::wstring& text, std::vector<KeyStroke>& strokes, std::string& error) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'{' || (i + 1 < text.size() && text[i + 1] == L'{')) {
            if (text[i] == L'{') ++i;
            strokes.push_back(CharacterKey(text[i]));
            continue;
        }
        const size_t close = text.find(L'}', i);
        if (close == std::wstring::npos) {
            error = "unclosed { in keys";
            return false;
        }
        std::wstring name = text.substr(i + 1, close - i - 1);
        KeyStroke stroke;
        for (;;) {
            if (name.rfind(L"Shift+", 0) == 0) {
                stroke.shift = true;
                name = name.substr(6);
            } else if (name.rfind(L"Ctrl+", 0) == 0) {
                stroke.control = true;
                name = name.substr(5);
            } else if (name.rfind(L"Alt+", 0) == 0) {
                stroke.alt = true;
                name = name.substr(4);
            } else {
                break;
            }
        }
        if (name.size() == 1) {
            KeyStroke plain = CharacterKey(name[0]);
            if (plain.key == 0) {
                error = "no key types " + Narrow(name.c_str());
                return false;
            }
            stroke.key = plain.key;
            stroke.shift = stroke.shift || plain.shift;
        } else {
            stroke.key = NamedKey(name);
            if (stroke.key == 0) {
                error = "unknown key {" + Narrow(name.c_str()) + "}";
                return false;
            }
        }
        strokes.push_back(stroke);
        i = close;
    }
    return true;
}

// While a popup menu is open its loop goes idle between messages: the next
// pending key goes in then, and a popup left open with no key to come is
// closed, so that nothing waits on a menu no one will close.
LRESULT CALLBACK WatchIdle(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_ENTERIDLE && wParam == MSGF_MENU) {
        if (!SendNextKey()) EndMenu();
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, WatchIdle, 1);
    return DefSubclassProc(window, message, wParam, lParam);
}

void BringToFront() {
    if (HWND dialog = DrivenDialog()) {
        SetForegroundWindow(dialog);
        return;
    }
    if (!Main()) return;
    SetForegroundWindow(Main());
    SetActiveWindow(Main());
    if (!GetFocus()) SetFocus(Main());
}

// --- Menus ---------------------------------------------------------------------------------

std::vector<std::wstring> SplitPath(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find(L'/', start);
        parts.push_back(path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
        if (slash == std::wstring::npos) break;
        start = slash + 1;
    }
    return parts;
}

// A label matches the text itself, or the text followed by a blank and more.
bool LabelMatches(const std::wstring& label, const std::wstring& text) {
    if (label == text) return true;
    return label.size() > text.size() && label.compare(0, text.size(), text) == 0 && label[text.size()] == L' ';
}

bool IsSeparator(HMENU menu, int position) {
    MENUITEMINFOW item = {};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE;
    return GetMenuItemInfoW(menu, static_cast<UINT>(position), TRUE, &item) && (item.fType & MFT_SEPARATOR);
}

// The item's flags (a popup's state also holds its item count in the high byte).
UINT ItemState(HMENU menu, int position) {
    return GetMenuState(menu, static_cast<UINT>(position), MF_BYPOSITION) & 0xFF;
}

std::wstring ItemLabel(HMENU menu, int position) {
    wchar_t text[256];
    if (GetMenuStringW(menu, static_cast<UINT>(position), text, 256, MF_BYPOSITION) <= 0) return std::wstring();
    return text;
}

// The item a path names: the soft key, then one label per popup level.
struct MenuTarget {
    int key = -1;
    HMENU menu = nullptr;  // holds the item; null when the path names a key
    int position = -1;
    bool greyed = false;   // the item or a popup on the way
};

bool FindMenuItem(const std::wstring& path, MenuTarget& target) {
    HWND bar = SHFindMenuBar(MenuOwner());
    std::vector<std::wstring> parts = SplitPath(path);
    for (int key = 0; key < SoftKeyCount(bar); ++key) {
        wchar_t label[64];
        GetSoftKeyLabel(bar, key, label, 64);
        if (LabelMatches(label, parts[0])) target.key = key;
    }
    if (target.key < 0) return false;
    HMENU menu = GetSoftKeyPopup(bar, target.key);
    for (size_t level = 1; level < parts.size(); ++level) {
        if (!menu) return false;
        const int count = GetMenuItemCount(menu);
        int found = -1;
        for (int position = 0; position < count && found < 0; ++position)
            if (!IsSeparator(menu, position) && LabelMatches(ItemLabel(menu, position), parts[level]))
                found = position;
        if (found < 0) return false;
        target.menu = menu;
        target.position = found;
        if (ItemState(menu, found) & (MF_GRAYED | MF_DISABLED)) target.greyed = true;
        menu = GetSubMenu(menu, found);
    }
    return true;
}

// Chooses the command of a path as the user would through the popups.
// Returns a line to print, or an empty text when the command was chosen.
std::string ChooseMenuPath(const std::wstring& path, bool& chosen) {
    chosen = false;
    MenuTarget target;
    if (!FindMenuItem(path, target)) return "error: no item " + Narrow(path.c_str());
    if (target.greyed) return "error: greyed " + Narrow(path.c_str());
    HWND bar = SHFindMenuBar(MenuOwner());
    if (!target.menu) {
        if (GetSoftKeyPopup(bar, target.key)) return "error: no item " + Narrow(path.c_str());
        PressSoftKey(bar, target.key);
    } else {
        if (GetSubMenu(target.menu, target.position)) return "error: no item " + Narrow(path.c_str());
        ChooseMenuBarCommand(bar, GetMenuItemID(target.menu, target.position));
    }
    chosen = true;
    return std::string();
}

// --- Pictures --------------------------------------------------------------------------------

// The window the pictures are taken of: the chart window while it shows,
// else the main window.
HWND PictureWindow() {
    HWND chart = ChartWindowHandle();
    return chart ? chart : Main();
}

bool WriteClientBitmap(const std::wstring& path) {
    HWND target = PictureWindow();
    RECT client;
    GetClientRect(target, &client);
    const int width = client.right, height = client.bottom;
    const int stride = (width * 3 + 3) & ~3;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;  // bottom-up, as a .bmp stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(stride * height);
    void* bits = nullptr;
    HDC window = GetDC(target);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP picture = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = picture != nullptr;
    if (ok) {
        HGDIOBJ old = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
        GdiFlush();
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;  // "BM"
        file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        file.bfSize = file.bfOffBits + info.bmiHeader.biSizeImage;
        FILE* out = _wfopen(path.c_str(), L"wb");
        ok = out && fwrite(&file, sizeof file, 1, out) == 1 &&
             fwrite(&info.bmiHeader, sizeof(BITMAPINFOHEADER), 1, out) == 1 &&
             fwrite(bits, 1, info.bmiHeader.biSizeImage, out) == info.bmiHeader.biSizeImage;
        if (out) ok = fclose(out) == 0 && ok;
        SelectObject(memory, old);
        DeleteObject(picture);
    }
    DeleteDC(memory);
    ReleaseDC(target, window);
    return ok;
}

bool ParseCoordinates(std::wstring rest, int& x, int& y) {
    wchar_t* end = nullptr;
    x = static_cast<int>(std::wcstol(rest.c_str(), &end, 10));
    if (end == rest.c_str() || *end != L' ') return false;
    const wchar_t* second = end + 1;
    y = static_cast<int>(std::wcstol(second, &end, 10));
    return end != second && *end == L'\0';
}

std::wstring ExpandPath(const std::wstring& text) {
    wchar_t path[MAX_PATH];
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), path, MAX_PATH);
    return n == 0 || n > MAX_PATH ? text : std::wstring(path);
}

// --- Status ------------------------------------------------------------------------------------

std::string CellName(int32_t column, int32_t row) {
    wchar_t text[kCellRefTextCapacity];
    CellRef{static_cast<uint16_t>(row), static_cast<uint16_t>(column)}.ToText(text, kCellRefTextCapacity, false);
    return Narrow(text);
}

std::string EditText(HWND edit) {
    const int length = GetWindowTextLengthW(edit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(edit, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    // Long texts show their length and their ends.
    if (length > 60) {
        return Narrow(text.substr(0, 20).c_str()) + "..." + Narrow(text.substr(text.size() - 20).c_str()) + " (" +
               std::to_string(length) + " characters)";
    }
    return Narrow(text.c_str());
}

// The active cell, the selection, the open entry with its text (and the
// pointed range while pointing), and the formula bar's text when shown.
std::string StatusLine() {
    const Sheet* sheet = g_workbook ? g_workbook->activeSheet : nullptr;
    if (!sheet) return "no workbook";
    const SheetSelection& selection = sheet->selection;
    std::string line = "active " + CellName(selection.activeColumn, selection.activeRow) + ", selection " +
                       CellName(selection.range.firstCol, selection.range.firstRow) + ":" +
                       CellName(selection.range.lastCol, selection.range.lastRow);
    const FormulaBar& bar = g_app.formulaBar;
    if (bar.editing && bar.editWindow) {
        line += ", editing \"" + EditText(bar.editWindow) + "\"";
        if (g_app.pointing) line += ", pointing";
    } else {
        line += ", no entry";
    }
    if (bar.permanent && bar.editWindow && !bar.editing) line += ", formula bar \"" + EditText(bar.editWindow) + "\"";
    return line;
}

// --- The window's life -------------------------------------------------------------------------

// Forgets the window and its class, and leaves a workbook for the commands
// that follow.
void AfterWindowGone() {
    PumpUntilIdle();
    UnregisterClassW(kMainWindowClass, GetModuleHandleW(nullptr));
    if (!g_workbook) CreateWorkbook(3, kFileTypeNative);
}

bool OpenWindow(std::string& error) {
    if (Main()) {
        error = "the window is already open";
        return false;
    }
    // A new process starts from the defaults; the settings then come from
    // the script's own registry key.
    SetDefaultSettings(g_app);
    g_app.customLists.Clear();
    g_app.selectMode = 0;
    g_app.formulaBar = FormulaBar{};
    // Scenarios before this one may have left cells on the shared clipboard;
    // a window session starts with it empty, so the Paste items read the
    // same in every run.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    if (!InitInstance(g_app, GetModuleHandleW(nullptr), nullptr, L"", SW_SHOWNORMAL) || !Main()) {
        error = "the main window could not be made";
        return false;
    }
    SetWindowSubclass(Main(), WatchIdle, 1, 0);
    BringToFront();
    PumpUntilIdle();
    return true;
}

}  // namespace

bool IsWindowCommand(const std::wstring& command) {
    for (const wchar_t* name :
         {L"window", L"keys", L"menu", L"menuitem", L"click", L"screenshot", L"pixel", L"close", L"status"})
        if (command == name) return true;
    return false;
}

bool RunWindowCommand(const std::wstring& command, const std::wstring& rest, std::string& output,
                      std::string& error) {
    if (command == L"window") return OpenWindow(error);
    const bool picture = command == L"screenshot" || command == L"pixel";
    if (!Main() && !(picture && ChartWindowHandle()) && !DrivenDialog()) {
        error = Narrow(command.c_str()) + " needs the window";
        return false;
    }
    if (command == L"keys") {
        std::vector<KeyStroke> strokes;
        if (!ParseKeys(rest, strokes, error)) return false;
        // A key that opens a popup leaves the keys after it to the popup's
        // loop, which takes the next one each time it goes idle.
        g_pendingKeys.assign(strokes.begin(), strokes.end());
        BringToFront();
        while (SendNextKey()) PumpUntilIdle();
    } else if (command == L"menu") {
        bool chosen = false;
        std::string line = ChooseMenuPath(rest, chosen);
        if (!line.empty()) output += line + "\n";
        PumpUntilIdle();
    } else if (command == L"menuitem") {
        MenuTarget target;
        if (!FindMenuItem(rest, target) || !target.menu) {
            output += "error: no item " + Narrow(rest.c_str()) + "\n";
        } else {
            const UINT state = ItemState(target.menu, target.position);
            std::string line = Narrow(ItemLabel(target.menu, target.position).c_str()) + ": ";
            line += state & (MF_GRAYED | MF_DISABLED) ? "greyed" : "enabled";
            if (state & MF_CHECKED) line += ", checked";
            output += line + "\n";
        }
    } else if (command == L"click") {
        int x = 0, y = 0;
        if (!ParseCoordinates(rest, x, y)) {
            error = "click takes X Y";
            return false;
        }
        POINT at = {x, y};
        ClientToScreen(Main(), &at);
        BringToFront();
        SetCursorPos(at.x, at.y);
        INPUT inputs[2] = {};
        inputs[0].type = inputs[1].type = INPUT_MOUSE;
        inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        SendInput(2, inputs, sizeof(INPUT));
        PumpUntilIdle();
    } else if (command == L"screenshot") {
        std::wstring path = ExpandPath(rest);
        if (path.empty()) {
            error = "screenshot needs a path";
            return false;
        }
        PumpUntilIdle();
        if (!WriteClientBitmap(path)) output += "error: cannot write " + Narrow(path.c_str()) + "\n";
    } else if (command == L"pixel") {
        int x = 0, y = 0;
        if (!ParseCoordinates(rest, x, y)) {
            error = "pixel takes X Y";
            return false;
        }
        PumpUntilIdle();
        HWND target = PictureWindow();
        HDC dc = GetDC(target);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(target, dc);
        char text[16];
        if (colour == CLR_INVALID)
            std::snprintf(text, sizeof text, "outside");
        else
            std::snprintf(text, sizeof text, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
        output += std::string(text) + "\n";
    } else if (command == L"status") {
        PumpUntilIdle();
        output += StatusLine() + "\n";
    } else if (command == L"close") {
        bool chosen = false;
        std::string line = ChooseMenuPath(L"Menu/File/Close", chosen);
        if (!line.empty()) output += line + "\n";
        PumpUntilIdle();
        // The program ends after Close; here its window goes as at the end
        // of the process. A cancelled prompt leaves everything open.
        if (!g_workbook && Main()) DestroyWindow(Main());
        if (!Main()) AfterWindowGone();
    }
    return true;
}

void AfterScriptCommand() {
    if (!Main()) return;
    UpdateMenus(g_app);
    RefreshView();
    PumpUntilIdle();
}

void EndWindowSession() {
    CloseChartWindow();
    if (Main()) SendMessageW(Main(), WM_CLOSE, 0, 0);
    if (!Main()) AfterWindowGone();
}
