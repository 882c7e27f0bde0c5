/*
 * Checks how RefCountedPool hands out, counts, frees and reuses its slots, and what it looks like
 * after a failed allocation. The tests rest on one rule: after a successful Add a free slot is
 * ready, and the free head names the index that the next Add returns. Release lowers the count,
 * and at zero the slot goes to the front of the free list.
 */
#include "model/ref_counted_pool.h"
#include "test_support.h"

#include <cwchar>

namespace {

class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { SetAllocationFailure(-1); }
    // The size is in bytes and includes the terminating zero, so a block can be read back as a C
    // string.
    static int32_t AddText(RefCountedPool& pool, const wchar_t* text, int32_t count = 1) {
        return pool.Add(text, static_cast<int32_t>((std::wcslen(text) + 1) * sizeof(wchar_t)), count);
    }
};

TEST_F(PoolTest, AddKeepsOneFreeSlotReady) {
    RefCountedPool pool;
    EXPECT_EQ(pool.SlotCount(), 1);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(AddText(pool, L"x"), i);
        EXPECT_GE(pool.FreeHead(), 0);
        EXPECT_FALSE(pool.IsUsed(pool.FreeHead()));
    }
    // Ten blocks take slots 0 to 9, and slot 10 is the spare.
    EXPECT_EQ(pool.SlotCount(), 11);
    EXPECT_STREQ(static_cast<const wchar_t*>(pool.Get(3)), L"x");
    PoolBlockHeader* header = pool.Header(3);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->refCount, 1);
    EXPECT_EQ(header->saveIndex, -1);
}

TEST_F(PoolTest, ReleasedSlotIsReusedFirstAndOnlyOnce) {
    RefCountedPool pool;
    int32_t a = AddText(pool, L"a", 2);
    int32_t b = AddText(pool, L"b");
    pool.Release(a);
    EXPECT_TRUE(pool.IsUsed(a));
    pool.Release(a);
    EXPECT_FALSE(pool.IsUsed(a));
    pool.Release(a);  // already free: ignored, the free list is not corrupted
    EXPECT_EQ(AddText(pool, L"c"), a);
    // Had the extra Release linked the slot in twice, this Add would get it again.
    EXPECT_NE(AddText(pool, L"d"), a);
    EXPECT_STREQ(static_cast<const wchar_t*>(pool.Get(b)), L"b");
}

TEST_F(PoolTest, MinusOneIsNoBlock) {
    RefCountedPool pool;
    EXPECT_EQ(pool.AddRef(-1), -1);
    pool.Release(-1);
    EXPECT_EQ(pool.Get(-1), nullptr);
    EXPECT_EQ(pool.SlotCount(), 1);
}

TEST_F(PoolTest, DetachAndRebuildFreeList) {
    RefCountedPool pool;
    for (int i = 0; i < 6; ++i) AddText(pool, L"s");
    pool.Release(1);
    pool.Release(4);
    // Slot 4 was released last, so it heads the list that is detached.
    EXPECT_EQ(pool.DetachFreeList(), 4);
    EXPECT_EQ(pool.FreeHead(), -1);
    pool.Header(0)->saveIndex = 0;
    pool.Header(5)->saveIndex = 3;
    pool.RebuildFreeList();
    EXPECT_EQ(pool.Header(0)->saveIndex, -1);
    EXPECT_EQ(pool.Header(5)->saveIndex, -1);
    // The highest free slot comes first: 6 (the spare), then 4, then 1.
    EXPECT_EQ(AddText(pool, L"n"), 6);
    EXPECT_EQ(AddText(pool, L"n"), 4);
    EXPECT_EQ(AddText(pool, L"n"), 1);
    EXPECT_GE(pool.FreeHead(), 0);
}

TEST_F(PoolTest, ClearReturnsBlocksInUseAndRestoresTheStart) {
    RefCountedPool pool;
    AddText(pool, L"a");
    int32_t b = AddText(pool, L"b");
    AddText(pool, L"c");
    pool.Release(b);
    EXPECT_EQ(pool.Clear(), 2);
    EXPECT_EQ(pool.SlotCount(), 1);
    EXPECT_EQ(pool.FreeHead(), 0);
    EXPECT_EQ(AddText(pool, L"z"), 0);
}

TEST_F(PoolTest, ExhaustedHeapAddsNothing) {
    RefCountedPool pool;
    AddText(pool, L"a");
    // 0 lets not even the first allocation through, so the block itself cannot be made.
    SetAllocationFailure(0);
    EXPECT_EQ(AddText(pool, L"b"), -1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    SetAllocationFailure(-1);
    ClearError();
    EXPECT_EQ(AddText(pool, L"b"), 1);
}

}  // namespace

namespace {

TEST_F(PoolTest, FailedSpareSlotUndoesTheAdd) {
    RefCountedPool pool;
    // Each Add allocates its block, then appends a spare slot when the list
    // runs dry; sooner or later that append needs a new slot block. Make that
    // one fail: the Add must be undone completely.
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) {
        // Noted before the Add, because a failed one must leave both values unchanged.
        int32_t head = pool.FreeHead();
        int32_t slots = pool.SlotCount();
        SetAllocationFailure(1);  // the block succeeds, any further allocation fails
        int32_t got = AddText(pool, L"y");
        SetAllocationFailure(-1);
        if (got != -1) continue;
        failed = true;
        EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
        EXPECT_EQ(pool.FreeHead(), head);
        EXPECT_EQ(pool.SlotCount(), slots);
        EXPECT_FALSE(pool.IsUsed(head));
        ClearError();
        // The same index comes back, so the failed Add neither lost the slot nor kept it in use.
        EXPECT_EQ(AddText(pool, L"z"), head);
        EXPECT_GE(pool.FreeHead(), 0);
    }
    // Without this the test would pass even if no Add had ever reached the failing path.
    EXPECT_TRUE(failed);
}

}  // namespace
