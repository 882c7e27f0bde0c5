#include "shell/help.h"

#include <cwchar>

#include "shell/app.h"

BrowserLookup g_browserLookup = {HKEY_CLASSES_ROOT, nullptr};

namespace {

constexpr int32_t kCommandLineCapacity = 2048;

// Appends characters to a bounded text; false once it would overflow.
struct TextBuilder {
    wchar_t* out;
    int32_t capacity;
    int32_t length = 0;
    bool ok = true;
    void Add(wchar_t c, size_t count = 1) {
        for (; count > 0 && ok; --count) {
            if (length + 1 >= capacity) {
                ok = false;
                return;
            }
            out[length++] = c;
            out[length] = L'\0';
        }
    }
    void Add(const wchar_t* text) {
        for (; *text && ok; ++text) Add(*text);
    }
};

// The default value of a key below the lookup root, as a string that has
// its end within `capacity` characters.
bool ReadDefaultText(const wchar_t* subkey, wchar_t* out, int32_t capacity) {
    out[0] = L'\0';
    wchar_t path[kCommandLineCapacity];
    TextBuilder full{path, kCommandLineCapacity};
    if (g_browserLookup.path) {
        full.Add(g_browserLookup.path);
        full.Add(L'\\');
    }
    full.Add(subkey);
    if (!full.ok) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(g_browserLookup.root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = static_cast<DWORD>(capacity) * sizeof(wchar_t);
    LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    const size_t units = size / sizeof(wchar_t);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || units == 0 || out[units - 1] != L'\0') {
        out[0] = L'\0';
        return false;
    }
    return out[0] != L'\0';
}

}  // namespace

void GetBrowserCommand(wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return;
    out[0] = L'\0';
    wchar_t typeName[kBrowserCommandCapacity / 2];
    if (!ReadDefaultText(L".html", typeName, kBrowserCommandCapacity / 2)) return;
    wchar_t commandKey[kBrowserCommandCapacity];
    TextBuilder key{commandKey, kBrowserCommandCapacity};
    key.Add(typeName);
    key.Add(L"\\Shell\\Open\\Command");
    if (!key.ok || !ReadDefaultText(commandKey, out, capacity)) return;
    if (out[0] == L'"') {
        // A quoted program path: what stands between the quotes.
        wchar_t* close = std::wcschr(out + 1, L'"');
        if (!close) {
            out[0] = L'\0';
            return;
        }
        *close = L'\0';
        std::wmemmove(out, out + 1, std::wcslen(out + 1) + 1);
        return;
    }
    for (const wchar_t* extension : {L".exe", L".EXE", L".Exe"}) {
        if (wchar_t* found = std::wcsstr(out, extension)) {
            found[4] = L'\0';
            return;
        }
    }
}

bool BuildCommandLine(const wchar_t* program, const wchar_t* argument, wchar_t* out, int32_t capacity) {
    if (capacity <= 0) return false;
    out[0] = L'\0';
    TextBuilder line{out, capacity};
    // The program's path cannot hold a quote; it is quoted for its blanks.
    line.Add(L'"');
    line.Add(program);
    line.Add(L"\" \"");
    // Backslashes count only before a quote: there they are doubled, and a
    // quote of the argument itself is escaped.
    size_t backslashes = 0;
    for (const wchar_t* c = argument; *c; ++c) {
        if (*c == L'\\') {
            ++backslashes;
        } else if (*c == L'"') {
            line.Add(L'\\', backslashes + 1);
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        line.Add(*c);
    }
    line.Add(L'\\', backslashes);
    line.Add(L'"');
    if (!line.ok) out[0] = L'\0';
    return line.ok;
}

bool StartProgramWithArgument(const wchar_t* program, const wchar_t* argument) {
    wchar_t line[kCommandLineCapacity];
    if (!BuildCommandLine(program, argument, line, kCommandLineCapacity)) return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void ShowHelp(const wchar_t*, int32_t) {
    // The folder of the program (empty without a backslash) and the page.
    wchar_t page[kShellPathCapacity + 16];
    std::wcscpy(page, g_app.modulePath);
    wchar_t* slash = std::wcsrchr(page, L'\\');
    if (slash)
        *slash = L'\0';
    else
        page[0] = L'\0';
    std::wcscat(page, L"\\velmoHelp.htm");
    wchar_t browser[kBrowserCommandCapacity];
    GetBrowserCommand(browser, kBrowserCommandCapacity);
    if (browser[0]) StartProgramWithArgument(browser, page);
}
