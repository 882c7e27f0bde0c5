/*
 * Checks the packed form of tasks and the table that holds them, without touching the registry
 * values directly. Records and lists are built by hand as 16-bit units, then compared with what
 * Task::Pack and PackGlobalTasks write or fed to Task::Unpack and UnpackGlobalTasks. Damaged input
 * is a large part of it: a bad record is refused whole, while a bad list keeps the tasks before
 * the damage. The remaining tests cover lookup, adding, swapping and removing in the table, and
 * whether a reference contains a cell.
 */
#include "tasks/task_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "model/text_util.h"
#include "task_test_support.h"

namespace {

using TaskTableTest = TaskTest;

std::vector<uint16_t> Units(const wchar_t* text) {
    std::vector<uint16_t> units;
    for (const wchar_t* p = text; *p; ++p) units.push_back(static_cast<uint16_t>(*p));
    units.push_back(0);
    return units;
}

// A packed record laid out by hand: length, runOn, the reference's six units,
// then the given texts, each with its NUL.
std::vector<uint16_t> Record(uint16_t runOn, std::initializer_list<const wchar_t*> texts, int32_t length = -1) {
    // Two byte fields share a unit, the first in the low byte: 0x0201 is first sheet 1 and last
    // sheet 2. The range follows as first row, first column, last row, last column, counted from
    // 0, so 3, 1, 4, 2 is B4:C5.
    std::vector<uint16_t> record = {0, runOn, 0x0007, 0x0201, 3, 1, 4, 2};  // kind 7, book 0, sheets 1-2, B4:C5
    for (const wchar_t* text : texts) {
        std::vector<uint16_t> units = Units(text);
        record.insert(record.end(), units.begin(), units.end());
    }
    // Written after the texts so that it counts them; a length that is not negative replaces the
    // true size to damage the record.
    record[0] = static_cast<uint16_t>(length < 0 ? record.size() : length);
    return record;
}

// Puts the count before the records. A count of -1 stands for the real number of records, another
// value contradicts them on purpose.
std::vector<uint16_t> List(std::initializer_list<std::vector<uint16_t>> records, int32_t count = -1) {
    std::vector<uint16_t> list = {static_cast<uint16_t>(count < 0 ? records.size() : count)};
    for (const auto& record : records) list.insert(list.end(), record.begin(), record.end());
    return list;
}

// Shows null as a text of its own, because the tests must tell a missing text from an empty one.
std::string Text(const wchar_t* text) { return text ? Narrow(text) : "(null)"; }

// --- Packed records --------------------------------------------------------------------

TEST_F(TaskTableTest, PackAndUnpackRoundTrips) {
    const struct {
        const wchar_t* menuText;
        int32_t length;
    } cases[] = {{nullptr, 20}, {L"M", 22}};
    // Without menu text the record has 8 + 2 + 10 = 20 units: the fixed part, "T" and "MsgBox(1)",
    // each with its NUL. The menu text "M" adds 2 and gives 22.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Task task;
        task.name = DuplicateString(L"T");
        task.source = DuplicateString(L"MsgBox(1)");
        task.menuText = DuplicateString(c.menuText);
        task.global = 1;
        task.runOn = kTaskRunOnMenuItem;
        task.reference = SheetRef{9, 0, 1, 2, CellRange{3, 1, 4, 2}};
        ASSERT_EQ(task.PackedLength(), c.length);

        // A filler that no expected unit equals, so that a write past the end of the record shows
        // up.
        std::vector<uint16_t> packed(40, 0xEEEE);
        ASSERT_EQ(task.Pack(packed.data()), c.length);
        EXPECT_EQ(packed[c.length], 0xEEEE);  // nothing written after the record
        std::vector<uint16_t> expected = c.menuText ? Record(1, {L"T", L"MsgBox(1)", L"M"})
                                                    : Record(1, {L"T", L"MsgBox(1)"});
        // Record always writes kind 7, but the task packed here has kind 9.
        expected[2] = 0x0009;  // kind 9
        EXPECT_EQ(std::vector<uint16_t>(packed.begin(), packed.begin() + c.length), expected);

        Task back;
        ASSERT_EQ(back.Unpack(packed.data(), c.length), c.length);
        EXPECT_EQ(Text(back.name), "T");
        EXPECT_EQ(Text(back.source), "MsgBox(1)");
        EXPECT_EQ(Text(back.menuText), c.menuText ? "M" : "(null)");
        EXPECT_EQ(back.runOn, 1u);
        EXPECT_EQ(back.global, 0u);  // not stored: the loader sets it
        // Compares the reference byte for byte, so that each of its fields has to survive the
        // trip.
        EXPECT_EQ(std::memcmp(&back.reference, &task.reference, sizeof task.reference), 0);
        // Unpack made copies of its own, so the strings of both tasks are freed separately.
        back.FreeStrings(true);
        task.FreeStrings(true);
    }
}

