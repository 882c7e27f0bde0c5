// Insert Function and Insert Character as their dialogs fill themselves:
// the list texts, the categories, the recently used functions (only real
// functions, in the order of use), task mode, and the 27 characters.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/insert_commands.h"
#include "formula/builtin_table.h"
#include "shell/app.h"
#include "test_support.h"

namespace {

// Table indexes of the functions used below.
constexpr int32_t kMax = 6, kMin = 7, kPi = 14;

// LB_GETTEXTLEN counts without the terminating null that LB_GETTEXT also writes, so the buffer
// gets one character more and loses it again at the end: "Pi()" has length 4, is read into 5
// characters and returned as 4. The item must exist in the list; the callers pass an index below
// the item count or a selection that isn't negative.
std::wstring ItemText(HWND list, int item) {
    std::wstring text(static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, item, 0)) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, item, reinterpret_cast<LPARAM>(text.data()));
    text.resize(text.size() - 1);
    return text;
}

// Reads the texts in the order the list box holds them, so a comparison with the result checks the
// order as well as the contents.
std::vector<std::wstring> ListItems(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::wstring> items;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) items.push_back(ItemText(list, i));
    return items;
}

// Names only: the text up to "(".
std::vector<std::wstring> Names(const std::vector<std::wstring>& items) {
    // An item without "(" stays whole, because find returns npos and substr then takes everything.
    // The "(none)" of Selected becomes an empty name, so a missing selection can't pass for a
    // function.
    std::vector<std::wstring> names;
    for (const std::wstring& item : items) names.push_back(item.substr(0, item.find(L'(')));
    return names;
}

// Keeps one dialog at a time in dialog_, and puts back the two pieces of program state the tests
// overwrite: the Insert Function state and the recently used list.
class InsertDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        savedState_ = g_insertFunction;
        std::copy(std::begin(g_app.usedFunctions), std::end(g_app.usedFunctions), savedUsed_);
    }
    void TearDown() override {
        // The window goes before the state is put back, so no dialog of one test is still open
        // when the next begins. A test that opened none leaves dialog_ null.
        if (dialog_) DestroyWindow(dialog_);
        g_insertFunction = savedState_;
        std::copy(std::begin(savedUsed_), std::end(savedUsed_), g_app.usedFunctions);
    }
    // Dialog 129 opened without a owner, showing a category.
    HWND OpenFunctions(int32_t category, bool taskMode) {
        // Category and mode must be set before the dialog is created: its lists are filled while
        // CreateDialogParamW runs, from WM_INITDIALOG.
        g_insertFunction.category = category;
        g_insertFunction.taskMode = taskMode;
        // A modeless dialog, so the call returns with the lists filled and no message loop has to
        // run. The template comes from the test program's own module.
        dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(129), nullptr, InsertFunctionDlgProc, 0);
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value.
        EXPECT_NE(dialog_, nullptr);
        return dialog_;
    }
    std::wstring Selected(int id) const {
        HWND list = GetDlgItem(dialog_, id);
        // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; that must not reach
        // ItemText as an index.
        const auto item = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
        return item < 0 ? L"(none)" : ItemText(list, item);
    }

    HWND dialog_ = nullptr;
    InsertFunctionState savedState_;
    int32_t savedUsed_[kUsedFunctionCount] = {};
};

TEST_F(InsertDialogsTest, AListTextIsTheNameWithItsHintInParentheses) {
    wchar_t text[kFunctionTextCapacity];
    // Pi has no hint: empty parentheses.
    ASSERT_TRUE(FunctionListText(kPi, text, kFunctionTextCapacity));
    EXPECT_STREQ(text, L"Pi()");
    // The hidden actions have no name and are not listed.
    EXPECT_FALSE(FunctionListText(kActSetCell, text, kFunctionTextCapacity));
    // The two indexes just outside the table: one below the first entry, and the count itself, one
    // past the last.
    EXPECT_FALSE(FunctionListText(-1, text, kFunctionTextCapacity));
    EXPECT_FALSE(FunctionListText(kBuiltinCount, text, kFunctionTextCapacity));
}

TEST_F(InsertDialogsTest, AFreshStartListsSumIfAverageInTheOrderOfUse) {
    // The list of used functions must be in place before the dialog opens, as it is read while the
    // dialog fills itself.
    SetDefaultUsedFunctions(g_app.usedFunctions);
    OpenFunctions(1, false);
    // In dialog 129, control 1056 is the function list, 1051 the category list and 1110 the
    // description. Sum, If, Average isn't alphabetical, so this passes only if the order of use is
    // kept.
    EXPECT_EQ(Names(ListItems(dialog_, 1056)), (std::vector<std::wstring>{L"Sum", L"If", L"Average"}));
    EXPECT_EQ(Names({Selected(1056)}), (std::vector<std::wstring>{L"Sum"}));
    EXPECT_EQ(Selected(1051), L"Most Recently Used");
    // The description of the selection is shown.
    wchar_t description[300] = L"";
    GetDlgItemTextW(dialog_, 1110, description, 300);
    EXPECT_NE(description[0], L'\0');
}

