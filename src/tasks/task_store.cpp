// The global tasks in the registry: "TasksLen" (REG_DWORD, the list's length
// in 16-bit units) and "TasksGlobal" (written as REG_SZ though it holds NULs:
// the count, then the packed records).
#include "model/error_state.h"
#include "model/memory.h"
#include "model/workbook.h"
#include "tasks/task_table.h"

TaskStoreLocation g_taskStoreLocation = {HKEY_CURRENT_USER, kSettingsKeyPath};

namespace {

// More than any list of tasks this program writes; a larger value is damage
// and is read only this far.
constexpr DWORD kMaxStoreBytes = 16u * 1024 * 1024;

}  // namespace

void Workbook::LoadGlobalTasks() {
    if (!tasks) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(g_taskStoreLocation.root, g_taskStoreLocation.path, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return;
    DWORD length = 0;
    DWORD type = 0;
    DWORD size = sizeof length;
    DWORD listBytes = 0;
    if (RegQueryValueExW(key, kTasksLengthValue, nullptr, &type, reinterpret_cast<BYTE*>(&length), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof length && length >= 1 &&
        RegQueryValueExW(key, kTasksListValue, nullptr, &type, nullptr, &listBytes) == ERROR_SUCCESS) {
        // Read what the value holds (never more than the limit), then use no
        // more units than "TasksLen" names: both bound the walk.
        if (listBytes > kMaxStoreBytes) listBytes = kMaxStoreBytes;
        DWORD room = (listBytes / 2 + 1) * 2;
        auto* list = static_cast<uint16_t*>(MemAlloc(room));
        if (list) {
            list[0] = 0;
            DWORD read = room;
            LONG status = RegQueryValueExW(key, kTasksListValue, nullptr, &type, reinterpret_cast<BYTE*>(list), &read);
            if (status == ERROR_SUCCESS) {
                DWORD units = read / 2;
                if (units > length) units = length;
                UnpackGlobalTasks(*tasks, list, static_cast<int32_t>(units));
            }
            MemFree(list);
        }
    }
    RegCloseKey(key);
}

bool Workbook::SaveGlobalTasks() const {
    if (!tasks) return false;
    int32_t units = 0;
    const bool errorBefore = ErrorPending();
    uint16_t* list = PackGlobalTasks(*tasks, units);
    if (!list) {
        if (!errorBefore) ClearError();  // the store reports nothing
        return false;
    }
    HKEY key = nullptr;
    bool saved = false;
    if (RegOpenKeyExW(g_taskStoreLocation.root, g_taskStoreLocation.path, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS ||
        RegCreateKeyExW(g_taskStoreLocation.root, g_taskStoreLocation.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        DWORD length = static_cast<DWORD>(units);
        saved = RegSetValueExW(key, kTasksLengthValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&length),
                               sizeof length) == ERROR_SUCCESS &&
                RegSetValueExW(key, kTasksListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(list),
                               length * 2) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    MemFree(list);
    return saved;
}