// An empty source packs as its NUL and comes back null.
TEST_F(TaskTableTest, EmptySourceRoundTrips) {
    Task task;
    task.name = DuplicateString(L"Name");
    std::vector<uint16_t> packed(20);
    // 8 fixed units, 5 for "Name" with its NUL and 1 for the NUL of the absent source.
    ASSERT_EQ(task.Pack(packed.data()), 14);
    Task back;
    ASSERT_EQ(back.Unpack(packed.data(), 14), 14);
    EXPECT_EQ(Text(back.name), "Name");
    EXPECT_EQ(back.source, nullptr);
    EXPECT_EQ(back.menuText, nullptr);
    EXPECT_EQ(back.reference.range.firstCol, -1);  // still no reference
    back.FreeStrings(true);
    task.FreeStrings(true);
}

// Damaged records are refused whole: nothing is copied or changed, and the
// record is read only inside its length and the data.
TEST_F(TaskTableTest, DamagedRecordsAreRefused) {
    std::vector<uint16_t> good = Record(2, {L"T", L"x = 1"});
    std::vector<uint16_t> noSourceNul = good;
    noSourceNul.pop_back();
    // The length is corrected to 15 after the NUL is cut off, so the missing NUL is the only fault
    // and the length check cannot be what refuses the record.
    noSourceNul[0] = static_cast<uint16_t>(noSourceNul.size());
    // A record may end right after the source's NUL, at unit 16 here. A further unit begins a menu
    // text, which then needs a NUL of its own.
    std::vector<uint16_t> menuWithoutNul = Record(2, {L"T", L"x = 1"});
    menuWithoutNul.push_back(L'M');
    menuWithoutNul[0] = static_cast<uint16_t>(menuWithoutNul.size());
    const struct {
        const char* what;
        std::vector<uint16_t> units;
        // The number of units Unpack is told it may read; -1 stands for all of them.
        int32_t available;
    } cases[] = {
        {"length 0", Record(2, {L"T", L"x"}, 0), -1},
        {"length below the fixed part", Record(2, {L"T", L"x"}, 9), -1},
        {"length past the data", Record(2, {L"T", L"x"}, 200), -1},
        {"data shorter than the length", good, static_cast<int32_t>(good.size()) - 1},
        // The NULs lie beyond the record's length.
        {"name without NUL", {10, 2, 0, 0, 0, 0, 0, 0, L'T', L'x', 0, 0}, -1},
        {"source without NUL", noSourceNul, -1},
        {"menu text without NUL", menuWithoutNul, -1},
        {"empty name", Record(2, {L"", L"x = 1"}), -1},
        {"no data", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t>& units = c.units;
        int32_t available = c.available < 0 ? static_cast<int32_t>(units.size()) : c.available;
        Task task;
        // 0 means refused. The empty vector is passed as a null pointer together with a size of 0.
        EXPECT_EQ(task.Unpack(units.empty() ? nullptr : units.data(), available), 0);
        // The task started out empty, so a string or event set here would mean that fields were
        // filled before the whole record had been checked.
        EXPECT_EQ(task.name, nullptr);
        EXPECT_EQ(task.source, nullptr);
        EXPECT_EQ(task.menuText, nullptr);
        EXPECT_EQ(task.runOn, 0u);
    }
    // The undamaged record is accepted with its full length, so the refusals above come from the
    // damage and not from the layout built by hand.
    Task task;
    EXPECT_EQ(task.Unpack(good.data(), static_cast<int32_t>(good.size())), static_cast<int32_t>(good.size()));
    task.FreeStrings(true);
}

// --- Packed lists ------------------------------------------------------------------------

TEST_F(TaskTableTest, ListsHoldTheGlobalTasksInTableOrder) {
    AddTask(L"Own", L"a = 1");
    AddTask(L"First", L"b = 2", kTaskRunOnTap, CellRange{0, 0, 1, 1}, true);
    AddTask(L"Second", L"c = 3", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    int32_t units = 0;
    // The list is allocated for the caller, who releases it with MemFree; its size comes back in
    // units.
    uint16_t* list = PackGlobalTasks(*book->tasks, units);
    ASSERT_NE(list, nullptr);
    // The count unit, then 20 units for "First" and 21 for "Second", 42 in all; each 10 is the
    // fixed part plus two NULs. "Own" is not global and adds nothing.
    EXPECT_EQ(units, 1 + (5 + 5 + 10) + (6 + 5 + 10));
    EXPECT_EQ(list[0], 2);

    TaskTable back;
    EXPECT_EQ(UnpackGlobalTasks(back, list, units), 2);
    ASSERT_EQ(back.GetSize(), 2);
    EXPECT_EQ(Text(back[0].name), "First");
    EXPECT_EQ(back[0].runOn, static_cast<uint32_t>(kTaskRunOnTap));
    EXPECT_TRUE(back[0].reference.range.Equals(CellRange{0, 0, 1, 1}));
    EXPECT_EQ(Text(back[1].source), "c = 3");
    // The flag is set while unpacking, since the list itself implies that its tasks are global.
    EXPECT_EQ(back[0].global, 1u);
    EXPECT_EQ(back[1].global, 1u);
    MemFree(list);

    // No global task: the list is the count 0 alone.
    TaskTable none;
    // An empty table still yields a list that must be freed; null would mean failure.
    list = PackGlobalTasks(none, units);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(units, 1);
    EXPECT_EQ(list[0], 0);
    MemFree(list);
}

// Unpacking keeps the tasks read before the damage and never walks past the
// data, whatever the count says.
TEST_F(TaskTableTest, DamagedListsKeepTheTasksBeforeTheDamage) {
    // Each record has 16 units, so the case cut inside the second one offers 1 + 16 + 5 = 22
    // units: all of "A" and the first 5 of "B".
    std::vector<uint16_t> a = Record(0, {L"A", L"x = 1"});
    std::vector<uint16_t> b = Record(0, {L"B", L"y = 2"});
    const struct {
        const char* what;
        std::vector<uint16_t> list;
        int32_t units;  // -1: the whole list
        const char* names;
    } cases[] = {
        {"intact", List({a, b}), -1, "A B"},
        {"count below the records", List({a, b}, 1), -1, "A"},
        {"huge count", List({a, b}, 0xFFFF), -1, "A B"},
        {"second record of length 0", List({a, Record(0, {L"B", L"y"}, 0)}), -1, "A"},
        {"second record past the data", List({a, Record(0, {L"B", L"y"}, 500)}), -1, "A"},
        {"data cut inside the second record", List({a, b}), static_cast<int32_t>(1 + a.size() + 5), "A"},
        {"first record without NULs", {1, 12, 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'}, -1, ""},
        {"count 0", List({}, 0), -1, ""},
        {"count alone", List({}, 3), -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint16_t>& list = c.list;
        int32_t units = c.units < 0 ? static_cast<int32_t>(list.size()) : c.units;
        TaskTable tasks;
        int32_t added = UnpackGlobalTasks(tasks, list.data(), units);
        // The table was empty before, so the returned number must equal its size even when
        // unpacking stopped early.
        EXPECT_EQ(added, tasks.GetSize());
        std::string names;
        for (const Task& task : tasks) names += (names.empty() ? "" : " ") + Text(task.name);
        EXPECT_EQ(names, c.names);
    }
    TaskTable tasks;
    EXPECT_EQ(UnpackGlobalTasks(tasks, nullptr, 10), 0);
    std::vector<uint16_t> list = List({a});
    // The list is valid, but with 0 units on offer not even its count may be read.
    EXPECT_EQ(UnpackGlobalTasks(tasks, list.data(), 0), 0);
}

// A task too long for a 16-bit record length is left out of the list rather
// than written with a wrapped length that would spoil the records after it.
TEST_F(TaskTableTest, TaskTooLongForARecordIsLeftOut) {
    // The record would need 8 + 5 + 70001 = 70014 units, and in 16 bits that wraps to 4478.
    std::wstring longSource(70000, L'x');
    AddTask(L"Long", longSource.c_str(), kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    // Placed behind the long task, because a wrapped length would make the reader look for this
    // record in the wrong place.
    AddTask(L"Short", L"y = 1", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true);
    int32_t units = 0;
    uint16_t* list = PackGlobalTasks(*book->tasks, units);
    ASSERT_NE(list, nullptr);
    TaskTable back;
    EXPECT_EQ(UnpackGlobalTasks(back, list, units), 1);
    ASSERT_EQ(back.GetSize(), 1);
    EXPECT_EQ(Text(back[0].name), "Short");
    MemFree(list);
}

// --- The table -----------------------------------------------------------------------------

TEST_F(TaskTableTest, FindByNameIgnoresCase) {
    AddTask(L"OnFileOpen", L"x = 1");
    AddTask(L"Other", L"x = 2");
    AddTask(L"ONFILEOPEN", L"x = 3");
    // Indexes 0 and 2 both match without regard to case; the first one wins.
    EXPECT_EQ(book->tasks->FindByName(L"onfileopen"), 0);
    EXPECT_EQ(book->tasks->FindByName(L"OTHER"), 1);
    // Names are compared whole: neither a beginning of a name nor a longer text finds the task.
    EXPECT_EQ(book->tasks->FindByName(L"Othe"), -1);
    EXPECT_EQ(book->tasks->FindByName(L"Others"), -1);
    EXPECT_EQ(book->tasks->FindByName(L""), -1);
    EXPECT_EQ(book->tasks->FindByName(nullptr), -1);
    // The length limits the text to "other", which lets a caller look up a word inside a longer
    // text without copying it.
    EXPECT_EQ(book->tasks->FindByName(L"other task", 5), 1);  // a piece of a text
}

TEST_F(TaskTableTest, AddSwapAndRemove) {
    EXPECT_FALSE(book->tasks->HasWorkbookTasks());
    EXPECT_EQ(AddTask(L"A", L"a = 1", kTaskRunOnNone, CellRange{0, -1, 0, 0}, true), 0);
    // A global task alone does not count as a workbook task; the answer changes only once "B" and
    // "C" are in.
    EXPECT_FALSE(book->tasks->HasWorkbookTasks());
    EXPECT_EQ(AddTask(L"B", L"b = 1"), 1);
    EXPECT_EQ(AddTask(L"C", L"c = 1"), 2);
    EXPECT_TRUE(book->tasks->HasWorkbookTasks());
    // Refers into the table, so it is used only before the swap and the removal below move records
    // about.
    const Task& fresh = (*book->tasks)[1];
    EXPECT_EQ(fresh.global, 0u);
    EXPECT_EQ(fresh.runOn, 0u);
    EXPECT_EQ(fresh.menuText, nullptr);
    EXPECT_EQ(fresh.reference.kind, 0);
    EXPECT_EQ(fresh.reference.range.firstCol, -1);

    book->tasks->SwapTasks(0, 2);
    EXPECT_EQ(Text((*book->tasks)[0].name), "C");
    EXPECT_EQ(Text((*book->tasks)[2].name), "A");
    EXPECT_EQ((*book->tasks)[2].global, 1u);  // the record moves whole
    // With three tasks, index 3 is just past the end; the call must leave the order alone.
    book->tasks->SwapTasks(0, 3);              // outside: nothing
    EXPECT_EQ(Text((*book->tasks)[0].name), "C");

    (*book->tasks)[1].FreeStrings(true);
    // The strings of "B" were freed while it could still be reached at index 1; after the removal
    // that index belongs to "A".
    book->tasks->RemoveTasks(1, 1);
    ASSERT_EQ(book->tasks->GetSize(), 2);
    EXPECT_EQ(Text((*book->tasks)[1].name), "A");
    book->tasks->RemoveTasks(5, 1);
    EXPECT_EQ(book->tasks->GetSize(), 2);
}

TEST_F(TaskTableTest, AddTaskWithoutMemoryAddsNothing) {
    SetAllocationFailure(0);
    // Calls the table directly, since the fixture's AddTask expects a valid index and would go on
    // to use -1.
    EXPECT_EQ(book->tasks->AddTask(L"Name", L"x = 1"), -1);
    // Turned off before the checks, so that the failure affects this one call and not the test
    // framework or the teardown.
    SetAllocationFailure(-1);
    EXPECT_EQ(book->tasks->GetSize(), 0);
    EXPECT_EQ(g_errorState.code, kErrOutOfMemory);
    ClearError();
}

// --- References of tap and new-value tasks -----------------------------------------------

TEST(SheetRefContainsCell, SheetsBooksAndRanges) {
    // Rows and columns count from 0, so this is B2:C3. The positions in the cases are row, column
    // and sheet: {3, 2, 0} lies one row below the range and {1, 0, 0} one column to its left.
    const CellRange b2c3{1, 1, 2, 2};
    const struct {
        const char* what;
        SheetRef ref;
        CellPosition at;
        bool contains;
    } cases[] = {
        {"range on every sheet", {7, 0, kNoSheetFirst, kNoSheetLast, b2c3}, {2, 2, 5}, true},
        {"outside the range", {7, 0, kNoSheetFirst, kNoSheetLast, b2c3}, {3, 2, 0}, false},
        {"left of the range", {7, 0, kNoSheetFirst, kNoSheetLast, b2c3}, {1, 0, 0}, false},
        {"sheets 1 to 2, on sheet 2", {9, 0, 1, 2, b2c3}, {1, 1, 2}, true},
        {"sheets 1 to 2, on sheet 0", {9, 0, 1, 2, b2c3}, {1, 1, 0}, false},
        {"sheets 1 to 2, on sheet 3", {9, 0, 1, 2, b2c3}, {1, 1, 3}, false},
        {"another workbook", {9, 1, 0, 0, b2c3}, {1, 1, 0}, false},
        // A cell reference uses its first cell; the last four bytes are unused.
        {"cell kind", {8, 0, 0, 0, {1, 1, 9, 9}}, {1, 1, 0}, true},
        {"cell kind, unused bytes", {8, 0, 0, 0, {1, 1, 9, 9}}, {5, 5, 0}, false},
        // No reference (first column word 0xFFFF) contains nothing, not even
        // the cell its other fields would name.
        {"no reference", {0, 0, 0, 0, {0, -1, 0, 0}}, {0, 0, 0}, false},
        {"no reference of a kind", {7, 0, kNoSheetFirst, kNoSheetLast, {0, -1, 0, 0}}, {0, 0, 0}, false},
        {"whole columns", {7, 0, kNoSheetFirst, kNoSheetLast, {0, 3, 65535, 3}}, {60000, 3, 1}, true},
    };
    // Both ends of a sheet span belong to it, so sheets 1 to 2 accept sheet 2 but neither 0 nor 3.
    for (const auto& c : cases) EXPECT_EQ(c.ref.ContainsCell(c.at), c.contains) << c.what;
}

}  // namespace
