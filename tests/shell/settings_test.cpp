// The registry settings: what a first save writes, what a load takes, and
// hostile values that must leave the defaults in force.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/settings.h"
#include "tasks/task_table.h"
#include "test_support.h"

namespace {

// String 2500 as the lists' defaults give it.
const wchar_t kBuiltInLists[] =
    L"January,February,March,April,May,June,July,August,September,October,November,December,;"
    L"Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec,;I,II,III,IV,V,VI,VII,VIII,IX,X,XI,XII,;"
    L"Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday,;Sun,Mon,Tue,Wed,Thu,Fri,Sat,;";

// A value as the registry holds it. A missing one reads as type 0 (REG_NONE) without data, which
// equals nothing that Dword or Text builds, not even Text(L"") with its two bytes of terminator.
struct Stored {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// The settings of these tests live under a scratch key of their own.
class SettingsTest : public ::testing::Test {
protected:
    // The store is redirected before anything is loaded or saved, so SaveSettings and LoadSettings
    // work on the scratch key. The custom lists get their defaults by a call of their own.
    void SetUp() override {
        saved_ = g_taskStoreLocation;
        g_taskStoreLocation = TaskStoreLocation{HKEY_CURRENT_USER, path_};
        SetDefaultSettings(g_app);
        g_app.customLists.LoadDefaults();
    }
    // g_app and the store location are shared by the whole test program, so both are put back for
    // the tests that follow.
    void TearDown() override {
        g_taskStoreLocation = saved_;
        SetDefaultSettings(g_app);
        g_app.customLists.Clear();
    }