TEST_F(InsertDialogsTest, UsedFunctionsAreListedOnlyWhenTheyNameARealFunctionThatIsNoTask) {
    // A task function, a hidden action, an index beyond the table, a
    // negative one other than the empty slot, then Max and Min.
    const int32_t used[kUsedFunctionCount] = {kFirstTaskFunction, kActSetRowHidden, 9999, -7, kMax,
                                              -1,                 kMin,      -1,   -1, -1};
    std::copy(std::begin(used), std::end(used), g_app.usedFunctions);
    OpenFunctions(1, false);
    // Max and Min have an empty slot between them, so a -1 is skipped and does not end the list.
    EXPECT_EQ(Names(ListItems(dialog_, 1056)), (std::vector<std::wstring>{L"Max", L"Min"}));
}

TEST_F(InsertDialogsTest, AllNeverListsTaskFunctionsAndTaskModeListsOnlyThem) {
    OpenFunctions(0, false);
    const std::vector<std::wstring> all = ListItems(dialog_, 1056);
    // Every worksheet function, each once, sorted.
    EXPECT_EQ(all.size(), static_cast<size_t>(kLastWorksheetFunction + 1));
    // The names are compared by the user's locale without regard to case; comparing the strings by
    // character code could give another order.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
    }));
    const std::vector<std::wstring> categories = ListItems(dialog_, 1051);
    ASSERT_EQ(categories.size(), 10u);
    EXPECT_EQ(categories[1], L"Most Recently Used");
    // OpenFunctions overwrites dialog_, and TearDown destroys just the window held there last, so
    // the first dialog has to go here.
    DestroyWindow(dialog_);

    OpenFunctions(1, true);
    // Category 1 has a second meaning in task mode: the same list position reads "Task" instead of
    // "Most Recently Used".
    EXPECT_EQ(ListItems(dialog_, 1051)[1], L"Task");
    const std::vector<std::wstring> tasks = Names(ListItems(dialog_, 1056));
    EXPECT_EQ(tasks.size(), static_cast<size_t>(kLastTaskFunction - kFirstTaskFunction + 1));
    for (const std::wstring& name : tasks) {
        // The lookup needs the bare name, which is why the hints were cut off by Names.
        const int id = FindBuiltinByName(name.c_str());
        EXPECT_TRUE(IsTaskFunction(id)) << Narrow(name);
    }
}

TEST_F(InsertDialogsTest, ACategoryListsOnlyItsFunctions) {
    // Category list index 9 is "Database".
    OpenFunctions(9, false);
    for (const std::wstring& name : Names(ListItems(dialog_, 1056))) {
        const BuiltinFunction* function = FindBuiltinById(FindBuiltinByName(name.c_str()));
        ASSERT_NE(function, nullptr) << Narrow(name);
        EXPECT_EQ(function->category, kCategoryDatabase) << Narrow(name);
    }
    // An empty list would pass the loop above without checking anything.
    EXPECT_FALSE(ListItems(dialog_, 1056).empty());
    // Choosing another category refills the list and is remembered.
    HWND categories = GetDlgItem(dialog_, 1051);
    // LB_SETCURSEL sends no notification to the parent, so the LBN_SELCHANGE that a click would
    // cause is sent by hand in the next step.
    SendMessageW(categories, LB_SETCURSEL, 6, 0);  // "Logical"
    SendMessageW(dialog_, WM_COMMAND, MAKEWPARAM(1051, LBN_SELCHANGE), reinterpret_cast<LPARAM>(categories));
    EXPECT_EQ(g_insertFunction.category, 6);
    const std::vector<std::wstring> logical = Names(ListItems(dialog_, 1056));
    EXPECT_NE(std::find(logical.begin(), logical.end(), L"If"), logical.end());
    EXPECT_EQ(std::find(logical.begin(), logical.end(), L"Sum"), logical.end());
}

TEST_F(InsertDialogsTest, InsertCharacterOffersItsTwentySevenCharactersInOrder) {
    // Stored in dialog_ so that Selected can read from it and TearDown destroys it.
    dialog_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(181), nullptr, InsertCharacterDlgProc, 0);
    ASSERT_NE(dialog_, nullptr);
    const std::vector<std::wstring> expected = {L":", L".", L",", L";", L"=", L"+", L"-", L"*", L"/",
                                                L"(", L")", L"!", L"?", L"@", L"#", L"$", L"%", L"^",
                                                L"&", L"[", L"]", L"{", L"}", L"\\", L"~", L"'", L"\""};
    EXPECT_EQ(ListItems(dialog_, 1029), expected);
    EXPECT_EQ(Selected(1029), L":");
}

}  // namespace
