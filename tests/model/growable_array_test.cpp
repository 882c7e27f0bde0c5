/*
 * Checks how the growable array chooses its capacity, fills new elements, shifts elements on
 * insert and remove, and behaves when memory runs out. The tests share global state: the
 * allocation limit set by SetAllocationFailure and the pending error in g_errorState.
 * ResetProgramState runs before each test, and TearDown lifts the limit so that it cannot reach a
 * later test.
 */
#include "model/growable_array.h"
#include "model/cell_value.h"
#include "model/column_info.h"
#include "test_support.h"

namespace {

class GrowableArrayTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { SetAllocationFailure(-1); }
};

TEST_F(GrowableArrayTest, AutomaticGrowthStepFollowsTheSize) {
    struct Case {
        int32_t size;
        int32_t step;
    };
    // The expected steps are an eighth of the size, held between 4 and 1024: 20 / 8 = 2 is raised
    // to 4, 40 / 8 = 5 stands, 10000 / 8 = 1250 is cut to 1024.
    const Case cases[] = {{0, 4}, {10, 4}, {20, 4}, {32, 4}, {40, 5}, {80, 10}, {8192, 1024}, {10000, 1024}};
    for (const Case& c : cases) {
        GrowableArray<int32_t> array;
        ASSERT_TRUE(array.SetSize(c.size));
        ASSERT_EQ(array.GetCapacity(), c.size);  // the first block is exact
        array.Add(7);
        if (c.size == 0)
            EXPECT_EQ(array.GetCapacity(), 1) << "an empty array allocates exactly one element";
        else
            EXPECT_EQ(array.GetCapacity(), c.size + c.step) << "size " << c.size;
    }
}

TEST_F(GrowableArrayTest, FixedGrowByAndSetSizeZero) {
    GrowableArray<int32_t> array;
    // The second argument is the growth step, so the Add that overflows the block of 3 makes it 3
    // + 100 = 103.
    array.SetSize(3, 100);
    array.Add(1);
    EXPECT_EQ(array.GetCapacity(), 103);
    EXPECT_EQ(array.GetSize(), 4);
    array.SetSize(2);
    EXPECT_EQ(array.GetCapacity(), 103) << "shrinking keeps the block";
    array.SetSize(0);
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.GetCapacity(), 0);
    array.SetSize(0, 0);
    EXPECT_EQ(array.Add(5), 0);
    EXPECT_EQ(array.GetCapacity(), 1);
}

TEST_F(GrowableArrayTest, NewElementsTakeTheirTypesDefaults) {
    GrowableArray<Cell> cells;
    cells.SetSize(3);
    for (const Cell& c : cells) {
        EXPECT_EQ(c.value.type, kValueEmpty);
        // Filling with zeros would not do for this type: a new cell has format -1, while a new
        // column has width -1 but format 0.
        EXPECT_EQ(c.format, -1);
    }
    GrowableArray<ColumnInfo> columns;
    columns.SetSize(2);
    EXPECT_EQ(columns[1].width, -1);
    EXPECT_EQ(columns[1].format, 0);
    GrowableArray<void*> pointers;
    pointers.SetSize(5);
    EXPECT_EQ(pointers[4], nullptr);
}

TEST_F(GrowableArrayTest, InsertAndRemove) {
    GrowableArray<int32_t> array;
    for (int i = 0; i < 5; ++i) array.Add(i);
    ASSERT_TRUE(array.InsertAt(2, 9, 2));
    std::vector<int32_t> got(array.begin(), array.end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 9, 9, 2, 3, 4}));
    array.RemoveAt(1, 100);  // count clipped
    EXPECT_EQ(array.GetSize(), 1);
    array.RemoveAt(1, 1);  // at the size: nothing
    EXPECT_EQ(array.GetSize(), 1);
    // One element is left, so index 4 leaves a gap at 1 to 3 that is filled with 0, and the size
    // becomes 5.
    ASSERT_TRUE(array.InsertAt(4, 8, 1));  // beyond the size: default gap
    got.assign(array.begin(), array.end());
    EXPECT_EQ(got, (std::vector<int32_t>{0, 0, 0, 0, 8}));
}

TEST_F(GrowableArrayTest, FailedGrowthLeavesTheArrayAndSuppressesStores) {
    GrowableArray<int32_t> array;
    array.SetSize(4);  // an exact block: the next Add must grow
    for (int i = 0; i < 4; ++i) array[i] = i;
    // The argument is the number of allocations that still succeed; with 0 the next one fails.
    SetAllocationFailure(0);
    EXPECT_EQ(array.Add(99), -1);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    EXPECT_EQ(array.GetSize(), 4);
    EXPECT_FALSE(array.InsertAt(0, 5, 3));
    EXPECT_EQ(array[0], 0);
    SetAllocationFailure(-1);
    // While 15 is pending, SetAtGrow stores nothing even where no growth is needed.
    array.SetAtGrow(1, 42);
    EXPECT_EQ(array[1], 1);
    // The pending error alone blocked the store above; once it is cleared, the same call goes
    // through.
    ClearError();
    array.SetAtGrow(1, 42);
    EXPECT_EQ(array[1], 42);
    array.SetAtGrow(6, 7);
    EXPECT_EQ(array.GetSize(), 7);
    EXPECT_EQ(array[5], 0);
    EXPECT_EQ(array[6], 7);
}

TEST_F(GrowableArrayTest, ReserveMakesRoomOnceAndKeepsTheElements) {
    GrowableArray<int32_t> array;
    ASSERT_TRUE(array.Reserve(12));
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_EQ(array.GetCapacity(), 12);
    for (int i = 0; i < 12; ++i) array.Add(i * 3);
    EXPECT_EQ(array.GetCapacity(), 12) << "filling up to the reserved count allocates nothing more";
    ASSERT_TRUE(array.Reserve(5));  // never shrinks
    EXPECT_EQ(array.GetCapacity(), 12);
    ASSERT_TRUE(array.Reserve(20));
    EXPECT_EQ(array.GetSize(), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(array[i], i * 3);
    SetAllocationFailure(0);
    EXPECT_FALSE(array.Reserve(40));
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    // A failed Reserve keeps the old block of 20 with its elements, such as 11 * 3 = 33 at the
    // end.
    EXPECT_EQ(array.GetCapacity(), 20);
    EXPECT_EQ(array[11], 33);
    SetAllocationFailure(-1);
    ClearError();
}

}  // namespace
