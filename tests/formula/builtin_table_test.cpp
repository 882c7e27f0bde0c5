/*
 * Compares the table of built-in functions with lists kept by hand in this code. The lists are
 * parsed into entries whose position must equal their id, then matched with g_builtinFunctions for
 * names and argument counts. Further tests cover lookup by name and id, categories, the string
 * resources behind hints and descriptions, and the choice of handler for a call. An id is at once
 * the index into the table and the value the lookups return, so inserting or moving an entry
 * breaks many of these tests together.
 */
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formula/builtin_table.h"
#include "model/error_state.h"
#include "test_support.h"

namespace {

class BuiltinTableTest : public ::testing::Test {
protected:
    // Global program state is reset before each test, so results do not depend on the order in
    // which tests run.
    void SetUp() override { ResetProgramState(); }
};

// The entries as the function lists give them: "id Name (min)" or
// "id Name (min-max)", separated by semicolons; hidden actions have no name.
const char* const kWorksheetCounts =
    "0 Abs (1); 1 Count (1-30); 2 CountA (1-30); 3 Sum (1-30); 4 Product (1-30); 5 Average "
    "(1-30); 6 Max (1-30); 7 Min (1-30); 8 Sin (1); 9 Cos (1); 10 Tan (1); 11 Atan (1); 12 "
    "Asin (1); 13 Acos (1); 14 Pi (0); 15 Ln (1); 16 Log10 (1); 17 Sign (1); 18 And (1-30); "
    "19 Or (1-30); 20 Not (1); 21 Ceiling (2); 22 Sqrt (1); 23 Exp (1); 24 Int (1); 25 Round "
    "(2); 26 Fv (3-5); 27 Pmt (3-5); 28 IPmt (4-6); 29 Nper (3-5); 30 PPmt (4-6); 31 Rate "
    "(3-6); 32 Pv (3-5); 33 Var (1-30); 34 VarP (1-30); 35 Stdev (1-30); 36 StdevP (1-30); 37 "
    "If (2-3); 38 Len (1); 39 Left (1-2); 40 Right (1-2); 41 Exact (2); 42 IsBlank (1); 43 "
    "IsError (1); 44 IsLogical (1); 45 IsNumber (1); 46 IsText (1); 47 Date (3); 48 Time (3); "
    "49 Day (1); 50 Month (1); 51 Year (1); 52 Weekday (1-2); 53 Hour (1); 54 Minute (1); 55 "
    "Second (1); 56 Sinh (1); 57 Cosh (1); 58 Tanh (1); 59 Radians (1); 60 Degrees (1); 61 "
    "Log (1-2); 62 Floor (2); 63 Trunc (1-2); 64 Asinh (1); 65 Acosh (1); 66 Atanh (1); 67 "
    "Fact (1); 68 Permut (2); 69 Combin (2); 70 Lower (1); 71 Upper (1); 72 Replace (4); 73 "
    "Code (1); 74 Char (1); 75 IsErr (1); 76 IsNA (1); 77 IsNonText (1); 78 IsRef (1); 79 NA "
    "(0); 80 Value (1); 81 Mid (3); 82 Rand (0); 83 Atan2 (2); 84 Npv (2-30); 85 RoundUp (2); "
    "86 RoundDown (2); 87 Even (1); 88 Odd (1); 89 Mod (2); 90 Find (2-3); 91 Substitute "
    "(3-4); 92 Rept (2); 93 Proper (1); 94 Syd (4); 95 Sln (3); 96 Ddb (4-5); 97 Irr (1-2); "
    "98 Now (0); 99 Today (0); 100 VLookup (3-4); 101 HLookup (3-4); 102 Power (2); 103 "
    "Countblank (1); 104 Columns (1); 105 Rows (1); 106 Match (2-3); 107 N (1); 108 T (1); "
    "109 Datevalue (1); 110 Timevalue (1); 111 Dsum (3); 112 Dcount (3); 113 Daverage (3); "
    "114 Dmin (3); 115 Dmax (3); 116 Dcounta (3); 117 Dproduct (3); 118 Dstdev (3); 119 Dvar "
    "(3); 120 Dstdevp (3); 121 Dvarp (3); 122 Dget (3); 123 Sumif (2-3); 124 Countif (2); 125 "
    "Index (3-4); 126 Row (0-1); 127 Column (0-1); 128 Indirect (1-2); 129 Fixed (1-3); 130 "
    "Concatenate (1-30); 131 True (0); 132 False (0); 133 Lookup (3); 134 Mirr (3); 135 "
    "Offset (3-5); 136 Type (1); 137 Trim (1); 138 Clean (1); 139 Rank (2-3); 140 Address "
    "(2-5); 141 Median (1-30); 142 Sumproduct (1-30); 143 Avedev (1-30); 144 Betadist (3-5); "
    "145 Gammaln (1); 146 Betainv (3-5); 147 Binomdist (4); 148 Chidist (2); 149 Chiinv (2); "
    "150 Confidence (3); 151 Critbinom (3); 152 Expondist (3); 153 Fdist (3); 154 Finv (3); "
    "155 Fisher (1); 156 Fisherinv (1); 157 Gammadist (4); 158 Gammainv (3); 159 Hypgeomdist "
    "(4); 160 Lognormdist (3); 161 Loginv (3); 162 Negbinomdist (3); 163 Normdist (4); 164 "
    "Normsdist (1); 165 Norminv (3); 166 Normsinv (1); 167 Standardize (3); 168 Poisson (3); "
    "169 Tdist (3); 170 Weibull (4); 171 Sumxmy2 (2); 172 Sumx2my2 (2); 173 Sumx2py2 (2); 174 "
    "Chitest (2); 175 Correl (2); 176 Covar (2); 177 Forecast (3); 178 Ftest (2); 179 "
    "Intercept (2); 180 Pearson (2); 181 Rsq (2); 182 Steyx (2); 183 Slope (2); 184 Prob "
    "(3-4); 185 Devsq (1-30); 186 Geomean (1-30); 187 Harmean (1-30); 188 Sumsq (1-30); 189 "
    "Kurt (1-30); 190 Skew (1-30); 191 Ztest (2-3); 192 Large (2); 193 Small (2); 194 "
    "Percentile (2); 195 Percentrank (2-3); 196 Mode (1-30); 197 Trimmean (2); 198 Tinv (2); "
    "199 AverageA (1-30); 200 MaxA (1-30); 201 MinA (1-30); 202 StdevpA (1-30); 203 VarpA "
    "(1-30); 204 StdevA (1-30); 205 VarA (1-30); 206 Subtotal (2-30).";
// These entries have an id and counts but no name, so ParseList reads them with its second
// pattern. Ids 207 to 249 continue straight on from the worksheet list. A line may break at any
// blank, because adjacent literals are joined into one string before parsing.
const char* const kHiddenActionCounts =
    "207 (4); 208 (1); 209 (4); 210 (2); 211 (2); 212 (2); 213 (2); 214 (1); 215 (1); 216 "
    "(1); 217 (4); 218 (4); 219 (4); 220 (40); 221 (0); 222 (8); 223 (0); 224 (0); 225 (0); "
    "226 (0); 227 (1); 228 (0); 229 (0); 230 (0); 231 (0); 232 (1); 233 (1); 234 (6); 235 "
    "(2); 236 (4); 237 (0); 238 (2); 239 (2); 240 (0); 241 (0); 242 (2); 243 (5); 244 "
    "(12-255); 245 (1); 246 (10-255); 247 (0); 248 (0); 249 (0).";
// Continues at 250 and ends at 308, so the three lists together describe 309 entries, the size
// that kBuiltinCount must have.
const char* const kTaskCounts =
    "250 Chart (0-11); 251 Zoom (0-1); 252 Sel (0-1); 253 MsgBox (1); 254 YesNoBox (1); 255 "
    "Sort (1-9); 256 Set (2); 257 CellRef (2-3); 258 RangeRef (4-5); 259 ActiveCell (0); 260 "
    "SheetsCount (0); 261 ActiveSheet (0-1); 262 FreezeTitles (0-1); 263 FindDialog (0-1); "
    "264 LastRow (0-1); 265 LastCol (0-1); 266 RowHide (0-1); 267 ColHide (0-1); 268 "
    "RowHeight (0-1); 269 ColWidth (0-1); 270 Modified (0-1); 271 InsertCells (1); 272 "
    "DeleteCells (1); 273 Clear (0); 274 InputBox (1); 275 ListBox (2-3); 276 Return (0); 277 "
    "FullScreen (0-1); 278 Filter (1); 279 FormatPainter (1); 280 SheetName (1); 281 "
    "TopLeftCell (0-1); 282 PlaySound (0-1); 283 ShowPicture (1-2); 284 FileBox (1-2); 285 "
    "RunApp (1-2); 286 ListBox2 (2-30); 287 ClearFormat (0); 288 CellTask (2-3); 289 Copy "
    "(0); 290 Paste (0-5); 291 IBrowser (1-2); 292 InsertSheet (1); 293 DeleteSheet (1); 294 "
    "GoalSeek (3); 295 Save (1); 296 Beep (0-1); 297 ComboBox (1); 298 ClearValidation (0); "
    "299 TickCount (0); 300 CellRefR (2-3); 301 WorkbookName (0); 302 RenameSheet (1); 303 "
    "HideSheet (1); 304 SheetIndex (1); 305 ColAutoFit (0); 306 RowAutoFit (0); 307 MakeCall "
    "(1); 308 RunTask (1).";

// One parsed list entry. An empty name marks a hidden action, and minArgs equals maxArgs when the
// list gives a single number.
struct ListedEntry {
    int id;
    std::wstring name;
    int minArgs;
    int maxArgs;
};

// Each round skips separators, reads one entry and then jumps to the next semicolon. For "26 Fv
// (3-5)" the first scan yields 26, Fv and 3 and stops at the hyphen; the second scan reads the 5
// as the maximum.
std::vector<ListedEntry> ParseList(const char* list) {
    std::vector<ListedEntry> entries;
    const char* p = list;
    while (*p) {
        while (*p == ' ' || *p == ';' || *p == '.') ++p;
        // Reached when nothing but separators is left, as after a closing semicolon. The lists
        // above end further down instead, where no further semicolon is found.
        if (!*p) break;
        ListedEntry e{};
        // The scan pattern stores at most 63 characters, which leaves room for the terminating
        // zero.
        char name[64] = "";
        int used = 0;
        // The %n conversion does not count in the result of sscanf, so a full match returns 3 with
        // a name and 2 without. For "207 (4)" the first pattern stops at the bracket after one
        // conversion, and the second then reads the id again. Since %n comes last, used is set
        // only when the whole pattern matched.
        if (std::sscanf(p, "%d %63[A-Za-z0-9] (%d%n", &e.id, name, &e.minArgs, &used) == 3 ||
            std::sscanf(p, "%d (%d%n", &e.id, &e.minArgs, &used) == 2) {
            // Moves to the character just after the first count: a hyphen if a range follows,
            // otherwise the closing bracket.
            p += used;
            // A single count means a fixed number of arguments; the range branch below overwrites
            // this maximum.
            e.maxArgs = e.minArgs;
            if (*p == '-') {
                int more = 0;
                std::sscanf(p, "-%d%n", &e.maxArgs, &more);
                p += more;
            }
            // Widens the name character by character, which is correct because the scan pattern
            // admits only ASCII letters and digits.
            e.name.assign(name, name + std::strlen(name));
            entries.push_back(e);
        }
        // Text that fits neither pattern is passed over without an error here. The caller notices
        // the gap, because the number of entries or their ids no longer agree with the table.
        p = std::strchr(p, ';');
        if (!p) break;
    }
    return entries;
}

std::wstring StringText(int id) {
    // The buffer is larger than the 299 characters a description may have, so an overlong text
    // shows up as too long instead of being cut to a passing length.
    wchar_t buffer[400];
    int length = LoadProgramString(id, buffer, 400);
    return std::wstring(buffer, length);
}

TEST_F(BuiltinTableTest, EveryEntryHasTheListedNameAndArgumentCounts) {
    std::vector<ListedEntry> listed = ParseList(kWorksheetCounts);
    // The lists must be appended in ascending id order, since the loop below uses the position in
    // the vector as the id.
    for (const ListedEntry& e : ParseList(kHiddenActionCounts)) listed.push_back(e);
    for (const ListedEntry& e : ParseList(kTaskCounts)) listed.push_back(e);
    // Stops the test on a wrong total, because the loop indexes listed up to kBuiltinCount.
    ASSERT_EQ(listed.size(), static_cast<size_t>(kBuiltinCount));
    for (int i = 0; i < kBuiltinCount; ++i) {
        const ListedEntry& e = listed[i];
        // Also fatal: once one id is out of step, the comparisons after it would set unrelated
        // entries against each other.
        ASSERT_EQ(e.id, i);
        const BuiltinFunction& f = g_builtinFunctions[i];
        EXPECT_EQ(static_cast<int>(f.minArgs), e.minArgs) << "entry " << i;
        EXPECT_EQ(static_cast<int>(f.maxArgs), e.maxArgs) << "entry " << i;
        if (e.name.empty()) {
            EXPECT_EQ(f.name, nullptr) << "entry " << i;
        } else {
            // A missing name is replaced by empty text because building a std::wstring from a null
            // pointer is undefined; the comparison then fails in the normal way.
            EXPECT_EQ(std::wstring(f.name ? f.name : L""), e.name) << "entry " << i;
        }
    }
}

TEST_F(BuiltinTableTest, NameLookupIgnoresLetterCase) {
    struct Case {
        const wchar_t* text;
        int id;
    };
    // The whole name has to match: Coun is too short, Counts too long, and the trailing blank in
    // "Sum " is not trimmed. IfLazy and ActSetCell are expected to be unknown, as neither is the
    // name of an entry. Not found is reported as -1, since 0 is the valid id of Abs.
    const Case cases[] = {
        {L"countA", 2},     {L"COUNTA", 2},   {L"CountA", 2},    {L"count", 1},
        {L"sum", 3},        {L"if", 37},      {L"IF", 37},       {L"true", 131},
        {L"False", 132},    {L"log10", 16},   {L"SUMX2PY2", 173}, {L"subtotal", 206},
        {L"msgbox", 253},   {L"CELLREFR", 300}, {L"runtask", 308},
        {L"", -1},          {L"Coun", -1},    {L"Counts", -1},   {L"Sum_", -1},
        {L"Sum ", -1},      {L"IfLazy", -1},  {L"ActSetCell", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindBuiltinByName(c.text), c.id) << Narrow(c.text);
    EXPECT_EQ(FindBuiltinByName(nullptr), -1);
}

TEST_F(BuiltinTableTest, NameLookupOfASpanComparesOnlyThatSpan) {
    // The overload with a length lets a caller look up a name inside a formula without copying it.
    // Offset 8 is the c of countA: six characters give CountA, id 2, while five give Count, id 1.
    // A length of zero and a null pointer both yield -1.
    const wchar_t* formula = L"SUM(A1)+countA(B1)";
    EXPECT_EQ(FindBuiltinByName(formula, 3), 3);
    EXPECT_EQ(FindBuiltinByName(formula + 8, 6), 2);
    EXPECT_EQ(FindBuiltinByName(formula + 8, 5), 1);  // "count"
    EXPECT_EQ(FindBuiltinByName(formula, 2), -1);     // "SU"
    EXPECT_EQ(FindBuiltinByName(formula, 0), -1);
    EXPECT_EQ(FindBuiltinByName(nullptr, 3), -1);
}

TEST_F(BuiltinTableTest, EveryNameIsFoundAtItsOwnEntry) {
    // A second entry with the same name (in any letter case) could never be reached.
    for (int id = 0; id < kBuiltinCount; ++id) {
        const wchar_t* name = g_builtinFunctions[id].name;
        if (name) {
            EXPECT_EQ(FindBuiltinByName(name), id) << Narrow(name);
        }
    }
}

TEST_F(BuiltinTableTest, CategoriesOfASampleFromEachList) {
    struct Case {
        const wchar_t* name;
        FunctionCategory category;
    };
    // Some placements are easy to get wrong: VLookup and Address belong to information, and
    // Countif and Countblank are statistical although Sumif counts as mathematics.
    const Case cases[] = {
        {L"Abs", kCategoryMathTrig},         {L"Power", kCategoryMathTrig},
        {L"Sumif", kCategoryMathTrig},       {L"Sumproduct", kCategoryMathTrig},
        {L"Subtotal", kCategoryMathTrig},    {L"Rand", kCategoryMathTrig},
        {L"And", kCategoryLogical},          {L"If", kCategoryLogical},
        {L"False", kCategoryLogical},        {L"Fv", kCategoryFinancial},
        {L"Npv", kCategoryFinancial},        {L"Mirr", kCategoryFinancial},
        {L"Len", kCategoryText},             {L"T", kCategoryText},
        {L"Fixed", kCategoryText},           {L"Clean", kCategoryText},
        {L"IsBlank", kCategoryInformation},  {L"NA", kCategoryInformation},
        {L"VLookup", kCategoryInformation},  {L"Address", kCategoryInformation},
        {L"Date", kCategoryDateTime},        {L"Weekday", kCategoryDateTime},
        {L"Timevalue", kCategoryDateTime},   {L"Dsum", kCategoryDatabase},
        {L"Dget", kCategoryDatabase},        {L"Count", kCategoryStatistical},
        {L"Permut", kCategoryStatistical},   {L"Countblank", kCategoryStatistical},
        {L"Countif", kCategoryStatistical},  {L"Tinv", kCategoryStatistical},
        {L"VarA", kCategoryStatistical},     {L"Chart", kCategoryTask},
        {L"Sort", kCategoryTask},            {L"RunTask", kCategoryTask},
    };
    for (const Case& c : cases) {
        int id = FindBuiltinByName(c.name);
        // Must be fatal, because an id of -1 would index in front of the table on the next line.
        ASSERT_GE(id, 0) << Narrow(c.name);
        EXPECT_EQ(g_builtinFunctions[id].category, c.category) << Narrow(c.name);
    }
}

TEST_F(BuiltinTableTest, CategoriesFollowTheIdRanges) {
    for (int id = 0; id < kBuiltinCount; ++id) {
        uint16_t category = g_builtinFunctions[id].category;
        // The range check relies on the order of the enumerators from mathematics to database. All
        // and Most Recently Used come before them in the list of category names, so neither is
        // accepted as the category of an entry.
        if (id <= kLastWorksheetFunction) {
            EXPECT_GE(category, kCategoryMathTrig) << "entry " << id;
            EXPECT_LE(category, kCategoryDatabase) << "entry " << id;
        } else {
            EXPECT_EQ(category, kCategoryTask) << "entry " << id;
        }
    }
}

TEST_F(BuiltinTableTest, HiddenActionsHaveNoNameHintOrDescription) {
    for (int id = kFirstHiddenAction; id <= kLastHiddenAction; ++id) {
        // With no name the entry cannot be reached by a name lookup, and zero for hint and
        // description means that it has no string to load.
        const BuiltinFunction& f = g_builtinFunctions[id];
        EXPECT_EQ(f.name, nullptr) << "entry " << id;
        EXPECT_EQ(f.hint, 0) << "entry " << id;
        EXPECT_EQ(f.description, 0) << "entry " << id;
        EXPECT_EQ(f.category, kCategoryTask) << "entry " << id;
        EXPECT_TRUE(IsHiddenAction(id));
    }
    // Tries the predicates just outside their ranges: 206 is the last worksheet function, 207 to
    // 249 are hidden and 250 starts the tasks. The value kBuiltinCount is one past the last entry
    // and must not pass as a task.
    EXPECT_FALSE(IsHiddenAction(kLastWorksheetFunction));
    EXPECT_FALSE(IsHiddenAction(kFirstTaskFunction));
    EXPECT_TRUE(IsTaskFunction(kFirstTaskFunction));
    EXPECT_TRUE(IsTaskFunction(kBuiltinCount - 1));
    EXPECT_FALSE(IsTaskFunction(kLastHiddenAction));
    EXPECT_FALSE(IsTaskFunction(kBuiltinCount));
}

TEST_F(BuiltinTableTest, EveryNamedEntryHasStringsThatLoad) {
    for (int id = 0; id < kBuiltinCount; ++id) {
        const BuiltinFunction& f = g_builtinFunctions[id];
        if (!f.name) continue;
        // A named entry must have a description, whereas its hint may be 0, as it is for
        // ActiveCell, which takes no arguments.
        EXPECT_GE(f.description, kFirstDescriptionString) << "entry " << id;
        EXPECT_LE(f.description, kLastDescriptionString) << "entry " << id;
        std::wstring description = StringText(f.description);
        EXPECT_FALSE(description.empty()) << "entry " << id;
        EXPECT_LT(description.size(), 300u) << "entry " << id;  // the dialog shows 299
        if (f.hint != 0) {
            EXPECT_GE(f.hint, kFirstHintString) << "entry " << id;
            EXPECT_LE(f.hint, kLastHintString) << "entry " << id;
            // 3074-3091 hold the undo descriptions of the editing commands.
            EXPECT_FALSE(f.hint >= 3074 && f.hint <= 3091) << "entry " << id;
            EXPECT_FALSE(StringText(f.hint).empty()) << "entry " << id;
        }
    }
}

TEST_F(BuiltinTableTest, EqualHintsShareOneStringAndDescriptionsAreOwn) {
    std::map<std::wstring, int> hintIds;
    std::map<int, int> descriptionOwner;
    for (int id = 0; id < kBuiltinCount; ++id) {
        const BuiltinFunction& f = g_builtinFunctions[id];
        if (f.hint != 0) {
            // If the text is already in the map, emplace leaves the first id in place and reports
            // no insertion; the entry must then use that same id. Dsum and Dget, for example, both
            // refer to hint 3043.
            auto [it, inserted] = hintIds.emplace(StringText(f.hint), f.hint);
            if (!inserted) {
                EXPECT_EQ(it->second, f.hint) << "entry " << id << ": " << Narrow(it->first);
            }
        }
        if (f.description != 0) {
            // Here the key is the string id, so two entries that point to one description fail.
            // Entries with 0 are left out, otherwise the hidden actions would collide.
            auto [it, inserted] = descriptionOwner.emplace(f.description, id);
            EXPECT_TRUE(inserted) << "entries " << it->second << " and " << id;
        }
    }
}

TEST_F(BuiltinTableTest, KnownStringIdsAndTexts) {
    // Not every field is compared for every entry. A description of 0 or a null description text
    // means that it is not checked, and a hint of 0 beside a hint text means that only the text
    // matters.
    struct Case {
        int id;
        int hint;
        const wchar_t* hintText;
        int description;
        const wchar_t* descriptionText;
    };
    // Texts must match character for character, including the double blank in entry 260 and the
    // trailing blank in entry 297.
    const Case cases[] = {
        {0, 3000, L"number", 0, nullptr},
        {3, 3001, L"number, number, ...", 0, nullptr},
        {37, 3013, L"condition, trueValue, falseValue", 0, nullptr},
        {38, 3014, L"text", 0, nullptr},
        {111, 3043, L"database, field, criteria", 0, nullptr},
        {122, 3043, L"database, field, criteria", 0, nullptr},
        {26, 0, L"rate, nper, pmt, pv, type", 0, nullptr},
        {134, 0, L"reference, interestRate, interestRateReinvested", 0, nullptr},
        {140, 0, L"row, col, refType, A1, sheetName", 0, nullptr},
        {206, 0, L"functionNum, ref1, ref2, ...", 0, nullptr},
        {250, 3049, L"[\"Type:Bar\",\"Title:ChartTitle\",\"Series:Columns\".....", 5708,
         L"Shows the chart. Example: Chart(\"Type:XY\",\"Title:Sin(x)\",\"Xgrid\",\"Ygrid\")"},
        {253, 3014, L"text", 5711, L"Shows the Message Box with the text."},
        {257, 3056, L"col, row [, sheetIndex or \"sheetName\"]", 5715, L"Returns the cell reference."},
        {259, 0, nullptr, 5717, L"Returns the active (highlighted) cell."},
        {260, 0, nullptr, 5718, L"Returns a  number of sheets in workbook."},
        {267, 3063, L"[hideUnhide]", 5725, nullptr},
        {279, 3042, L"range", 5737, nullptr},
        {281, 3048, L"reference", 5739, nullptr},
        {292, 3137, L"worksheet", 5752, L"Inserts worksheet."},
        {297, 3142, L"list", 5757, L"Creates combo box. "},
        {301, 0, nullptr, 5762, L"Returns name of the opened workbook."},
        {307, 3000, L"number", 5768, L"Makes a voice call."},
        {308, 3148, L"taskName", 5769, L"Calls workbook task (procedure)."},
    };
    for (const Case& c : cases) {
        const BuiltinFunction& f = g_builtinFunctions[c.id];
        // A hint of 0 is a real expectation only when no hint text is given. Entry 259 must
        // therefore have no hint, while for entry 26 the id is left open and its text is compared
        // below.
        if (c.hint != 0 || c.hintText == nullptr) {
            EXPECT_EQ(f.hint, c.hint) << "entry " << c.id;
        }
        if (c.hintText) {
            EXPECT_EQ(StringText(f.hint), c.hintText) << "entry " << c.id;
        }
        if (c.description != 0) {
            EXPECT_EQ(f.description, c.description) << "entry " << c.id;
        }
        if (c.descriptionText) {
            EXPECT_EQ(StringText(f.description), c.descriptionText) << "entry " << c.id;
        }
    }
}

TEST_F(BuiltinTableTest, CategoryNames) {
    // Names stand in enumerator order, because the loop casts its index to the category. Too many
    // names would not compile; too few would leave null pointers at the end.
    const wchar_t* const names[kCategoryCount] = {
        L"All",     L"Most Recently Used", L"Math & Trig", L"Statistical",
        L"Financial", L"Date & Time",     L"Logical",     L"Text",
        L"Information & Lookup", L"Database", L"Task",
    };
    for (int n = 0; n < kCategoryCount; ++n)
        EXPECT_EQ(StringText(CategoryNameStringId(static_cast<FunctionCategory>(n))), names[n]);
    EXPECT_EQ(CategoryNameStringId(kCategoryTask), 4050);
}

// The entries whose handlers are not built yet. Building a handler makes this
// test fail until its id is taken out of the list, so the list only shrinks.
struct IdRange {
    int first;
    int last;
};
// Both ends of a range are included. The pair -1, -1 matches no id, as ids start at 0, and it
// keeps the array from being empty, which C++ does not allow.
const IdRange kNotBuilt[] = {
    {-1, -1},  // none left
};
// The lazy handler of If is held in its own variable outside the table, so the id ranges cannot
// cover it and it needs a separate flag.
constexpr bool kIfLazyBuilt = true;

TEST_F(BuiltinTableTest, EntriesNotBuiltAreExactlyThoseListed) {
    for (int id = 0; id < kBuiltinCount; ++id) {
        bool listed = false;
        for (const IdRange& r : kNotBuilt) listed = listed || (id >= r.first && id <= r.last);
        // The predicate and the handler pointer are checked separately so that they cannot drift
        // apart: an entry counts as implemented exactly when its handler is not null.
        EXPECT_EQ(IsBuiltinImplemented(id), !listed) << "entry " << id;
        EXPECT_EQ(g_builtinFunctions[id].handler == nullptr, listed) << "entry " << id;
    }
    EXPECT_EQ(g_ifLazyHandler != nullptr, kIfLazyBuilt);
    EXPECT_FALSE(IsBuiltinImplemented(-1));
    EXPECT_FALSE(IsBuiltinImplemented(kBuiltinCount));
}

TEST_F(BuiltinTableTest, TheTwoColumnHiddenEntriesShareOneHandler) {
    // Two ids lead to the same code, so the minimum argument count has to agree as well.
    EXPECT_EQ(g_builtinFunctions[kActSetColumnHidden].handler,
              g_builtinFunctions[kActSetColumnHiddenAgain].handler);
    EXPECT_EQ(g_builtinFunctions[kActSetColumnHidden].minArgs,
              g_builtinFunctions[kActSetColumnHiddenAgain].minArgs);
}

TEST_F(BuiltinTableTest, CallsOfIfWithAnOffsetCountGoToTheLazyHandler) {
    struct Case {
        int id;
        int tokenCount;
        bool lazy;
        int argCount;
    };
    // For If, a token count above 10 selects the lazy handler and the real number of arguments is
    // the count less 10: 12 becomes 2. Exactly 10 is still an ordinary call. The offset applies to
    // If alone, so Sum with 12 keeps all 12 arguments.
    const Case cases[] = {
        {kBuiltinIf, 2, false, 2},  {kBuiltinIf, 3, false, 3}, {kBuiltinIf, 10, false, 10},
        {kBuiltinIf, 11, true, 1},  {kBuiltinIf, 12, true, 2}, {kBuiltinIf, 13, true, 3},
        {kBuiltinSum, 12, false, 12}, {kActApplyFormat, 40, false, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsLazyIfCall(c.id, c.tokenCount), c.lazy) << c.id << "/" << c.tokenCount;
        BuiltinCall call = ResolveBuiltinCall(c.id, c.tokenCount);
        EXPECT_EQ(call.argCount, c.argCount) << c.id << "/" << c.tokenCount;
        EXPECT_EQ(call.handler, c.lazy ? g_ifLazyHandler : g_builtinFunctions[c.id].handler);
    }
    // An id outside the table yields a null handler instead of a read beyond its ends, so callers
    // can test the result.
    EXPECT_EQ(ResolveBuiltinCall(kBuiltinCount, 1).handler, nullptr);
    EXPECT_EQ(ResolveBuiltinCall(-1, 1).handler, nullptr);
}

TEST_F(BuiltinTableTest, LookupByIdAndEmittedArgumentCounts) {
    EXPECT_EQ(FindBuiltinById(0), &g_builtinFunctions[0]);
    EXPECT_EQ(FindBuiltinById(kBuiltinCount - 1), &g_builtinFunctions[kBuiltinCount - 1]);
    EXPECT_EQ(FindBuiltinById(-1), nullptr);
    EXPECT_EQ(FindBuiltinById(kBuiltinCount), nullptr);
    EXPECT_EQ(FindBuiltinById(0xFFDC), nullptr);  // the file readers' "not supported"

    // The minimum is returned even where the table allows a range: If accepts 2 or 3 arguments and
    // gives 2. An invalid id gives -1, because 0 is a genuine count, as for kActRecalculate.
    EXPECT_EQ(BuiltinMinArgs(kActApplyFormat), 40);
    EXPECT_EQ(BuiltinMinArgs(kActAddValidation), 12);
    EXPECT_EQ(BuiltinMinArgs(kActReplaceValidation), 10);
    EXPECT_EQ(BuiltinMinArgs(kActRecalculate), 0);
    EXPECT_EQ(BuiltinMinArgs(kActSort), 8);
    EXPECT_EQ(BuiltinMinArgs(kBuiltinIf), 2);
    EXPECT_EQ(BuiltinMinArgs(-1), -1);
    EXPECT_EQ(BuiltinMinArgs(kBuiltinCount), -1);
}

TEST_F(BuiltinTableTest, NamedIdsPointAtTheirEntries) {
    // Ties the named constants to the table by content. An entry inserted ahead of one of them
    // would shift the index and show a different name here.
    EXPECT_STREQ(g_builtinFunctions[kBuiltinSum].name, L"Sum");
    EXPECT_STREQ(g_builtinFunctions[kBuiltinAverage].name, L"Average");
    EXPECT_STREQ(g_builtinFunctions[kBuiltinIf].name, L"If");
    EXPECT_STREQ(g_builtinFunctions[kBuiltinPower].name, L"Power");
    EXPECT_STREQ(g_builtinFunctions[kBuiltinSubtotal].name, L"Subtotal");
}

}  // namespace
