#include <cmath>
#include <limits>
#include <string>

#include "actions/custom_lists.h"
#include "actions/sheet_actions.h"
#include "model/cell_value.h"
#include "test_support.h"

namespace {

CellValue Number(double v) {
    CellValue value{};
    value.SetNumber(v);
    return value;
}

CellValue Date(double v) {
    CellValue value{};
    value.SetDateTime(v);
    return value;
}

struct StepCase {
    const char* what;
    CellValue start;
    int32_t type;
    int32_t unit;
    bool hasStop;
    double step;
    double stop;
    bool stops;
    double next;  // the value after the step (the start when it stops)
};

// Serials from Python's date arithmetic: (date - date(1899, 12, 30)).days.
TEST(StepSeriesValueTest, StepsAndStops) {
    const StepCase cases[] = {
        {"linear", Number(1), kSeriesLinear, 0, false, 2, 0, false, 3},
        {"linear past the stop", Number(5), kSeriesLinear, 0, true, 2, 6, true, 5},
        {"linear onto the stop", Number(4), kSeriesLinear, 0, true, 2, 6, false, 6},
        {"descending above its stop", Number(10), kSeriesLinear, 0, true, -3, 2, false, 7},
        {"descending below its stop", Number(4), kSeriesLinear, 0, true, -3, 2, true, 4},
        {"negative step without stop", Number(1), kSeriesLinear, 0, false, -2.5, 0, false, -1.5},
        {"growth", Number(6), kSeriesGrowth, 0, false, 3, 0, false, 18},
        {"growth to infinity", Number(1e300), kSeriesGrowth, 0, false, 1e10, 0, true, 1e300},
        {"date over a number", Number(5), kSeriesDate, kSeriesDay, false, 1, 0, true, 5},
        {"linear over a date", Date(36532), kSeriesLinear, 0, false, 1, 0, true, 36532},
        {"day", Date(36532.25), kSeriesDate, kSeriesDay, false, 1.5, 0, false, 36533.75},
        // Friday 2000-01-07 -> Monday 2000-01-10; Monday back to Friday.
        {"weekday over the weekend", Date(36532), kSeriesDate, kSeriesWeekday, false, 1, 0, false, 36535},
        {"weekday backwards", Date(36535), kSeriesDate, kSeriesWeekday, false, -1, 0, false, 36532},
        // 2000-01-15 -> 2000-02-15; 2000-01-31 has no 31 February.
        {"month", Date(36540), kSeriesDate, kSeriesMonth, false, 1, 0, false, 36571},
        {"month that does not exist", Date(36556), kSeriesDate, kSeriesMonth, false, 1, 0, false, 36556},
        // 2000-01-15 back to 1999-12-15; 2000-02-29 + 1 year does not exist.
        {"negative month", Date(36540), kSeriesDate, kSeriesMonth, false, -1, 0, false, 36509},
        {"year from 29 February", Date(36585), kSeriesDate, kSeriesYear, false, 1, 0, false, 36585},
        // 2000-01-15 -> 2004-01-15.
        {"years", Date(36540), kSeriesDate, kSeriesYear, false, 4, 0, false, 38001},
        {"a month step far beyond the calendar", Date(36540), kSeriesDate, kSeriesMonth, false, 1e12, 0, false,
         36540},
    };
    for (const StepCase& c : cases) {
        CellValue value = c.start;
        EXPECT_EQ(StepSeriesValue(c.type, c.unit, c.hasStop, c.step, c.stop, value), c.stops) << c.what;
        EXPECT_EQ(value.type, c.start.type) << c.what;
        EXPECT_DOUBLE_EQ(value.GetDouble(), c.next) << c.what;
    }
}

TEST(StepSeriesValueTest, TextStopsAtOnce) {
    CellValue value{};
    value.SetLogical(true);
    EXPECT_TRUE(StepSeriesValue(kSeriesLinear, 0, false, 1, 0, value));
    EXPECT_EQ(value.type, kValueLogical);
}

class CustomListsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { lists.Clear(); }
    CustomLists lists;
};

TEST_F(CustomListsTest, BuiltInListsContinueAndWrap) {
    lists.LoadDefaults();
    ASSERT_EQ(lists.lists.GetSize(), 5);
    const wchar_t* list = nullptr;
    const wchar_t* cursor = nullptr;
    ASSERT_TRUE(lists.FindWord(L"dec", &list, &cursor));
    wchar_t item[kCustomListItemCapacity];
    CustomLists::NextItem(list, &cursor, item);
    EXPECT_STREQ(item, L"Dec");
    CustomLists::NextItem(list, &cursor, item);
    EXPECT_STREQ(item, L"Jan");
    EXPECT_FALSE(lists.FindWord(L"Ja", &list, &cursor));
}

TEST_F(CustomListsTest, ParseDropsAnUnclosedPieceAndJoinStopsAtTheMaximum) {
    lists.Parse(L"a,b,;c,;d,");
    ASSERT_EQ(lists.lists.GetSize(), 2);
    // An item not closed by ',' never matches.
    EXPECT_FALSE(lists.FindWord(L"d", nullptr, nullptr));
    wchar_t out[32];
    lists.Join(out, 32);
    EXPECT_STREQ(out, L"a,b,;c,;");
    // One more than the first list and its ';' keeps only the first list.
    lists.Join(out, 6);
    EXPECT_STREQ(out, L"a,b,;");
}

TEST_F(CustomListsTest, NextItemStaysInsideItsListAndItsOutput) {
    // A list whose last item has no ',' (as a stored "CLst" may hold): the
    // item ends at the list's end and the next one is the first again.
    const wchar_t* list = L"x,y";
    const wchar_t* cursor = list + 2;
    wchar_t item[kCustomListItemCapacity];
    CustomLists::NextItem(list, &cursor, item);
    EXPECT_STREQ(item, L"y");
    EXPECT_EQ(cursor, list + 3);
    CustomLists::NextItem(list, &cursor, item);
    EXPECT_STREQ(item, L"x");
    // An empty list gives empty items and keeps the cursor on its end.
    const wchar_t* empty = L"";
    cursor = empty;
    CustomLists::NextItem(empty, &cursor, item);
    EXPECT_STREQ(item, L"");
    EXPECT_EQ(cursor, empty);
    // An item longer than the output is cut, and the cursor still passes it.
    const std::wstring longList = std::wstring(kCustomListItemCapacity + 10, L'm') + L",n,";
    cursor = longList.c_str();
    CustomLists::NextItem(longList.c_str(), &cursor, item);
    EXPECT_EQ(std::wstring(item), std::wstring(kCustomListItemCapacity - 1, L'm'));
    CustomLists::NextItem(longList.c_str(), &cursor, item);
    EXPECT_STREQ(item, L"n");
}

}  // namespace
