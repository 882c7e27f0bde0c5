/*
 * Moves the App's settings between memory and one registry key. SetDefaultSettings gives the
 * fields their starting values, and LoadSettings then replaces those whose stored value passes the
 * checks in the Read helpers, so a bad or absent value leaves the earlier one standing.
 * SaveSettings writes the fields back through the Write helpers in the types and sizes that those
 * checks expect.
 */
#include "shell/settings.h"

#include <cstring>
#include <cwchar>

#include "formula/builtin_table.h"
#include "shell/app.h"
#include "tasks/task_table.h"

namespace {

// These limits apply on loading alone. SaveSettings writes the fields unchecked, and a number
// outside its range is passed over at the next load.
constexpr int32_t kMinFullScreenZoom = 25, kMaxFullScreenZoom = 200;
constexpr int32_t kMinAutoSaveMinutes = 1, kMaxAutoSaveMinutes = 300;
constexpr int32_t kMoveEnterLast = 2;  // 0 stay, 1 right, 2 down

const wchar_t* const kRecentFileValues[kRecentFileCount] = {L"RecFile1", L"RecFile2", L"RecFile3", L"RecFile4"};

// A REG_DWORD of exactly four bytes within min..max.
void ReadNumber(HKEY key, const wchar_t* name, int32_t min, int32_t max, int32_t& field) {
    // The size goes in as the room available and comes back as the bytes stored. A longer value
    // makes the query fail, and a shorter one fails the size test below.
    DWORD type = 0, value = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        return;
    // A DWORD above INT32_MAX turns negative here: 0xFFFFFFFF is tested as -1.
    const int32_t number = static_cast<int32_t>(value);
    if (type == REG_DWORD && size == sizeof value && number >= min && number <= max) field = number;
}

// The full int32 range lets every DWORD through, so a flag may load as something other than 0 or
// 1.
void ReadFlag(HKEY key, const wchar_t* name, int32_t& field) { ReadNumber(key, name, INT32_MIN, INT32_MAX, field); }

// A REG_SZ that fits `capacity` characters with its end and has it; the
// text goes to `out` only then.
bool ReadText(HKEY key, const wchar_t* name, wchar_t* out, int32_t capacity) {
    wchar_t buffer[kCustomListsCapacity];
    if (capacity > kCustomListsCapacity) capacity = kCustomListsCapacity;
    DWORD type = 0, size = static_cast<DWORD>(capacity) * sizeof(wchar_t);
    // The registry does not guarantee a terminated string, so the end is checked by hand. The size
    // tests must come before the index: "ab" with its end is 6 bytes and puts the null at
    // buffer[2], while 0 bytes would index before the buffer.
    bool ok = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
              type == REG_SZ && size >= sizeof(wchar_t) && size % sizeof(wchar_t) == 0 &&
              buffer[size / sizeof(wchar_t) - 1] == L'\0';
    if (ok) std::wcscpy(out, buffer);
    return ok;
}

// Ten indexes, each an empty slot or a worksheet function.
void ReadUsedFunctions(HKEY key, int32_t* list) {
    // The spare element lets a value one index too long be read whole and then refused by the
    // exact size test.
    int32_t read[kUsedFunctionCount + 1] = {};
    DWORD type = 0, size = sizeof read;
    if (RegQueryValueExW(key, L"UsedFn", nullptr, &type, reinterpret_cast<BYTE*>(read), &size) != ERROR_SUCCESS)
        return;
    if (type != REG_BINARY || size != kUsedFunctionCount * sizeof(int32_t)) return;
    // One bad index refuses the whole list, so old and new entries are never mixed.
    for (int32_t i = 0; i < kUsedFunctionCount; ++i)
        if (read[i] != -1 && (read[i] < 0 || read[i] > kLastWorksheetFunction)) return;
    std::memcpy(list, read, kUsedFunctionCount * sizeof(int32_t));
}

void WriteNumber(HKEY key, const wchar_t* name, int32_t number) {
    const DWORD value = static_cast<DWORD>(number);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void WriteText(HKEY key, const wchar_t* name, const wchar_t* text) {
    // The terminating null is counted, since ReadText refuses a string stored without it.
    const DWORD bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

}  // namespace

void SetDefaultSettings(App& app) {
    app.formulaBar.permanent = 0;
    app.moveEnter = 2;
    app.dfsZoom = 1;
    app.fsZoom = 75;
    app.autoSave = 0;
    app.autoSaveMinutes = 10;
    for (auto& path : app.recentFiles) path[0] = L'\0';
    SetDefaultUsedFunctions(app.usedFunctions);
}

void LoadSettings(App& app) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(g_taskStoreLocation.root, g_taskStoreLocation.path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    ReadFlag(key, L"FmlBar", app.formulaBar.permanent);
    ReadNumber(key, L"MoveEnter", 0, kMoveEnterLast, app.moveEnter);
    ReadFlag(key, L"DFSZoom", app.dfsZoom);
    ReadNumber(key, L"FSZoom", kMinFullScreenZoom, kMaxFullScreenZoom, app.fsZoom);
    ReadFlag(key, L"AutoSave", app.autoSave);
    ReadNumber(key, L"AutoSaveMin", kMinAutoSaveMinutes, kMaxAutoSaveMinutes, app.autoSaveMinutes);
    for (int32_t i = 0; i < kRecentFileCount; ++i)
        ReadText(key, kRecentFileValues[i], app.recentFiles[i], kShellPathCapacity);
    wchar_t lists[kCustomListsCapacity];
    lists[0] = L'\0';
    if (ReadText(key, L"CLst", lists, kCustomListsCapacity)) app.customLists.Parse(lists);
    ReadUsedFunctions(key, app.usedFunctions);
    RegCloseKey(key);
}

void SaveSettings(App& app) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(g_taskStoreLocation.root, g_taskStoreLocation.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WriteNumber(key, L"FmlBar", app.formulaBar.permanent);
    WriteNumber(key, L"MoveEnter", app.moveEnter);
    WriteNumber(key, L"DFSZoom", app.dfsZoom);
    WriteNumber(key, L"FSZoom", app.fsZoom);
    WriteNumber(key, L"AutoSave", app.autoSave);
    WriteNumber(key, L"AutoSaveMin", app.autoSaveMinutes);
    WriteText(key, L"DocDir", app.documentsFolder);
    // An unused slot is stored as an empty string, which ReadText accepts, so a path dropped from
    // the list does not come back.
    for (int32_t i = 0; i < kRecentFileCount; ++i) WriteText(key, kRecentFileValues[i], app.recentFiles[i]);
    wchar_t lists[kCustomListsCapacity];
    app.customLists.Join(lists, kCustomListsCapacity);
    WriteText(key, L"CLst", lists);
    RegSetValueExW(key, L"UsedFn", 0, REG_BINARY, reinterpret_cast<const BYTE*>(app.usedFunctions),
                   kUsedFunctionCount * sizeof(int32_t));
    RegCloseKey(key);
}
