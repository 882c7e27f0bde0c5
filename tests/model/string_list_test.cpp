/*
 * Checks a list of texts that owns its items: membership after trimming, comparison, cloning and a
 * failed allocation. AddCopy stores a copy of each text as given, and ContainsText ignores outer
 * spaces both in the stored item and in the text looked for.
 */
#include "model/string_list.h"

#include <string>

#include "test_support.h"

namespace {

class StringListTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { SetAllocationFailure(-1); }
};

TEST_F(StringListTest, ContainsTextTrimsBlanksButKeepsCase) {
    StringList list;
    list.AddCopy(L"  Apple ");
    list.AddCopy(L"pear");
    list.AddCopy(L"");
    EXPECT_TRUE(list.ContainsText(L"Apple"));
    EXPECT_TRUE(list.ContainsText(L"   Apple"));
    EXPECT_FALSE(list.ContainsText(L"apple"));
    EXPECT_TRUE(list.ContainsText(L" pear  "));
    EXPECT_FALSE(list.ContainsText(L"\tpear")) << "tabs are not blanks";
    EXPECT_TRUE(list.ContainsText(L"   ")) << "blanks only trim to the empty item";
}

TEST_F(StringListTest, LongItemsAreComparedWhole) {
    // Items of a list can hold up to 498 characters; they must neither
    // overflow a work buffer nor match on a common prefix.
    std::wstring longItem(498, L'x');
    std::wstring other = longItem;
    // The two texts differ only at character 400, so a comparison that stopped earlier would
    // report a match.
    other[400] = L'y';
    StringList list;
    list.AddCopy(other.c_str());
    EXPECT_FALSE(list.ContainsText(longItem.c_str()));
    list.AddCopy((L"  " + longItem + L"  ").c_str());
    EXPECT_TRUE(list.ContainsText(longItem.c_str()));
    // The text looked for may be far longer than the items, and then it simply does not match.
    std::wstring huge(5000, L'z');
    EXPECT_FALSE(list.ContainsText(huge.c_str()));
}

TEST_F(StringListTest, EqualsCloneAndNull) {
    StringList a;
    a.AddCopy(L"one");
    a.AddCopy(L"two");
    StringList* b = StringList::Clone(&a);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->Get(0), a.Get(0)) << "the clone owns its own copies";
    EXPECT_TRUE(StringList::Equals(a, *b));
    b->AddCopy(L"three");
    EXPECT_FALSE(StringList::Equals(a, *b));
    StringList c;
    c.AddCopy(L"one");
    // Differs from the first list only in one capital letter, as Equals respects case.
    c.AddCopy(L"Two");
    EXPECT_FALSE(StringList::Equals(a, c));
    EXPECT_TRUE(StringList::EqualOrBothNull(nullptr, nullptr));
    EXPECT_FALSE(StringList::EqualOrBothNull(&a, nullptr));
    EXPECT_EQ(StringList::Clone(nullptr), nullptr);
    // The caller owns a clone and has to delete it.
    delete b;
    a.Clear();
    EXPECT_EQ(a.GetSize(), 0);
}

// A failed copy must not leave a null item behind.
TEST_F(StringListTest, AddCopyOutOfMemoryAddsNothing) {
    StringList list;
    SetAllocationFailure(0);
    EXPECT_FALSE(list.AddCopy(L"x"));
    SetAllocationFailure(-1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(list.GetSize(), 0);
}

}  // namespace