    // Stores the bytes exactly as given, without matching type and size to the data; that is how
    // the tests plant malformed values. The key is created when absent, so it works right after a
    // Clear. A failed ASSERT leaves only this helper, not the calling test.
    void Write(const wchar_t* name, DWORD type, const void* data, size_t bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path_, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void WriteNumber(const wchar_t* name, int32_t value) { Write(name, REG_DWORD, &value, 4); }
    void WriteText(const wchar_t* name, const std::wstring& text) {
        // The size counts the terminating zero, in bytes: "ab" is stored as 6.
        Write(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    // Asks for the size first and then for the data. Any type is accepted, so a value saved with
    // the wrong type is returned and fails the comparison instead of looking absent.
    Stored Read(const wchar_t* name) {
        Stored value;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, path_, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, nullptr, &size) !=
            ERROR_SUCCESS)
            return Stored{};
        value.data.resize(size);
        RegGetValueW(HKEY_CURRENT_USER, path_, name, RRF_RT_ANY | RRF_NOEXPAND, &value.type, value.data.data(), &size);
        // The first call may report room for a terminator that the data turns out not to need, so
        // the buffer is cut to the size really delivered.
        value.data.resize(size);
        return value;
    }
    static Stored Dword(int32_t n) {
        Stored value{REG_DWORD, std::vector<BYTE>(4)};
        std::memcpy(value.data.data(), &n, 4);
        return value;
    }
    static Stored Text(const std::wstring& text) {
        Stored value{REG_SZ, std::vector<BYTE>((text.size() + 1) * sizeof(wchar_t))};
        std::memcpy(value.data.data(), text.c_str(), value.data.size());
        return value;
    }

    // Every field that LoadSettings fills holds its default.
    void ExpectDefaults(const std::string& label) {
        EXPECT_EQ(g_app.formulaBar.permanent, 0) << label;
        EXPECT_EQ(g_app.moveEnter, 2) << label;
        EXPECT_EQ(g_app.dfsZoom, 1) << label;
        EXPECT_EQ(g_app.fsZoom, 75) << label;
        EXPECT_EQ(g_app.autoSave, 0) << label;
        EXPECT_EQ(g_app.autoSaveMinutes, 10) << label;
        for (const auto& path : g_app.recentFiles) EXPECT_STREQ(path, L"") << label;
        // All ten places are compared: three functions, then -1 for each empty place.
        EXPECT_EQ(std::vector<int32_t>(g_app.usedFunctions, g_app.usedFunctions + 10),
                  (std::vector<int32_t>{3, 37, 5, -1, -1, -1, -1, -1, -1, -1}))
            << label;
        wchar_t joined[kCustomListsCapacity];
        // The lists are compared in their stored form, as one string: each entry ends with a comma
        // and each list with a semicolon.
        g_app.customLists.Join(joined, kCustomListsCapacity);
        EXPECT_STREQ(joined, kBuiltInLists) << label;
    }

    ScratchRegistryKey scratch_{L"settings"};
    const wchar_t* path_ = scratch_.Path();
    TaskStoreLocation saved_{};
};

// The type counts too, so the same four bytes saved as REG_BINARY do not pass for a REG_DWORD.
bool operator==(const Stored& a, const Stored& b) { return a.type == b.type && a.data == b.data; }

TEST_F(SettingsTest, AFirstSaveCreatesTheKeyWithTheDefaults) {
    // Nothing has been written before this, so the save itself has to create the key.
    SaveSettings(g_app);
    EXPECT_EQ(Read(L"FmlBar"), Dword(0));
    EXPECT_EQ(Read(L"MoveEnter"), Dword(2));
    EXPECT_EQ(Read(L"DFSZoom"), Dword(1));
    EXPECT_EQ(Read(L"FSZoom"), Dword(75));
    EXPECT_EQ(Read(L"AutoSave"), Dword(0));
    EXPECT_EQ(Read(L"AutoSaveMin"), Dword(10));
    // Compared with the running value because the folder depends on the machine.
    EXPECT_EQ(Read(L"DocDir"), Text(g_app.documentsFolder));
    for (const wchar_t* name : {L"RecFile1", L"RecFile2", L"RecFile3", L"RecFile4"}) EXPECT_EQ(Read(name), Text(L""));
    EXPECT_EQ(Read(L"CLst"), Text(kBuiltInLists));
    const int32_t used[10] = {3, 37, 5, -1, -1, -1, -1, -1, -1, -1};
    EXPECT_EQ(Read(L"UsedFn"), (Stored{REG_BINARY, std::vector<BYTE>(reinterpret_cast<const BYTE*>(used),
                                                                      reinterpret_cast<const BYTE*>(used) + 40)}));
}

TEST_F(SettingsTest, AMissingKeyLeavesTheDefaults) {
    LoadSettings(g_app);
    ExpectDefaults("no key");
}

TEST_F(SettingsTest, StoredValuesAreTakenAndSurviveASave) {
    // Every number stored here differs from its default, so a value that was not taken shows up
    // below.
    WriteNumber(L"FmlBar", 1);
    WriteNumber(L"MoveEnter", 0);
    WriteNumber(L"DFSZoom", 0);
    WriteNumber(L"FSZoom", 60);
    WriteNumber(L"AutoSave", 1);
    WriteNumber(L"AutoSaveMin", 300);
    WriteText(L"RecFile2", L"C:\\My Documents\\a.vlm");
    WriteText(L"CLst", L"red,green,;one,two,three,;");
    // 0 is a valid function number here; only -1 marks an empty place.
    const int32_t used[10] = {206, 0, 3, -1, -1, -1, -1, -1, -1, -1};
    Write(L"UsedFn", REG_BINARY, used, sizeof used);
    LoadSettings(g_app);
    EXPECT_EQ(g_app.formulaBar.permanent, 1);
    EXPECT_EQ(g_app.moveEnter, 0);
    EXPECT_EQ(g_app.dfsZoom, 0);
    EXPECT_EQ(g_app.fsZoom, 60);
    EXPECT_EQ(g_app.autoSave, 1);
    EXPECT_EQ(g_app.autoSaveMinutes, 300);
    // The names count from 1 and the array from 0, so RecFile2 fills place 1. The missing RecFile1
    // leaves place 0 empty; later files do not move up.
    EXPECT_STREQ(g_app.recentFiles[0], L"");
    EXPECT_STREQ(g_app.recentFiles[1], L"C:\\My Documents\\a.vlm");
    EXPECT_EQ(std::vector<int32_t>(g_app.usedFunctions, g_app.usedFunctions + 10),
              std::vector<int32_t>(used, used + 10));
    SaveSettings(g_app);
    // The lists are checked only after the save, so this covers both directions: LoadSettings
    // splitting the text and SaveSettings joining it again.
    EXPECT_EQ(Read(L"CLst"), Text(L"red,green,;one,two,three,;"));
    EXPECT_EQ(Read(L"RecFile2"), Text(L"C:\\My Documents\\a.vlm"));
    EXPECT_EQ(Read(L"FSZoom"), Dword(60));
}

TEST_F(SettingsTest, HostileValuesStartWithTheDefaults) {
    const wchar_t unterminated[] = {L'C', L':', L'\\', L'a', L'.', L'v', L'l', L'm'};
    const wchar_t listsUnterminated[] = {L'a', L',', L';', L'b', L','};
    const std::wstring tooLong(300, L'x');  // 301 characters with the end: more than a path holds
    // One bad number discards the whole array, not just its own place: the defaults' 5 is expected
    // where 9999 stands, and in the next array 37 and 5 are expected in place of -7 and -1.
    const int32_t badIndex[10] = {3, 37, 9999, -1, -1, -1, -1, -1, -1, -1};
    const int32_t negative[10] = {3, -7, -1, -1, -1, -1, -1, -1, -1, -1};
    // Nine numbers make 36 bytes, not the 40 of a full array, though each number is valid in
    // itself.
    const int32_t tooFew[9] = {3, 37, 5, -1, -1, -1, -1, -1, -1};
    const int32_t number = 1;
    const int64_t wide = 1;
    const uint16_t half = 1;
    struct Case {
        const char* label;
        const wchar_t* name;
        DWORD type;
        const void* data;
        size_t bytes;
    };
    // The last column is the size that is stored, whatever the data's own length. L"1" with its
    // end is 4 bytes and L"3,37,5" is 14, so those two are well formed and wrong only in type. The
    // 7 bytes of L"C:\\a" stop halfway through the fourth character.
    const Case cases[] = {
        {"MoveEnter as text", L"MoveEnter", REG_SZ, L"1", 4},
        {"FSZoom of 2 bytes", L"FSZoom", REG_DWORD, &half, 2},
        {"DFSZoom of 8 bytes", L"DFSZoom", REG_QWORD, &wide, 8},
        {"FmlBar as binary", L"FmlBar", REG_BINARY, &number, 4},
        {"AutoSave of 2 bytes", L"AutoSave", REG_BINARY, &half, 2},
        {"RecFile1 unterminated", L"RecFile1", REG_SZ, unterminated, sizeof unterminated},
        {"RecFile2 as a number", L"RecFile2", REG_DWORD, &number, 4},
        {"RecFile3 of an odd size", L"RecFile3", REG_SZ, L"C:\\a", 7},
        {"RecFile4 too long", L"RecFile4", REG_SZ, tooLong.c_str(), (tooLong.size() + 1) * 2},
        {"CLst unterminated", L"CLst", REG_SZ, listsUnterminated, sizeof listsUnterminated},
        {"CLst as binary", L"CLst", REG_BINARY, L"a,;", 8},
        {"UsedFn 9999", L"UsedFn", REG_BINARY, badIndex, sizeof badIndex},
        {"UsedFn -7", L"UsedFn", REG_BINARY, negative, sizeof negative},
        {"UsedFn of 36 bytes", L"UsedFn", REG_BINARY, tooFew, sizeof tooFew},
        {"UsedFn as text", L"UsedFn", REG_SZ, L"3,37,5", 14},
    };
    for (const Case& c : cases) {
        // Each case stands alone: the key is emptied and the defaults are set again, so neither a
        // stored value nor a loaded one carries over from the case before.
        scratch_.Clear();
        Write(c.name, c.type, c.data, c.bytes);
        SetDefaultSettings(g_app);
        g_app.customLists.LoadDefaults();
        LoadSettings(g_app);
        ExpectDefaults(c.label);
    }
}

TEST_F(SettingsTest, NumbersOutsideTheirRangesAreNotTaken) {
    struct Case {
        const wchar_t* name;
        int32_t value;
    };
    // The values lie just outside the accepted ranges, 0 to 2 for MoveEnter, 25 to 200 for FSZoom
    // and 1 to 300 for AutoSaveMin, with a few negative ones. A rejected number is not moved to
    // the nearest limit: FSZoom 201 leaves 75, not 200.
    const Case cases[] = {{L"MoveEnter", 3},   {L"MoveEnter", -1},    {L"FSZoom", 24},      {L"FSZoom", 201},
                          {L"FSZoom", -75},    {L"AutoSaveMin", 0},   {L"AutoSaveMin", 301}, {L"AutoSaveMin", -10}};
    for (const Case& c : cases) {
        scratch_.Clear();
        WriteNumber(c.name, c.value);
        SetDefaultSettings(g_app);
        LoadSettings(g_app);
        ExpectDefaults(Narrow(c.name) + " " + std::to_string(c.value));
    }
    // The ends of the ranges are taken.
    for (const Case& c : {Case{L"MoveEnter", 1}, Case{L"FSZoom", 25}, Case{L"FSZoom", 200}, Case{L"AutoSaveMin", 1}}) {
        // The key is not cleared between these, so the values add up. FSZoom is written twice and
        // ends at the later value, 200.
        WriteNumber(c.name, c.value);
        LoadSettings(g_app);
    }
    EXPECT_EQ(g_app.moveEnter, 1);
    EXPECT_EQ(g_app.fsZoom, 200);
    EXPECT_EQ(g_app.autoSaveMinutes, 1);
}

}  // namespace
