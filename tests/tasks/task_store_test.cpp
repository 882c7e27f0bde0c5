/*
 * Checks how global tasks travel from a workbook to the registry and back. A test adds tasks,
 * calls SaveGlobalTasks and inspects the two registry values, or writes damaged ones itself; then
 * it deletes the workbook and constructs another, which loads the store on construction. One value
 * holds the length in 16-bit units, the other the list: a count followed by packed records. The
 * fixture has pointed g_taskStoreLocation at a scratch key of this process, and only the last test
 * swaps it for the real key for a short while.
 */
#include <cstring>
#include <string>
#include <vector>

#include "model/text_util.h"
#include "task_test_support.h"

namespace {

using TaskStoreTest = TaskTest;

// Copies through memcpy because the registry hands back plain bytes. An odd last byte is dropped
// by the division, and the empty case is skipped since data() may then be null.
std::vector<uint16_t> AsUnits(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> units(bytes.size() / 2);
    if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

// Builds a record by hand, so that loading is tested without relying on the packing code. A length
// of -1 stores the true size; another value plants a wrong length in an otherwise whole record.
std::vector<uint16_t> Record(const wchar_t* name, const wchar_t* source, int32_t length = -1) {
    std::vector<uint16_t> record = {0, 0, 0, 0xFFFF, 0, 0, 0, 0};  // no reference
    for (const wchar_t* text : {name, source}) {
        for (const wchar_t* p = text; *p; ++p) record.push_back(static_cast<uint16_t>(*p));
        record.push_back(0);
    }
    // Filled in last, when the texts are in place: "A" with "a = 1" gives 8 + 2 + 6 = 16 units.
    record[0] = static_cast<uint16_t>(length < 0 ? record.size() : length);
    return record;
}

std::string Names(const TaskTable& tasks) {
    std::string names;
    for (const Task& task : tasks) names += (names.empty() ? "" : " ") + Narrow(task.name ? task.name : L"?");
    return names;
}

// --- Saving and loading --------------------------------------------------------------------

TEST_F(TaskStoreTest, SavedGlobalTasksComeBackInEveryNewWorkbook) {
    // Not global, so it must be missing from the saved list; it also moves "Hello" to index 1.
    AddTask(L"Own", L"o = 1");
    AddTask(L"Hello", L"MsgBox(1)", kTaskRunOnMenuItem, CellRange{0, -1, 0, 0}, true);
    (*book->tasks)[1].menuText = DuplicateString(L"Say hello");
    AddTask(L"Tap", L"tapped = 1", kTaskRunOnTap, CellRange{1, 2, 3, 4}, true);
    ASSERT_TRUE(book->SaveGlobalTasks());

    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Store().Read(kTasksLengthValue, type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    ASSERT_EQ(bytes.size(), 4u);
    DWORD length = 0;
    std::memcpy(&length, bytes.data(), 4);
    // The texts plus 8 fixed units plus one NUL for each text: "Hello" has three texts (5 + 9 + 9
    // + 11 = 34), "Tap" has no menu text and so only two (3 + 10 + 10 = 23).
    const DWORD hello = 5 + 9 + 9 + 11, tap = 3 + 10 + 10;
    // The stored length counts the leading count unit too: 1 + 34 + 23 = 58 units, or 116 bytes in
    // the list value.
    EXPECT_EQ(length, 1 + hello + tap);
    ASSERT_TRUE(Store().Read(kTasksListValue, type, bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    ASSERT_EQ(bytes.size(), length * 2);
    std::vector<uint16_t> units = AsUnits(bytes);
    EXPECT_EQ(units[0], 2);
    EXPECT_EQ(units[1], hello);
    // The second record starts right behind the first, at unit 35, and a record opens with its own
    // length.
    EXPECT_EQ(units[1 + hello], tap);

    // The old workbook goes first, so the tasks found below can only have come from the store.
    delete book;
    book = new Workbook;
    ASSERT_EQ(Names(*book->tasks), "Hello Tap");
    const Task& first = (*book->tasks)[0];
    EXPECT_EQ(first.global, 1u);
    EXPECT_EQ(first.runOn, static_cast<uint32_t>(kTaskRunOnMenuItem));
    EXPECT_STREQ(first.menuText, L"Say hello");
    EXPECT_STREQ(first.source, L"MsgBox(1)");
    const Task& second = (*book->tasks)[1];
    // The record ended after the source, which loads as a null menu text and not as an empty one.
    EXPECT_EQ(second.menuText, nullptr);
    EXPECT_TRUE(second.reference.range.Equals(CellRange{1, 2, 3, 4}));
    EXPECT_EQ(second.reference.firstSheet, kNoSheetFirst);
    EXPECT_FALSE(book->tasks->HasWorkbookTasks());
}

TEST_F(TaskStoreTest, EmptyStoreIsStillWritten) {
    AddTask(L"Own", L"o = 1");  // not global
    ASSERT_TRUE(book->SaveGlobalTasks());
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(Store().Read(kTasksLengthValue, type, bytes));
    DWORD length = 0;
    std::memcpy(&length, bytes.data(), 4);
    // One unit, the count 0. Saving with no global task therefore replaces an older list instead
    // of leaving it to be loaded again.
    EXPECT_EQ(length, 1u);
    ASSERT_TRUE(Store().Read(kTasksListValue, type, bytes));
    EXPECT_EQ(AsUnits(bytes), std::vector<uint16_t>{0});

    delete book;
    book = new Workbook;
    EXPECT_EQ(book->tasks->GetSize(), 0);
}

TEST_F(TaskStoreTest, MissingStoreLoadsNothing) {
    Store().Delete();
    delete book;
    book = new Workbook;
    EXPECT_EQ(book->tasks->GetSize(), 0);
    // An absent store is a normal start, not an error to report.
    EXPECT_FALSE(ErrorPending());

    // A list without its length is not read either.
    Store().WriteList({1, 14, 0, 0, 0xFFFF, 0, 0, 0, 'A', 0, 'x', 0, 0, 0, 0});
    delete book;
    book = new Workbook;
    EXPECT_EQ(book->tasks->GetSize(), 0);
}

// The store is outside input: every damage stops the loading with the tasks
// read so far, and nothing is read beyond the data.
TEST_F(TaskStoreTest, DamagedStoresLoadTheTasksBeforeTheDamage) {
    std::vector<uint16_t> a = Record(L"A", L"a = 1");
    std::vector<uint16_t> b = Record(L"B", L"b = 1");
    // The count is passed apart from the records so that a case can make the two disagree.
    auto list = [](uint16_t count, std::initializer_list<std::vector<uint16_t>> records) {
        std::vector<uint16_t> units = {count};
        for (const auto& record : records) units.insert(units.end(), record.begin(), record.end());
        return units;
    };
    // Both records are 16 units long, so the intact list has 1 + 16 + 16 = 33. The short case
    // gives 1 + 16 + 3 = 20, which ends inside the second record and leaves only "A".
    const DWORD whole = static_cast<DWORD>(1 + a.size() + b.size());
    const struct {
        const char* what;
        std::vector<uint16_t> list;
        DWORD length;
        const char* names;
    } cases[] = {
        {"intact", list(2, {a, b}), whole, "A B"},
        {"huge count", list(0xFFFF, {a, b}), whole, "A B"},
        {"length past the data", list(2, {a, b}), 0x7FFFFFFF, "A B"},
        {"length short of the second record", list(2, {a, b}), static_cast<DWORD>(1 + a.size() + 3), "A"},
        {"length 0", list(2, {a, b}), 0, ""},
        {"record length 0", list(2, {a, Record(L"B", L"b", 0)}), whole, "A"},
        {"record length past the data", list(2, {a, Record(L"B", L"b", 0x7FFF)}), whole, "A"},
        {"missing NUL", list(1, {{12, 0, 0, 0xFFFF, 0, 0, 0, 0, 'N', 'a', 'm', 'e'}}), 13, ""},
        {"empty list", {}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the values of the previous case, so each case sees only its own length and list.
        Store().Delete();
        Store().WriteLength(c.length);
        Store().WriteList(c.list);
        delete book;
        book = new Workbook;
        EXPECT_EQ(Names(*book->tasks), c.names);
        // The packed record has no field for the global flag; loading has to set it.
        for (const Task& task : *book->tasks) EXPECT_EQ(task.global, 1u);
        EXPECT_FALSE(ErrorPending());
    }

    // "TasksLen" of another type is no length.
    Store().Delete();
    // Six bytes are two characters and the NUL. Taken as a number, the first four would be
    // 0x00320031, a length past the data, and the case above shows that such a length still loads
    // the tasks. An empty table thus proves that the type is checked.
    Store().Write(kTasksLengthValue, REG_SZ, L"12", 6);
    Store().WriteList(list(1, {a}));
    delete book;
    book = new Workbook;
    EXPECT_EQ(book->tasks->GetSize(), 0);
}

// The global tasks come first in the table, before anything else is added.
TEST_F(TaskStoreTest, GlobalTasksComeFirst) {
    AddTask(L"G", L"g = 1", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    ASSERT_TRUE(book->SaveGlobalTasks());
    delete book;
    book = new Workbook;
    // InitNew must keep the tasks that construction loaded, or "G" would be gone from the names
    // below.
    ASSERT_TRUE(book->InitNew(1));
    book->tasks->AddTask(L"Mine", L"m = 1");
    EXPECT_EQ(Names(*book->tasks), "G Mine");
    EXPECT_EQ((*book->tasks)[1].global, 0u);
}

// --- The program's own key ------------------------------------------------------------------

// The real store is written under HKEY_CURRENT_USER with the specified
// names. Only an empty list is written there (other test programs running
// meanwhile would load anything else), and the key is put back as it was.
TEST_F(TaskStoreTest, TheRealStoreLivesUnderTheSettingsKey) {
    EXPECT_EQ(std::wstring(kSettingsKeyPath), L"Software\\Korvana\\Velmo");
    EXPECT_EQ(std::wstring(kTasksLengthValue), L"TasksLen");
    EXPECT_EQ(std::wstring(kTasksListValue), L"TasksGlobal");

    // The present flag tells an absent value from one that exists with no bytes; the restoring
    // below treats the two differently.
    struct Saved {
        bool present = false;
        DWORD type = 0;
        std::vector<uint8_t> bytes;
    };
    auto read = [](const wchar_t* path, const wchar_t* name) {
        Saved saved;
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return saved;
        DWORD size = 0;
        // The first query asks only for the size, the second fetches the data into a buffer of
        // that size.
        if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
            saved.bytes.resize(size);
            saved.present =
                RegQueryValueExW(key, name, nullptr, &saved.type, saved.bytes.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return saved;
    };
    // Notes which keys exist before the test, so that the cleanup removes only those the test
    // itself created.
    HKEY probe = nullptr;
    const bool parentExisted =
        RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Korvana", 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (probe) RegCloseKey(probe);
    // A failed open may leave the handle untouched; without this reset the first handle could be
    // closed twice.
    probe = nullptr;
    const bool keyExisted = RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &probe) == ERROR_SUCCESS;
    if (probe) RegCloseKey(probe);
    const Saved length = read(kSettingsKeyPath, kTasksLengthValue);
    const Saved list = read(kSettingsKeyPath, kTasksListValue);

    const TaskStoreLocation scratch = g_taskStoreLocation;
    g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, kSettingsKeyPath};
    // The task is not global, so the list written to the real key has the count 0.
    AddTask(L"Own", L"o = 1");
    const bool saved = book->SaveGlobalTasks();
    const Saved newLength = read(kSettingsKeyPath, kTasksLengthValue);
    const Saved newList = read(kSettingsKeyPath, kTasksListValue);
    // Switched back before the first ASSERT, which would leave the function and keep later code on
    // the real key.
    g_taskStoreLocation = scratch;

    // Put everything back before checking.
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        // A value that was there gets its old type and bytes again; one that was absent is
        // deleted.
        for (const auto& [name, old] : {std::pair{kTasksLengthValue, &length}, std::pair{kTasksListValue, &list}}) {
            if (old->present)
                RegSetValueExW(key, name, 0, old->type, old->bytes.data(), static_cast<DWORD>(old->bytes.size()));
            else
                RegDeleteValueW(key, name);
        }
        RegCloseKey(key);
    }
    // The child goes before its parent, because RegDeleteKeyW refuses a key that still has
    // subkeys.
    if (!keyExisted) RegDeleteKeyW(HKEY_CURRENT_USER, kSettingsKeyPath);
    if (!parentExisted) RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Korvana");

    ASSERT_TRUE(saved);
    ASSERT_TRUE(newLength.present);
    EXPECT_EQ(newLength.type, static_cast<DWORD>(REG_DWORD));
    // The DWORD 1 in little-endian order: a length of one unit.
    EXPECT_EQ(newLength.bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
    ASSERT_TRUE(newList.present);
    EXPECT_EQ(newList.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(newList.bytes, (std::vector<uint8_t>{0, 0}));
    // Read afresh to confirm the restoring; if the value was absent before, both sides are empty.
    EXPECT_EQ(read(kSettingsKeyPath, kTasksLengthValue).bytes, length.bytes);
}

}  // namespace
